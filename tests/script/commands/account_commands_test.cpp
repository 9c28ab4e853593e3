// Users, groups and access control on throw-away machines.
#include "script/commands/account_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security_descriptor.h"
#include "platform/sim/sim_security.h"
#include "platform/sim/store.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::AccountInfo;
using platform::SecurableObject;
using testing::ScriptFixture;
namespace sec = platform::security;

// Set as the log path in SetUp, so every command's trace lines go to this file and Trace() reads
// them back.
constexpr const char* kLog = "C:\\trace.log";

class AccountCommandsTest : public ::testing::Test {
 protected:
  // f_ points either at a fixture a subclass passes in or at own_. A derived member is built after
  // this constructor runs, but it is only used from SetUp onwards, by which time it exists.
  explicit AccountCommandsTest(ScriptFixture* f = nullptr) : f_(f ? f : &own_) {}
  void SetUp() override { f_->engine().log.SetPath(kLog); }

  void Run(const std::string& name, std::vector<std::string> params) {
    // The handler is looked up by its exact command name.
    testing::RunCommand(*f_, FindHandler(name), name, std::move(params));
  }
  // "Create User": user, full name, description, password, three account
  // flags, computer, groups.
  void CreateUser(const std::string& user, const std::string& groups, const std::string& computer = "") {
    // The first account flag is set to "TRUE" and the other two are left empty.
    Run("Create User", {user, "Full " + user, "made by a test", "secret", "TRUE", "", "", computer, groups});
  }
  // "Set Access Control" with its 16 lines.
  void SetAccess(const std::string& object, const std::string& trustee, const std::string& rights,
                 const std::string& kind, const std::string& action, bool inherit = false) {
    // Each of the letters R, W, X and F in `rights` turns on its own switch; `kind` and `action`
    // turn on the one matching switch, and any other value leaves every switch in its group empty.
    auto on = [](bool b) { return b ? std::string("TRUE") : std::string(); };
    auto has = [](const std::string& list, const char* item) { return list.find(item) != std::string::npos; };
    Run("Set Access Control",
        {object, on(has(rights, "R")), on(has(rights, "W")), on(has(rights, "X")), on(has(rights, "F")), trustee,
         on(inherit), on(inherit), on(kind == "file"), on(kind == "folder"), on(kind == "key"), on(kind == "service"),
         on(kind == "share"), on(action == "grant"), on(action == "deny"), on(action == "revoke")});
  }
  std::string Sid(const std::string& name) {
    AccountInfo info;
    if (f_->machine().Accounts().LookupName(name, &info) != platform::err::kSuccess) return "<none>";
    return info.sid;
  }
  std::string Sddl(const SecurableObject& object) {
    std::string binary;
    // "<error>" means the descriptor could not be read, and "<damaged>" means the bytes read did
    // not parse.
    if (f_->machine().Security().GetDescriptor(object, &binary) != platform::err::kSuccess) return "<error>";
    auto d = sec::FromBinary(binary);
    return d ? sec::FormatSddl(*d) : "<damaged>";
  }
  std::string Trace() {
    std::string bytes;
    if (f_->machine().Files().ReadWholeFile(kLog, &bytes) != platform::err::kSuccess) return "";
    // The log is written as UTF-16, so it is converted before searching.
    return testing::Utf16FileText(bytes);
  }
  std::string Setting(int item) {
    // Writes the chosen setting into variable R and returns it.
    Run("Get System Settings", {"R", std::to_string(item)});
    return f_->vars().GetVariable("R");
  }

  ScriptFixture own_;
  ScriptFixture* f_;
};

TEST_F(AccountCommandsTest, CreateUserJoinsGroupsByTheirBuiltInNames) {
  // Group names are split at both ", " and "|"; the SIDs checked are the well-known built-in
  // Backup Operators, Event Log Readers, Users and Administrators.
  CreateUser("svc-app", "Backup Operators, Event Log Readers|Users");
  const std::string sid = Sid("svc-app");
  ASSERT_NE(sid, "<none>");
  auto& accounts = f_->machine().Accounts();
  EXPECT_TRUE(accounts.IsMember("S-1-5-32-551", sid));
  EXPECT_TRUE(accounts.IsMember("S-1-5-32-573", sid));
  EXPECT_TRUE(accounts.IsMember("S-1-5-32-545", sid));
  EXPECT_FALSE(accounts.IsMember("S-1-5-32-544", sid));
  EXPECT_EQ(f_->machine().Registry().ReadString(platform::RegRoot::kLocalMachine,
                                                "SAM\\SAM\\Domains\\Account\\Users\\000003EA", "FullName",
                                                platform::RegView::k64),
            "Full svc-app");

  Run("Create Group", {"App Operators", "operators of the app", "."});
  EXPECT_NE(Sid("App Operators"), "<none>");
  // "Create User" for a user that already exists still adds the groups given.
  CreateUser("svc-app", "App Operators");  // exists: still joins
  EXPECT_TRUE(accounts.IsMember("App Operators", sid));
  Run("Delete User", {"", "svc-app"});
  EXPECT_EQ(Sid("svc-app"), "<none>");
  // Both "." and this machine's name reach the local machine, since the deletions succeed.
  Run("Delete Group", {"KESTRAWL-PC", "App Operators"});
  EXPECT_EQ(Sid("App Operators"), "<none>");
  EXPECT_NE(Trace().find("<Accounts> Delete Group: group 'App Operators' deleted"), std::string::npos) << Trace();
}

TEST_F(AccountCommandsTest, FailuresAreTracedAndIgnored) {
  struct Case {
    const char* command;
    std::vector<std::string> params;
    const char* trace;
  };
  // The cases run in order on one fixture, and the trace keeps every earlier line, so each check
  // only looks for its line somewhere in the text.
  const Case cases[] = {
      {"Create User", {"x", "", "", "", "", "", "", "\\\\OTHER-PC", ""}, "Create User: connecting to computer '\\\\OTHER-PC' failed"},
      {"Create User", {"", "", "", "", "", "", "", "", ""}, "Create User: adding user '' failed"},
      {"Create User", {"bad/name", "", "", "", "", "", "", "", ""}, "adding user 'bad/name' failed"},
      {"Create User", {"ok-user", "", "", "", "", "", "", "", "No Such Group"},
       "adding 'ok-user' to group 'No Such Group' failed"},
      {"Delete User", {"", "nobody"}, "Delete User: deleting user 'nobody' failed"},
      {"Delete User", {"", "Administrator"}, "deleting user 'Administrator' failed"},
      {"Delete User", {"OTHER-PC", "User"}, "Delete User: connecting to computer 'OTHER-PC' failed"},
      {"Create Group", {"Users", "", ""}, "Create Group: adding group 'Users' failed"},
      {"Create Group", {"", "", ""}, "Create Group: adding group '' failed"},
      {"Delete Group", {"", "Administrators"}, "Delete Group: deleting group 'Administrators' failed"},
      {"Delete Group", {"", ""}, "Delete Group: deleting group '' failed"},
  };
  for (const Case& c : cases) {
    Run(c.command, c.params);
    EXPECT_NE(Trace().find(c.trace), std::string::npos) << c.trace << "\n" << Trace();
  }
  // "x" was never created because connecting failed; "User" survives the delete aimed at the other
  // computer; "ok-user" exists even though joining its group failed.
  EXPECT_EQ(Sid("x"), "<none>");
  EXPECT_NE(Sid("User"), "<none>");
  EXPECT_NE(Sid("ok-user"), "<none>");
}

TEST_F(AccountCommandsTest, SetAccessControlGrantsDeniesAndRevokes) {
  auto& files = f_->machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Program Files\\App"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\Program Files\\App\\app.cfg", "x"), 0u);
  ASSERT_EQ(f_->machine().Registry().CreateKey(platform::RegRoot::kLocalMachine, "SOFTWARE\\App",
                                               platform::RegView::kDefault),
            0u);
  platform::ServiceConfig service;
  service.name = "AppSvc";
  service.binary_path = "C:\\Program Files\\App\\app.exe";
  ASSERT_EQ(f_->machine().Services().Create(service), 0u);
  ASSERT_EQ(f_->machine().Registry().WriteValue(platform::RegRoot::kLocalMachine, platform::sim::kSharesKey, "AppShare",
                                                platform::RegView::k64, platform::RegValue::MultiString({"x"})),
            0u);
  CreateUser("svc-app", "");
  const std::string user = Sid("svc-app");
  // Entries inherited from the parent folder, which follow the explicit entries in every file
  // result.
  const std::string inherited = "(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)";

  SetAccess("C:\\\\Program Files\\\\App", "svc-app", "RW", "folder", "grant", true);
  // Read and write with inheritance become one allow entry with mask 0x12019f; adding X merges
  // into the same entry as 0x1201bf, 0x20 higher.
  EXPECT_EQ(Sddl(SecurableObject::File("C:\\Program Files\\App")),
            "O:BAG:SYD:AI(A;OICI;0x12019f;;;" + user + ")" + inherited);
  // A second grant merges with the first.
  SetAccess("C:\\\\Program Files\\\\App", "svc-app", "X", "folder", "grant", true);
  EXPECT_EQ(Sddl(SecurableObject::File("C:\\Program Files\\App")),
            "O:BAG:SYD:AI(A;OICI;0x1201bf;;;" + user + ")" + inherited);
  // A deny with no inheritance is placed before the inherited entries.
  SetAccess("C:\\\\Program Files\\\\App\\\\app.cfg", "Users", "W", "file", "deny");
  EXPECT_EQ(Sddl(SecurableObject::File("C:\\Program Files\\App\\app.cfg")), "O:BAG:SYD:AI(D;;FW;;;BU)" + inherited);
  // A revoke removes every explicit entry for the trustee and keeps the inherited ones.
  SetAccess("C:\\\\Program Files\\\\App", "svc-app", "", "folder", "revoke");
  EXPECT_EQ(Sddl(SecurableObject::File("C:\\Program Files\\App")), "O:BAG:SYD:AI" + inherited);

  // Keys by their prefix (no kind switch needed), services and shares.
  SetAccess("HKLM\\SOFTWARE\\App", "Everyone", "R", "", "grant");
  EXPECT_EQ(Sddl(SecurableObject::Key(platform::RegRoot::kLocalMachine, "SOFTWARE\\App")),
            "O:BAG:SYD:AI(A;;KR;;;WD)(A;CIID;KR;;;BU)(A;CIID;KA;;;BA)(A;CIID;KA;;;SY)");
  SetAccess("AppSvc", "svc-app", "RX", "service", "grant");
  EXPECT_EQ(Sddl(SecurableObject::Service("AppSvc")),
            "O:SYG:SYD:(A;;0x201fd;;;SY)(A;;0xf01ff;;;BA)(A;;0x2018d;;;IU)(A;;0x2018d;;;SU)(A;;0x201fd;;;" + user +
                ")");
  // Revoking Everyone and then granting Administrators leaves the share with that single entry.
  SetAccess("AppShare", "Everyone", "", "share", "revoke");
  SetAccess("AppShare", "Administrators", "F", "share", "grant");
  EXPECT_EQ(Sddl(SecurableObject::Share("AppShare")), "O:BAG:SYD:(A;;FA;;;BA)");

  // What cannot be done leaves the object as it was.
  const std::string before = Sddl(SecurableObject::File("C:\\Program Files\\App"));
  SetAccess("C:\\\\Program Files\\\\App", "nobody", "R", "folder", "grant");
  SetAccess("C:\\\\Program Files\\\\App", "svc-app", "", "folder", "grant");
  SetAccess("C:\\\\Missing", "svc-app", "R", "file", "grant");
  SetAccess("NoService", "svc-app", "R", "service", "grant");
  SetAccess("NoShare", "svc-app", "R", "share", "grant");
  // An existing folder named as a key is rejected.
  SetAccess("C:\\\\Program Files\\\\App", "svc-app", "R", "key", "grant");
  EXPECT_EQ(Sddl(SecurableObject::File("C:\\Program Files\\App")), before);
  const std::string trace = Trace();
  for (const char* line : {"looking up trustee 'nobody' failed", "no rights chosen for 'C:\\\\Program Files\\\\App'",
                           "reading the security of 'C:\\\\Missing' failed",
                           "reading the security of 'NoService' failed", "reading the security of 'NoShare' failed",
                           "is not a registry key"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

class StandardUserTest : public AccountCommandsTest {
 protected:
  // Machine options for a standard, non-administrator user.
  static platform::sim::InitOptions Standard() {
    platform::sim::InitOptions o;
    o.standard_user = true;
    return o;
  }
  // A standard user whose process nevertheless runs elevated (started by
  // an administrator's "run as"): its membership decides.
  StandardUserTest() : AccountCommandsTest(&standard_) {}
  // The "user.elevated" fact at "1" makes the process elevated, so Administrators membership alone
  // decides the settings.
  ScriptFixture standard_{Standard(), {{"user.elevated", "1"}}};
};

TEST_F(StandardUserTest, SystemSettingsFollowAdministratorsMembership) {
  // Settings 0 and 63 report FALSE and USER until the user joins Administrators, and TRUE and
  // ADMIN after.
  EXPECT_EQ(Setting(0), "FALSE");
  EXPECT_EQ(Setting(63), "USER");
  CreateUser("User", "Administrators");
  EXPECT_EQ(Setting(0), "TRUE");
  EXPECT_EQ(Setting(63), "ADMIN");
  // A filtered token still holds the group for deny only.
  ScriptFixture unelevated(Standard(), {{"user.elevated", "0"}});
  ASSERT_EQ(unelevated.machine().Accounts().AddMember("Administrators", "User"), 0u);
  testing::RunCommand(unelevated, FindHandler("Get System Settings"), "Get System Settings", {"R", "63"});
  EXPECT_EQ(unelevated.vars().GetVariable("R"), "USER");
}

}  // namespace
}  // namespace kestrawl::script
