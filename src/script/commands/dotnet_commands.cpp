/*
 * Builds command lines for the framework tools regasm, ngen and installutil and runs them through
 * RunFrameworkTool, which finds the tool under FrameworkRoot, waits for it and checks its exit
 * code. Register Assembly first turns a display name into a file by searching the cache folders
 * with FindCachedAssembly. Remove Assemblies lists the cache folder and uninstalls each assembly
 * reference that carries this setup's instance code. Every failure is traced and the command
 * returns without stopping the script.
 */
#include "script/commands/dotnet_commands.h"

#include <optional>

#include "base/text.h"
#include "base/win_path.h"
#include "platform/assembly_cache.h"
#include "platform/errors.h"
#include "platform/processes.h"
#include "script/commands/wow64_file_view.h"
#include "script/native_host.h"
#include "script/run_state.h"

namespace kestrawl::script {

namespace {

using platform::Win32Error;
namespace err = platform::err;

// Newest first: FindTool takes the first of these folders that holds the tool.
constexpr const char* kVersions[] = {"v4.0.30319", "v2.0.50727", "v1.1.4322"};

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace(".NET", what); }

// The newest framework folder holding the tool.
std::optional<std::string> FindTool(CommandContext& ctx, const std::string& tool) {
  const std::string root = FrameworkRoot(ctx);
  for (const char* version : kVersions) {
    const std::string path = root + "\\" + version + "\\" + tool;
    if (ctx.engine.platform.Files().FileExists(path)) return path;
  }
  return std::nullopt;
}

// "Name, Version=1.0.0.0, Culture=neutral, PublicKeyToken=abc": the value
// of one key ("" when absent).
std::string DisplayNamePart(const std::string& display_name, const std::string& key) {
  for (const std::string& item : base::Split(display_name, ',')) {
    const std::string part(base::Trim(item));
    if (base::StartsWithNoCase(part, key + "=")) return std::string(base::Trim(part.substr(key.size() + 1)));
  }
  return "";
}

bool IsDisplayName(const std::string& assembly) {
  // A path (any backslash) is never a display name, and a bare name with neither Version nor
  // PublicKeyToken is treated as a file.
  return assembly.find('\\') == std::string::npos &&
         (!DisplayNamePart(assembly, "Version").empty() || !DisplayNamePart(assembly, "PublicKeyToken").empty());
}

// The file of an assembly in the global assembly cache, from its display
// name: <Windows>\Microsoft.NET\assembly (.NET 4) or <Windows>\assembly,
// in GAC_MSIL, GAC_32, GAC_64 or GAC, in the folder of its version,
// culture and key token (or directly in the name's folder, as the file
// "Install Assembly" put there).
std::optional<std::string> FindCachedAssembly(CommandContext& ctx, const std::string& display_name) {
  platform::FileSystem& files = ctx.engine.platform.Files();
  const std::string name(base::Trim(display_name.substr(0, display_name.find(','))));
  if (name.empty()) return std::nullopt;
  const std::string version = DisplayNamePart(display_name, "Version");
  std::string culture = DisplayNamePart(display_name, "Culture");
  if (base::EqualsNoCase(culture, "neutral")) culture.clear();
  const std::string token = base::AsciiLower(DisplayNamePart(display_name, "PublicKeyToken"));
  const std::string windows = base::IncludeTrailingBackslash(ctx.engine.platform.System().WindowsFolder());
  for (const char* root : {"Microsoft.NET\\assembly\\", "assembly\\"}) {
    for (const char* cache : {"GAC_MSIL", "GAC_32", "GAC_64", "GAC"}) {
      const std::string folder = windows + root + cache + "\\" + name + "\\";
      std::vector<std::string> candidates;
      if (!version.empty()) {
        const std::string tail = version + "_" + culture + "_" + token;
        candidates = {folder + "v4.0_" + tail + "\\", folder + tail + "\\"};
      } else {
        // Without a version, every subfolder of the name's folder is a candidate, in listing
        // order.
        std::vector<platform::FileEntry> entries;
        if (files.List(folder + "*", &entries) == err::kSuccess)
          for (const platform::FileEntry& e : entries)
            if (e.IsFolder()) candidates.push_back(folder + e.name + "\\");
      }
      // The name's own folder is tried last among the candidates, for files placed there directly.
      candidates.push_back(folder);
      for (const std::string& at : candidates)
        for (const char* extension : {".dll", ".exe"})
          if (files.FileExists(at + name + extension)) return at + name + extension;
      // This machine's own cache keeps one file, under its source name, in
      // the name's folder.
      for (const char* pattern : {"*.dll", "*.exe"}) {
        // Any .dll or .exe in the name's folder is accepted, whatever its file name, and the first
        // one listed wins.
        std::vector<platform::FileEntry> entries;
        if (files.List(folder + pattern, &entries) == err::kSuccess)
          for (const platform::FileEntry& e : entries)
            if (!e.IsFolder()) return folder + e.name;
      }
    }
  }
  return std::nullopt;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- commands ---------------------------------------------------------------------------------

void RegisterAssembly(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  std::string assembly = ctx.Path("assembly");
  const bool unregister = ctx.Flag("unregister");
  const bool type_library = ctx.Flag("type_library");
  const bool code_base = ctx.Flag("code_base");
  if (assembly.empty()) {
    Trace(ctx, "no assembly named");
    return;
  }
  if (IsDisplayName(assembly)) {
    std::optional<std::string> file = FindCachedAssembly(ctx, assembly);
    if (!file) {
      Trace(ctx, "assembly " + assembly + " is not in the global assembly cache");
      return;
    }
    // From here on, the resolved cache file is registered as if it had been named as a path.
    assembly = *file;
  }
  std::string arguments = Quoted(assembly);
  if (type_library) arguments += " /tlb";
  if (unregister) arguments += " /unregister";
  if (code_base) arguments += " /codebase";
  arguments += " /silent";
  RunFrameworkTool(ctx, ".NET", "regasm.exe", "", arguments, base::ExtractFilePath(assembly));
}

void GenerateNativeImages(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string assembly = ctx.Path("assembly");
  const bool install = ctx.Flag("install");
  if (assembly.empty()) {
    Trace(ctx, "no assembly named");
    return;
  }
  const std::optional<std::string> tool = FindTool(ctx, "ngen.exe");
  // The first framework's ngen removes images with /delete.
  const bool first_framework = tool && tool->find("\\v1.1.4322\\") != std::string::npos;
  const std::string verb = install ? "install" : first_framework ? "/delete" : "uninstall";
  // No folder is passed, so ngen runs in its own framework folder.
  RunFrameworkTool(ctx, ".NET", "ngen.exe", "", verb + " " + Quoted(assembly), "");
}

void RunInstallerClass(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string assembly = ctx.Text("assembly");
  const bool uninstall = ctx.Flag("uninstall");
  if (assembly.empty()) {
    Trace(ctx, "no assembly named");
    return;
  }
  // Uninstalling puts /u before the quoted assembly; the assembly's folder is the working folder
  // when it exists.
  RunFrameworkTool(ctx, ".NET", "installutil.exe", "", std::string(uninstall ? "/u " : "") + Quoted(assembly),
                   base::ExtractFilePath(assembly));
}

// The assemblies "Install Assembly" placed in the cache carry this
// instance's reference; each loses it, and goes when no other is left.
void RemoveAssemblies(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  const std::string instance = ScriptNativeHost(ctx.engine).InstanceCode();
  std::string cache = platform::gac::AssemblyFolder(machine.System(), "x");
  cache = base::IncludeTrailingBackslash(base::ExtractFilePath(cache.substr(0, cache.size() - 1)));
  std::vector<platform::FileEntry> entries;
  if (Win32Error e = machine.Files().List(cache + "*", &entries); e != err::kSuccess) {
    // A missing cache folder means there is nothing to remove, and it is not traced.
    if (e != err::kFileNotFound && e != err::kPathNotFound)
      Trace(ctx, "cannot list " + cache + ": " + platform::SystemMessage(e));
    return;
  }
  // Each subfolder is one assembly name; only opaque-string references whose identifier matches
  // this instance's code are taken off, and other setups' references are left in place.
  for (const platform::FileEntry& entry : entries) {
    if (!entry.IsFolder()) continue;
    for (const platform::gac::Reference& reference :
         platform::gac::References(machine.Files(), machine.System(), entry.name)) {
      if (!base::EqualsNoCase(reference.scheme, platform::gac::kOpaqueStringScheme) ||
          !base::EqualsNoCase(reference.identifier, instance))
        continue;
      bool removed = false;
      // UninstallAssembly reports through removed whether the files went, or stayed because other
      // references remain.
      const Win32Error e =
          platform::gac::UninstallAssembly(machine.Files(), machine.System(), entry.name, reference, &removed);
      if (e != err::kSuccess)
        Trace(ctx, "cannot remove " + entry.name + ": " + platform::SystemMessage(e));
      else
        Trace(ctx, entry.name + (removed ? " removed" : " kept: other setups still use it"));
    }
  }
}

}  // namespace

std::string FrameworkRoot(CommandContext& ctx) {
  // Any bitness text other than exactly "Win32" selects Framework64; the result has no trailing
  // backslash, so callers add one.
  return base::IncludeTrailingBackslash(ctx.engine.platform.System().WindowsFolder()) + "Microsoft.NET\\Framework" +
         (ctx.run.bitness == "Win32" ? "" : "64");
}

bool RunFrameworkTool(CommandContext& ctx, const std::string& tag, const std::string& tool,
                      const std::string& version, const std::string& arguments, const std::string& folder) {
  std::optional<std::string> program;
  // An empty version means the newest framework that has the tool; an explicit version is tried
  // only in its own folder, with no fallback.
  if (version.empty()) {
    program = FindTool(ctx, tool);
  } else if (const std::string path = FrameworkRoot(ctx) + "\\" + version + "\\" + tool;
             ctx.engine.platform.Files().FileExists(path)) {
    program = path;
  }
  if (!program) {
    ctx.Trace(tag, "no " + tool + " in " + FrameworkRoot(ctx) + (version.empty() ? "" : "\\" + version));
    return false;
  }
  const std::string command = Quoted(*program) + " " + arguments;
  // In the assembly's folder when there is one, else in the tool's.
  const std::string work =
      !folder.empty() && ctx.engine.platform.Files().FolderExists(folder) ? folder : base::ExtractFilePath(*program);
  uint32_t code = 0;
  // Run waits for the tool here, so code holds its exit code.
  if (Win32Error e = ctx.engine.platform.Processes().Run(command, work, true, &code); e != err::kSuccess) {
    ctx.Trace(tag, "cannot run " + command + ": " + platform::SystemMessage(e));
    return false;
  }
  ctx.Trace(tag, command + ": exit code " + std::to_string(code));
  // Exit code 0 is the only success; any other code is traced and returns false.
  return code == 0;
}

std::vector<HandlerEntry> DotNetCommandHandlers() {
  return {
      {"Register Assembly", RegisterAssembly},
      {"Generate Native Images", GenerateNativeImages},
      {"Run .NET Installer Class", RunInstallerClass},
      {"Remove Assemblies", RemoveAssemblies},
  };
}

}  // namespace kestrawl::script
