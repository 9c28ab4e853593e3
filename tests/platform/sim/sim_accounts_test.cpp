/*
 * Tests the simulated machine's local accounts: name and SID lookup of built-in and created users
 * and groups, group membership, the current user's token SIDs and the computer-name check. Each
 * test works on a machine created afresh in a temporary folder and reached through
 * SimMachine::Accounts. Account data also lives in the machine's registry under SAM, so writes
 * there change what lookups return. Some tests reinitialise with other options, or change a stored
 * fact and reopen the machine before checking the token.
 */
#include "platform/sim/sim_accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

using testing::TempDir;

constexpr auto HKLM = RegRoot::kLocalMachine;
// The machine domain SID that local accounts extend with their relative ids; the expected SIDs
// below are built from it.
constexpr const char* kDomain = "S-1-5-21-3623811015-3361044348-30300820";
// The profile user's SID, ending in 1001.
constexpr const char* kUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";

class SimAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(InitOptions{}); }
  // force lets Init replace the machine that SetUp already created in the same folder, and the old
  // machine is released first.
  void Open(const InitOptions& options) {
    machine_.reset();
    InitOptions o = options;
    o.force = true;
    SimMachine::Init(tmp_ / "machine", o);
    machine_ = SimMachine::Open(tmp_ / "machine");
  }
  Accounts& A() { return machine_->Accounts(); }
  // Looks up an account and returns its SID, failing the test on an unknown name.
  std::string SidOf(const std::string& name) {
    AccountInfo info;
    EXPECT_EQ(A().LookupName(name, &info), err::kSuccess) << name;
    return info.sid;
  }
  bool HasSid(const std::vector<std::string>& sids, const std::string& sid) {
    return std::find(sids.begin(), sids.end(), sid) != sids.end();
  }

  TempDir tmp_;
  std::unique_ptr<SimMachine> machine_;
};

TEST_F(SimAccountsTest, NewMachineHasTheBuiltInAccounts) {
  struct Case {
    const char* name;
    AccountKind kind;
    std::string sid;
    const char* domain;
  };
  const std::string d = kDomain;
  // A name resolves bare, qualified with the computer name or ".", in any case, or written as a
  // SID string. Each result's SID must also look back up.
  const Case cases[] = {
      {"Administrator", AccountKind::kUser, d + "-500", "KESTRAWL-PC"},
      {"guest", AccountKind::kUser, d + "-501", "KESTRAWL-PC"},
      {"User", AccountKind::kUser, kUserSid, "KESTRAWL-PC"},
      {"KESTRAWL-PC\\User", AccountKind::kUser, kUserSid, "KESTRAWL-PC"},
      {".\\User", AccountKind::kUser, kUserSid, "KESTRAWL-PC"},
      {"Administrators", AccountKind::kGroup, "S-1-5-32-544", "BUILTIN"},
      {"BUILTIN\\Users", AccountKind::kGroup, "S-1-5-32-545", "BUILTIN"},
      {"Power Users", AccountKind::kGroup, "S-1-5-32-547", "BUILTIN"},
      {"Remote Desktop Users", AccountKind::kGroup, "S-1-5-32-555", "BUILTIN"},
      {"IIS_IUSRS", AccountKind::kGroup, "S-1-5-32-568", "BUILTIN"},
      {"Event Log Readers", AccountKind::kGroup, "S-1-5-32-573", "BUILTIN"},
      {"Everyone", AccountKind::kWellKnown, "S-1-1-0", ""},
      {"NT AUTHORITY\\SYSTEM", AccountKind::kWellKnown, "S-1-5-18", "NT AUTHORITY"},
      {"network service", AccountKind::kWellKnown, "S-1-5-20", "NT AUTHORITY"},
      {"Authenticated Users", AccountKind::kWellKnown, "S-1-5-11", "NT AUTHORITY"},
      {"CREATOR OWNER", AccountKind::kWellKnown, "S-1-3-0", ""},
      {"S-1-5-32-551", AccountKind::kGroup, "S-1-5-32-551", "BUILTIN"},
  };
  for (const Case& c : cases) {
    AccountInfo info;
    ASSERT_EQ(A().LookupName(c.name, &info), err::kSuccess) << c.name;
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.sid, c.sid) << c.name;
    EXPECT_EQ(info.domain, c.domain) << c.name;
    AccountInfo back;
    ASSERT_EQ(A().LookupSid(c.sid, &back), err::kSuccess) << c.name;
    EXPECT_EQ(back.sid, c.sid);
  }
  // An unknown SID string, another computer's prefix and an empty name all fail with kNoneMapped.
  for (const char* unknown : {"Nobody", "OTHER-PC\\User", "", "S-1-5-21-1-2-3-4"}) {
    AccountInfo info;
    EXPECT_EQ(A().LookupName(unknown, &info), accounts_err::kNoneMapped) << unknown;
  }
  // The profile's administrator is in Administrators; everyone local in Users.
  EXPECT_TRUE(A().IsMember("Administrators", "User"));
  EXPECT_TRUE(A().IsMember("Administrators", "Administrator"));
  EXPECT_TRUE(A().IsMember("Users", "Authenticated Users"));
  // "Guest" here and "guest" above name the same account, since names fold case.
  EXPECT_TRUE(A().IsMember("Guests", "Guest"));
  EXPECT_FALSE(A().IsMember("Guests", "User"));
  // The layout an administrator's tools read.
  EXPECT_EQ(machine_->Registry().ReadString(HKLM, "SAM\\SAM\\Domains\\Account\\Users\\000003E9", "Name",
                                            RegView::k64),
            "User");
}

// With standard_user the profile user stays in Users but not in Administrators, and its token
// lacks the Administrators SID. Adding the user by name then shows up when membership is checked
// by SID.
TEST_F(SimAccountsTest, StandardUserIsNotAnAdministrator) {
  InitOptions o;
  o.standard_user = true;
  Open(o);
  EXPECT_FALSE(A().IsMember("Administrators", "User"));
  EXPECT_TRUE(A().IsMember("Users", "User"));
  EXPECT_FALSE(HasSid(A().TokenSids(), "S-1-5-32-544"));
  ASSERT_EQ(A().AddMember("Administrators", "User"), err::kSuccess);
  EXPECT_TRUE(A().IsMember("Administrators", kUserSid));
}

// On the server profile the built-in Administrator is the profile's user, so its SID equals the
// machine fact user_sid and its token holds Administrators.
TEST_F(SimAccountsTest, ServerAdministratorIsTheProfilesUser) {
  InitOptions o;
  o.profile = "server2019";
  Open(o);
  AccountInfo info;
  ASSERT_EQ(A().LookupName("Administrator", &info), err::kSuccess);
  EXPECT_EQ(info.sid, machine_->System().Facts().user_sid);
  EXPECT_TRUE(A().IsMember("Administrators", "Administrator"));
  EXPECT_TRUE(HasSid(A().TokenSids(), "S-1-5-32-544"));
}

// New users and groups draw relative ids from one counter that follows the profile user's 1001, so
// the user gets 1002 and the group 1003. A new user also joins Users.
TEST_F(SimAccountsTest, CreatesAndDeletesUsersAndGroups) {
  NewUser svc;
  svc.name = "svc-app";
  svc.full_name = "App Service";
  svc.flags = userflag::kNormalAccount | userflag::kPasswordNeverExpires;
  ASSERT_EQ(A().AddUser(svc), err::kSuccess);
  const std::string svc_sid = SidOf("svc-app");
  EXPECT_EQ(svc_sid, std::string(kDomain) + "-1002");  // after the profile's user
  EXPECT_TRUE(A().IsMember("Users", "svc-app"));
  ASSERT_EQ(A().AddGroup("App Operators", "run the app"), err::kSuccess);
  const std::string group_sid = SidOf("App Operators");
  EXPECT_EQ(group_sid, std::string(kDomain) + "-1003");
  ASSERT_EQ(A().AddMember("App Operators", "svc-app"), err::kSuccess);
  // Members and groups may be given by name or by SID, and names fold case.
  ASSERT_EQ(A().AddMember("Backup Operators", svc_sid), err::kSuccess);
  EXPECT_TRUE(A().IsMember(group_sid, "SVC-APP"));
  EXPECT_TRUE(A().IsMember("S-1-5-32-551", "svc-app"));

  struct Refusal {
    const char* what;
    Win32Error got, want;
  };
  NewUser again = svc;
  NewUser named_like_group;
  named_like_group.name = "app operators";
  NewUser bad;
  bad.name = "a/b";
  NewUser builtin_name;
  builtin_name.name = "Administrators";
  // A braced list evaluates its elements left to right, so the calls run in the order listed. Each
  // call is expected to fail without changing state, and "member twice" relies on the membership
  // added above.
  const Refusal refusals[] = {
      {"user twice", A().AddUser(again), accounts_err::kUserExists},
      {"user named as a group", A().AddUser(named_like_group), accounts_err::kAliasExists},
      {"user named as a built-in group", A().AddUser(builtin_name), accounts_err::kAliasExists},
      {"bad user name", A().AddUser(bad), accounts_err::kInvalidAccountName},
      {"group twice", A().AddGroup("App Operators", ""), accounts_err::kAliasExists},
      {"group named as a user", A().AddGroup("svc-app", ""), accounts_err::kUserExists},
      {"member twice", A().AddMember("App Operators", "svc-app"), accounts_err::kMemberInAlias},
      {"unknown member", A().AddMember("App Operators", "nobody"), accounts_err::kNoneMapped},
      {"unknown group", A().AddMember("No Such Group", "svc-app"), accounts_err::kGroupNotFound},
      {"built-in user", A().DeleteUser("Guest"), accounts_err::kBuiltInAccount},
      {"built-in group", A().DeleteGroup("Users"), accounts_err::kBuiltInAccount},
      {"missing user", A().DeleteUser("nobody"), accounts_err::kUserNotFound},
      {"missing group", A().DeleteGroup("nobody"), accounts_err::kGroupNotFound},
      {"group as user", A().DeleteUser("App Operators"), accounts_err::kUserNotFound},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.got, r.want) << r.what;

  // A deleted user leaves every group.
  ASSERT_EQ(A().DeleteUser("svc-app"), err::kSuccess);
  AccountInfo info;
  EXPECT_EQ(A().LookupName("svc-app", &info), accounts_err::kNoneMapped);
  std::vector<std::string> members;
  ASSERT_EQ(A().Members("Backup Operators", &members), err::kSuccess);
  EXPECT_FALSE(HasSid(members, svc_sid));
  ASSERT_EQ(A().Members("App Operators", &members), err::kSuccess);
  EXPECT_TRUE(members.empty());
  // A group may be named with the computer prefix when it is deleted.
  ASSERT_EQ(A().DeleteGroup("KESTRAWL-PC\\App Operators"), err::kSuccess);
  EXPECT_EQ(A().LookupName("App Operators", &info), accounts_err::kNoneMapped);
}

// A built-in group is found both by the name stored in the registry and by its English name, and a
// lookup by the English name returns the stored one.
TEST_F(SimAccountsTest, BuiltInGroupsKeepTheirEnglishNamesOnALocalisedSystem) {
  // A German system calls Administrators "Administratoren".
  ASSERT_EQ(machine_->Registry().SetValue(HKLM, "SAM\\SAM\\Domains\\Builtin\\Aliases\\00000220", "Name",
                                          RegView::k64, RegValue::String("Administratoren")),
            err::kSuccess);
  AccountInfo info;
  // After the rename, the localized name maps to the Administrators SID.
  ASSERT_EQ(A().LookupName("Administratoren", &info), err::kSuccess);
  EXPECT_EQ(info.sid, "S-1-5-32-544");
  ASSERT_EQ(A().LookupName("Administrators", &info), err::kSuccess);
  EXPECT_EQ(info.name, "Administratoren");
  NewUser u;
  u.name = "helper";
  ASSERT_EQ(A().AddUser(u), err::kSuccess);
  ASSERT_EQ(A().AddMember("Administrators", "helper"), err::kSuccess);
  EXPECT_TRUE(A().IsMember("S-1-5-32-544", "helper"));
}

TEST_F(SimAccountsTest, TokenHoldsAdministratorsOnlyWhenElevated) {
  EXPECT_TRUE(HasSid(A().TokenSids(), "S-1-5-32-544"));
  // Marks the user as not elevated in the machine's store, then reopens the machine before reading
  // the token.
  machine_->Store().SetFact("user.elevated", "0");
  machine_ = SimMachine::Open(tmp_ / "machine");
  // Without elevation the token loses Administrators but keeps the user's own SID, Users and
  // Everyone.
  const auto sids = A().TokenSids();
  EXPECT_FALSE(HasSid(sids, "S-1-5-32-544"));
  EXPECT_TRUE(HasSid(sids, "S-1-5-32-545"));
  EXPECT_TRUE(HasSid(sids, kUserSid));
  EXPECT_TRUE(HasSid(sids, "S-1-1-0"));
}

// The computer name matches without regard to case, and the name of another computer gives
// kBadNetPath.
TEST_F(SimAccountsTest, OtherComputersAreRefused) {
  EXPECT_EQ(A().CheckComputer(""), err::kSuccess);
  EXPECT_EQ(A().CheckComputer("."), err::kSuccess);
  EXPECT_EQ(A().CheckComputer("kestrawl-pc"), err::kSuccess);
  EXPECT_EQ(A().CheckComputer("\\\\OTHER"), err::kBadNetPath);
}

}  // namespace
}  // namespace kestrawl::platform::sim
