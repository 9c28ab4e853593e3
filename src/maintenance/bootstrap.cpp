#include "maintenance/bootstrap.h"

#include <optional>

#include "base/number_text.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "engine/native/change_log.h"
#include "maintenance/engine_cache.h"
#include "maintenance/engine_cache_location.h"

namespace kestrawl::maintenance {

namespace fs = platform;

namespace {

// Compiled-script cache mode in which the setup's data lives in the cache.
constexpr int32_t kDataInCache = 2;

std::string ExecutableName(MaintenanceHost& host) { return base::ExtractFileName(host.RunningSetup().executable); }

const char* BooleanText(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

InstanceIdentity BuiltInIdentity(const SetupFacts& setup) {
  InstanceIdentity identity;
  identity.instance_code = setup.product_code;
  identity.cache_folder_name = setup.revision_code;
  identity.title = setup.product_title;
  return identity;
}

bool IsInstanceInstalled(MaintenanceHost& host, const InstanceIdentity& identity) {
  (void)identity;
  // The change log of the instance at its cache, registered under its
  // identity. (No installer product state exists on this machine.)
  return host.InstanceLogsExist();
}

namespace {

bool CompilerFlag(MaintenanceHost& host, const std::string& name) {
  return base::ToBoolean(host.SubstituteCompilerVariables("#" + name + "#"));
}

// Loads the previous choices kept beside an installed instance: the state
// file (its components join the store before the script defines its own,
// so that the saved states win), the pin list and the property list.
void LoadPreviousChoices(MaintenanceHost& host, const std::string& folder, const std::string& base) {
  fs::FileSystem& files = host.Machine().Files();
  MaintenanceState& state = host.State();
  const std::string dat = folder + base + ".dat";
  if (files.FileExists(dat)) {
    // A damaged state file must not lock the user out of maintenance and
    // removal: the run goes on with the defaults.
    try {
      host.RestoreFeatureSelections(dat);
    } catch (const MaintenanceError& e) {
      host.Trace(std::string("      <Damaged state file: ") + e.what() + " >");
    }
  }
  std::string text;
  if (files.ReadWholeFile(folder + base + ".lnk", &text) == fs::err::kSuccess) {
    for (const std::string& line : base::Split(text, '\n')) {
      std::string entry = line;
      if (!entry.empty() && entry.back() == '\r') entry.pop_back();
      const size_t bar = entry.find('|');
      const std::optional<int32_t> list =
          bar == std::string::npos ? std::nullopt
                                   : base::ParseInteger<int32_t>(entry.substr(0, bar).c_str(), {.plus = true});
      if (!list || *list < 0 || static_cast<size_t>(*list) >= state.pin_lists.size()) continue;
      state.pin_lists[static_cast<size_t>(*list)].push_back(entry.substr(bar + 1));
    }
  }
  if (files.ReadWholeFile(folder + base + ".par", &text) == fs::err::kSuccess) {
    std::vector<std::string> lines;
    for (std::string line : base::Split(text, '\n')) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    state.run_properties.clear();
    for (size_t i = 0; i + 1 < lines.size(); i += 2) state.run_properties.emplace_back(lines[i], lines[i + 1]);
  }
}

// The cache folder an identity cache value names, when it exists.
std::string IdentityFolder(fs::Platform& platform, fs::RegRoot root, const std::string& code) {
  fs::RegValue value;
  if (platform.Registry().GetValue(root, std::string(kIdentityCacheKey) + code, "", fs::RegView::kDefault, &value) !=
      fs::err::kSuccess)
    return "";
  const std::string folder = base::IncludeTrailingBackslash(value.AsString());
  return platform.Files().FolderExists(folder) ? folder : "";
}

bool HasChangeLog(fs::FileSystem& files, const std::string& prefix) {
  return engine::native::CheckOrCreateLogFiles(files, prefix, false);
}

}  // namespace

void RunBootstrap(MaintenanceHost& host) {
  platform::Platform& platform = host.Machine();
  const SetupFacts setup = host.Setup();
  const SetupFiles running = host.RunningSetup();
  const MaintenanceState& state = host.State();
  const platform::MachineFacts& facts = platform.System().Facts();

  // 1-2. Identity and the default target folder.
  InstanceIdentity identity =
      ResolveInstanceIdentity(platform.Files(), running.executable_folder, BuiltInIdentity(setup));
  if (!state.transformed_instance_code.empty()) {
    identity.instance_code = state.transformed_instance_code;
    identity.cache_folder_name = state.transformed_cache_name;
  }
  host.DeclareSetting("PRODUCTCODE", identity.instance_code, kBootstrapSource);
  host.DeclareSetting("REVISIONCODE", identity.cache_folder_name, kBootstrapSource);
  std::string program_files;
  // Every machine has a program files folder.
  platform::IgnoreError(platform.System().SpecialFolder(platform::csidl::kProgramFiles, &program_files));
  const std::string default_target =
      base::IncludeTrailingBackslash(program_files) + identity.title + "\\";

  // 3. Engine cache folder.
  const bool machine_wide = MachineWideByDefault(facts);
  const std::string cache_folder =
      EngineCacheFolder(platform, host.Setting("OVERRIDECACHE"), identity, machine_wide);
  host.DeclareSetting("UNINSTALLLINK", cache_folder + ExecutableName(host), kBootstrapSource);
  host.DeclareSetting("ENGINECACHE", cache_folder, kBootstrapSource);

  // 4. Data folder.
  if (setup.cache_mode == kDataInCache) host.SetDataFolder(cache_folder);
  host.DeclareSetting("DATADIR", host.DataFolder(), kBootstrapSource);

  // A run of this instance killed while it changed the machine is rolled
  // back before anything looks at what is installed.
  RecoverInterruptedRun(host);

  // 5-6. Installed and upgrade tests (no installer product state exists on
  // this machine, so an upgrade of an installer product is never detected).
  if (!host.HasSetting("ALLUSERS")) host.DeclareSetting("ALLUSERS", BooleanText(machine_wide), kBootstrapSource);
  const bool installed = IsInstanceInstalled(host, identity);
  const bool needs_upgrade = false;
  const bool maintenance = !needs_upgrade && installed;
  host.DeclareSetting("NEEDSUPGRADE", BooleanText(needs_upgrade), kBootstrapSource);
  host.DeclareSetting("MAINTENANCE", BooleanText(maintenance), kBootstrapSource);

  // 7-8. Previous choices, or the defaults of a first installation.
  const std::string base =
      running.base_name.empty() ? base::ChangeFileExt(ExecutableName(host), "") : running.base_name;
  if (maintenance) {
    LoadPreviousChoices(host, cache_folder, base);
    // What the selection loaded holds is on the machine already.
    host.MarkSelectionInstalled();
  } else {
    host.ResetComponents();
    host.State().run_properties.clear();
    host.DeclareSetting("TARGETDIR", default_target, kBootstrapSource);
    host.DeclareSetting("STARTMENU", identity.title, kBootstrapSource);
    host.DeclareSetting("ALLUSERS", BooleanText(machine_wide), kBootstrapSource);
    if (platform.Files().FileExists(cache_folder + base + ".dat"))
      host.RestoreFeatureSelections(cache_folder + base + ".dat");
  }

  // 9-10. A previous revision: its change log in the cache folder that the
  // identity cache names, when that is not this revision's folder.
  fs::FileSystem& files = platform.Files();
  const std::string code = identity.instance_code;
  const std::string machine_folder = IdentityFolder(platform, fs::RegRoot::kLocalMachine, code);
  const std::string user_folder = IdentityFolder(platform, fs::RegRoot::kCurrentUser, code);
  std::string old_folder = machine_folder;
  if (machine_folder.empty() || (!HasChangeLog(files, machine_folder + code) && !user_folder.empty() &&
                                 HasChangeLog(files, user_folder + code)))
    old_folder = user_folder;
  std::string old_log;
  if (!old_folder.empty() && HasChangeLog(files, old_folder + code) &&
      !base::EqualsNoCase(base::ExtractFileName(base::ExcludeTrailingBackslash(old_folder)),
                          identity.cache_folder_name))
    old_log = old_folder + code;
  host.DeclareSetting("NATIVE_OLDLOG", old_log, kBootstrapSource);
  if (!old_log.empty() && !maintenance && CompilerFlag(host, "LOADOLDDATA")) {
    std::vector<fs::FileEntry> dats;
    platform::IgnoreError(files.List(old_folder + "*.dat", &dats));
    for (const fs::FileEntry& entry : dats) {
      if (base::EqualsNoCase(entry.name, kInstanceFileName)) continue;
      LoadPreviousChoices(host, old_folder, base::ChangeFileExt(entry.name, ""));
      break;
    }
  }
  host.DeclareSetting("RECOMMENDEDUPGRADE", BooleanText(!old_log.empty()), kBootstrapSource);

  // 11. A run of the shipped setup over an installed instance is a new one.
  const bool new_instance = !identity.from_instance_file && (maintenance || needs_upgrade);
  host.DeclareSetting("NEWINSTANCE", BooleanText(new_instance), "Initialization");
}

void RefreshEngineCacheVariables(MaintenanceHost& host) {
  InstanceIdentity identity;
  identity.instance_code = host.Setting("PRODUCTCODE");
  identity.cache_folder_name = host.Setting("REVISIONCODE");
  const std::string cache_folder = EngineCacheFolder(host.Machine(), host.Setting("OVERRIDECACHE"), identity,
                                                     MachineWideByDefault(host.Machine().System().Facts()));
  host.AssignSetting("UNINSTALLLINK", cache_folder + ExecutableName(host), kBootstrapSource);
  host.AssignSetting("ENGINECACHE", cache_folder, kBootstrapSource);
}

}  // namespace kestrawl::maintenance
