/*
 * Stores a Windows-style registry in SQLite tables through SimStore. Keys are rows linked by
 * parent id, with a case-folded name for lookups; values are keyed by key id and folded name, with
 * a sequence number that keeps creation order; and each key can have a security descriptor. Each
 * public call resolves a root and sub-key into one or more physical locations (HKEY_CLASSES_ROOT
 * gives the user's classes, then the machine's). It then applies 32-bit view redirection under
 * SOFTWARE and the user's Software\Classes, and acts on the first location that exists or on every
 * existing one. Writes run inside store_.Transaction, which is told whether the change succeeded;
 * reads run directly, and store exceptions become kRegistryIoFailed.
 */
#include "platform/sim/sim_registry.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <string_view>

#include "base/text.h"

namespace kestrawl::platform::sim {

namespace {

// Limits checked by SplitKeyPath and CheckValueName, counted in UTF-16 units of the UTF-8 names.
constexpr size_t kMaxKeyNameUnits = 255;      // one key name component, UTF-16 units
constexpr size_t kMaxValueNameUnits = 16383;  // a value name, UTF-16 units
constexpr std::string_view kWow = "Wow6432Node";

// How the 32-bit view treats the keys under HKLM\SOFTWARE (Windows 7 and
// later). The deepest entry that is a prefix of a key's path decides:
// redirected keys live under SOFTWARE\Wow6432Node, shared keys are the same
// in both views. Everything not listed is redirected.
struct WowRule {
  std::string_view path;  // below SOFTWARE
  bool shared;
};
// Rules match whole path components without regard to case. For example, SOFTWARE\Classes\CLSID\X
// matches both Classes (shared) and Classes\CLSID (redirected), and the deeper rule redirects it.
constexpr WowRule kSoftwareWowRules[] = {
    {"Wow6432Node", true},
    {"Classes", true},
    {"Classes\\Wow6432Node", true},
    {"Classes\\CLSID", false},
    {"Classes\\DirectShow", false},
    {"Classes\\Interface", false},
    {"Classes\\Media Type", false},
    {"Classes\\MediaFoundation", false},
    {"Microsoft\\COM3", true},
    {"Microsoft\\Cryptography\\Calais\\Current", true},
    {"Microsoft\\Cryptography\\Calais\\Readers", true},
    {"Microsoft\\Cryptography\\Services", true},
    {"Microsoft\\CTF\\SystemShared", true},
    {"Microsoft\\CTF\\TIP", true},
    {"Microsoft\\DFS", true},
    {"Microsoft\\Driver Signing", true},
    {"Microsoft\\EnterpriseCertificates", true},
    {"Microsoft\\EventSystem", true},
    {"Microsoft\\MSMQ", true},
    {"Microsoft\\Non-Driver Signing", true},
    {"Microsoft\\Notepad\\DefaultFonts", true},
    {"Microsoft\\OLE", true},
    {"Microsoft\\RAS", true},
    {"Microsoft\\RPC", true},
    {"Microsoft\\Shared Tools\\MSInfo", true},
    {"Microsoft\\SystemCertificates", true},
    {"Microsoft\\TermServLicensing", true},
    {"Microsoft\\Transaction Server", true},
    {"Microsoft\\Windows\\CurrentVersion\\App Paths", true},
    {"Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes", true},
    {"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers", true},
    {"Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons", true},
    {"Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap", true},
    {"Microsoft\\Windows\\CurrentVersion\\Group Policy", true},
    {"Microsoft\\Windows\\CurrentVersion\\Policies", true},
    {"Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", true},
    {"Microsoft\\Windows\\CurrentVersion\\Setup", true},
    {"Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Console", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\FontDpi", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\FontLink", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\FontMapper", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Fonts", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\LanguagePack", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\NetworkCards", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Perflib", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Ports", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Print", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\ProfileList", true},
    {"Microsoft\\Windows NT\\CurrentVersion\\Time Zones", true},
    {"Policies", true},
    {"RegisteredApplications", true},
};

// The class keys whose 32-bit view is Software\Classes\Wow6432Node\<key> in a
// user's hive.
constexpr std::array<std::string_view, 5> kRedirectedClassKeys = {
    "CLSID", "DirectShow", "Interface", "Media Type", "MediaFoundation"};

// Names compare without regard to case throughout the registry.
bool Same(std::string_view a, std::string_view b) { return base::EqualsNoCase(a, b); }

// Whether the key SOFTWARE\<rest...> is shared by both views.
bool SharedUnderSoftware(const std::vector<std::string>& parts, size_t first) {
  // best_depth keeps the deepest matching rule. A rule no deeper than the current best, or deeper
  // than the remaining path, is skipped.
  size_t best_depth = 0;
  bool shared = false;  // the default for SOFTWARE\X
  for (const auto& rule : kSoftwareWowRules) {
    std::vector<std::string> rule_parts = base::Split(rule.path, '\\');
    // parts.size() - first counts the components below SOFTWARE. Redirect passes first = 1 with at
    // least two parts, so the count is at least 1.
    if (rule_parts.size() > parts.size() - first || rule_parts.size() <= best_depth) continue;
    bool match = true;
    for (size_t i = 0; i < rule_parts.size() && match; ++i) match = Same(rule_parts[i], parts[first + i]);
    if (match) {
      best_depth = rule_parts.size();
      shared = rule.shared;
    }
  }
  return shared;
}

bool RedirectedClassKey(std::string_view name) {
  return std::any_of(kRedirectedClassKeys.begin(), kRedirectedClassKeys.end(),
                     [&](std::string_view k) { return Same(k, name); });
}

// Splits a sub-key path; leading and trailing backslashes are ignored.
Win32Error SplitKeyPath(const std::string& subkey, std::vector<std::string>* parts) {
  std::string_view s = subkey;
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  parts->clear();
  if (s.empty()) return err::kSuccess;
  for (auto& part : base::Split(s, '\\')) {
    if (part.empty() || base::Utf16Length(part) > kMaxKeyNameUnits) return err::kInvalidParameter;
    parts->push_back(std::move(part));
  }
  return err::kSuccess;
}

Win32Error CheckValueName(const std::string& name) {
  // Only the length is checked; an empty value name is accepted.
  return base::Utf16Length(name) > kMaxValueNameUnits ? err::kInvalidParameter : err::kSuccess;
}

}  // namespace

// Creates the tables and the two hive rows if they are missing, then the keys that
// HKEY_CLASSES_ROOT and HKEY_CURRENT_CONFIG resolve under, all in one transaction. On a store that
// already has them, nothing changes.
SimRegistry::SimRegistry(SimStore& store, RegistryLayout layout)
    : store_(store), layout_(std::move(layout)) {
  store_.Transaction([&] {
    store_.Exec(
        "CREATE TABLE IF NOT EXISTS reg_keys ("
        " id INTEGER PRIMARY KEY,"
        " parent INTEGER NOT NULL,"  // 0 for the two hives
        " name TEXT NOT NULL,"       // as created
        " folded TEXT NOT NULL)");   // case-folded, for lookups
    // Unique on (parent, folded), so two keys under one parent cannot differ only by case.
    store_.Exec("CREATE UNIQUE INDEX IF NOT EXISTS reg_keys_by_name ON reg_keys(parent, folded)");
    // The primary key (key, folded) allows one value per folded name in a key, and seq gives the
    // enumeration order.
    store_.Exec(
        "CREATE TABLE IF NOT EXISTS reg_values ("
        " key INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " folded TEXT NOT NULL,"
        " seq INTEGER NOT NULL,"  // creation order within the key
        " type INTEGER NOT NULL,"
        " data BLOB NOT NULL,"
        " PRIMARY KEY (key, folded)) WITHOUT ROWID");
    store_.Exec("CREATE INDEX IF NOT EXISTS reg_values_by_seq ON reg_values(key, seq)");
    store_.Exec("CREATE TABLE IF NOT EXISTS reg_security (key INTEGER PRIMARY KEY, descriptor BLOB NOT NULL)");
    auto hive = [&](const char* name) {
      // INSERT OR IGNORE keeps an existing hive row, and FindChild reads its id either way.
      Statement ins(store_.db(),
                    "INSERT OR IGNORE INTO reg_keys(parent, name, folded) VALUES(0, ?, ?)");
      ins.Bind(1, std::string(name)).Bind(2, base::CaseFold(name));
      ins.Step();
      return *FindChild(0, name);
    };
    machine_id_ = hive("HKEY_LOCAL_MACHINE");
    users_id_ = hive("HKEY_USERS");
    // The keys the derived roots stand on.
    CreatePath({Hive::kMachine, {"SOFTWARE", "Classes"}}, nullptr);
    CreatePath({Hive::kMachine, {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"}},
               nullptr);
    // Without a user SID there is no current user; Resolve then rejects HKEY_CURRENT_USER and
    // gives HKEY_CLASSES_ROOT only the machine's classes.
    if (!layout_.user_sid.empty()) {
      CreatePath({Hive::kUsers, {layout_.user_sid, "Software", "Classes"}}, nullptr);
    }
    return true;
  });
}

// fn's result decides the transaction: anything other than kSuccess is passed to Transaction as
// false. An exception from the store becomes kRegistryIoFailed.
Win32Error SimRegistry::Write(const std::function<Win32Error()>& fn) {
  Win32Error rc = err::kSuccess;
  try {
    store_.Transaction([&] {
      rc = fn();
      return rc == err::kSuccess;
    });
  } catch (const std::exception&) {
    return err::kRegistryIoFailed;
  }
  return rc;
}

// Runs fn with no transaction around it, turning store exceptions into kRegistryIoFailed.
Win32Error SimRegistry::Read(const std::function<Win32Error()>& fn) {
  try {
    return fn();
  } catch (const std::exception&) {
    return err::kRegistryIoFailed;
  }
}

// Runs fn as one store transaction, returning its result or false on an exception.
bool SimRegistry::Batch(const std::function<bool()>& fn) {
  try {
    return store_.Transaction(fn);
  } catch (const std::exception&) {
    return false;
  }
}

// Leading backslashes are dropped, so \\NAME and NAME are the same. An empty name, ".", or this
// computer's name in any case is local; any other name gives kBadNetPath.
Win32Error SimRegistry::CheckComputer(const std::string& computer) {
  std::string_view name = computer;
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  if (name.empty() || name == "." || Same(name, layout_.computer_name)) return err::kSuccess;
  return err::kBadNetPath;
}

Win32Error SimRegistry::Resolve(RegRoot root, const std::string& subkey, RegView view,
                                Target* target) const {
  std::vector<std::string> parts;
  if (Win32Error rc = SplitKeyPath(subkey, &parts); rc != err::kSuccess) return rc;
  // The 32-bit view applies only with a 64-bit layout, either when asked for explicitly or by
  // default from a 32-bit process.
  target->wow = layout_.os64 && (view == RegView::k32 || (view == RegView::kDefault && layout_.process32));
  target->locations.clear();
  // Each location is a hive plus the root's prefix followed by the sub-key parts. For example,
  // HKEY_CURRENT_CONFIG with sub-key A gives HKLM SYSTEM\CurrentControlSet\Hardware
  // Profiles\Current\A.
  auto under = [&](Hive hive, std::vector<std::string> prefix) {
    prefix.insert(prefix.end(), parts.begin(), parts.end());
    target->locations.push_back({hive, std::move(prefix)});
  };
  switch (root) {
    case RegRoot::kLocalMachine:
      under(Hive::kMachine, {});
      break;
    case RegRoot::kUsers:
      under(Hive::kUsers, {});
      break;
    case RegRoot::kCurrentUser:
      if (layout_.user_sid.empty()) return err::kFileNotFound;
      under(Hive::kUsers, {layout_.user_sid});
      break;
    case RegRoot::kCurrentConfig:
      under(Hive::kMachine, {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"});
      break;
    // The user's classes come first, so they take precedence over the machine's wherever the first
    // match wins.
    case RegRoot::kClassesRoot:
      if (!layout_.user_sid.empty()) under(Hive::kUsers, {layout_.user_sid, "Software", "Classes"});
      under(Hive::kMachine, {"SOFTWARE", "Classes"});
      break;
    default:
      return err::kInvalidHandle;
  }
  return err::kSuccess;
}

// Under HKLM, only a key below SOFTWARE (at least two parts) can move, by inserting Wow6432Node
// after SOFTWARE unless a rule shares it; for example, SOFTWARE\Vendor becomes
// SOFTWARE\Wow6432Node\Vendor. In a user's hive, only the listed class keys move:
// <sid>\Software\Classes\CLSID\X becomes <sid>\Software\Classes\Wow6432Node\CLSID\X.
SimRegistry::PhysKey SimRegistry::Redirect(PhysKey key, bool wow) const {
  if (!wow) return key;
  auto& p = key.parts;
  if (key.hive == Hive::kMachine && p.size() >= 2 && Same(p[0], "SOFTWARE")) {
    if (!SharedUnderSoftware(p, 1)) p.insert(p.begin() + 1, std::string(kWow));
  } else if (key.hive == Hive::kUsers && p.size() >= 4 && Same(p[1], "Software") &&
             Same(p[2], "Classes") && RedirectedClassKey(p[3])) {
    p.insert(p.begin() + 3, std::string(kWow));
  }
  return key;
}

// Matches on the folded name, so the lookup ignores case.
std::optional<int64_t> SimRegistry::FindChild(int64_t parent, const std::string& name) {
  Statement st(store_.db(), "SELECT id FROM reg_keys WHERE parent = ? AND folded = ?");
  st.Bind(1, parent).Bind(2, base::CaseFold(name));
  if (st.Step()) return st.Int(0);
  return std::nullopt;
}

std::optional<int64_t> SimRegistry::FindKey(const PhysKey& key) {
  // Walks one row per component down from the hive row. Any missing component means the key does
  // not exist.
  int64_t id = key.hive == Hive::kMachine ? machine_id_ : users_id_;
  for (const auto& part : key.parts) {
    auto child = FindChild(id, part);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// Reuses the components that exist and inserts the missing ones. created becomes true only if at
// least one row was inserted, so a path that already exists reports false.
int64_t SimRegistry::CreatePath(const PhysKey& key, bool* created) {
  int64_t id = key.hive == Hive::kMachine ? machine_id_ : users_id_;
  if (created) *created = false;
  for (const auto& part : key.parts) {
    if (auto child = FindChild(id, part)) {
      id = *child;
      continue;
    }
    Statement ins(store_.db(), "INSERT INTO reg_keys(parent, name, folded) VALUES(?, ?, ?)");
    ins.Bind(1, id).Bind(2, part).Bind(3, base::CaseFold(part));
    ins.Step();
    // The new row's id becomes the parent of the next component.
    id = sqlite3_last_insert_rowid(store_.db());
    if (created) *created = true;
  }
  return id;
}

std::string SimRegistry::KeyName(int64_t id) {
  Statement st(store_.db(), "SELECT name FROM reg_keys WHERE id = ?");
  st.Bind(1, id);
  // Returns the name with the case it was created with, or empty for an unknown id.
  return st.Step() ? st.Text(0) : std::string();
}

std::vector<std::string> SimRegistry::ChildNames(int64_t id) {
  std::vector<std::string> names;
  Statement st(store_.db(), "SELECT name FROM reg_keys WHERE parent = ?");
  st.Bind(1, id);
  while (st.Step()) names.push_back(st.Text(0));
  return names;
}

bool SimRegistry::HasChildren(int64_t id) {
  Statement st(store_.db(), "SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
  st.Bind(1, id);
  return st.Step();
}

std::optional<RegValue> SimRegistry::ReadValue(int64_t key, const std::string& name) {
  Statement st(store_.db(), "SELECT type, data FROM reg_values WHERE key = ? AND folded = ?");
  st.Bind(1, key).Bind(2, base::CaseFold(name));
  if (!st.Step()) return std::nullopt;
  return RegValue{static_cast<uint32_t>(st.Int(0)), st.Blob(1)};
}

void SimRegistry::WriteValueRow(int64_t key, const std::string& name, const RegValue& value) {
  // Replacing a value keeps its name and its place in the enumeration.
  Statement upd(store_.db(), "UPDATE reg_values SET type = ?, data = ? WHERE key = ? AND folded = ?");
  upd.Bind(1, static_cast<int64_t>(value.type)).BindBlob(2, value.data).Bind(3, key);
  upd.Bind(4, base::CaseFold(name));
  upd.Step();
  // A changed row means the value existed. Otherwise the value is inserted with seq one past the
  // key's highest, for example 4 when the highest is 3, or 1 for the key's first value.
  if (sqlite3_changes(store_.db()) > 0) return;
  Statement ins(store_.db(),
                "INSERT INTO reg_values(key, name, folded, seq, type, data) VALUES(?1, ?2, ?3,"
                " (SELECT COALESCE(MAX(seq), 0) + 1 FROM reg_values WHERE key = ?1), ?4, ?5)");
  ins.Bind(1, key).Bind(2, name).Bind(3, base::CaseFold(name));
  ins.Bind(4, static_cast<int64_t>(value.type)).BindBlob(5, value.data);
  ins.Step();
}

bool SimRegistry::EraseValue(int64_t key, const std::string& name) {
  Statement st(store_.db(), "DELETE FROM reg_values WHERE key = ? AND folded = ?");
  st.Bind(1, key).Bind(2, base::CaseFold(name));
  st.Step();
  // True only when a row was deleted, which lets DeleteValue go on to the next location otherwise.
  return sqlite3_changes(store_.db()) > 0;
}

void SimRegistry::EraseTree(int64_t id) {
  // The recursive query collects the key and every row below it through parent links. Each of the
  // three statements rebuilds that set from reg_keys, so values are deleted while their keys still
  // exist.
  static constexpr const char* kTree =
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
      " SELECT k.id FROM reg_keys k JOIN tree ON k.parent = tree.id) ";
  Statement values(store_.db(), (std::string(kTree) +
                                 "DELETE FROM reg_values WHERE key IN (SELECT id FROM tree)")
                                    .c_str());
  values.Bind(1, id);
  values.Step();
  Statement keys(store_.db(),
                 (std::string(kTree) + "DELETE FROM reg_keys WHERE id IN (SELECT id FROM tree)").c_str());
  keys.Bind(1, id);
  keys.Step();
  Statement security(store_.db(),
                     (std::string(kTree) + "DELETE FROM reg_security WHERE key IN (SELECT id FROM tree)").c_str());
  security.Bind(1, id);
  security.Step();
}

std::optional<int64_t> SimRegistry::FirstExisting(const Target& target) {
  // Returns the first location that exists after redirection; for HKEY_CLASSES_ROOT the user's
  // classes win over the machine's.
  for (const auto& loc : target.locations) {
    if (auto id = FindKey(Redirect(loc, target.wow))) return id;
  }
  return std::nullopt;
}

void SimRegistry::CollectChildren(const PhysKey& key, bool wow, std::vector<std::string>* names) {
  // In the 32-bit view a key's children may sit in its own row (shared
  // keys), in its redirected row, or in the row redirection would give a
  // redirected child (for a shared key or the key redirection happens
  // under). A name belongs to the view when its own redirected location exists.
  std::vector<PhysKey> containers = {key};
  // For example, SOFTWARE in the 32-bit view searches SOFTWARE itself, its redirect (unchanged,
  // since it has fewer than two parts) and SOFTWARE\Wow6432Node.
  if (wow) {
    containers.push_back(Redirect(key, true));
    PhysKey forced = key;
    auto& p = forced.parts;
    if (key.hive == Hive::kMachine && !p.empty() && Same(p[0], "SOFTWARE")) {
      p.insert(p.begin() + 1, std::string(kWow));
      containers.push_back(std::move(forced));
    } else if (key.hive == Hive::kUsers && p.size() >= 3 && Same(p[1], "Software") &&
               Same(p[2], "Classes")) {
      p.insert(p.begin() + 3, std::string(kWow));
      containers.push_back(std::move(forced));
    }
  }
  for (const auto& container : containers) {
    auto id = FindKey(container);
    if (!id) continue;
    for (const auto& child : ChildNames(*id)) {
      // A name already collected, in any case, is skipped, so a key seen in several containers or
      // locations appears once.
      bool seen = std::any_of(names->begin(), names->end(),
                              [&](const std::string& n) { return Same(n, child); });
      if (seen) continue;
      PhysKey logical = key;
      logical.parts.push_back(child);
      // The child counts only if the key its path redirects to exists, and the name stored there
      // is the one used.
      auto found = FindKey(Redirect(logical, wow));
      if (found) names->push_back(KeyName(*found));
    }
  }
}

Win32Error SimRegistry::KeyId(RegRoot root, const std::string& subkey, RegView view, int64_t* id) {
  return Read([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    auto found = FirstExisting(t);
    if (!found) return err::kFileNotFound;
    *id = *found;
    return err::kSuccess;
  });
}

Win32Error SimRegistry::KeyExists(RegRoot root, const std::string& subkey, RegView view) {
  return Read([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    return FirstExisting(t) ? err::kSuccess : err::kFileNotFound;
  });
}

Win32Error SimRegistry::CreateKey(RegRoot root, const std::string& subkey, RegView view,
                                  bool* created) {
  if (created) *created = false;
  return Write([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    // A key that exists in any location is a success, with created left false.
    if (FirstExisting(t)) return err::kSuccess;
    // A new class key goes to the machine's classes (the last location).
    CreatePath(Redirect(t.locations.back(), t.wow), created);
    return err::kSuccess;
  });
}

Win32Error SimRegistry::SetValue(RegRoot root, const std::string& subkey, const std::string& name,
                                 RegView view, const RegValue& value) {
  // The name length is checked before the transaction starts. The key must already exist, and the
  // value goes to its first existing location.
  if (Win32Error rc = CheckValueName(name); rc != err::kSuccess) return rc;
  return Write([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    auto id = FirstExisting(t);
    if (!id) return err::kFileNotFound;
    WriteValueRow(*id, name, value);
    return err::kSuccess;
  });
}

Win32Error SimRegistry::GetValue(RegRoot root, const std::string& subkey, const std::string& name,
                                 RegView view, RegValue* value) {
  if (Win32Error rc = CheckValueName(name); rc != err::kSuccess) return rc;
  return Read([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    // Locations are tried in order, so a value missing from the user's classes key is read from
    // the machine's.
    for (const auto& loc : t.locations) {
      auto id = FindKey(Redirect(loc, t.wow));
      if (!id) continue;
      if (auto v = ReadValue(*id, name)) {
        if (value) *value = std::move(*v);
        return err::kSuccess;
      }
    }
    return err::kFileNotFound;
  });
}

Win32Error SimRegistry::DeleteValue(RegRoot root, const std::string& subkey,
                                    const std::string& name, RegView view) {
  if (Win32Error rc = CheckValueName(name); rc != err::kSuccess) return rc;
  return Write([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    // Deletes only the first value found; a value with the same name in a later location stays.
    for (const auto& loc : t.locations) {
      auto id = FindKey(Redirect(loc, t.wow));
      if (id && EraseValue(*id, name)) return err::kSuccess;
    }
    return err::kFileNotFound;
  });
}

Win32Error SimRegistry::DeleteKey(RegRoot root, const std::string& subkey, RegView view) {
  return Write([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    auto id = FirstExisting(t);
    if (!id) return err::kFileNotFound;
    // A root cannot be deleted, nor a key that still has sub-keys.
    std::vector<std::string> parts;
    // parts is empty only for a root itself. Resolve has already split the same path successfully,
    // so the result is not checked again.
    SplitKeyPath(subkey, &parts);
    if (parts.empty() || HasChildren(*id)) return err::kAccessDenied;
    EraseTree(*id);
    return err::kSuccess;
  });
}

Win32Error SimRegistry::DeleteTree(RegRoot root, const std::string& subkey, RegView view) {
  return Write([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    std::vector<std::string> parts;
    SplitKeyPath(subkey, &parts);
    if (parts.empty()) return err::kAccessDenied;  // a root stays
    bool any = false;
    // Every existing location is erased, while DeleteKey removes only the first.
    for (const auto& loc : t.locations) {
      if (auto id = FindKey(Redirect(loc, t.wow))) {
        EraseTree(*id);
        any = true;
      }
    }
    return any ? err::kSuccess : err::kFileNotFound;
  });
}

Win32Error SimRegistry::EnumKeys(RegRoot root, const std::string& subkey, RegView view,
                                 std::vector<std::string>* names) {
  return Read([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    std::vector<std::string> out;
    bool any = false;
    for (const auto& loc : t.locations) {
      if (!FindKey(Redirect(loc, t.wow))) continue;
      any = true;
      // Passes the logical location, because CollectChildren applies redirection itself.
      CollectChildren(loc, t.wow, &out);
    }
    if (!any) return err::kFileNotFound;
    // Sorts without regard to case, so the order does not depend on storage order or on which
    // location held each key.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return base::CompareNoCase(a, b) < 0;
    });
    if (names) *names = std::move(out);
    return err::kSuccess;
  });
}

Win32Error SimRegistry::EnumValues(RegRoot root, const std::string& subkey, RegView view,
                                   std::vector<RegNamedValue>* values) {
  return Read([&] {
    Target t;
    if (Win32Error rc = Resolve(root, subkey, view, &t); rc != err::kSuccess) return rc;
    std::vector<RegNamedValue> out;
    // A folded name taken from an earlier location hides the same name in later ones, so user
    // class values override machine ones.
    std::set<std::string> seen;  // folded names
    bool any = false;
    for (const auto& loc : t.locations) {
      auto id = FindKey(Redirect(loc, t.wow));
      if (!id) continue;
      any = true;
      // seq returns each key's values in creation order.
      Statement st(store_.db(),
                   "SELECT name, folded, type, data FROM reg_values WHERE key = ? ORDER BY seq");
      st.Bind(1, *id);
      while (st.Step()) {
        if (!seen.insert(st.Text(1)).second) continue;
        out.push_back({st.Text(0), RegValue{static_cast<uint32_t>(st.Int(2)), st.Blob(3)}});
      }
    }
    if (!any) return err::kFileNotFound;
    if (values) *values = std::move(out);
    return err::kSuccess;
  });
}

}  // namespace kestrawl::platform::sim
