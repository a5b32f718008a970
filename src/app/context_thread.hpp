#pragma once
// Builds the shell context on a worker thread with a fixed 8 MiB stack.
#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "config/shell_context.hpp"

namespace qm::app {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;
// Linux shows the first 15 bytes of this name.
inline constexpr std::string_view kContextThreadName = "generated velmar context creation";

using ContextConstructor = std::function<std::expected<config::ShellContext, std::string>()>;
// Stands in for pthread_create, so that a failing thread creation can be tested.
using ThreadSpawner =
    std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>;

int spawn_pthread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg);

// Runs the constructor on the worker thread and waits for it. Errors are the fatal messages:
// "unable to create thread with 8MiB stack: <os error>", or the context-failure line.
std::expected<config::ShellContext, std::string> construct_context(
    const ContextConstructor& ctor, const ThreadSpawner& spawn = spawn_pthread);

// The operating system's error text in the form "<message> (os error N)".
std::string os_error_text(int err);

}  // namespace qm::app
