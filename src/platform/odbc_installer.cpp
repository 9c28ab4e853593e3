/*
 * Installs and removes ODBC data sources and drivers by editing the registry. Driver entries live
 * under ODBCINST.INI in HKLM. Data sources live under ODBC.INI in HKCU or HKLM, each with a key of
 * its own plus a name-to-driver value in "ODBC Data Sources". ConfigDataSource parses a
 * NUL-separated attribute block, checks the DSN and that the driver is installed, then adds,
 * reconfigures or removes the source. RemoveDriver counts down the driver's UsageCount and deletes
 * the driver, optionally with its sources, once it reaches zero; both report success as a bool in
 * the registry view they are given.
 */
#include "platform/odbc_installer.h"

#include <optional>
#include <utility>

#include "base/text.h"

namespace kestrawl::platform::odbc {

namespace {

constexpr RegRoot HKLM = RegRoot::kLocalMachine;
constexpr const char* kInstKey = "SOFTWARE\\ODBC\\ODBCINST.INI";
constexpr const char* kDriversKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";
constexpr const char* kIniKey = "SOFTWARE\\ODBC\\ODBC.INI";
constexpr const char* kSourcesKey = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";
constexpr size_t kMaxDsnLength = 32;  // SQL_MAX_DSN_LENGTH

// Both build the full key below the root; callers validate the name first (no backslash allowed),
// so a name can never reach a deeper key.
std::string DriverKey(const std::string& driver) { return std::string(kInstKey) + "\\" + driver; }
std::string DsnKey(const std::string& dsn) { return std::string(kIniKey) + "\\" + dsn; }

// The "name=value" items of an attribute block, up to the empty item that
// ends it (a block without its final NULs ends where the text does).
std::vector<std::pair<std::string, std::string>> ParseAttributes(const std::string& block) {
  // Example: "DSN=Sales\0 Server =db\0\0" gives ("DSN","Sales") and ("Server","db"). Names are
  // trimmed but values are not, an item without '=' gets an empty value, and items with a blank
  // name are dropped.
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < block.size()) {
    size_t nul = block.find('\0', start);
    // An empty item (a NUL right at the start of an item) ends the block, so anything after two
    // NULs in a row is ignored.
    if (nul == start) break;
    if (nul == std::string::npos) nul = block.size();
    std::string item = block.substr(start, nul - start);
    start = nul + 1;
    size_t eq = item.find('=');
    std::string name(base::Trim(item.substr(0, eq)));
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// SQLValidDSN: not empty, at most 32 characters, none of []{}(),;?*=!@\ .
bool ValidDsn(const std::string& dsn) {
  // The length counts UTF-16 code units, so a character outside the basic plane uses two of the
  // 32.
  return !dsn.empty() && base::Utf16Length(dsn) <= kMaxDsnLength &&
         dsn.find_first_of("[]{}(),;?*=!@\\") == std::string::npos;
}

bool ValidDriverName(const std::string& driver) {
  return !driver.empty() && driver.find('\\') == std::string::npos;
}

// The driver's file, or nullopt when the driver is not installed.
std::optional<std::string> DriverFile(Registry& registry, const std::string& driver, RegView view) {
  if (!ValidDriverName(driver)) return std::nullopt;
  // The driver's key must exist before its values are read, so an unknown driver fails here
  // instead of through empty reads.
  if (registry.KeyExists(HKLM, DriverKey(driver), view) != err::kSuccess) return std::nullopt;
  auto file = registry.ReadString(HKLM, DriverKey(driver), "Driver", view);
  // An installed driver without a usable "Driver" value falls back to its "Setup" value; both
  // empty or missing count as not installed.
  if (!file || file->empty()) file = registry.ReadString(HKLM, DriverKey(driver), "Setup", view);
  if (!file || file->empty()) return std::nullopt;
  return file;
}

// Removes a data source (its key and its "ODBC Data Sources" value).
bool RemoveDsn(Registry& registry, RegRoot root, const std::string& dsn, RegView view) {
  // A missing source gives false, which ConfigDataSource passes back when asked to remove an
  // unknown DSN.
  if (registry.KeyExists(root, DsnKey(dsn), view) != err::kSuccess) return false;
  if (registry.DeleteTree(root, DsnKey(dsn), view) != err::kSuccess) return false;
  Win32Error e = registry.DeleteValue(root, kSourcesKey, dsn, view);
  // The key is already gone here, so a list entry that was missing still counts as removed.
  return e == err::kSuccess || e == err::kFileNotFound;
}

}  // namespace

bool ConfigDataSource(Registry& registry, int request, const std::string& driver,
                      const std::string& attributes) {
  // Works in the process's default registry view.
  return ConfigDataSource(registry, request, driver, attributes, RegView::kDefault);
}

bool ConfigDataSource(Registry& registry, int request, const std::string& driver,
                      const std::string& attributes, RegView view) {
  // Requests outside the range fail; those from kAddSystemDsn up go to HKLM, the others to HKCU.
  if (request < kAddDsn || request > kRemoveSystemDsn) return false;
  const RegRoot root = request >= kAddSystemDsn ? HKLM : RegRoot::kCurrentUser;
  // The requests come in groups of three, and this folds each one onto the first group: 4 gives 1,
  // 5 gives 2 and 6 gives 3.
  const int action = (request - 1) % 3 + 1;  // kAddDsn, kConfigDsn or kRemoveDsn
  auto items = ParseAttributes(attributes);
  std::string dsn;
  bool has_dsn = false;
  // Every DSN item is read and the last one wins; its value is trimmed before ValidDsn checks it.
  for (const auto& [name, value] : items) {
    if (base::EqualsNoCase(name, "DSN")) {
      dsn = std::string(base::Trim(value));
      has_dsn = true;
    }
  }
  if (!has_dsn || !ValidDsn(dsn)) return false;
  // The driver must be installed even to remove a source, and its file path, not its name, becomes
  // the source's "Driver" value.
  auto driver_file = DriverFile(registry, driver, view);
  if (!driver_file) return false;

  if (action == kRemoveDsn) return RemoveDsn(registry, root, dsn, view);

  const std::string key = DsnKey(dsn);
  const bool exists = registry.KeyExists(root, key, view) == err::kSuccess;
  // Configuring needs an existing source; since nothing is deleted, attributes missing from the
  // block keep their old values.
  if (action == kConfigDsn && !exists) return false;
  // Adding a data source that exists replaces it (SQLWriteDSNToIni).
  if (action == kAddDsn && exists && registry.DeleteTree(root, key, view) != err::kSuccess) return false;

  bool created = false;
  if (registry.CreateKey(root, key, view, &created) != err::kSuccess) return false;
  // The rollback only undoes an add. A failed configure leaves whatever values were already
  // written.
  auto fail = [&] {
    if (action == kAddDsn) {
      IgnoreError(registry.DeleteTree(root, key, view));
      IgnoreError(registry.DeleteValue(root, kSourcesKey, dsn, view));
    }
    return false;
  };
  // "Driver" is written first and any "Driver" item in the block is skipped below, so the block
  // cannot replace the driver file; the DSN item is skipped because it names the key.
  if (registry.SetValue(root, key, "Driver", view, RegValue::String(*driver_file)) != err::kSuccess)
    return fail();
  for (const auto& [name, value] : items) {
    if (base::EqualsNoCase(name, "DSN") || base::EqualsNoCase(name, "Driver")) continue;
    if (registry.SetValue(root, key, name, view, RegValue::String(value)) != err::kSuccess) return fail();
  }
  // WriteValue creates the "ODBC Data Sources" key when it is missing; the entry maps the DSN to
  // the driver's name.
  if (registry.WriteValue(root, kSourcesKey, dsn, view, RegValue::String(driver)) != err::kSuccess)
    return fail();
  return true;
}

bool RemoveDriver(Registry& registry, const std::string& driver, bool remove_data_sources,
                  uint32_t* remaining) {
  // Works in the process's default registry view.
  return RemoveDriver(registry, driver, remove_data_sources, remaining, RegView::kDefault);
}

bool RemoveDriver(Registry& registry, const std::string& driver, bool remove_data_sources,
                  uint32_t* remaining, RegView view) {
  if (!ValidDriverName(driver)) return false;
  const std::string key = DriverKey(driver);
  if (registry.KeyExists(HKLM, key, view) != err::kSuccess) return false;
  // A missing or non-DWORD UsageCount counts as 1, so one removal deletes the driver. With a count
  // of 3, the count becomes 2 and is stored, and true is returned while the driver stays.
  uint32_t count = 1;
  RegValue v;
  if (registry.GetValue(HKLM, key, "UsageCount", view, &v) == err::kSuccess && v.type == regtype::kDword)
    count = v.AsDword();
  // The count saturates at 0, so a stored 0 also leads to deletion.
  count = count > 0 ? count - 1 : 0;
  if (remaining) *remaining = count;
  if (count > 0)
    return registry.SetValue(HKLM, key, "UsageCount", view, RegValue::Dword(count)) == err::kSuccess;

  if (remove_data_sources) {
    // In both roots, sources whose list entry names this driver (compared case-insensitively) are
    // removed. A root without a source list is skipped, and failures there do not stop the
    // driver's removal.
    for (RegRoot root : {RegRoot::kCurrentUser, HKLM}) {
      std::vector<RegNamedValue> sources;
      if (registry.EnumValues(root, kSourcesKey, view, &sources) != err::kSuccess) continue;
      for (const auto& s : sources) {
        if (base::EqualsNoCase(s.value.AsString(), driver)) RemoveDsn(registry, root, s.name, view);
      }
    }
  }
  // The driver's key goes first; a missing entry in "ODBC Drivers" afterwards still counts as
  // success.
  if (registry.DeleteTree(HKLM, key, view) != err::kSuccess) return false;
  Win32Error e = registry.DeleteValue(HKLM, kDriversKey, driver, view);
  return e == err::kSuccess || e == err::kFileNotFound;
}

}  // namespace kestrawl::platform::odbc
