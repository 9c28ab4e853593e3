// `kestrawl machine acl OBJECT [--set SDDL] [--view 32|64]`: print (or
// replace) the security descriptor of a file or folder ("C:\..."), a
// registry key ("HKLM\..."), a service ("service:NAME") or a share
// ("share:NAME") as SDDL text. An object without a descriptor of its own
// shows the default of its place. Exit code 1 when the object is missing,
// the text is not SDDL or the machine refuses the change.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/kestrawl/programs_command.h"

namespace kestrawl::tools {

void AddAclCommand(CLI::App& machine, OpenMachine open, int& exit_code);

}  // namespace kestrawl::tools
