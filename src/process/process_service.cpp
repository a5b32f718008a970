#include "process/process_service.hpp"

#include <cstdint>

namespace qm::process {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

void ProcessLifecycle::finish(int code) {
  host_.pre_exit_cleanup();
  if (!restart_requested()) {
    host_.end_process(code);
    return;
  }
  if (auto started = host_.relaunch(); !started) {
    host_.log("failed to restart app: " + started.error());
  }
  host_.end_process(0);  // whether or not the new process started
}

namespace {

// Posts the request; when no loop runs, ends here (the page gets no answer).
CommandResult post_or_finish(ProcessLifecycle& lifecycle, int code) {
  auto posted = lifecycle.host().post_exit(code);
  if (posted) return nullptr;
  if (!lifecycle.restart_requested()) lifecycle.host().log("failed to exit: " + posted.error());
  lifecycle.finish(code);
  return std::unexpected(posted.error());  // reached only when the host does not end
}

}  // namespace

shell::ServiceRegistration process_service(std::shared_ptr<ProcessLifecycle> lifecycle) {
  shell::ServiceRegistration s;
  s.name = std::string(kProcessServiceName);
  s.commands.push_back(
      {"exit", Command::Runs::MainThread, [lifecycle](CommandContext& c) -> CommandResult {
         auto code = c.args().get<std::int32_t>("code");
         if (!code) return std::unexpected(code.error());
         return post_or_finish(*lifecycle, *code);
       }});
  s.commands.push_back(
      {"restart", Command::Runs::MainThread, [lifecycle](CommandContext&) -> CommandResult {
         lifecycle->request_restart();
         return post_or_finish(*lifecycle, kRestartCode);
       }});
  return s;
}

}  // namespace qm::process
