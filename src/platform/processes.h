// Programs and the running process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kestrawl::platform {

class Processes {
 public:
  virtual ~Processes() = default;

  // Windows path of the running executable ("Z:\home\me\setup").
  virtual std::string ExecutablePath() = 0;
  // The raw command line of this process as Windows would hand it over:
  // the program path (quoted when it holds a blank) followed by the arguments.
  virtual std::string CommandLine() = 0;
  virtual uint32_t ProcessId() = 0;

  // A snapshot of the running processes: each one's executable as a Windows
  // path. kCallNotImplemented where the machine cannot list them.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error ListProcessImages(std::vector<std::string>* images) {
    images->clear();
    return 120;  // ERROR_CALL_NOT_IMPLEMENTED
  }

  // Starts a program. The command line is split with the Windows rules; its
  // first item is the program's Windows path. With wait set, blocks until it
  // ends and stores its exit code (else 259, still active). kFileNotFound
  // when the program is missing, kBadExeFormat when it is not something the
  // machine can run.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error Run(const std::string& command_line, const std::string& work_folder,
                         bool wait, uint32_t* exit_code) = 0;

  // Starts a program as Run does, without waiting, and gives its process
  // id. With `environment` set, the program gets exactly those NAME=VALUE
  // entries (the machine adds what it needs to find itself); otherwise it
  // inherits this process's environment.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error StartProcess(
      const std::string& command_line, const std::string& work_folder, const std::vector<std::string>* environment,
      uint32_t* process_id) {
    (void)command_line, (void)work_folder, (void)environment;
    *process_id = 0;
    return 120;  // ERROR_CALL_NOT_IMPLEMENTED
  }
  // Waits up to `timeout_ms` for a process StartProcess started in this
  // process to end. kSuccess with its exit code once it ended; kWaitTimeout
  // while it still runs.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error WaitProcess(uint32_t process_id, uint32_t timeout_ms,
                                                                         uint32_t* exit_code) {
    (void)process_id, (void)timeout_ms;
    *exit_code = 0;
    return 120;
  }

  struct ProcessInfo {
    uint32_t id = 0;
    std::string image;    // the executable as a Windows path
    std::string started;  // start time, UTC, "YYYY-MM-DD HH:MM:SS"
  };
  enum class ProcessScope {
    kStartedOnMachine,  // programs started on this machine that still run
    kAll,               // those, then every other process the machine sees
  };
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error ListProcesses(ProcessScope scope,
                                                                           std::vector<ProcessInfo>* processes) {
    (void)scope;
    processes->clear();
    return 120;
  }
  // Ends a process at once with this exit code. kSuccess also when it had
  // ended already; kAccessDenied for a process this machine may not end.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error TerminateProcess(uint32_t process_id, uint32_t exit_code) {
    (void)process_id, (void)exit_code;
    return 120;
  }
};

}  // namespace kestrawl::platform
