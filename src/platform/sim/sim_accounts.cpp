/*
 * Keeps a simulated local account database in the registry below kSamDomainsKey in
 * HKEY_LOCAL_MACHINE. Users live under Account\Users, local groups under Account\Aliases and
 * built-in groups under Builtin\Aliases, each account a key named by its RID in eight hex digits,
 * plus a Names\<name> key holding that RID. WriteInitial builds the database from the machine
 * facts; every later lookup rescans these keys through All. Well-known principals come from a
 * fixed table, and without a database LookupSid, Members and TokenSids answer from the facts.
 * Group membership is a multi-string of member SIDs.
 */
#include "platform/sim/sim_accounts.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/text.h"
#include "platform/security_descriptor.h"

namespace kestrawl::platform::sim {

namespace {

constexpr RegRoot kHklm = RegRoot::kLocalMachine;
constexpr RegView kView = RegView::k64;
// Built-in groups take their SIDs from this domain, e.g. Administrators is S-1-5-32-544.
constexpr const char* kBuiltinDomain = "S-1-5-32";
constexpr const char* kBuiltinPrefix = "S-1-5-32-";
constexpr uint32_t kAdministratorRid = 500;
constexpr uint32_t kGuestRid = 501;
// NewRid never hands out a RID below this value.
constexpr uint32_t kFirstUserRid = 1000;

struct WellKnown {
  const char* name;
  const char* domain;
  const char* sid;
};
// Principals every Windows machine knows without storing them.
constexpr WellKnown kWellKnown[] = {
    {"Everyone", "", "S-1-1-0"},
    {"LOCAL", "", "S-1-2-0"},
    {"CREATOR OWNER", "", "S-1-3-0"},
    {"CREATOR GROUP", "", "S-1-3-1"},
    {"INTERACTIVE", "NT AUTHORITY", "S-1-5-4"},
    {"SERVICE", "NT AUTHORITY", "S-1-5-6"},
    {"ANONYMOUS LOGON", "NT AUTHORITY", "S-1-5-7"},
    {"Authenticated Users", "NT AUTHORITY", "S-1-5-11"},
    {"SYSTEM", "NT AUTHORITY", "S-1-5-18"},
    {"LOCAL SERVICE", "NT AUTHORITY", "S-1-5-19"},
    {"NETWORK SERVICE", "NT AUTHORITY", "S-1-5-20"},
    {"TrustedInstaller", "NT SERVICE", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
};

struct BuiltinGroup {
  uint32_t rid;
  const char* name;
  const char* comment;
};
// The built-in local groups by their English names, whatever the system's
// language calls them.
constexpr BuiltinGroup kBuiltinGroups[] = {
    {544, "Administrators", "Administrators have complete and unrestricted access to the computer/domain"},
    {545, "Users", "Users are prevented from making accidental or intentional system-wide changes"},
    {546, "Guests", "Guests have the same access as members of the Users group by default"},
    {547, "Power Users", "Power Users are included for backwards compatibility"},
    {551, "Backup Operators", "Backup Operators can override security restrictions to back up or restore files"},
    {555, "Remote Desktop Users", "Members in this group are granted the right to logon remotely"},
    {556, "Network Configuration Operators", "Members in this group can manage the configuration of networking"},
    {558, "Performance Monitor Users", "Members of this group can access performance counter data"},
    {559, "Performance Log Users", "Members of this group may schedule logging of performance counters"},
    {562, "Distributed COM Users", "Members are allowed to launch, activate and use Distributed COM objects"},
    {568, "IIS_IUSRS", "Built-in group used by Internet Information Services"},
    {569, "Cryptographic Operators", "Members are authorized to perform cryptographic operations"},
    {573, "Event Log Readers", "Members of this group can read event logs from local machine"},
};

// Builds a path below kSamDomainsKey; Key("Account") holds the domain's own values.
std::string Key(const std::string& tail) { return std::string(kSamDomainsKey) + "\\" + tail; }

std::string RidKey(uint32_t rid) {
  char buffer[16];
  // Eight uppercase hex digits, e.g. RID 1000 gives "000003E8", matching the key names that RidOf
  // reads back.
  std::snprintf(buffer, sizeof buffer, "%08X", rid);
  return buffer;
}

std::optional<uint32_t> RidOf(const std::string& key_name) {
  // Accepts 1 to 8 hex digits of either case; anything else, such as the "Names" key, is not a
  // RID.
  if (key_name.empty() || key_name.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : key_name) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// The RID of a SID (its last part) and the domain part before it.
bool SplitSid(const std::string& sid, std::string* domain, uint32_t* rid) {
  // Example: "S-1-5-21-1-2-3-1001" splits into the domain "S-1-5-21-1-2-3" and RID 1001.
  const size_t dash = sid.rfind('-');
  if (dash == std::string::npos) return false;
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(sid.substr(dash + 1), &used);
    // The whole tail must be consumed: "12x" leaves used short and is refused, and a tail with no
    // digits throws and is refused below.
    if (used != sid.size() - dash - 1) return false;
    *rid = static_cast<uint32_t>(value);
  } catch (const std::exception&) {
    return false;
  }
  *domain = sid.substr(0, dash);
  return true;
}

const WellKnown* WellKnownByName(const std::string& name) {
  for (const WellKnown& w : kWellKnown)
    if (base::EqualsNoCase(name, w.name)) return &w;
  return nullptr;
}

const WellKnown* WellKnownBySid(const std::string& sid) {
  for (const WellKnown& w : kWellKnown)
    if (sid == w.sid) return &w;
  return nullptr;
}

const BuiltinGroup* BuiltinByName(const std::string& name) {
  for (const BuiltinGroup& g : kBuiltinGroups)
    if (base::EqualsNoCase(name, g.name)) return &g;
  return nullptr;
}

const BuiltinGroup* BuiltinBySid(const std::string& sid) {
  for (const BuiltinGroup& g : kBuiltinGroups)
    if (sid == kBuiltinPrefix + std::to_string(g.rid)) return &g;
  return nullptr;
}

bool ValidAccountName(const std::string& name) {
  // Names are limited to 256 bytes and may not hold any of the listed separator characters.
  if (name.empty() || name.size() > 256) return false;
  if (name.find_first_of("\\/[]:;|=,+*?<>\"") != std::string::npos) return false;
  // A name made only of spaces and dots, such as "..", is refused.
  return name.find_first_not_of(" .") != std::string::npos;
}

// Writes typed values below HKEY_LOCAL_MACHINE in the 64-bit view, returning the registry's error
// code.
class Writer {
 public:
  explicit Writer(Registry& r) : r_(r) {}
  Win32Error Sz(const std::string& key, const std::string& name, const std::string& value) {
    return r_.WriteValue(kHklm, key, name, kView, RegValue::String(value));
  }
  Win32Error Dword(const std::string& key, const std::string& name, uint32_t value) {
    return r_.WriteValue(kHklm, key, name, kView, RegValue::Dword(value));
  }
  Win32Error Multi(const std::string& key, const std::string& name, const std::vector<std::string>& items) {
    return r_.WriteValue(kHklm, key, name, kView, RegValue::MultiString(items));
  }

 private:
  Registry& r_;
};

// Writes one account's key and its Names entry.
Win32Error WriteAccount(Registry& r, const std::string& area, uint32_t rid, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& texts,
                        std::optional<uint32_t> flags, std::optional<std::vector<std::string>> members) {
  Writer w(r);
  // The account key is named by the RID, e.g. Account\Users\000003E8 for RID 1000.
  const std::string key = Key(area + "\\" + RidKey(rid));
  // Any nonzero code ends the writing and is returned.
  if (Win32Error e = w.Sz(key, "Name", name)) return e;
  for (const auto& [value_name, text] : texts)
    if (Win32Error e = w.Sz(key, value_name, text)) return e;
  if (flags)
    if (Win32Error e = w.Dword(key, "Flags", *flags)) return e;
  if (members)
    if (Win32Error e = w.Multi(key, "Members", *members)) return e;
  // The Names entry, keyed by the account name, is written last and maps the name back to its RID.
  return w.Dword(Key(area + "\\Names\\" + name), "RID", rid);
}

}  // namespace

SimAccounts::SimAccounts(Registry& registry, System& system) : registry_(registry), system_(system) {}

void SimAccounts::WriteInitial(Registry& r, const MachineFacts& f) {
  std::string domain;
  uint32_t user_rid = 0;
  // The user SID must split into a domain and a RID and must also be a canonical SID; otherwise no
  // database can be built, and the exception says so.
  if (!SplitSid(f.user_sid, &domain, &user_rid) || !security::CanonicalSid(f.user_sid))
    throw std::runtime_error("the profile's user SID '" + f.user_sid + "' is not a SID");
  auto check = [](Win32Error e, const std::string& what) {
    if (e != err::kSuccess) throw std::runtime_error("cannot write the account " + what + ": " + SystemMessage(e));
  };
  Writer w(r);
  check(w.Sz(Key("Account"), "SID", domain), "domain");
  // NextRID starts just past the user's RID and is at least 1000: a user RID of 1001 gives 1002,
  // while the Administrator's RID 500 gives 1000.
  check(w.Dword(Key("Account"), "NextRID", std::max(kFirstUserRid, user_rid + 1)), "domain");
  // Any product type other than workstation counts as a server here.
  const bool server = f.product_type != ProductType::kWorkstation;
  const uint32_t disabled = userflag::kNormalAccount | userflag::kDisabled | userflag::kPasswordNeverExpires;
  const std::string admin_sid = domain + "-" + std::to_string(kAdministratorRid);
  const std::string guest_sid = domain + "-" + std::to_string(kGuestRid);
  // Administrator is disabled on workstations, Guest everywhere.
  const bool user_is_admin_account = user_rid == kAdministratorRid;
  // When the profile's user is RID 500, its name replaces "Administrator" and the account stays
  // enabled; otherwise Administrator is enabled only on servers.
  check(WriteAccount(r, "Account\\Users", kAdministratorRid, user_is_admin_account ? f.user_name : "Administrator",
                     {{"FullName", ""}, {"Comment", "Built-in account for administering the computer/domain"}},
                     server || user_is_admin_account ? userflag::kNormalAccount | userflag::kPasswordNeverExpires
                                                     : disabled,
                     std::nullopt),
        "Administrator");
  check(WriteAccount(r, "Account\\Users", kGuestRid, "Guest", {{"FullName", ""},
                     {"Comment", "Built-in account for guest access to the computer/domain"}},
                     disabled | userflag::kPasswordCannotChange, std::nullopt),
        "Guest");
  // The user gets a key of its own only when its RID is not that of Administrator or Guest.
  if (!user_is_admin_account && user_rid != kGuestRid)
    check(WriteAccount(r, "Account\\Users", user_rid, f.user_name, {{"FullName", f.user_name}, {"Comment", ""}},
                       userflag::kNormalAccount, std::nullopt),
          f.user_name);
  // The local group area is created empty, so its Names key exists before any group is added.
  check(r.CreateKey(kHklm, Key("Account\\Aliases\\Names"), kView), "groups");
  for (const BuiltinGroup& g : kBuiltinGroups) {
    std::vector<std::string> members;
    // Starting memberships: Administrators holds the Administrator SID, plus the user when
    // administrator is set. Users holds INTERACTIVE, Authenticated Users and the user. Guests
    // holds Guest, and the other groups start empty.
    if (g.rid == 544) {
      members.push_back(admin_sid);
      if (f.administrator && !user_is_admin_account) members.push_back(f.user_sid);
    } else if (g.rid == 545) {
      members = {"S-1-5-4", "S-1-5-11"};
      if (!user_is_admin_account) members.push_back(f.user_sid);
    } else if (g.rid == 546) {
      members.push_back(guest_sid);
    }
    check(WriteAccount(r, "Builtin\\Aliases", g.rid, g.name, {{"Comment", g.comment}}, std::nullopt, members),
          g.name);
  }
}

// The domain's Account key marks that WriteInitial has run; without it, lookups fall back to the
// machine facts.
bool SimAccounts::HasDatabase() { return registry_.KeyExists(kHklm, Key("Account"), kView) == err::kSuccess; }

std::string SimAccounts::DomainSid() {
  // The stored domain SID wins; otherwise it is the user SID with its RID removed.
  if (auto sid = registry_.ReadString(kHklm, Key("Account"), "SID", kView)) return *sid;
  std::string domain;
  uint32_t rid = 0;
  SplitSid(system_.Facts().user_sid, &domain, &rid);
  return domain;
}

std::vector<SimAccounts::Stored> SimAccounts::All(bool users, bool groups) {
  std::vector<Stored> out;
  const std::string domain = DomainSid();
  struct Area {
    const char* path;
    AccountKind kind;
    bool builtin;
  };
  const Area areas[] = {{"Account\\Users", AccountKind::kUser, false},
                        {"Account\\Aliases", AccountKind::kGroup, false},
                        {"Builtin\\Aliases", AccountKind::kGroup, true}};
  for (const Area& area : areas) {
    // users selects Account\Users, and groups selects both alias areas.
    if (area.kind == AccountKind::kUser ? !users : !groups) continue;
    std::vector<std::string> keys;
    // A missing area is skipped rather than reported.
    if (registry_.EnumKeys(kHklm, Key(area.path), kView, &keys) != err::kSuccess) continue;
    for (const std::string& k : keys) {
      auto rid = RidOf(k);
      if (!rid) continue;  // "Names"
      Stored s;
      s.kind = area.kind;
      s.builtin = area.builtin;
      s.key = Key(std::string(area.path) + "\\" + k);
      s.rid_text = k;
      s.name = registry_.ReadString(kHklm, s.key, "Name", kView).value_or("");
      // Keys without a Name value are left out.
      if (s.name.empty()) continue;
      // Built-in groups get S-1-5-32-RID, all others the domain SID plus the RID parsed from the
      // key name.
      s.sid = (area.builtin ? std::string(kBuiltinDomain) : domain) + "-" + std::to_string(*rid);
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::optional<SimAccounts::Stored> SimAccounts::FindByName(const std::string& name) {
  // Names compare case-insensitively; the first match in All's order (users, local groups,
  // built-in groups) wins.
  for (Stored& s : All(true, true))
    if (base::EqualsNoCase(s.name, name)) return s;
  return std::nullopt;
}

std::optional<SimAccounts::Stored> SimAccounts::FindBySid(const std::string& sid) {
  for (Stored& s : All(true, true))
    if (s.sid == sid) return s;
  return std::nullopt;
}

bool SimAccounts::LocalName(const std::string& name, std::string* plain) {
  // An unqualified name is taken as it is. "PC01\bob" yields "bob", but is accepted only when the
  // registry's CheckComputer accepts "PC01".
  const size_t slash = name.find('\\');
  if (slash == std::string::npos) {
    *plain = name;
    return true;
  }
  const std::string domain = name.substr(0, slash);
  *plain = name.substr(slash + 1);
  if (base::EqualsNoCase(domain, "BUILTIN") || base::EqualsNoCase(domain, "NT AUTHORITY") ||
      base::EqualsNoCase(domain, "NT SERVICE"))
    return true;
  return CheckComputer(domain) == err::kSuccess;
}

std::optional<SimAccounts::Stored> SimAccounts::FindGroup(const std::string& name_or_sid) {
  AccountInfo info;
  // Names and SIDs both resolve through LookupName, and the result must be a stored group, so a
  // built-in group known only from the table is not found.
  if (LookupName(name_or_sid, &info) != err::kSuccess || info.kind != AccountKind::kGroup) return std::nullopt;
  auto stored = FindBySid(info.sid);
  if (stored && stored->kind == AccountKind::kGroup) return stored;
  return std::nullopt;
}

Win32Error SimAccounts::ResolveMember(const std::string& member, std::string* sid) {
  AccountInfo info;
  if (Win32Error e = LookupName(member, &info)) return e;
  *sid = info.sid;
  return err::kSuccess;
}

Win32Error SimAccounts::NewRid(uint32_t* rid) {
  RegValue value;
  // NextRID, when present as a DWORD, can only raise the starting point above 1000.
  uint32_t next = kFirstUserRid;
  if (registry_.GetValue(kHklm, Key("Account"), "NextRID", kView, &value) == err::kSuccess &&
      value.type == regtype::kDword)
    next = std::max(next, value.AsDword());
  const std::string domain = DomainSid();
  while (FindBySid(domain + "-" + std::to_string(next))) ++next;
  *rid = next;
  return registry_.WriteValue(kHklm, Key("Account"), "NextRID", kView, RegValue::Dword(next + 1));
}

Win32Error SimAccounts::CheckComputer(const std::string& computer) { return registry_.CheckComputer(computer); }

Win32Error SimAccounts::AddUser(const NewUser& user) {
  if (!ValidAccountName(user.name)) return accounts_err::kInvalidAccountName;
  AccountInfo existing;
  // A name already known in any form, well-known principals included, is refused: a group gives
  // kAliasExists and anything else kUserExists, so "Everyone" gives kUserExists.
  if (LookupName(user.name, &existing) == err::kSuccess)
    return existing.kind == AccountKind::kGroup ? accounts_err::kAliasExists : accounts_err::kUserExists;
  uint32_t rid = 0;
  if (Win32Error e = NewRid(&rid)) return e;
  if (Win32Error e = WriteAccount(registry_, "Account\\Users", rid, user.name,
                                  {{"FullName", user.full_name}, {"Comment", user.comment}},
                                  user.flags | userflag::kNormalAccount, std::nullopt))
    return e;
  // New local users join Users, as on Windows.
  const Win32Error joined = AddMember("S-1-5-32-545", DomainSid() + "-" + std::to_string(rid));
  // Without a stored Users group, for example before any database exists, the user is still
  // created.
  return joined == accounts_err::kGroupNotFound ? err::kSuccess : joined;
}

Win32Error SimAccounts::DeleteUser(const std::string& name) {
  std::string plain;
  if (!LocalName(name, &plain)) return accounts_err::kUserNotFound;
  auto user = FindByName(plain);
  if (!user || user->kind != AccountKind::kUser) return accounts_err::kUserNotFound;
  // Administrator and Guest are recognised by their RID key, whatever name they carry.
  if (user->rid_text == RidKey(kAdministratorRid) || user->rid_text == RidKey(kGuestRid))
    return accounts_err::kBuiltInAccount;
  // The user is first removed from every group, so no group keeps the deleted SID; groups that do
  // not hold it are passed over.
  for (const Stored& group : All(false, true)) {
    Win32Error e = RemoveMember(group.sid, user->sid);
    if (e != err::kSuccess && e != accounts_err::kMemberNotInAlias) return e;
  }
  // The area is the account key without its last component, e.g. the path ending in Account\Users.
  const std::string area = user->key.substr(0, user->key.rfind('\\'));
  // A missing Names entry is tolerated; the account key is deleted last.
  if (Win32Error e = registry_.DeleteTree(kHklm, area + "\\Names\\" + user->name, kView);
      e != err::kSuccess && e != err::kFileNotFound)
    return e;
  return registry_.DeleteTree(kHklm, user->key, kView);
}

Win32Error SimAccounts::AddGroup(const std::string& name, const std::string& comment) {
  if (!ValidAccountName(name)) return accounts_err::kInvalidAccountName;
  AccountInfo existing;
  if (LookupName(name, &existing) == err::kSuccess)
    return existing.kind == AccountKind::kUser ? accounts_err::kUserExists : accounts_err::kAliasExists;
  uint32_t rid = 0;
  if (Win32Error e = NewRid(&rid)) return e;
  // A new group starts with an empty Members list and no Flags value.
  return WriteAccount(registry_, "Account\\Aliases", rid, name, {{"Comment", comment}}, std::nullopt,
                      std::vector<std::string>{});
}

Win32Error SimAccounts::DeleteGroup(const std::string& name) {
  auto group = FindGroup(name);
  if (!group) return accounts_err::kGroupNotFound;
  if (group->builtin) return accounts_err::kBuiltInAccount;
  const std::string area = group->key.substr(0, group->key.rfind('\\'));
  if (Win32Error e = registry_.DeleteTree(kHklm, area + "\\Names\\" + group->name, kView);
      e != err::kSuccess && e != err::kFileNotFound)
    return e;
  return registry_.DeleteTree(kHklm, group->key, kView);
}

Win32Error SimAccounts::AddMember(const std::string& group_name, const std::string& member) {
  auto group = FindGroup(group_name);
  if (!group) return accounts_err::kGroupNotFound;
  std::string sid;
  if (Win32Error e = ResolveMember(member, &sid)) return e;
  RegValue value;
  std::vector<std::string> members;
  if (registry_.GetValue(kHklm, group->key, "Members", kView, &value) == err::kSuccess)
    members = value.AsMultiString();
  // Adding a member that is already listed is refused with kMemberInAlias.
  if (std::find(members.begin(), members.end(), sid) != members.end()) return accounts_err::kMemberInAlias;
  members.push_back(sid);
  return registry_.SetValue(kHklm, group->key, "Members", kView, RegValue::MultiString(members));
}

Win32Error SimAccounts::RemoveMember(const std::string& group_name, const std::string& member) {
  auto group = FindGroup(group_name);
  if (!group) return accounts_err::kGroupNotFound;
  std::string sid;
  // A member given as SID text is removed as it stands, even when no account resolves it any more,
  // so a stale SID can still be cleared; names go through ResolveMember.
  if (auto canonical = security::CanonicalSid(member)) sid = *canonical;
  else if (Win32Error e = ResolveMember(member, &sid)) return e;
  RegValue value;
  std::vector<std::string> members;
  if (registry_.GetValue(kHklm, group->key, "Members", kView, &value) == err::kSuccess)
    members = value.AsMultiString();
  auto it = std::find(members.begin(), members.end(), sid);
  if (it == members.end()) return accounts_err::kMemberNotInAlias;
  members.erase(it);
  return registry_.SetValue(kHklm, group->key, "Members", kView, RegValue::MultiString(members));
}

Win32Error SimAccounts::LookupName(const std::string& name, AccountInfo* info) {
  // SID text is looked up as a SID. Names are tried in this order: well-known principals, stored
  // accounts, then the built-in table.
  if (auto sid = security::CanonicalSid(name)) return LookupSid(*sid, info);
  std::string plain;
  // A qualifier the machine does not accept, or an empty name after it, maps to nothing.
  if (!LocalName(name, &plain) || plain.empty()) return accounts_err::kNoneMapped;
  if (const WellKnown* w = WellKnownByName(plain)) {
    *info = {AccountKind::kWellKnown, w->name, w->domain, w->sid};
    return err::kSuccess;
  }
  if (auto stored = FindByName(plain)) return LookupSid(stored->sid, info);
  // Reached for built-in names that have no stored key; LookupSid answers those from the table
  // only when there is no database.
  if (const BuiltinGroup* g = BuiltinByName(plain)) return LookupSid(kBuiltinPrefix + std::to_string(g->rid), info);
  return accounts_err::kNoneMapped;
}

Win32Error SimAccounts::LookupSid(const std::string& sid_text, AccountInfo* info) {
  auto sid = security::CanonicalSid(sid_text);
  if (!sid) return accounts_err::kInvalidSid;
  if (const WellKnown* w = WellKnownBySid(*sid)) {
    *info = {AccountKind::kWellKnown, w->name, w->domain, w->sid};
    return err::kSuccess;
  }
  if (auto stored = FindBySid(*sid)) {
    *info = {stored->kind, stored->name, stored->builtin ? "BUILTIN" : system_.Facts().computer_name, *sid};
    return err::kSuccess;
  }
  // Without a database, the built-in groups and the profile's user are answered from the table and
  // the facts.
  if (!HasDatabase()) {
    if (const BuiltinGroup* g = BuiltinBySid(*sid)) {
      *info = {AccountKind::kGroup, g->name, "BUILTIN", *sid};
      return err::kSuccess;
    }
    if (*sid == system_.Facts().user_sid) {
      *info = {AccountKind::kUser, system_.Facts().user_name, system_.Facts().computer_name, *sid};
      return err::kSuccess;
    }
  }
  return accounts_err::kNoneMapped;
}

Win32Error SimAccounts::Members(const std::string& group_name, std::vector<std::string>* sids) {
  sids->clear();
  auto group = FindGroup(group_name);
  if (!group) {
    // Once a database exists, a group missing from it is not found; the fallback below applies
    // only without one.
    if (HasDatabase()) return accounts_err::kGroupNotFound;
    AccountInfo info;
    if (LookupName(group_name, &info) != err::kSuccess || info.kind != AccountKind::kGroup)
      return accounts_err::kGroupNotFound;
    const MachineFacts& f = system_.Facts();
    // Without a database, Users holds the user, Administrators holds the user only when
    // administrator is set, and the other built-in groups are empty.
    if (info.sid == "S-1-5-32-545" || (info.sid == "S-1-5-32-544" && f.administrator)) sids->push_back(f.user_sid);
    return err::kSuccess;
  }
  RegValue value;
  if (registry_.GetValue(kHklm, group->key, "Members", kView, &value) == err::kSuccess)
    *sids = value.AsMultiString();
  return err::kSuccess;
}

bool SimAccounts::IsMember(const std::string& group, const std::string& account) {
  std::string sid;
  // An account that does not resolve may still be given as SID text, and is then compared as that
  // SID.
  if (ResolveMember(account, &sid) != err::kSuccess) {
    auto canonical = security::CanonicalSid(account);
    if (!canonical) return false;
    sid = *canonical;
  }
  std::vector<std::string> members;
  if (Members(group, &members) != err::kSuccess) return false;
  return std::find(members.begin(), members.end(), sid) != members.end();
}

std::vector<std::string> SimAccounts::TokenSids() {
  const MachineFacts& f = system_.Facts();
  // The base SIDs are the user, Everyone, LOCAL, INTERACTIVE and Authenticated Users.
  std::vector<std::string> sids = {f.user_sid, "S-1-1-0", "S-1-2-0", "S-1-5-4", "S-1-5-11"};
  const size_t logon = sids.size();
  std::vector<std::string> groups;
  if (HasDatabase()) {
    for (const Stored& g : All(false, true)) {
      std::vector<std::string> members;
      if (Members(g.sid, &members) != err::kSuccess) continue;
      // A group counts when it lists one of the base SIDs directly; membership through another
      // group is not followed.
      for (size_t i = 0; i < logon; ++i) {
        if (std::find(members.begin(), members.end(), sids[i]) != members.end()) {
          groups.push_back(g.sid);
          break;
        }
      }
    }
  } else {
    groups.push_back("S-1-5-32-545");
    if (f.administrator) groups.push_back("S-1-5-32-544");
  }
  // A filtered token of Vista and later holds Administrators for deny only.
  const bool admin_counts = !f.nt || f.major < 6 || f.elevated;
  for (const std::string& g : groups)
    if (g != "S-1-5-32-544" || admin_counts) sids.push_back(g);
  return sids;
}

}  // namespace kestrawl::platform::sim
