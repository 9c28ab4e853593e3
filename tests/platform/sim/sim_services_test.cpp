/*
 * Tests the simulated service control manager against the behaviour of the real one. Create writes
 * each service as a key under kServicesKey, and QueryConfig and List read those keys back. Start,
 * Stop and Delete move a run state that is shared by every SimMachine opened on the same folder
 * and kept when the folder is reopened. Dependencies are started along with the service that needs
 * them, and they block a stop while a dependent is running. A running service that is deleted is
 * only marked, and it goes away when it stops. A store fact sets how many QueryState calls a start
 * or stop stays pending. Two further tests check that a PlatformWrapper with a FaultPlan injects
 * failures into named service calls, and that a Platform which does not provide Services answers
 * every call with call-not-implemented.
 */
#include "platform/sim/sim_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

using testing::TempDir;

constexpr auto HKLM = RegRoot::kLocalMachine;

// Builds a config that Create accepts; for example, Config("Svc") gives the display name "Svc
// Service" and the quoted path to Svc.exe under Program Files. All other fields keep
// ServiceConfig's defaults, which the tests rely on being valid.
ServiceConfig Config(const std::string& name, const std::string& display = "") {
  ServiceConfig c;
  c.name = name;
  c.display_name = display.empty() ? name + " Service" : display;
  c.binary_path = "\"C:\\Program Files\\App\\" + name + ".exe\"";
  return c;
}

// For example, Key("Svc") gives the kServicesKey path followed by "\Svc".
std::string Key(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

class SimServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = SimMachine::Open(tmp_ / "machine"); }
  platform::Services& Services() { return machine_->Services(); }
  platform::Registry& Registry() { return machine_->Registry(); }
  // Each call is a real QueryState, so while a start or stop is pending it uses up one of the
  // configured pending queries.
  uint32_t State(const std::string& name) {
    uint32_t state = 0;
    EXPECT_EQ(Services().QueryState(name, &state), err::kSuccess) << name;
    return state;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_EQ(Services().List(&names), err::kSuccess);
    return names;
  }
  void Create(const ServiceConfig& c) { ASSERT_EQ(Services().Create(c), err::kSuccess) << c.name; }
  // Stored as a decimal string under the fact name; it applies to starts and stops made after it
  // is set.
  void SetPendingQueries(int n) { machine_->Store().SetFact(kServicePendingQueriesFact, std::to_string(n)); }

  TempDir tmp_;
  std::unique_ptr<SimMachine> machine_;
};

TEST_F(SimServicesTest, MachineHasAManagerAndNoServicesAtFirst) {
  EXPECT_TRUE(Names().empty());
  uint32_t state = 0;
  EXPECT_EQ(Services().QueryState("Spooler", &state), svc::kServiceDoesNotExist);
}

// The flags combine to Dword 0x120. A "+" prefix marks a group dependency, which is written to
// DependOnGroup without the plus. The password is not written, and the account defaults to
// LocalSystem.
TEST_F(SimServicesTest, ConfigurationIsWrittenAsWindowsWritesIt) {
  ServiceConfig c = Config("KwSvc", "Kestrawl Service");
  c.type = svc::kShareProcess | svc::kInteractive;
  c.start = svc::kAutoStart;
  c.error_control = 2;
  c.binary_path = "\"%ProgramFiles%\\App\\svc.exe\" -service";
  c.load_order_group = "NetworkProvider";
  c.dependencies = {"RpcSs", "+TDI", "Tcpip"};
  c.password = "secret";
  Create(c);

  std::vector<RegNamedValue> values;
  ASSERT_EQ(Registry().EnumValues(HKLM, Key("KwSvc"), RegView::k64, &values), err::kSuccess);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  // The values are enumerated in the order the manager writes them.
  EXPECT_EQ(names, (std::vector<std::string>{"Type", "Start", "ErrorControl", "ImagePath", "DisplayName",
                                             "Group", "DependOnService", "DependOnGroup", "ObjectName"}));
  auto value = [&](const std::string& name) {
    RegValue v;
    EXPECT_EQ(Registry().GetValue(HKLM, Key("KwSvc"), name, RegView::k64, &v), err::kSuccess) << name;
    return v;
  };
  EXPECT_EQ(value("Type"), RegValue::Dword(0x120));
  EXPECT_EQ(value("Start"), RegValue::Dword(2));
  EXPECT_EQ(value("ErrorControl"), RegValue::Dword(2));
  // The path keeps %ProgramFiles% unexpanded and is stored as an expandable string.
  EXPECT_EQ(value("ImagePath"), RegValue::String("\"%ProgramFiles%\\App\\svc.exe\" -service", regtype::kExpandSz));
  EXPECT_EQ(value("DisplayName"), RegValue::String("Kestrawl Service"));
  EXPECT_EQ(value("Group"), RegValue::String("NetworkProvider"));
  EXPECT_EQ(value("DependOnService"), RegValue::MultiString({"RpcSs", "Tcpip"}));
  EXPECT_EQ(value("DependOnGroup"), RegValue::MultiString({"TDI"}));
  EXPECT_EQ(value("ObjectName"), RegValue::String("LocalSystem"));
  // The same key seen from the 32-bit view (SYSTEM is not redirected).
  EXPECT_EQ(Registry().ReadString(HKLM, Key("kwsvc"), "DisplayName", RegView::k32), "Kestrawl Service");

  ServiceConfig back;
  // The lookup ignores case, but the name comes back in the case it was created with.
  ASSERT_EQ(Services().QueryConfig("KWSVC", &back), err::kSuccess);
  EXPECT_EQ(back.name, "KwSvc");
  EXPECT_EQ(back.display_name, "Kestrawl Service");
  EXPECT_EQ(back.type, 0x120u);
  EXPECT_EQ(back.start, svc::kAutoStart);
  EXPECT_EQ(back.error_control, 2u);
  EXPECT_EQ(back.binary_path, c.binary_path);
  EXPECT_EQ(back.load_order_group, "NetworkProvider");
  // Service dependencies come back first, then groups with the "+" restored, so the order differs
  // from the one given to Create.
  EXPECT_EQ(back.dependencies, (std::vector<std::string>{"RpcSs", "Tcpip", "+TDI"}));
  EXPECT_EQ(back.account, "LocalSystem");
  // The password is never read back.
  EXPECT_EQ(back.password, "");
  EXPECT_EQ(State("KwSvc"), svc::kStopped);
  EXPECT_EQ(Names(), (std::vector<std::string>{"KwSvc"}));
}

TEST_F(SimServicesTest, OptionalValuesAreLeftOutAndAnAccountIsKept) {
  ServiceConfig c = Config("Plain");
  c.account = ".\\svcuser";
  Create(c);
  std::vector<RegNamedValue> values;
  ASSERT_EQ(Registry().EnumValues(HKLM, Key("Plain"), RegView::k64, &values), err::kSuccess);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  // With no group and no dependencies, those values are left out entirely.
  EXPECT_EQ(names, (std::vector<std::string>{"Type", "Start", "ErrorControl", "ImagePath", "DisplayName",
                                             "ObjectName"}));
  EXPECT_EQ(Registry().ReadString(HKLM, Key("Plain"), "ObjectName", RegView::k64), ".\\svcuser");
  // The engine writes the description itself; the manager leaves it alone.
  ASSERT_EQ(Registry().SetValue(HKLM, Key("Plain"), "Description", RegView::k64, RegValue::String("Does things")),
            err::kSuccess);
  ServiceConfig back;
  ASSERT_EQ(Services().QueryConfig("plain", &back), err::kSuccess);
  EXPECT_EQ(back.account, ".\\svcuser");
  EXPECT_TRUE(back.dependencies.empty());
  // Without a display name the service's name is used.
  ServiceConfig bare = Config("Bare");
  // The display name is cleared after Config has filled it in, so that Create sees it empty.
  bare.display_name.clear();
  Create(bare);
  EXPECT_EQ(Registry().ReadString(HKLM, Key("Bare"), "DisplayName", RegView::k64), "Bare");
}

// The cases run in order against shared state, so later ones depend on earlier ones. Alpha is
// started before Beta, Beta is deleted while running and so is marked, stopping Beta removes it,
// and then Alpha is stopped, deleted and created again. Only Alpha and Off are left.
TEST_F(SimServicesTest, ErrorsAreThoseOfTheRealManager) {
  Create(Config("Alpha", "Alpha Display"));
  ServiceConfig dependent = Config("Beta");
  dependent.dependencies = {"Alpha"};
  Create(dependent);
  ServiceConfig disabled = Config("Off");
  disabled.start = svc::kDisabled;
  Create(disabled);

  auto create = [&](ServiceConfig c) { return Services().Create(c); };
  // Takes a copy of the config, applies the change to it and returns the copy, so a case never
  // alters a shared config.
  auto with = [](ServiceConfig c, auto change) {
    change(c);
    return c;
  };
  struct Case {
    const char* what;
    std::function<Win32Error()> call;
    Win32Error expected;
  };
  uint32_t state;
  ServiceConfig config;
  std::vector<Case> cases = {
      {"create existing name (other case)", [&] { return create(Config("ALPHA", "Other")); }, svc::kServiceExists},
      {"create with another's display name", [&] { return create(Config("Gamma", "alpha display")); },
       svc::kDuplicateServiceName},
      {"create named like another's display name", [&] { return create(Config("Alpha Display", "New")); },
       svc::kDuplicateServiceName},
      {"create with display name = another's name", [&] { return create(Config("Gamma", "Beta")); },
       svc::kDuplicateServiceName},
      {"create with empty name", [&] { return create(Config("")); }, err::kInvalidName},
      {"create with backslash", [&] { return create(Config("a\\b")); }, err::kInvalidName},
      {"create with slash", [&] { return create(Config("a/b")); }, err::kInvalidName},
      {"create with a long name", [&] { return create(Config(std::string(257, 'x'), "Long")); }, err::kInvalidName},
      {"create without program", [&] { return create(with(Config("Gamma"), [](auto& c) { c.binary_path.clear(); })); },
       err::kInvalidParameter},
      {"create boot start Win32 service",
       [&] { return create(with(Config("Gamma"), [](auto& c) { c.start = svc::kBootStart; })); }, err::kInvalidParameter},
      {"create start 5", [&] { return create(with(Config("Gamma"), [](auto& c) { c.start = 5; })); },
       err::kInvalidParameter},
      {"create type 0", [&] { return create(with(Config("Gamma"), [](auto& c) { c.type = 0; })); },
       err::kInvalidParameter},
      {"create error control 4", [&] { return create(with(Config("Gamma"), [](auto& c) { c.error_control = 4; })); },
       err::kInvalidParameter},
      {"create interactive with an account",
       [&] {
         // An interactive service paired with an account other than the default is rejected.
         return create(with(Config("Gamma"), [](auto& c) {
           c.type |= svc::kInteractive;
           c.account = ".\\me";
         }));
       },
       err::kInvalidParameter},
      {"create depending on itself",
       [&] { return create(with(Config("Gamma"), [](auto& c) { c.dependencies = {"gamma"}; })); },
       svc::kCircularDependency},
      {"start missing", [&] { return Services().Start("Nope", {}); }, svc::kServiceDoesNotExist},
      {"stop missing", [&] { return Services().Stop("Nope"); }, svc::kServiceDoesNotExist},
      {"delete missing", [&] { return Services().Delete("Nope"); }, svc::kServiceDoesNotExist},
      {"query state missing", [&] { return Services().QueryState("Nope", &state); }, svc::kServiceDoesNotExist},
      {"query config missing", [&] { return Services().QueryConfig("Nope", &config); }, svc::kServiceDoesNotExist},
      {"change start missing", [&] { return Services().ChangeStartType("Nope", svc::kAutoStart); },
       svc::kServiceDoesNotExist},
      {"query invalid name", [&] { return Services().QueryState("a\\b", &state); }, err::kInvalidName},
      {"stop stopped", [&] { return Services().Stop("Alpha"); }, svc::kServiceNotActive},
      {"start disabled", [&] { return Services().Start("Off", {}); }, svc::kServiceDisabled},
      {"change start to 7", [&] { return Services().ChangeStartType("Alpha", 7); }, err::kInvalidParameter},
      {"change start to boot", [&] { return Services().ChangeStartType("Alpha", svc::kBootStart); },
       err::kInvalidParameter},
      {"start Alpha", [&] { return Services().Start("Alpha", {"-x"}); }, err::kSuccess},
      {"start running", [&] { return Services().Start("alpha", {}); }, svc::kServiceAlreadyRunning},
      {"start Beta", [&] { return Services().Start("Beta", {}); }, err::kSuccess},
      {"stop with a running dependent", [&] { return Services().Stop("Alpha"); }, svc::kDependentServicesRunning},
      {"delete running Beta (marks it)", [&] { return Services().Delete("Beta"); }, err::kSuccess},
      {"delete marked", [&] { return Services().Delete("Beta"); }, svc::kServiceMarkedForDelete},
      {"create over marked", [&] { return create(Config("Beta", "Beta Again")); }, svc::kServiceMarkedForDelete},
      {"start marked", [&] { return Services().Start("Beta", {}); }, svc::kServiceMarkedForDelete},
      {"change start of marked", [&] { return Services().ChangeStartType("Beta", svc::kAutoStart); },
       svc::kServiceMarkedForDelete},
      {"stop marked Beta (removes it)", [&] { return Services().Stop("Beta"); }, err::kSuccess},
      {"Beta is gone", [&] { return Services().QueryState("Beta", &state); }, svc::kServiceDoesNotExist},
      {"stop Alpha now", [&] { return Services().Stop("Alpha"); }, err::kSuccess},
      {"delete stopped Alpha", [&] { return Services().Delete("Alpha"); }, err::kSuccess},
      {"Alpha is gone", [&] { return Services().QueryConfig("Alpha", &config); }, svc::kServiceDoesNotExist},
      {"its name is free again", [&] { return create(Config("Alpha", "Alpha Display")); }, err::kSuccess},
  };
  // Each result is compared in order, with the case's label shown on failure.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Off"}));
  EXPECT_EQ(State("Alpha"), svc::kStopped);  // a new service starts out stopped
}

TEST_F(SimServicesTest, StartAndStopMoveTheStateAndChangeStartTypeWritesStart) {
  Create(Config("Svc"));
  ASSERT_EQ(Services().Start("Svc", {"one argument"}), err::kSuccess);
  EXPECT_EQ(State("Svc"), svc::kRunning);
  // Stop finds the service under another case of its name.
  ASSERT_EQ(Services().Stop("SVC"), err::kSuccess);
  EXPECT_EQ(State("Svc"), svc::kStopped);

  ASSERT_EQ(Services().ChangeStartType("svc", svc::kDisabled), err::kSuccess);
  RegValue start;
  ASSERT_EQ(Registry().GetValue(HKLM, Key("Svc"), "Start", RegView::k64, &start), err::kSuccess);
  // The disabled start type is stored as Dword 4.
  EXPECT_EQ(start, RegValue::Dword(4));
  EXPECT_EQ(Services().Start("Svc", {}), svc::kServiceDisabled);
  ASSERT_EQ(Services().ChangeStartType("Svc", svc::kAutoStart), err::kSuccess);
  EXPECT_EQ(Services().Start("Svc", {}), err::kSuccess);
  ServiceConfig back;
  ASSERT_EQ(Services().QueryConfig("Svc", &back), err::kSuccess);
  EXPECT_EQ(back.start, svc::kAutoStart);
  // ChangeStartType rewrites only the Start value.
  EXPECT_EQ(back.binary_path, Config("Svc").binary_path);  // nothing else changed
}

TEST_F(SimServicesTest, RunningServiceDeletedStaysUntilStopped) {
  Create(Config("Svc"));
  ASSERT_EQ(Services().Start("Svc", {}), err::kSuccess);
  // The service is running, so Delete only marks it and it stays listed and queryable.
  ASSERT_EQ(Services().Delete("Svc"), err::kSuccess);
  EXPECT_EQ(State("Svc"), svc::kRunning);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Svc"}));
  EXPECT_EQ(Registry().ReadString(HKLM, Key("Svc"), "DeleteFlag", RegView::k64), "1");
  ServiceConfig back;
  EXPECT_EQ(Services().QueryConfig("Svc", &back), err::kSuccess);

  // Stopping a marked service removes its whole registry key.
  ASSERT_EQ(Services().Stop("Svc"), err::kSuccess);
  uint32_t state = 0;
  EXPECT_EQ(Services().QueryState("Svc", &state), svc::kServiceDoesNotExist);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Registry().KeyExists(HKLM, Key("Svc"), RegView::k64), err::kFileNotFound);
  // A new service of that name starts afresh.
  Create(Config("Svc"));
  EXPECT_EQ(State("Svc"), svc::kStopped);
}

// With 2 pending queries, the first two State calls after Start show StartPending and the third
// shows Running. Start and Stop made while pending do not use up a query, since both StartPending
// reads still follow them. A Stop during the pending period is refused with cannot-accept-control.
TEST_F(SimServicesTest, PendingStatesLastTheConfiguredNumberOfQueries) {
  Create(Config("Slow"));
  SetPendingQueries(2);
  ASSERT_EQ(Services().Start("Slow", {}), err::kSuccess);
  EXPECT_EQ(Services().Start("Slow", {}), svc::kServiceAlreadyRunning);
  EXPECT_EQ(Services().Stop("Slow"), svc::kServiceCannotAcceptCtrl);
  EXPECT_EQ(State("Slow"), svc::kStartPending);
  EXPECT_EQ(State("Slow"), svc::kStartPending);
  EXPECT_EQ(State("Slow"), svc::kRunning);
  EXPECT_EQ(State("Slow"), svc::kRunning);

  ASSERT_EQ(Services().Stop("Slow"), err::kSuccess);
  EXPECT_EQ(Services().Stop("Slow"), svc::kServiceCannotAcceptCtrl);
  EXPECT_EQ(State("Slow"), svc::kStopPending);
  EXPECT_EQ(State("Slow"), svc::kStopPending);
  EXPECT_EQ(State("Slow"), svc::kStopped);

  // A marked service goes away once its pending stop is over.
  SetPendingQueries(1);
  ASSERT_EQ(Services().Start("Slow", {}), err::kSuccess);
  ASSERT_EQ(Services().Delete("Slow"), err::kSuccess);  // while start-pending: marked
  EXPECT_EQ(State("Slow"), svc::kStartPending);
  ASSERT_EQ(Services().Stop("Slow"), err::kSuccess);
  EXPECT_EQ(State("Slow"), svc::kStopPending);
  uint32_t state = 0;
  EXPECT_EQ(Services().QueryState("Slow", &state), svc::kServiceDoesNotExist);

  // Zero pending queries means the service is running on the first query.
  SetPendingQueries(0);
  Create(Config("Quick"));
  ASSERT_EQ(Services().Start("Quick", {}), err::kSuccess);
  EXPECT_EQ(State("Quick"), svc::kRunning);
}

// Starting Top starts Mid and then Base. The group dependency on SomeGroup, which has no members,
// does not stop the start. Stops must go from Top down.
TEST_F(SimServicesTest, StartingAServiceStartsWhatItDependsOn) {
  Create(Config("Base"));
  ServiceConfig mid = Config("Mid");
  mid.dependencies = {"base", "+SomeGroup"};
  Create(mid);
  ServiceConfig top = Config("Top");
  top.dependencies = {"Mid"};
  Create(top);
  ASSERT_EQ(Services().Start("Top", {}), err::kSuccess);
  EXPECT_EQ(State("Base"), svc::kRunning);
  EXPECT_EQ(State("Mid"), svc::kRunning);
  EXPECT_EQ(Services().Stop("Base"), svc::kDependentServicesRunning);
  EXPECT_EQ(Services().Stop("Mid"), svc::kDependentServicesRunning);
  EXPECT_EQ(Services().Stop("Top"), err::kSuccess);
  EXPECT_EQ(Services().Stop("Mid"), err::kSuccess);
  EXPECT_EQ(Services().Stop("Base"), err::kSuccess);

  ServiceConfig orphan = Config("Orphan");
  orphan.dependencies = {"Missing"};
  Create(orphan);
  // A dependency that names no service fails the start with dependency-deleted.
  EXPECT_EQ(Services().Start("Orphan", {}), svc::kServiceDependencyDeleted);
  ServiceConfig off = Config("Off");
  off.start = svc::kDisabled;
  Create(off);
  ServiceConfig blocked = Config("Blocked");
  blocked.dependencies = {"Off"};
  Create(blocked);
  // A disabled dependency fails the start with dependency-fail, and the dependent stays stopped.
  EXPECT_EQ(Services().Start("Blocked", {}), svc::kServiceDependencyFail);
  EXPECT_EQ(State("Blocked"), svc::kStopped);

  // A running member of a group another running service depends on.
  ServiceConfig member = Config("Member");
  member.load_order_group = "Net";
  Create(member);
  ServiceConfig user = Config("GroupUser");
  // The group name matches Net without regard to case, so GroupUser depends on Member.
  user.dependencies = {"+net"};
  Create(user);
  ASSERT_EQ(Services().Start("Member", {}), err::kSuccess);
  ASSERT_EQ(Services().Start("GroupUser", {}), err::kSuccess);
  EXPECT_EQ(Services().Stop("Member"), svc::kDependentServicesRunning);
}

// A key under the services path that has no Type value is neither listed nor found. Create over
// such a key keeps the values already in it.
TEST_F(SimServicesTest, KeysWithoutTypeAreNotServices) {
  ASSERT_EQ(Registry().WriteValue(HKLM, Key("EventLog"), "Description", RegView::k64, RegValue::String("x")),
            err::kSuccess);
  EXPECT_TRUE(Names().empty());
  uint32_t state = 0;
  EXPECT_EQ(Services().QueryState("EventLog", &state), svc::kServiceDoesNotExist);
  Create(Config("EventLog"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"EventLog"}));
  EXPECT_EQ(Registry().ReadString(HKLM, Key("EventLog"), "Description", RegView::k64), "x");
}

TEST_F(SimServicesTest, TwoMachineObjectsShareRunStates) {
  Create(Config("Shared"));
  // A second machine object on the same folder, acting as another process.
  auto other = SimMachine::Open(tmp_ / "machine");
  uint32_t state = 0;
  ASSERT_EQ(other->Services().QueryState("Shared", &state), err::kSuccess);
  EXPECT_EQ(state, svc::kStopped);
  ASSERT_EQ(Services().Start("Shared", {}), err::kSuccess);
  ASSERT_EQ(other->Services().QueryState("shared", &state), err::kSuccess);
  EXPECT_EQ(state, svc::kRunning);
  EXPECT_EQ(other->Services().Start("Shared", {}), svc::kServiceAlreadyRunning);
  ASSERT_EQ(other->Services().Stop("Shared"), err::kSuccess);
  EXPECT_EQ(State("Shared"), svc::kStopped);

  // Pending queries are counted across processes too.
  SetPendingQueries(1);
  ASSERT_EQ(Services().Start("Shared", {}), err::kSuccess);
  // The other machine's query uses up the single pending query, so this machine's next query
  // already sees Running.
  ASSERT_EQ(other->Services().QueryState("Shared", &state), err::kSuccess);
  EXPECT_EQ(state, svc::kStartPending);
  EXPECT_EQ(State("Shared"), svc::kRunning);

  // The run state is kept after the first machine is released and the folder is opened again.
  machine_.reset();
  auto again = SimMachine::Open(tmp_ / "machine");
  ASSERT_EQ(again->Services().QueryState("Shared", &state), err::kSuccess);
  EXPECT_EQ(state, svc::kRunning);
}

TEST_F(SimServicesTest, FaultWrapperInjectsServiceFailures) {
  FaultPlan plan;
  PlatformWrapper wrapped(*machine_, plan);
  // Without a count, only the next StartService fails; both attempts are counted by Calls, and the
  // failed start leaves the service stopped.
  plan.FailCall("StartService", err::kAccessDenied);
  ASSERT_EQ(wrapped.Services().Create(Config("Svc")), err::kSuccess);
  EXPECT_EQ(wrapped.Services().Start("Svc", {}), err::kAccessDenied);
  EXPECT_EQ(State("Svc"), svc::kStopped);
  EXPECT_EQ(wrapped.Services().Start("Svc", {}), err::kSuccess);
  EXPECT_EQ(plan.Calls("StartService"), 2);
  EXPECT_EQ(plan.Calls("CreateService"), 1);
  // The count of 2 leaves the first query alone and fails the second.
  plan.FailCall("QueryServiceStatus", svc::kServiceDoesNotExist, 2);
  uint32_t state = 0;
  EXPECT_EQ(wrapped.Services().QueryState("Svc", &state), err::kSuccess);
  EXPECT_EQ(wrapped.Services().QueryState("Svc", &state), svc::kServiceDoesNotExist);
  // File-system calls of the same plan are not affected by service names.
  plan.FailCall("List", err::kAccessDenied, 1, true);
  std::vector<std::string> names;
  // Services().List still succeeds and returns the one service under this plan.
  EXPECT_EQ(wrapped.Services().List(&names), err::kSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"Svc"}));
}

// Forwards every part except Services to the wrapped platform, so Services falls back to the
// Platform base class, which the next test expects to answer call-not-implemented.
class NoServicePlatform : public Platform {
 public:
  explicit NoServicePlatform(Platform& inner) : inner_(inner) {}
  FileSystem& Files() override { return inner_.Files(); }
  platform::Registry& Registry() override { return inner_.Registry(); }
  platform::System& System() override { return inner_.System(); }
  platform::Processes& Processes() override { return inner_.Processes(); }

 private:
  Platform& inner_;
};

TEST_F(SimServicesTest, PlatformsWithoutAManagerAnswerCallNotImplemented) {
  NoServicePlatform none(*machine_);
  uint32_t state = 0;
  std::vector<std::string> names;
  EXPECT_EQ(none.Services().Create(Config("X")), svc::kCallNotImplemented);
  EXPECT_EQ(none.Services().QueryState("X", &state), svc::kCallNotImplemented);
  EXPECT_EQ(none.Services().List(&names), svc::kCallNotImplemented);
}

}  // namespace
}  // namespace kestrawl::platform::sim
