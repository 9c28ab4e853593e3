#include "maintenance/source_check.h"

#include "base/engine_messages.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "maintenance/engine_cache.h"
#include "maintenance/engine_cache_location.h"

namespace kestrawl::maintenance {

namespace {

// Compiled-script cache mode in which the setup's data lives in the cache.
constexpr int32_t kDataInCache = 2;
// Cache mode in which "Apply Changes" finds the sources with the installed
// instance.
constexpr int32_t kSourcesWithInstance = 3;

// The folder of the installed instance: the command-line source folder
// option when given, else the folder of the program that the uninstall
// entry of the title runs (machine-wide entry first).
std::string InstalledInstanceFolder(MaintenanceHost& host) {
  const std::string option = host.SourceFolderOption();
  if (!option.empty()) return base::IncludeTrailingBackslash(option);
  const std::string title = host.Setting("TITLE");
  if (title.empty()) return "";
  for (platform::RegRoot root : {platform::RegRoot::kLocalMachine, platform::RegRoot::kCurrentUser}) {
    platform::RegValue value;
    if (host.Machine().Registry().GetValue(root, std::string(kUninstallKey) + title, "UninstallString",
                                      platform::RegView::kDefault, &value) != platform::err::kSuccess)
      continue;
    const std::string command(base::Trim(value.AsString()));
    std::string program;
    if (!command.empty() && command[0] == '"') {
      const size_t close = command.find('"', 1);
      program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      program = command.substr(0, command.find(' '));
    }
    const std::string folder = base::ExtractFilePath(program);
    if (!folder.empty()) return base::IncludeTrailingBackslash(folder);
  }
  return "";
}

}  // namespace

bool CheckSources(MaintenanceHost& host, bool for_apply_changes) {
  const SetupFacts setup = host.Setup();
  // A first installation runs from its own sources, and in cache mode 2 the
  // data lives in the engine cache itself.
  if (!base::ToBoolean(host.Setting("MAINTENANCE")) || setup.cache_mode == kDataInCache) return true;
  const std::string code =
      CurrentInstanceCode([&host](const std::string& name) { return host.Setting(name); }, setup.product_code);
  platform::FileSystem& files = host.Machine().Files();
  std::string folder = base::IncludeTrailingBackslash(host.DataFolder());
  if (for_apply_changes && setup.cache_mode == kSourcesWithInstance) {
    const std::string installed = InstalledInstanceFolder(host);
    if (!installed.empty()) folder = installed;
  }
  if (files.FileExists(folder + code)) return true;
  // There is no folder browser to ask with: the folder is tried once more
  // as a chosen one would be, the marker in its "data\" subfolder counting
  // too (the source folder then becomes that subfolder).
  const std::string data = folder + "data\\";
  if (files.FileExists(data + code)) {
    host.SetDataFolder(data);
    return true;
  }
  host.AssignSetting("LASTERROR", base::EngineMessage(base::msg::kSourcesNotFound),
                     for_apply_changes ? "Apply Changes Action" : "Native Engine Source Acquisition");
  return false;
}

}  // namespace kestrawl::maintenance
