// The .NET commands: "Register Assembly" (regasm.exe), "Generate Native
// Images" (ngen.exe), "Run .NET Installer Class" (installutil.exe) run the
// tool of the newest framework the machine has (v4.0.30319, then v2.0.50727,
// then v1.1.4322) under <Windows>\Microsoft.NET\Framework, or Framework64
// when the engine bitness is not "Win32", and wait for it. "Remove
// Assemblies" takes this setup's references off the global assembly cache.
// Failures (no framework with the tool, a tool that cannot run or ends with
// a non-zero exit code) leave a trace line "    <.NET> <command>: ..." and
// the script goes on.
#pragma once

#include <string>
#include <vector>

#include "script/command_context.h"
#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> DotNetCommandHandlers();

// "<Windows>\Microsoft.NET\Framework" or "...\Framework64" by the engine bitness.
std::string FrameworkRoot(CommandContext& ctx);

// Runs `tool` of framework `version` (empty: the newest that has it) with
// these arguments in `folder` (empty: the tool's own) and waits. Trace lines
// go under <tag>; true when the tool ran and exited with 0.
bool RunFrameworkTool(CommandContext& ctx, const std::string& tag, const std::string& tool,
                      const std::string& version, const std::string& arguments, const std::string& folder);

}  // namespace kestrawl::script
