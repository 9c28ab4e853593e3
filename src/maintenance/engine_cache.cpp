#include "maintenance/engine_cache.h"

#include <algorithm>
#include <array>

#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_journal.h"
#include "engine/native/change_log.h"
#include "maintenance/engine_cache_location.h"
#include "maintenance/identification_tags.h"
#include "maintenance/instance_identity.h"
#include "base/text_boolean.h"
#include "platform/errors.h"

namespace kestrawl::maintenance {

namespace fs = platform;

namespace {

std::string InstanceCode(MaintenanceHost& host) {
  return CurrentInstanceCode([&host](const std::string& name) { return host.Setting(name); },
                             host.Setup().product_code);
}

std::string CacheFolder(MaintenanceHost& host) {
  const SetupFacts setup = host.Setup();
  return CurrentEngineCacheFolder(
      host.Machine(), [&host](const std::string& name) { return host.Setting(name); }, setup.product_code,
      setup.revision_code);
}

fs::RegRoot RegistrationRoot(MaintenanceHost& host) {
  return base::ToBoolean(host.Setting("ALLUSERS")) ? fs::RegRoot::kLocalMachine : fs::RegRoot::kCurrentUser;
}

// Any failure while the cache and the registration are written ends the
// writing: an installation that cannot be registered cannot be maintained
// or removed either.
void Check(fs::Win32Error err, const std::string& what) {
  if (err != fs::err::kSuccess) throw MaintenanceError("Unable to " + what + ": " + fs::SystemMessage(err));
}

// Copies a file into the cache: attributes reset, then overwritten. A file
// that is already the cached one (a maintenance run from the cache) stays;
// a side file the setup does not have is not copied.
void CopyIntoCache(fs::FileSystem& files, const std::string& source, const std::string& target) {
  if (source.empty() || !files.FileExists(source)) return;
  std::string a, b;
  platform::IgnoreError(files.GetFullPath(source, &a));
  platform::IgnoreError(files.GetFullPath(target, &b));
  if (base::EqualsNoCase(a, b)) return;
  if (files.FileExists(target)) platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
  Check(files.CopyFile(source, target, false), "copy " + source + " to " + target);
}

void SetString(fs::Registry& reg, fs::RegRoot root, const std::string& key, const std::string& name,
               const std::string& value) {
  Check(reg.SetValue(root, key, name, fs::RegView::kDefault, fs::RegValue::String(value)),
        "write the registry value " + key + "\\" + name);
}

void SetNumber(fs::Registry& reg, fs::RegRoot root, const std::string& key, const std::string& name,
               uint32_t value) {
  Check(reg.SetValue(root, key, name, fs::RegView::kDefault, fs::RegValue::Dword(value)),
        "write the registry value " + key + "\\" + name);
}

void CreateKey(fs::Registry& reg, fs::RegRoot root, const std::string& key) {
  Check(reg.CreateKey(root, key, fs::RegView::kDefault), "create the registry key " + key);
}

// Deletes a key, then its parents up to (not including) `stop` while they
// are empty: the registration leaves nothing of itself behind. Returns the
// first failure (a key or parent that is not there is no failure; a parent
// that holds something ends the walk).
fs::Win32Error DeleteKeyAndEmptyParents(fs::Registry& reg, fs::RegRoot root, std::string key,
                                        const std::string& stop) {
  const auto failure = [](fs::Win32Error rc) {
    return rc == fs::err::kFileNotFound || rc == fs::err::kPathNotFound ? fs::err::kSuccess : rc;
  };
  if (const fs::Win32Error rc = failure(reg.DeleteTree(root, key, fs::RegView::kDefault)); rc != fs::err::kSuccess)
    return rc;
  for (;;) {
    const size_t slash = key.rfind('\\');
    if (slash == std::string::npos) return fs::err::kSuccess;
    key.resize(slash);
    if (key.size() <= stop.size() || base::EqualsNoCase(key, stop)) return fs::err::kSuccess;
    std::vector<std::string> subkeys;
    std::vector<fs::RegNamedValue> values;
    fs::Win32Error rc = reg.EnumKeys(root, key, fs::RegView::kDefault, &subkeys);
    if (rc == fs::err::kSuccess) rc = reg.EnumValues(root, key, fs::RegView::kDefault, &values);
    // A parent already gone (a removal that stopped halfway took it): on up.
    if (failure(rc) == fs::err::kSuccess && rc != fs::err::kSuccess) continue;
    if (rc != fs::err::kSuccess) return rc;
    if (!subkeys.empty() || !values.empty()) return fs::err::kSuccess;
    if (rc = failure(reg.DeleteKey(root, key, fs::RegView::kDefault)); rc != fs::err::kSuccess) return rc;
  }
}

}  // namespace

void WriteHostApplicationMark(MaintenanceHost& host) {
  fs::Platform& platform = host.Machine();
  const fs::MachineFacts& f = platform.System().Facts();
  const std::string executable = host.RunningSetup().executable;
  if (f.nt && (f.major > 6 || (f.major == 6 && f.minor >= 1))) {
    // A mark for the shell only: the setup runs the same without it.
    platform::IgnoreError(platform.Registry().WriteValue(fs::RegRoot::kClassesRoot,
                                                         "Applications\\" + base::ExtractFileName(executable),
                                                         "IsHostApp", fs::RegView::kDefault, fs::RegValue::String("")));
  } else if (f.nt && f.major == 6 && f.minor == 0) {
    platform::IgnoreError(platform.Registry().WriteValue(
        fs::RegRoot::kCurrentUser,
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted",
        executable, fs::RegView::kDefault, fs::RegValue::Dword(32)));
  }
}

platform::Win32Error RemoveHostApplicationMark(MaintenanceHost& host) {
  fs::Registry& reg = host.Machine().Registry();
  const std::string host_app = "Applications\\" + base::ExtractFileName(host.RunningSetup().executable);
  fs::RegValue mark;
  const fs::Win32Error there = reg.GetValue(fs::RegRoot::kClassesRoot, host_app, "IsHostApp", fs::RegView::kDefault, &mark);
  if (there != fs::err::kSuccess && there != fs::err::kFileNotFound && there != fs::err::kPathNotFound) return there;
  // (Without the value, an empty key a removal that stopped halfway left
  // still goes.)
  if (there == fs::err::kSuccess) {
    const fs::Win32Error rc = reg.DeleteValue(fs::RegRoot::kClassesRoot, host_app, "IsHostApp", fs::RegView::kDefault);
    if (rc != fs::err::kSuccess && rc != fs::err::kFileNotFound) return rc;
  }
  std::vector<std::string> subkeys;
  std::vector<fs::RegNamedValue> values;
  fs::Win32Error rc = reg.EnumKeys(fs::RegRoot::kClassesRoot, host_app, fs::RegView::kDefault, &subkeys);
  if (rc == fs::err::kSuccess) rc = reg.EnumValues(fs::RegRoot::kClassesRoot, host_app, fs::RegView::kDefault, &values);
  const bool key_gone = rc == fs::err::kFileNotFound || rc == fs::err::kPathNotFound;
  if (rc != fs::err::kSuccess && !key_gone) return rc;
  if (!key_gone && (!subkeys.empty() || !values.empty())) return fs::err::kSuccess;
  // (A key already gone still leaves its parents to check.)
  return DeleteKeyAndEmptyParents(reg, fs::RegRoot::kClassesRoot, host_app, "");
}

namespace {

std::string PinListText(const MaintenanceState& state) {
  std::string text;
  for (size_t list = 0; list < state.pin_lists.size(); ++list)
    for (const std::string& entry : state.pin_lists[list])
      text += std::to_string(list) + "|" + entry + "\r\n";
  return text;
}

std::string PropertyListText(const MaintenanceState& state) {
  std::string text;
  for (const auto& [name, value] : state.run_properties)
    text += name + "\r\n" + value + "\r\n";
  return text;
}

void WriteRegistration(MaintenanceHost& host, const std::string& cache) {
  fs::Registry& reg = host.Machine().Registry();
  const fs::RegRoot root = RegistrationRoot(host);
  const std::string code = InstanceCode(host);
  const SetupFiles running = host.RunningSetup();
  const std::string exe_name = base::ExtractFileName(running.executable);
  const std::string title = host.Setting("TITLE");
  uint32_t major = 0, minor = 0;
  VersionNumbers(host.Setting("VERSION"), &major, &minor);

  const std::string ident = std::string(kIdentityCacheKey) + code;
  CreateKey(reg, root, ident);
  SetString(reg, root, ident, "", cache);
  SetNumber(reg, root, ident, "VersionMajor", major);
  SetNumber(reg, root, ident, "VersionMinor", minor);
  const std::string entry = std::string(kUninstallKey) + title;
  if (!title.empty()) {
    CreateKey(reg, root, entry);
    const SetupFacts s = host.Setup();
    SetString(reg, root, entry, "DisplayIcon", cache + exe_name);
    SetString(reg, root, entry, "DisplayName", title);
    SetString(reg, root, entry, "UninstallString", "\"" + cache + exe_name + "\" REMOVE=TRUE MODIFY=FALSE");
    SetString(reg, root, entry, "ModifyPath", cache + exe_name);
    SetString(reg, root, entry, "Publisher", s.publisher);
    SetString(reg, root, entry, "Contact", s.contact);
    SetString(reg, root, entry, "HelpLink", s.help_link);
    SetString(reg, root, entry, "URLUpdateInfo", s.update_info_link);
    SetString(reg, root, entry, "Comments", s.comments);
    SetString(reg, root, entry, "DisplayVersion", host.Setting("VERSION"));
    SetNumber(reg, root, entry, "VersionMajor", major);
    SetNumber(reg, root, entry, "VersionMinor", minor);
    SetString(reg, root, entry, "InstallLocation", base::CollapseBackslashes(host.Setting("TARGETDIR")));
  }
  // The installer product's own entry points at the engine as well.
  const std::string product_entry = std::string(kUninstallKey) + code;
  CreateKey(reg, root, product_entry);
  SetString(reg, root, product_entry, "UninstallString", cache + running.base_name + ".exe");
}

// The registration keys this run would write: the identity cache key, the
// uninstall entry named by the title and the one named by the instance code.
std::vector<std::string> RegistrationKeys(MaintenanceHost& host) {
  const std::string code = InstanceCode(host);
  const std::string title = host.Setting("TITLE");
  std::vector<std::string> keys = {std::string(kIdentityCacheKey) + code, std::string(kUninstallKey) + code};
  if (!title.empty()) keys.push_back(std::string(kUninstallKey) + title);
  return keys;
}

// Takes away what a failed cache writing registered that was not there
// before it started (a maintenance run keeps the registration it found).
void UndoNewRegistration(MaintenanceHost& host, const std::vector<std::string>& existed) {
  fs::Registry& reg = host.Machine().Registry();
  const fs::RegRoot root = RegistrationRoot(host);
  for (const std::string& key : RegistrationKeys(host)) {
    if (std::find(existed.begin(), existed.end(), key) != existed.end() ||
        reg.KeyExists(root, key, fs::RegView::kDefault) != fs::err::kSuccess)
      continue;
    // As a removal does: the uninstall entries alone, the identity cache
    // key with its parents while they are empty.
    if (base::StartsWithNoCase(key, kUninstallKey))
      platform::IgnoreError(reg.DeleteTree(root, key, fs::RegView::kDefault));
    else
      platform::IgnoreError(DeleteKeyAndEmptyParents(reg, root, key, "SOFTWARE"));
  }
  if (!base::ToBoolean(host.Setting("MAINTENANCE"))) RemoveIdentificationTags(host);
}

// The identification tags, the uninstall entries and the identity cache key
// of the instance (from both roots) and the host-application mark.
// Returns the first key that could not be deleted ("" when all went; a key
// that was not there counts as gone) and why.
std::string RemoveRegistration(MaintenanceHost& host, fs::Win32Error* why = nullptr) {
  RemoveIdentificationTags(host);
  fs::Registry& reg = host.Machine().Registry();
  const std::string code = InstanceCode(host);
  const std::string title = host.Setting("TITLE");
  std::string failed;
  const auto gone = [](fs::Win32Error rc) {
    return rc == fs::err::kSuccess || rc == fs::err::kFileNotFound || rc == fs::err::kPathNotFound;
  };
  const auto note = [&](fs::Win32Error rc, const std::string& key) {
    if (gone(rc) || !failed.empty()) return;
    failed = key;
    if (why) *why = rc;
  };
  // A key that is not there after all is removed, whatever the call said.
  const auto delete_tree = [&](fs::RegRoot root, const std::string& key) {
    const fs::Win32Error rc = reg.DeleteTree(root, key, fs::RegView::kDefault);
    const fs::Win32Error left = gone(rc) ? rc : reg.KeyExists(root, key, fs::RegView::kDefault);
    note(left == fs::err::kFileNotFound || left == fs::err::kPathNotFound ? fs::err::kSuccess : rc, key);
  };
  const std::array<fs::RegRoot, 2> roots = {fs::RegRoot::kLocalMachine, fs::RegRoot::kCurrentUser};
  for (fs::RegRoot root : roots) {
    const std::string uninstall = std::string(kUninstallKey) + code;
    delete_tree(root, uninstall);
    const std::string identity = std::string(kIdentityCacheKey) + code;
    note(DeleteKeyAndEmptyParents(reg, root, identity, "SOFTWARE"), identity);
  }
  // The entry Add/Remove Programs shows goes last: while anything else is
  // left the product stays listed, and removing it again finishes the job.
  note(RemoveHostApplicationMark(host), "Applications\\" + base::ExtractFileName(host.RunningSetup().executable));
  if (!failed.empty() || title.empty()) return failed;
  for (fs::RegRoot root : roots) {
    const std::string key = std::string(kUninstallKey) + title;
    delete_tree(root, key);
  }
  return failed;
}

// The registration of a removed instance goes before its cache: an uninstall
// entry or identity key that cannot be deleted fails the removal while the
// cache and the change log are still there to run it again.
void RemoveRegistrationOrFail(MaintenanceHost& host) {
  fs::Win32Error why = fs::err::kSuccess;
  if (const std::string failed = RemoveRegistration(host, &why); !failed.empty())
    throw MaintenanceError("Unable to remove the registration " + failed + ": " + fs::SystemMessage(why));
}

}  // namespace

void VersionNumbers(const std::string& version, uint32_t* major, uint32_t* minor) {
  const std::vector<std::string> parts = base::Split(version, '.');
  auto number = [&](size_t i) -> uint32_t {
    if (i >= parts.size()) return 0;
    return base::ParseInteger<uint32_t>(parts[i]).value_or(0);
  };
  *major = number(0);
  *minor = number(1);
}

void WriteEngineCache(MaintenanceHost& host) {
  fs::FileSystem& files = host.Machine().Files();
  const std::string cache = CacheFolder(host);
  const std::string code = InstanceCode(host);
  const SetupFiles running = host.RunningSetup();
  const std::string base = running.base_name;

  // 1-2.
  Check(files.CreateFolderTree(cache), "create the engine cache folder " + cache);
  platform::IgnoreError(files.SetCompression(cache, base::ToBoolean(host.Setting("VELK_COMPRESS_INSTALLER_CACHE"))));
  platform::IgnoreError(files.RemoveFolder(cache + "__ad"));
  // (The media cache may already hold a folder of that name.)
  if (host.Setup().cache_mode == 2 && !files.FolderExists(cache + code))
    Check(files.WriteWholeFile(cache + code, ""), "write " + cache + code);

  // 3. The setup and its side files.
  CopyIntoCache(files, running.executable, cache + base::ExtractFileName(running.executable));
  CopyIntoCache(files, running.support_folder + base + ".msi", cache + base + ".msi");
  CopyIntoCache(files, files.FileExists(running.support_folder + base + ".res")
                           ? running.support_folder + base + ".res"
                           : running.resource_archive,
                cache + base + ".res");
  CopyIntoCache(files, running.executable_folder + "zel.lib", cache + "zel.lib");
  CopyIntoCache(files, running.support_folder + "setup.bmp", cache + "setup.bmp");
  host.SaveFeatureSelections(cache + base + ".dat");
  const MaintenanceState& state = host.State();
  Check(files.WriteWholeFile(cache + base + ".par", PropertyListText(state)), "write " + cache + base + ".par");
  Check(files.WriteWholeFile(cache + base + ".lnk", PinListText(state)), "write " + cache + base + ".lnk");
  if (state.language.empty())
    platform::IgnoreError(files.DeleteFile(cache + base + ".lan"));
  else
    Check(files.WriteWholeFile(cache + base + ".lan", state.language + "\r\n"), "write " + cache + base + ".lan");
  // The cached setup and its files reach the disk before the change log
  // that makes the instance installed: a crash must not leave an installed
  // instance whose cached setup is cut short.
  Check(files.FlushToDisk(base::ExcludeTrailingBackslash(cache)), "flush the engine cache " + cache + " to the disk");

  // 4-5.
  if (base::ToBoolean(host.Setting("NATIVE_ENGINE"))) {
    const std::string prefix = host.LogPrefix();
    if (engine::native::Flush(files, host.Native(), prefix) != fs::err::kSuccess)
      throw MaintenanceError("Unable to write the change log at " + prefix);
  }
  host.Native().install_completed = true;

  // 6.
  WriteIdentificationTags(host);
  WriteRegistration(host, cache);
  Check(files.WriteWholeFile(cache + kInstanceFileName, code + "\r\n" + host.Setting("REVISIONCODE") + "\r\n" +
                                                           host.Setting("TITLE") + "\r\n"),
        "write " + cache + kInstanceFileName);
  WriteHostApplicationMark(host);
}

void RemoveEngineCache(MaintenanceHost& host) {
  fs::FileSystem& files = host.Machine().Files();
  const bool native = base::ToBoolean(host.Setting("NATIVE_ENGINE"));
  const std::string code = InstanceCode(host);
  const bool keep = base::ToBoolean(host.Setting("SAVEDATA")) || (native && base::ToBoolean(host.Setting("MODIFY")));
  // (The log is read while the registration still names this cache.)
  const bool loaded = !keep && host.InstanceLogsExist() && host.LoadInstanceLogs();
  // 2. Tags and registration, from both roots.
  RemoveRegistrationOrFail(host);
  if (!keep) {
    const std::string cache = CacheFolder(host);
    if (host.Setup().cache_mode == 2) platform::IgnoreError(files.DeleteFile(cache + code));
    platform::IgnoreError(files.DeleteTree(cache));
    if (files.FolderExists(cache)) {
      // Files in use (the running setup): move the folder aside and let the
      // restart delete it.
      const std::string folder = base::ExcludeTrailingBackslash(cache);
      const std::string parent = base::ExtractFilePath(folder);
      for (int n = 0; n < 1000; ++n) {
        const std::string aside = parent + "~" + std::to_string(n);
        if (files.FolderExists(aside) || files.FileExists(aside)) continue;
        // Everything still in it goes at the restart, deepest first: not
        // only the running setup and the archive library but also payload
        // files shared (hard-linked) with installed files in use; the folder
        // itself can only go once it is empty.
        if (files.MoveFile(folder, aside, 0) == fs::err::kSuccess) files.ScheduleTreeDeletion(aside);
        break;
      }
    }
    host.Native().instance_removed = true;
    if (loaded && !host.Setting("NATIVE_LOGGING").empty()) host.SaveInstanceLogs();
  }
}

void RollBack(MaintenanceHost& host) {
  host.RollBackChanges();
  if (base::ToBoolean(host.Setting("MAINTENANCE")) || host.InstanceLogsExist()) return;
  fs::FileSystem& files = host.Machine().Files();
  const std::string prefix = host.LogPrefix();
  if (base::EqualsNoCase(prefix, host.DefaultLogPrefix())) engine::native::DeleteLogs(files, prefix, false);
  const std::string cache = CacheFolder(host);
  // Never the folder the setup runs from.
  if (!base::StartsWithNoCase(host.RunningSetup().executable_folder, cache)) {
    platform::IgnoreError(files.DeleteTree(cache));
    platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(cache)));
  }
  platform::IgnoreError(RemoveHostApplicationMark(host));
}

void RecoverInterruptedRun(MaintenanceHost& host) {
  fs::FileSystem& files = host.Machine().Files();
  const std::string prefix = host.DefaultLogPrefix();
  if (!files.FileExists(prefix + engine::native::kJournalSuffix)) return;
  // The journal may be a live run's: only the lock's holder may read it as
  // a dead one's (and the live run may settle it while this one waits).
  if (!host.LockMachine() || !files.FileExists(prefix + engine::native::kJournalSuffix)) return;
  engine::native::InterruptedRun journal;
  if (!engine::native::ReadJournal(files, prefix, &journal)) {
    // Killed while it began its journal: no change was made after it.
    engine::native::DeleteJournal(files, prefix);
    platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(CacheFolder(host))));
    return;
  }
  host.Trace("      <Interrupted run: rolling back its changes >");
  if (!host.RollBackInterruptedRun(prefix, journal))
    throw MaintenanceError("The changes of an interrupted run of this setup could not be rolled back.");
  if (journal.first_installation) {
    // A first installation leaves nothing: what it registered goes too.
    RemoveRegistration(host);
    const std::string cache = CacheFolder(host);
    if (!base::StartsWithNoCase(host.RunningSetup().executable_folder, cache)) {
      platform::IgnoreError(files.DeleteTree(cache));
      platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(cache)));
    }
  }
  host.Trace("      </Interrupted run>");
}

bool UpdateEngineCache(MaintenanceHost& host, bool removing, std::string* error) {
  error->clear();
  if (removing) {
    try {
      RemoveEngineCache(host);
      return true;
    } catch (const std::exception& e) {
      *error = e.what();
      host.Trace("      <Engine cache: " + *error + " >");
      return false;
    }
  }
  std::vector<std::string> existed;
  fs::Registry& reg = host.Machine().Registry();
  for (const std::string& key : RegistrationKeys(host))
    if (reg.KeyExists(RegistrationRoot(host), key, fs::RegView::kDefault) == fs::err::kSuccess)
      existed.push_back(key);
  try {
    WriteEngineCache(host);
    // Installed and registered: nothing of this run is left to undo.
    engine::native::CloseJournals(host.Machine().Files(), host.Native());
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  }
  // The installation was not completed after all: its registration goes,
  // and the changes are rolled back (a first installation leaves nothing).
  host.Trace("      <Engine cache: " + *error + " >");
  host.Native().install_completed = false;
  UndoNewRegistration(host, existed);
  if (base::ToBoolean(host.Setting("NATIVE_ENGINE")) && host.RollbackEnabled()) RollBack(host);
  return false;
}

}  // namespace kestrawl::maintenance
