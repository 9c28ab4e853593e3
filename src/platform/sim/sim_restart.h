// The restart of a simulated machine. A program's restart request is kept
// in the machine database (fact "restart.requested": when and by whom);
// RestartMachine is what `kestrawl machine reboot` does: it carries out the
// renames and deletions pending a restart, forgets the request, then plays
// the log-on as Windows does, in this order:
//   HKLM ...\CurrentVersion\RunOnce, HKLM ...\Run, HKCU ...\RunOnce, HKCU ...\Run
// (on a 64-bit system each HKLM key in the 64-bit view, then in the 32-bit
// view). A RunOnce entry is removed before its program starts, or after it
// ended when its name begins with "!". Every entry's program is started and
// waited for, one after the other, so the caller sees how each one ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kestrawl::platform::sim {

class SimMachine;
class SimStore;

inline constexpr const char* kRestartRequestFact = "restart.requested";

void RecordRestartRequest(SimStore& store, const std::string& by);
// "YYYY-MM-DD HH:MM:SS (UTC) by WHO", or nullopt when none waits.
std::optional<std::string> PendingRestartRequest(SimStore& store);

struct LogonRun {
  std::string key;           // "HKLM\...\RunOnce" (with the view when it matters)
  std::string name;          // the entry's value name
  std::string command_line;  // as stored, environment references expanded
  Win32Error start_error = 0;  // kSuccess, or why it could not start
  uint32_t exit_code = 0;      // when it started
};

struct RestartResult {
  Win32Error renames = 0;  // the pending renames and deletions
  std::vector<LogonRun> runs;
};

RestartResult RestartMachine(SimMachine& machine);

}  // namespace kestrawl::platform::sim
