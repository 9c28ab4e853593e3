// "Reboot Computer", "Reboot and Resume" and "Reboot and Login": ask the
// machine to restart and end the script run; the latter two first write the
// resume entry (RunOnce or Run, under HKLM when ALLUSERS is true, else HKCU)
// that starts the setup again with its original arguments after the restart.
#pragma once

#include <string>
#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> RestartCommandHandlers();

// The resume entry's command line: the setup program (quoted when it holds
// a blank, so the restart does not cut it there), then the arguments.
std::string ResumeCommandLine(const std::string& program, const std::string& arguments);

}  // namespace kestrawl::script
