// The .NET framework folders of the simulated machine and their tools.
//
// Each framework folder (C:\Windows\Microsoft.NET\Framework\<version>, and
// Framework64\<version> on a 64-bit system) holds regasm.exe, ngen.exe,
// installutil.exe and aspnet_regiis.exe as host "#!/bin/sh" programs. They
// change nothing; each call appends one line to
// C:\Windows\Logs\dotnet-tools.log (found through $KESTRAWL_MACHINE):
// the program's Windows path in double quotes, then the arguments, each one
// that is not a switch ("/" or "-" first) in double quotes, separated by
// blanks (ngen's verbs install, uninstall, update and display unquoted),
// ended by CRLF, e.g.
//   "C:\Windows\Microsoft.NET\Framework\v4.0.30319\regasm.exe" "C:\App\a.dll" /tlb /silent
// The exit code is 0; as the real tools, regasm.exe and installutil.exe exit
// with 1 when the assembly they are given (the first argument that is not a
// switch) is not an existing file, and ngen.exe does so for an assembly
// given as a path (holding a backslash) that names no file. aspnet_regiis.exe
// checks nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/sim_file_system.h"
#include "platform/system.h"

namespace kestrawl::platform::sim {

// The framework versions a machine with these facts has ("v2.0.50727",
// "v4.0.30319"), oldest first.
std::vector<std::string> DotNetFrameworkVersions(const MachineFacts& facts);

// The text of a framework tool; `windows_path` is where it is stored.
std::string DotNetToolProgram(const std::string& windows_path);

// Writes the framework folders and their tools. Throws std::runtime_error
// when a file cannot be written.
void WriteDotNetFrameworks(const MachineFacts& facts, SimFileSystem& files);

}  // namespace kestrawl::platform::sim
