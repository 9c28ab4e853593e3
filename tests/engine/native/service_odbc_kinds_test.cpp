// "Install Service", "Control Service", "Create ODBC DSN" and "Install ODBC
// Driver": the machine effects, the nested registry writes and their undo
// entries.
#include <chrono>

#include "engine/native/kinds_fixture.h"
#include "engine/native/service_wait.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/store.h"

namespace kestrawl::engine::native {
namespace {

using platform::RegRoot;
using platform::RegValue;
namespace svc = platform::svc;

// Key under the local machine root where an installed service's Description value is expected.
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\KwSvc";

class ServiceKindsTest : public KindsTest {
 protected:
  // Builds an "Install Service" record: field 0 names the file group registered by AddGroup, 1 the
  // service name, 2 the display name, 3 the description, 4 the load order group, 5 the
  // dependencies, 6 the target folder and 13 the arguments appended to the program path; the other
  // fields stay fixed in every test.
  std::vector<std::string> ServiceRecord(const std::string& description, const std::string& deps = "",
                                         const std::string& args = "") {
    return {"0000000A", "KwSvc",  "Kestrawl Service", description, "",  deps, "C:\\Svc",
            "0",        "FALSE", "1",                "1",         "",  "",   args};
  }
  // The action goes in as its number in text and the wait flag as TRUE or FALSE; the second field
  // is always left empty here.
  bool Control(const std::string& name, int action, const std::string& start_code = "0", bool wait = false) {
    return Apply("Control Service",
                 {name, "", std::to_string(action), wait ? "TRUE" : "FALSE", start_code});
  }
  // Records a failure without aborting if the query fails, and then returns 0.
  uint32_t State(const std::string& name) {
    uint32_t state = 0;
    EXPECT_EQ(services().QueryState(name, &state), 0u);
    return state;
  }
  // Creates the service directly through the service manager rather than through the engine, so no
  // undo entry covers it.
  void CreateService(const std::string& name) {
    platform::ServiceConfig config;
    config.name = name;
    config.display_name = name + " display";
    config.binary_path = "\"C:\\x.exe\"";
    ASSERT_EQ(services().Create(config), 0u);
  }
};

TEST_F(ServiceKindsTest, InstallPlacesTheProgramCreatesTheServiceAndLogsTheDescription) {
  AddGroup("0000000A", {{"svc.exe", ""}});
  // Dependencies are separated by "[~]"; the "+Net Group" entry keeps its '+' and, as the config
  // check shows, moves after the plain service names.
  ASSERT_TRUE(Apply("Install Service", ServiceRecord("Does things", "RpcSs[~]+Net Group[~]Dhcp", "-run x")));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_EQ(Text("C:\\Svc\\svc.exe"), "payload of svc.exe");

  platform::ServiceConfig config;
  ASSERT_EQ(services().QueryConfig("KwSvc", &config), 0u);
  EXPECT_EQ(config.display_name, "Kestrawl Service");
  // The quoted program path inside the target folder, then the arguments field after a space.
  EXPECT_EQ(config.binary_path, "\"C:\\Svc\\svc.exe\" -run x");
  EXPECT_EQ(config.type, svc::kOwnProcess);
  EXPECT_EQ(config.start, svc::kDemandStart);
  EXPECT_EQ(config.error_control, 1u);
  EXPECT_EQ(config.dependencies, (std::vector<std::string>{"RpcSs", "Dhcp", "+Net Group"}));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kServiceKey, "Description"), RegValue::String("Does things"));

  // The new folder, the program, the description value, then the service.
  EXPECT_EQ(UndoKinds(),
            (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Registry", "Delete Service"}));
  // Entries follow the order of the work; index 2 is the Description value and index 3 the
  // service.
  const auto undo = Undo();
  // The registry entry holds a root marker, the key and the value name.
  EXPECT_EQ(undo[2].data, (std::vector<std::string>{"-2147483646|", kServiceKey, "Description"}));
  EXPECT_EQ(undo[3].data, (std::vector<std::string>{"KwSvc"}));
}

TEST_F(ServiceKindsTest, InstallWithoutDescriptionWritesNoDescription) {
  AddGroup("0000000A", {{"svc.exe", ""}});
  // An empty description writes no value, so no "Delete Registry" entry appears.
  ASSERT_TRUE(Apply("Install Service", ServiceRecord("")));
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kServiceKey, "Description"));
  EXPECT_EQ(UndoKinds(), (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Service"}));
}

TEST_F(ServiceKindsTest, TheEmptyMarkerLeavesDisplayNameDescriptionAndGroupEmpty) {
  AddGroup("0000000A", {{"svc.exe", ""}});
  // "$NULL$" goes into the description and dependencies here, and below into the display name and
  // the load order group.
  std::vector<std::string> record = ServiceRecord("$NULL$", "$NULL$");
  record[2] = "$NULL$";
  record[4] = "$NULL$";
  ASSERT_TRUE(Apply("Install Service", record));
  EXPECT_TRUE(host_.prompts.empty());
  platform::ServiceConfig config;
  ASSERT_EQ(services().QueryConfig("KwSvc", &config), 0u);
  // Without a display name the manager shows the service name.
  EXPECT_EQ(config.display_name, "KwSvc");
  EXPECT_EQ(config.load_order_group, "");
  EXPECT_TRUE(config.dependencies.empty());
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kServiceKey, "Description"));
  EXPECT_EQ(UndoKinds(), (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Service"}));
}

TEST_F(ServiceKindsTest, DependenciesAreSplitAtTheBracketedSeparator) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  // A bare '~' stays inside a name because only the whole "[~]" splits; groups follow services;
  // "$NULL$" parts and empty text add no dependency.
  const Case cases[] = {
      {"Dep1[~]Dep2", {"Dep1", "Dep2"}},
      {"Dep~One[~]Dep2", {"Dep~One", "Dep2"}},
      {"+Group A[~]RpcSs[~]+Group B", {"RpcSs", "+Group A", "+Group B"}},
      {"RpcSs[~]$NULL$", {"RpcSs"}},
      {"$NULL$", {}},
      {"", {}},
      {"Only", {"Only"}},
  };
  AddGroup("0000000A", {{"svc.exe", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts clean: the previous service and program are removed, ignoring failures
    // since the first case has nothing to remove.
    kestrawl::platform::IgnoreError(services().Delete("KwSvc"));
    kestrawl::platform::IgnoreError(files().DeleteFile("C:\\Svc\\svc.exe"));
    ASSERT_TRUE(Apply("Install Service", ServiceRecord("", c.text)));
    platform::ServiceConfig config;
    ASSERT_EQ(services().QueryConfig("KwSvc", &config), 0u);
    EXPECT_EQ(config.dependencies, c.expected);
  }
}

TEST_F(ServiceKindsTest, AServiceThatCannotBeCreatedIsPromptedAndNotLogged) {
  // The service already exists, so the engine's own creation fails.
  CreateService("KwSvc");
  AddGroup("0000000A", {{"svc.exe", ""}});
  ASSERT_TRUE(Apply("Install Service", ServiceRecord("Does things")));
  ASSERT_EQ(host_.prompts.size(), 1u);
  // The prompt shows the service name, display name and description after two carriage returns.
  EXPECT_NE(host_.prompts[0].text.find("\r\rKwSvc, Kestrawl Service, Does things"), std::string::npos);
  // Removing this installation must not delete the service that was there.
  for (const std::string& kind : UndoKinds()) EXPECT_NE(kind, "Delete Service");
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kServiceKey, "Description"));
}

TEST_F(ServiceKindsTest, StartingARunningServiceSucceedsWithoutAPrompt) {
  CreateService("KwRun");
  // Action 0 starts the service; the repeat on a running service neither prompts nor fails, and
  // control changes leave no undo entry.
  ASSERT_TRUE(Control("KwRun", 0));
  EXPECT_EQ(State("KwRun"), svc::kRunning);
  ASSERT_TRUE(Control("KwRun", 0));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_TRUE(Undo().empty());
}

TEST_F(ServiceKindsTest, StopDeleteAndStartTypeChanges) {
  CreateService("KwA");
  CreateService("KwB");
  // Started directly so the stop in the next step has something to stop.
  ASSERT_EQ(services().Start("KwA", {}), 0u);
  ASSERT_TRUE(Control("KwA", 1, "30"));  // stop, disable
  EXPECT_EQ(State("KwA"), svc::kStopped);
  platform::ServiceConfig config;
  ASSERT_EQ(services().QueryConfig("KwA", &config), 0u);
  EXPECT_EQ(config.start, svc::kDisabled);

  ASSERT_TRUE(Control("KwA", 4, "10"));  // 4 mod 3: stop an already stopped service; automatic
  ASSERT_EQ(services().QueryConfig("KwA", &config), 0u);
  EXPECT_EQ(config.start, svc::kAutoStart);

  ASSERT_TRUE(Control("KwB", 2));  // stop (it is not running) and delete
  // A failed config query shows the service is gone.
  EXPECT_NE(services().QueryConfig("KwB", &config), 0u);
  EXPECT_TRUE(host_.prompts.empty());
}

TEST_F(ServiceKindsTest, AMissingServiceIsPromptedAndCanBeIgnoredOrAborted) {
  // With the default answer Apply succeeds after the prompt.
  ASSERT_TRUE(Control("KwNone", 0));
  ASSERT_EQ(host_.prompts.size(), 1u);
  // The prompt begins with the system text for the missing-service error, then two carriage
  // returns and the service name.
  EXPECT_EQ(host_.prompts[0].text.rfind(platform::SystemMessage(svc::kServiceDoesNotExist) + "\r\rKwNone, ", 0), 0u);
  // Cancel makes Apply return false; No lets it go on and return true.
  host_.answer = Answer::kCancel;
  EXPECT_FALSE(Control("KwNone", 0));
  host_.answer = Answer::kNo;
  EXPECT_TRUE(Apply("Control Service", {"KwNone", "", "start"}));  // action is not a number
  // The non-numeric action still produced the third prompt.
  EXPECT_EQ(host_.prompts.size(), 3u);
}

TEST_F(ServiceKindsTest, WaitingPollsWhileTheServiceIsPending) {
  CreateService("KwSlow");
  // The simulated machine reports the service pending for three queries, so the wait has to poll;
  // the 1 ms interval keeps it under a second.
  fixture_.machine().Store().SetFact(platform::sim::kServicePendingQueriesFact, "3");
  ASSERT_EQ(services().Start("KwSlow", {}), 0u);
  const auto start = std::chrono::steady_clock::now();
  // Returns true once the state is no longer the pending state given.
  EXPECT_TRUE(WaitWhileServicePending(native_, "KwSlow", svc::kStartPending, std::chrono::milliseconds(1)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(State("KwSlow"), svc::kRunning);
  // A final state returns at once, whatever the interval.
  EXPECT_TRUE(WaitWhileServicePending(native_, "KwSlow", svc::kStopPending, std::chrono::hours(1)));
}

class OdbcKindsTest : public KindsTest {
 protected:
  static constexpr const char* kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Kw Driver";
  // Record fields: file group, driver name, target folder, and attributes separated by the newline
  // marker in either case; the test below expects no unnamed value from the trailing marker.
  bool InstallDriver() {
    return Apply("Install ODBC Driver",
                 {"0000000B", "Kw Driver", "C:\\Odbc", "APILevel=1$newline$FileUsage=0$NEWLINE$"});
  }
};

TEST_F(OdbcKindsTest, DriverInstallRegistersTheDriverOncePerChangeWithPermanentWrites) {
  // For this kind the first file's second field names the setup library, which ends up in the
  // Setup value.
  AddGroup("0000000B", {{"kwdrv.dll", "kwsetup.dll"}, {"kwhelp.dll", ""}});
  ASSERT_TRUE(InstallDriver());
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_EQ(Text("C:\\Odbc\\kwdrv.dll"), "payload of kwdrv.dll");
  EXPECT_EQ(Text("C:\\Odbc\\kwhelp.dll"), "payload of kwhelp.dll");
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "UsageCount"), RegValue::Dword(1));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "APILevel"), RegValue::String("1"));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "FileUsage"), RegValue::String("0"));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "Driver"), RegValue::String("C:\\Odbc\\kwdrv.dll"));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "Setup"), RegValue::String("C:\\Odbc\\kwsetup.dll"));
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kDriverKey, ""));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Kw Driver"),
            RegValue::String("Installed"));
  // No entries for the files or the values: the driver entry covers them.
  const auto undo = Undo();
  // Only the folder and a single driver entry; its data holds the driver name, the driver path and
  // the setup path.
  ASSERT_EQ(UndoKinds(), (std::vector<std::string>{"Delete Folder", "Delete ODBC Driver"}));
  EXPECT_EQ(undo[1].data, (std::vector<std::string>{"Kw Driver", "C:\\Odbc\\kwdrv.dll", "C:\\Odbc\\kwsetup.dll"}));

  SetVar("NATIVE_OVERWRITE", "ALWAYS");
  SetVar("NATIVE_OVERWRITE_OLDER", "TRUE");
  // The second install runs with both overwrite settings on, and UsageCount goes from 1 to 2, one
  // per installation.
  ASSERT_TRUE(InstallDriver());
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kDriverKey, "UsageCount"), RegValue::Dword(2));
}

TEST_F(OdbcKindsTest, DataSourceWithAnUnknownDriverCompletesWithoutPromptOrUndoEntry) {
  // An unknown driver makes Apply succeed with no prompt, no undo entry and no value written.
  EXPECT_TRUE(Apply("Create ODBC DSN", {"Kw Data", "No Such Driver", "TRUE", "Database=x"}));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_TRUE(Undo().empty());
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, "SOFTWARE\\ODBC\\ODBC.INI\\Kw Data", "Driver"));
}

TEST_F(OdbcKindsTest, DataSourceOfAnInstalledDriverIsCreatedAndLogged) {
  AddGroup("0000000B", {{"kwdrv.dll", ""}});
  ASSERT_TRUE(InstallDriver());
  // Clears the driver install's entries so only the data source entry is counted.
  run_.native.pending = {};
  // With the third field FALSE the values land under the current user; attributes are
  // CRLF-separated and "Server=y z" keeps its space.
  ASSERT_TRUE(Apply("Create ODBC DSN", {"Kw Data", "Kw Driver", "FALSE", "Database=x\r\nServer=y z\r\n"}));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\Kw Data", "Driver"),
            RegValue::String("C:\\Odbc\\kwdrv.dll"));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, "SOFTWARE\\ODBC\\ODBC.INI\\Kw Data", "Server"), RegValue::String("y z"));
  const auto undo = Undo();
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].element, "Remove ODBC DSN");
  // The undo data repeats the name, the driver and the same flag.
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"Kw Data", "Kw Driver", "FALSE"}));
}

}  // namespace
}  // namespace kestrawl::engine::native
