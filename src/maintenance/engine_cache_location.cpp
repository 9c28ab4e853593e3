/*
 * Works out the folder that holds an instance's engine cache. EngineCacheBase takes the first base
 * it finds: an override path, then the identity cache value registered for the instance code
 * (HKLM, then HKCU), then an application data folder picked by platform and machine-wide mode.
 * EngineCacheFolder appends the revision's cache folder name. CurrentEngineCacheFolder builds the
 * identity and options from run variables and falls back to the given codes when they are empty.
 */
#include "maintenance/engine_cache_location.h"

#include <optional>

#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"

namespace kestrawl::maintenance {

namespace {

using platform::RegRoot;
using platform::RegView;

std::optional<std::string> IdentityCacheValue(platform::Registry& reg, RegRoot root,
                                              const std::string& instance_code) {
  std::optional<std::string> value =
      reg.ReadString(root, kIdentityCacheKey + instance_code, "", RegView::kDefault);
  // An empty registered value counts as no value, so the caller moves on to HKCU or to the default
  // base.
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The folder a registered cache lives in, when the registered value names a
// cache folder of this revision.
std::optional<std::string> RegisteredBase(platform::Platform& platform,
                                          const InstanceIdentity& identity) {
  // With an empty instance code the read would target the identity cache key itself, so no
  // registered base is looked up.
  if (identity.instance_code.empty()) return std::nullopt;
  std::optional<std::string> value =
      IdentityCacheValue(platform.Registry(), RegRoot::kLocalMachine, identity.instance_code);
  // HKCU replaces HKLM when HKLM has no value and also when its folder is missing; the HKCU folder
  // is not checked for existence.
  if (!value || !platform.Files().FolderExists(*value))
    value = IdentityCacheValue(platform.Registry(), RegRoot::kCurrentUser, identity.instance_code);
  if (!value) return std::nullopt;
  const std::string folder = base::ExcludeTrailingBackslash(*value);
  // The value must end in this revision's folder: "D:\Caches\AB12\" with cache folder name "ab12"
  // passes the case-insensitive test and gives "D:\Caches\".
  if (!base::EqualsNoCase(base::ExtractFileName(folder), identity.cache_folder_name))
    return std::nullopt;
  std::string parent = base::ExtractFilePath(folder);
  // A bare folder name has no parent and so gives no base.
  if (parent.empty()) return std::nullopt;
  return base::IncludeTrailingBackslash(parent);
}

std::optional<std::string> Special(platform::System& sys, int csidl) {
  std::string path;
  if (sys.SpecialFolder(csidl, &path) != platform::err::kSuccess || path.empty())
    return std::nullopt;
  return base::IncludeTrailingBackslash(path);
}

std::string DefaultBase(platform::System& sys, bool machine_wide) {
  namespace csidl = platform::csidl;
  std::optional<std::string> base;
  if (!sys.Facts().nt) {
    base = Special(sys, csidl::kProgramFilesCommon);
  } else if (machine_wide) {
    base = Special(sys, csidl::kCommonAppData);
  } else {
    base = Special(sys, csidl::kLocalAppData);
    if (!base) base = Special(sys, csidl::kAppData);
  }
  if (base) return *base;
  std::string desktop;
  // Without a desktop folder the base is the relative "Application Data\".
  platform::IgnoreError(sys.SpecialFolder(csidl::kDesktop, &desktop));
  return base::ExtractFilePath(base::ExcludeTrailingBackslash(desktop)) + "Application Data\\";
}

}  // namespace

bool MachineWideByDefault(const platform::MachineFacts& facts) {
  // An NT administrator at major version 5 is machine-wide. At major 6 or later the process must
  // also be elevated.
  return facts.nt && facts.administrator && (facts.major < 6 || facts.elevated);
}

std::string EngineCacheBase(platform::Platform& platform, std::string_view override_cache,
                            const InstanceIdentity& identity, bool machine_wide) {
  // The override wins even over a registered cache location.
  if (!override_cache.empty()) return base::IncludeTrailingBackslash(override_cache);
  if (std::optional<std::string> registered = RegisteredBase(platform, identity))
    return *registered;
  return DefaultBase(platform.System(), machine_wide);
}

std::string EngineCacheFolder(platform::Platform& platform, std::string_view override_cache,
                              const InstanceIdentity& identity, bool machine_wide) {
  return EngineCacheBase(platform, override_cache, identity, machine_wide) +
         identity.cache_folder_name + "\\";
}

std::string CurrentInstanceCode(const SettingReader& setting, const std::string& product_code) {
  std::string code = setting("PRODUCTCODE");
  return code.empty() ? product_code : code;
}

std::string CurrentEngineCacheFolder(platform::Platform& platform, const SettingReader& setting,
                                     const std::string& product_code, const std::string& revision_code) {
  InstanceIdentity identity;
  identity.instance_code = CurrentInstanceCode(setting, product_code);
  identity.cache_folder_name = setting("REVISIONCODE");
  if (identity.cache_folder_name.empty()) identity.cache_folder_name = revision_code;
  // ALLUSERS is read as a boolean to choose between machine-wide and per-user default bases.
  return EngineCacheFolder(platform, setting("OVERRIDECACHE"), identity, base::ToBoolean(setting("ALLUSERS")));
}

}  // namespace kestrawl::maintenance
