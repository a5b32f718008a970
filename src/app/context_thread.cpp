/*
 * Runs the context constructor on its own pthread with an 8 MiB stack and waits for it. A Job on
 * the caller's stack carries the constructor in and the context or error text out. The caller
 * reads the Job only after pthread_join, when the thread has finished with it.
 */
#include "app/context_thread.hpp"

#include <exception>
#include <optional>

#include "platform/io_error.hpp"

namespace qm::app {

namespace {

constexpr std::string_view kContextFailed = "the generated velmar context failed during creation";

struct Job {
  const ContextConstructor* ctor;
  std::optional<config::ShellContext> result;
  std::string error;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // The name is cut to 15 bytes because Linux rejects thread names longer than 16 bytes including
  // the terminator.
  std::string name(kContextThreadName.substr(0, 15));
  pthread_setname_np(pthread_self(), name.c_str());
  try {
    if (auto ctx = (*job->ctor)()) {
      job->result = std::move(*ctx);
    } else {
      job->error = ctx.error();
    }
  } catch (...) {
    // An abnormal end of the constructor leaves no result; the caller reports it.
  }
  return nullptr;
}

}  // namespace

int spawn_pthread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  return pthread_create(thread, attr, fn, arg);
}

std::string os_error_text(int err) {
  return platform::io_error_from_errno(err).display();
}

std::expected<config::ShellContext, std::string> construct_context(const ContextConstructor& ctor,
                                                                   const ThreadSpawner& spawn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // If setting the stack size fails, spawn is never called and that error is reported like a spawn
  // failure.
  int err = pthread_attr_setstacksize(&attr, kContextThreadStackSize);
  Job job{&ctor, std::nullopt};
  pthread_t thread{};
  if (err == 0) err = spawn(&thread, &attr, context_thread_main, &job);
  // The attributes are destroyed before the error check, so both paths release them.
  pthread_attr_destroy(&attr);
  if (err != 0) {
    return std::unexpected("unable to create thread with 8MiB stack: " + os_error_text(err));
  }
  pthread_join(thread, nullptr);
  // No result means the constructor returned an error or threw; a throw leaves error empty, which
  // gives the bare failure line.
  if (!job.result) {
    std::string line(kContextFailed);
    if (!job.error.empty()) line += ": " + job.error;
    return std::unexpected(line);
  }
  return std::move(*job.result);
}

}  // namespace qm::app
