// Programs on a simulated machine: a Windows path that names a host
// executable (an ELF file or a "#!" script with its execute bit) runs as a
// host process in a session of its own, its command line split with the
// Windows rules. Children inherit the machine (KESTRAWL_MACHINE) so they
// see the same Windows.
//
// Every program started on the machine is written to the machine's process
// table, <machine>/processes.txt, one line per process:
//   pid TAB start-ticks TAB device TAB inode TAB started (UTC) TAB image
// (start-ticks: field 22 of /proc/<pid>/stat, so that a reused process id
// is not taken for the program; device and inode: the image file, so the
// image stays "in use" under another name). Every process of every engine
// and tool using the machine sees the table; lines of processes that have
// ended are dropped when it is read. The table is guarded by a flock on it.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace kestrawl::platform::sim {

class SimFileSystem;

inline constexpr const char* kProcessTableFile = "processes.txt";

// True while a program started on the machine in `machine_dir` runs from
// the file (device, inode): its image is in use.
bool IsRunningProgramImage(const std::string& machine_dir, dev_t device, ino_t inode);

class SimProcesses : public Processes {
 public:
  SimProcesses(SimFileSystem& files, std::string machine_dir, std::vector<std::string> arguments);

  std::string ExecutablePath() override;
  std::string CommandLine() override;
  uint32_t ProcessId() override;
  // Every process ListProcesses(kAll) gives, as its image.
  Win32Error ListProcessImages(std::vector<std::string>* images) override;
  Win32Error Run(const std::string& command_line, const std::string& work_folder, bool wait,
                 uint32_t* exit_code) override;
  Win32Error StartProcess(const std::string& command_line, const std::string& work_folder,
                          const std::vector<std::string>* environment, uint32_t* process_id) override;
  Win32Error WaitProcess(uint32_t process_id, uint32_t timeout_ms, uint32_t* exit_code) override;
  // kStartedOnMachine: the process table. kAll adds every other host
  // process this user can see, as the machine sees its executable: the
  // Windows path of /proc/<pid>/exe, or of the script a "#!" program was
  // started from.
  Win32Error ListProcesses(ProcessScope scope, std::vector<ProcessInfo>* processes) override;
  // Kills the process (and, for a program started on the machine, what it
  // started in its session). Host programs (images on Z:) are refused with
  // kAccessDenied: they are not the machine's to end.
  Win32Error TerminateProcess(uint32_t process_id, uint32_t exit_code) override;

 private:
  // Collects the exit status of this process's children that have ended.
  void ReapChildren();

  SimFileSystem& files_;
  std::string machine_dir_;
  std::vector<std::string> arguments_;
  std::mutex children_mu_;
  // Children started here: their exit code once reaped, else -1.
  std::map<pid_t, int64_t> children_;
};

}  // namespace kestrawl::platform::sim
