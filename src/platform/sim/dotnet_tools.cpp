/*
 * Creates the .NET framework folders of a simulated machine and fills each with host shell
 * programs that stand in for the framework tools. WriteDotNetFrameworks walks every framework root
 * (Framework64 only when facts.os64) and every version from DotNetFrameworkVersions. At each
 * tool's Windows path it writes the text from DotNetToolProgram, then marks the host file
 * executable. DotNetToolProgram pastes the tool's own shell-quoted path and a check mode, chosen
 * from its file name, into one fixed script. The first failing step throws std::runtime_error, and
 * nothing already written is removed.
 */
#include "platform/sim/dotnet_tools.h"

#include <sys/stat.h>

#include <stdexcept>

namespace kestrawl::platform::sim {

namespace {

// Single quotes for the shell: the text as it is.
std::string ShellQuoted(const std::string& text) {
  // Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
  // reopen), so the shell reads it back unchanged: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

// The facts are ignored, so every machine gets both versions.
std::vector<std::string> DotNetFrameworkVersions(const MachineFacts&) { return {"v2.0.50727", "v4.0.30319"}; }

std::string DotNetToolProgram(const std::string& windows_path) {
  // Takes the file name after the last backslash. With no backslash, rfind gives npos, npos + 1
  // wraps to 0 and the whole path is used. The comparisons below are exact, so only these
  // lowercase names get a check.
  const std::string name = windows_path.substr(windows_path.rfind('\\') + 1);
  std::string check = "none";
  if (name == "regasm.exe" || name == "installutil.exe") check = "first";
  if (name == "ngen.exe") check = "path";
  return R"SH(#!/bin/sh
# A .NET framework tool of the simulated machine: changes nothing, appends
# one line per call to C:\Windows\Logs\dotnet-tools.log.
self=)SH" + ShellQuoted(windows_path) +
         R"SH(
check=)SH" + check +
         R"SH(
root="${KESTRAWL_MACHINE:-$(dirname "$0")/../../../../..}"
logs="$root/dosdevices/c:/Windows/Logs"
# The host path of a Windows path "X:\a\b", each name matched ignoring case.
host_path() {
  drive=$(printf '%s' "$1" | cut -c1 | tr 'A-Z' 'a-z')
  rest=$(printf '%s' "$1" | cut -c3- | tr '\\' '/')
  p="$root/dosdevices/$drive:"
  [ -d "$p" ] || return 1
  old_ifs=$IFS
  IFS=/
  for part in $rest; do
    [ -n "$part" ] || continue
    match=$(find "$p/" -mindepth 1 -maxdepth 1 -iname "$part" -print 2>/dev/null | head -n 1)
    [ -n "$match" ] || { IFS=$old_ifs; return 1; }
    p="$match"
  done
  IFS=$old_ifs
  printf '%s' "$p"
}
line="\"$self\""
assembly=""
for arg in "$@"; do
  case "$arg" in
    /*|-*) item="$arg" ;;
    install|uninstall|update|display) item="$arg" ;;
    *) item="\"$arg\""; [ -n "$assembly" ] || assembly="$arg" ;;
  esac
  line="$line $item"
done
mkdir -p "$logs" 2>/dev/null
printf '%s\r\n' "$line" >> "$logs/dotnet-tools.log" || exit 5
case "$check" in
  first) [ -n "$assembly" ] || exit 1
         found=$(host_path "$assembly") && [ -f "$found" ] || exit 1 ;;
  path) case "$assembly" in
          *\\*) found=$(host_path "$assembly") && [ -f "$found" ] || exit 1 ;;
        esac ;;
esac
exit 0
)SH";
}

void WriteDotNetFrameworks(const MachineFacts& facts, SimFileSystem& files) {
  std::vector<std::string> roots = {"C:\\Windows\\Microsoft.NET\\Framework"};
  if (facts.os64) roots.push_back("C:\\Windows\\Microsoft.NET\\Framework64");
  for (const std::string& root : roots) {
    for (const std::string& version : DotNetFrameworkVersions(facts)) {
      const std::string folder = root + "\\" + version;
      if (Win32Error e = files.CreateFolderTree(folder); e != err::kSuccess)
        throw std::runtime_error("cannot create " + folder + ": " + SystemMessage(e));
      for (const char* tool : {"regasm.exe", "ngen.exe", "installutil.exe", "aspnet_regiis.exe"}) {
        const std::string path = folder + "\\" + tool;
        if (Win32Error e = files.WriteWholeFile(path, DotNetToolProgram(path)); e != err::kSuccess)
          throw std::runtime_error("cannot write " + path + ": " + SystemMessage(e));
        std::string host;
        // Mode 0755 lets the host run the file; a path with no host file throws as well.
        if (files.ResolveHostPath(path, &host) != err::kSuccess || chmod(host.c_str(), 0755) != 0)
          throw std::runtime_error("cannot make " + path + " runnable");
      }
    }
  }
}

}  // namespace kestrawl::platform::sim
