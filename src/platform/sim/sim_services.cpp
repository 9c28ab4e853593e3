/*
 * Keeps simulated services as keys under the Services key of the 64-bit HKLM registry view, and
 * keeps their run state apart in the store's service_states table, keyed by case-folded name. Each
 * public operation checks the name, then does its work inside Run, which wraps a store
 * transaction. Any registry or table change is rolled back when the operation returns an error or
 * a Check throws Failed. Find reads one service key into Info, and All gathers every subkey that
 * has a Type value. Start and Stop give the state a count of pending queries taken from a machine
 * fact; QueryState counts it down, and Settle removes a service marked for deletion once it is
 * stopped with nothing pending.
 */
#include "platform/sim/sim_services.h"

#include <stdexcept>

#include "base/number_text.h"
#include "base/text.h"

namespace kestrawl::platform::sim {

namespace {

constexpr RegRoot HKLM = RegRoot::kLocalMachine;
constexpr RegView kView = RegView::k64;  // SYSTEM is not redirected
// The limit is counted in UTF-16 code units and applies to both the service name and the display
// name.
constexpr size_t kMaxNameLength = 256;

std::string KeyOf(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

// Case-folding makes "Spooler" and "SPOOLER" share one service_states row, just as they share one
// registry key.
std::string StateKey(const std::string& name) { return base::CaseFold(name); }

// Refuses empty names, names over 256 UTF-16 units, and any name holding a slash or backslash,
// which would make KeyOf address a nested key.
bool ValidName(const std::string& name) {
  return !name.empty() && base::Utf16Length(name) <= kMaxNameLength &&
         name.find_first_of("/\\") == std::string::npos;
}

// Any bit of the low four counts as a driver. QueryConfig uses this to pick the default account,
// and ChangeStartType uses it to pick the allowed start values.
bool IsDriver(uint32_t type) { return (type & 0x0F) != 0; }

bool ContainsNoCase(const std::vector<std::string>& items, const std::string& text) {
  for (const auto& i : items)
    if (base::EqualsNoCase(i, text)) return true;
  return false;
}

// Thrown inside a transaction to leave it with an error code.
struct Failed {
  Win32Error code;
};

// Turns a failed registry call into a throw, which Run catches inside the transaction so that the
// steps already done are rolled back.
void Check(Win32Error e) {
  if (e != err::kSuccess) throw Failed{e};
}

}  // namespace

SimServices::SimServices(SimStore& store, Registry& registry) : store_(store), registry_(registry) {
  store_.Exec(
      "CREATE TABLE IF NOT EXISTS service_states (name TEXT PRIMARY KEY, state INTEGER NOT NULL, "
      "pending INTEGER NOT NULL DEFAULT 0)");
}

// rc is captured by reference so the error code survives the rollback. The transaction commits
// only when fn returns kSuccess, so a plain error return also undoes every write. Any
// std::exception from the store, such as a failed SQL step, becomes kRegistryIoFailed.
Win32Error SimServices::Run(const std::function<Win32Error()>& fn) {
  Win32Error rc = err::kSuccess;
  try {
    store_.Transaction([&] {
      try {
        rc = fn();
      } catch (const Failed& f) {
        rc = f.code;
      }
      return rc == err::kSuccess;
    });
  } catch (const std::exception&) {
    return err::kRegistryIoFailed;
  }
  return rc;
}

// The Type value is the test for existence: a key without it is no service. Unless stored_case is
// set, info.name takes the stored spelling found by a case-insensitive scan; asking for "SPOOLER"
// when the key is "Spooler" yields "Spooler". A missing DisplayName falls back to that name, and a
// missing Start leaves the Info default.
std::optional<SimServices::Info> SimServices::Find(const std::string& name, bool stored_case) {
  const std::string key = KeyOf(name);
  RegValue v;
  if (registry_.GetValue(HKLM, key, "Type", kView, &v) != err::kSuccess) return std::nullopt;
  Info info;
  info.type = v.AsDword();
  info.name = name;
  std::vector<std::string> names;
  if (!stored_case && registry_.EnumKeys(HKLM, kServicesKey, kView, &names) == err::kSuccess) {
    for (const auto& n : names)
      if (base::EqualsNoCase(n, name)) info.name = n;
  }
  if (registry_.GetValue(HKLM, key, "Start", kView, &v) == err::kSuccess) info.start = v.AsDword();
  if (registry_.GetValue(HKLM, key, "DeleteFlag", kView, &v) == err::kSuccess) info.marked = v.AsDword() != 0;
  info.display_name = registry_.ReadString(HKLM, key, "DisplayName", kView).value_or(info.name);
  info.group = registry_.ReadString(HKLM, key, "Group", kView).value_or("");
  if (registry_.GetValue(HKLM, key, "DependOnService", kView, &v) == err::kSuccess)
    info.depend_on_service = v.AsMultiString();
  if (registry_.GetValue(HKLM, key, "DependOnGroup", kView, &v) == err::kSuccess)
    info.depend_on_group = v.AsMultiString();
  return info;
}

std::vector<SimServices::Info> SimServices::All() {
  std::vector<Info> out;
  std::vector<std::string> names;
  if (registry_.EnumKeys(HKLM, kServicesKey, kView, &names) != err::kSuccess) return out;
  for (const auto& n : names)
    if (auto info = Find(n, true)) out.push_back(std::move(*info));
  return out;
}

// A missing row reads as the default RunState. Any stored state other than running reads as
// stopped, and a negative pending count reads as 0.
SimServices::RunState SimServices::GetState(const std::string& name) {
  Statement st(store_.db(), "SELECT state, pending FROM service_states WHERE name = ?");
  st.Bind(1, StateKey(name));
  RunState s;
  if (st.Step()) {
    s.state = static_cast<uint32_t>(st.Int(0)) == svc::kRunning ? svc::kRunning : svc::kStopped;
    s.pending = st.Int(1) > 0 ? st.Int(1) : 0;
  }
  return s;
}

void SimServices::PutState(const std::string& name, RunState s) {
  Statement st(store_.db(),
               "INSERT INTO service_states(name, state, pending) VALUES(?, ?, ?) "
               "ON CONFLICT(name) DO UPDATE SET state = excluded.state, pending = excluded.pending");
  st.Bind(1, StateKey(name)).Bind(2, static_cast<int64_t>(s.state)).Bind(3, s.pending);
  st.Step();
}

void SimServices::DropState(const std::string& name) {
  Statement st(store_.db(), "DELETE FROM service_states WHERE name = ?");
  st.Bind(1, StateKey(name));
  st.Step();
}

// The fact sets how many QueryState calls see a pending state after each start or stop. For
// example, " +3 more" gives 3 and "-2" gives 0.
int64_t SimServices::PendingQueries() {
  auto fact = store_.GetFact(kServicePendingQueriesFact);
  if (!fact) return 0;
  // The leading number of the fact; none, or one out of range, counts as 0.
  const int64_t n = base::ParseInteger<int64_t>(
                        *fact, {.plus = true, .blanks = base::Blanks::kLeading, .trailing_text = true})
                        .value_or(0);
  return n > 0 ? n : 0;
}

// A key that is already gone counts as removed, so the state row is still dropped.
Win32Error SimServices::Remove(const std::string& name) {
  Win32Error e = registry_.DeleteTree(HKLM, KeyOf(name), kView);
  if (e != err::kSuccess && e != err::kFileNotFound) return e;
  DropState(name);
  return err::kSuccess;
}

// Deleting a marked service waits until it is stopped with no pending queries left. Stop and
// QueryState call this after each state change.
Win32Error SimServices::Settle(const Info& info, const RunState& s) {
  if (info.marked && s.state == svc::kStopped && s.pending == 0) return Remove(info.name);
  return err::kSuccess;
}

Win32Error SimServices::Create(const ServiceConfig& c) {
  if (!ValidName(c.name)) return err::kInvalidName;
  const std::string display = c.display_name.empty() ? c.name : c.display_name;
  if (base::Utf16Length(display) > kMaxNameLength) return err::kInvalidName;
  if (c.binary_path.empty()) return err::kInvalidParameter;
  // The interactive flag is stripped before the check, so only the two driver values and the two
  // Win32 kinds pass.
  const uint32_t base_type = c.type & ~svc::kInteractive;
  const bool driver = base_type == 0x1 || base_type == 0x2;
  const bool win32 = base_type == svc::kOwnProcess || base_type == svc::kShareProcess;
  if (!driver && !win32) return err::kInvalidParameter;
  if ((c.type & svc::kInteractive) && !win32) return err::kInvalidParameter;
  if (c.start > svc::kDisabled || c.error_control > 3) return err::kInvalidParameter;
  // Win32 services accept only the start values from kAutoStart to kDisabled.
  if (win32 && c.start < svc::kAutoStart) return err::kInvalidParameter;
  // An interactive service may run only as LocalSystem; an empty account becomes LocalSystem
  // below.
  if ((c.type & svc::kInteractive) && !c.account.empty() && !base::EqualsNoCase(c.account, "LocalSystem"))
    return err::kInvalidParameter;
  std::vector<std::string> services, groups;
  // A '+' prefix names a group, and a bare "+" or an empty entry is skipped. For example,
  // {"Tcpip", "+NetGroup"} stores DependOnService ["Tcpip"] and DependOnGroup ["NetGroup"]. A
  // dependency on the service's own name, in any case, is refused as circular.
  for (const auto& d : c.dependencies) {
    if (d.empty()) continue;
    if (d[0] == '+') {
      if (d.size() > 1) groups.push_back(d.substr(1));
    } else {
      if (base::EqualsNoCase(d, c.name)) return svc::kCircularDependency;
      services.push_back(d);
    }
  }
  return Run([&]() -> Win32Error {
    if (auto existing = Find(c.name))
      return existing->marked ? svc::kServiceMarkedForDelete : svc::kServiceExists;
    // Three comparisons are made: the new display name against other display names, the new name
    // against other display names, and the new display name against other key names. A display
    // name of "Print Spooler" therefore clashes with any service whose display name or key name is
    // "print spooler".
    for (const auto& other : All()) {
      if (base::EqualsNoCase(other.display_name, display) || base::EqualsNoCase(other.display_name, c.name) ||
          base::EqualsNoCase(other.name, display))
        return svc::kDuplicateServiceName;
    }
    const std::string key = KeyOf(c.name);
    Check(registry_.CreateKey(HKLM, key, kView));
    // A key left without a service (no Type) may hold an old mark.
    IgnoreError(registry_.DeleteValue(HKLM, key, "DeleteFlag", kView));
    Check(registry_.SetValue(HKLM, key, "Type", kView, RegValue::Dword(c.type)));
    Check(registry_.SetValue(HKLM, key, "Start", kView, RegValue::Dword(c.start)));
    Check(registry_.SetValue(HKLM, key, "ErrorControl", kView, RegValue::Dword(c.error_control)));
    Check(registry_.SetValue(HKLM, key, "ImagePath", kView,
                             RegValue::String(c.binary_path, regtype::kExpandSz)));
    Check(registry_.SetValue(HKLM, key, "DisplayName", kView, RegValue::String(display)));
    if (!c.load_order_group.empty())
      Check(registry_.SetValue(HKLM, key, "Group", kView, RegValue::String(c.load_order_group)));
    if (!services.empty())
      Check(registry_.SetValue(HKLM, key, "DependOnService", kView, RegValue::MultiString(services)));
    if (!groups.empty())
      Check(registry_.SetValue(HKLM, key, "DependOnGroup", kView, RegValue::MultiString(groups)));
    // Only Win32 services get an ObjectName. Drivers go without one, and QueryConfig then reports
    // their account as "".
    if (win32) {
      const std::string account = c.account.empty() ? "LocalSystem" : c.account;
      Check(registry_.SetValue(HKLM, key, "ObjectName", kView, RegValue::String(account)));
    }
    // The new service starts stopped with nothing pending, overwriting any row left behind under
    // the same folded name.
    PutState(c.name, RunState{});
    return err::kSuccess;
  });
}

// A running or pending service is only flagged with DeleteFlag; Settle removes it later, once Stop
// or QueryState leaves it stopped with nothing pending. A service that is already flagged is
// refused.
Win32Error SimServices::Delete(const std::string& name) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    auto info = Find(name);
    if (!info) return svc::kServiceDoesNotExist;
    if (info->marked) return svc::kServiceMarkedForDelete;
    RunState s = GetState(name);
    if (s.state == svc::kRunning || s.pending > 0)
      return registry_.SetValue(HKLM, KeyOf(info->name), "DeleteFlag", kView, RegValue::Dword(1));
    return Remove(info->name);
  });
}

Win32Error SimServices::QueryConfig(const std::string& name, ServiceConfig* config) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    auto info = Find(name);
    if (!info) return svc::kServiceDoesNotExist;
    const std::string key = KeyOf(info->name);
    ServiceConfig c;
    c.name = info->name;
    c.display_name = info->display_name;
    c.type = info->type;
    c.start = info->start;
    RegValue v;
    // When no ErrorControl value is stored, 1 is reported.
    c.error_control = 1;
    if (registry_.GetValue(HKLM, key, "ErrorControl", kView, &v) == err::kSuccess) c.error_control = v.AsDword();
    c.binary_path = registry_.ReadString(HKLM, key, "ImagePath", kView).value_or("");
    c.load_order_group = info->group;
    c.dependencies = info->depend_on_service;
    // Groups come back with their '+' prefix after the service dependencies, reversing the split
    // made in Create.
    for (const auto& g : info->depend_on_group) c.dependencies.push_back("+" + g);
    c.account =
        registry_.ReadString(HKLM, key, "ObjectName", kView).value_or(IsDriver(c.type) ? "" : "LocalSystem");
    *config = std::move(c);
    return err::kSuccess;
  });
}

// Each query made while a count is pending reports start-pending or stop-pending, according to the
// target state, and uses up one count. For example, after a start with a count of 2, two queries
// return kStartPending and the third returns kRunning.
Win32Error SimServices::QueryState(const std::string& name, uint32_t* state) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    auto info = Find(name);
    if (!info) return svc::kServiceDoesNotExist;
    RunState s = GetState(name);
    if (s.pending > 0) {
      *state = s.state == svc::kRunning ? svc::kStartPending : svc::kStopPending;
      --s.pending;
      PutState(name, s);
      // The last stop-pending query can complete a deferred delete.
      return Settle(*info, s);
    }
    *state = s.state;
    return err::kSuccess;
  });
}

// Starts depth-first through the DependOnService lists. visiting holds the folded names already
// entered, so a cycle or a shared dependency returns success the second time instead of recursing.
// For a dependency, a missing or marked service becomes kServiceDependencyDeleted, a disabled one
// becomes kServiceDependencyFail, and one already running or pending counts as success.
Win32Error SimServices::StartOne(const std::string& name, bool dependency, std::set<std::string>* visiting) {
  if (!visiting->insert(StateKey(name)).second) return err::kSuccess;  // already on the way
  auto info = Find(name);
  if (!info) return dependency ? svc::kServiceDependencyDeleted : svc::kServiceDoesNotExist;
  if (info->marked) return dependency ? svc::kServiceDependencyDeleted : svc::kServiceMarkedForDelete;
  RunState s = GetState(name);
  if (s.state == svc::kRunning || s.pending > 0)
    return dependency ? err::kSuccess : svc::kServiceAlreadyRunning;
  if (info->start == svc::kDisabled) return dependency ? svc::kServiceDependencyFail : svc::kServiceDisabled;
  for (const auto& d : info->depend_on_service) {
    Win32Error e = StartOne(d, true, visiting);
    if (e == err::kSuccess) continue;
    // The caller learns whether a dependency is missing or failed to start.
    if (dependency || e == svc::kServiceDependencyDeleted) return e;
    // For example, if A depends on B and B is disabled, starting A returns kServiceDependencyFail.
    // If B instead depends on a missing C, then C's kServiceDependencyDeleted passes through B to
    // A. Run rolls back the states of any dependencies already started.
    return svc::kServiceDependencyFail;
  }
  // The service is running at once, but QueryState reports start-pending for the number of queries
  // given by the fact.
  PutState(name, RunState{svc::kRunning, PendingQueries()});
  return err::kSuccess;
}

Win32Error SimServices::Start(const std::string& name, const std::vector<std::string>&) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    std::set<std::string> visiting;
    return StartOne(name, false, &visiting);
  });
}

// Stop is refused while a count is pending, and when the service is not running. It is also
// refused while another service marked running lists this service in DependOnService, or this
// service's non-empty group in DependOnGroup.
Win32Error SimServices::Stop(const std::string& name) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    auto info = Find(name);
    if (!info) return svc::kServiceDoesNotExist;
    RunState s = GetState(name);
    if (s.pending > 0) return svc::kServiceCannotAcceptCtrl;
    if (s.state != svc::kRunning) return svc::kServiceNotActive;
    for (const auto& other : All()) {
      if (base::EqualsNoCase(other.name, info->name)) continue;
      const bool depends = ContainsNoCase(other.depend_on_service, info->name) ||
                           (!info->group.empty() && ContainsNoCase(other.depend_on_group, info->group));
      if (depends && GetState(other.name).state == svc::kRunning) return svc::kDependentServicesRunning;
    }
    // Stopping also takes the pending count. With a count of 0, Settle can remove a marked service
    // at once.
    s = RunState{svc::kStopped, PendingQueries()};
    PutState(name, s);
    return Settle(*info, s);
  });
}

Win32Error SimServices::ChangeStartType(const std::string& name, uint32_t start) {
  if (!ValidName(name)) return err::kInvalidName;
  return Run([&]() -> Win32Error {
    auto info = Find(name);
    if (!info) return svc::kServiceDoesNotExist;
    if (info->marked) return svc::kServiceMarkedForDelete;
    // Drivers take any start value up to kDisabled; other services need at least kAutoStart, the
    // same rule Create applies.
    if (start > svc::kDisabled || (!IsDriver(info->type) && start < svc::kAutoStart))
      return err::kInvalidParameter;
    return registry_.SetValue(HKLM, KeyOf(info->name), "Start", kView, RegValue::Dword(start));
  });
}

// The names come back in their stored spelling, in the registry's enumeration order.
Win32Error SimServices::List(std::vector<std::string>* names) {
  return Run([&]() -> Win32Error {
    names->clear();
    for (const auto& info : All()) names->push_back(info.name);
    return err::kSuccess;
  });
}

}  // namespace kestrawl::platform::sim
