// The commands that start, end and register programs: "Run Program",
// "Run Program As", "Remote Run Program", "Run Light Mode Setup",
// "Terminate Process", "Terminate Program" and "Register Library". They act
// at once (nothing is recorded for "Apply Changes" or rolled back). The
// waiting ones run the program on a worker and wait through the worker
// protocol; a cancelled wait gives the exit code -314.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> ProgramCommandHandlers();

}  // namespace kestrawl::script
