// What the change commands keep between commands: the machine's
// installation lock, and in Windows Installer mode the commands that ran.
#pragma once

#include <cstddef>
#include <set>

namespace kestrawl::script {

// Where the run stands with the machine's installation lock
// (script/installation_lock.h).
enum class InstallationLockState {
  kNotHeld,  // no change made yet
  kHeld,     // taken; kept to the end of the run
  kRefused,  // not had: the run ends without changing the machine
};

struct ChangeCommandState {
  InstallationLockState installation_lock = InstallationLockState::kNotHeld;
  // Positions (1-based) of the change commands that ran.
  std::set<size_t> executed_positions;
};

}  // namespace kestrawl::script
