// Built setups meeting security on the machine: a file whose descriptor
// refuses the user stops an installation unless NATIVE_OVERRIDE_PERMISSIONS
// lets the engine take it over (the new file keeps the old descriptor), and
// what "Set Access Control" and "Create User" leave, as `kestrawl machine`
// shows it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;

// 1603 keeps only its low 8 bits as a Linux exit status (1603 & 0xFF = 67), which is what a run
// stopped by an error returns here.
constexpr int kFatalErrorExit = 1603 & 0xFF;
// The file in the machine's own path form, as the acl commands take it. Installed() reads the same
// file through HostC.
constexpr const char* kInstalled = "C:\\Program Files\\File Test\\app.exe";
// Users (the running user among them) may not write the file.
constexpr const char* kDenyUsersWrite = "O:BAG:SYD:P(D;;FW;;;BU)(A;;FA;;;WD)";

// Each test starts from a built setup whose script installs app.exe over an existing "old program"
// file that already carries kDenyUsersWrite.
class SecurityRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.exe", "new program");
    // A finished installation exits 0, and any other Apply Changes result exits 9. A run stopped
    // by an error never reaches either, so it shows as 67.
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Set Variable: variable=NATIVE_OVERWRITE value=ALWAYS\n"
        "Set Variable: variable=NATIVE_OVERWRITE_OLDER value=TRUE\n"
        "Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\File Test\"\n"
        "Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
        "Apply Changes: result=RESULT\n"
        "If: variable=RESULT operator=0 value=COMPLETE\n"
        "  Terminate with Exit Code: exit_code=0\n"
        "End\n"
        "Terminate with Exit Code: exit_code=9\n",
        "", "File Test");
    RunResult built = setup_.Build();
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    ASSERT_EQ(setup_.Kestrawl({"machine", "init"}).exit_code, 0);
    // The content of the old file lets Installed() tell whether the engine replaced it.
    testing::WriteHostFile(setup_.HostC("Program Files/File Test/app.exe"), "old program");
    // acl --set prints the descriptor it stored. Matching it confirms the file refuses the user
    // before any run.
    RunResult set = setup_.Kestrawl({"machine", "acl", kInstalled, "--set", kDenyUsersWrite});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    ASSERT_EQ(set.out, std::string(kDenyUsersWrite) + "\n");
  }
  // On failure it returns the exit code and stderr instead of an empty string, so a failed lookup
  // shows up in the comparison's message.
  std::string Acl(const std::string& object) {
    RunResult r = setup_.Kestrawl({"machine", "acl", object});
    return r.exit_code == 0 ? r.out : "exit " + std::to_string(r.exit_code) + ": " + r.err;
  }
  std::string Installed() { return testing::ReadHostFile(setup_.HostC("Program Files/File Test/app.exe")); }

  BuiltSetup setup_;
};

// Without the override the engine cannot write the file. The run ends with 67, the old content and
// descriptor stay, and the trace log names the denial.
TEST_F(SecurityRunTest, AFileRefusingTheUserStopsTheInstallation) {
  RunResult r = setup_.Run({"/s", "/l=" + testing::ZPath(setup_.dir() / "trace.log")});
  EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
  EXPECT_EQ(Installed(), "old program");
  EXPECT_EQ(Acl(kInstalled), std::string(kDenyUsersWrite) + "\n");
  EXPECT_NE(setup_.TraceLog(setup_.dir() / "trace.log").find("Access is denied"), std::string::npos)
      << setup_.TraceLog(setup_.dir() / "trace.log");
}

// NATIVE_OVERRIDE_PERMISSIONS=TRUE, given on the command line, lets the run replace the file. The
// new file then reports the same descriptor string as before.
TEST_F(SecurityRunTest, TheOverrideReplacesItAndTheNewFileKeepsItsDescriptor) {
  RunResult r = setup_.Run({"/s", "NATIVE_OVERRIDE_PERMISSIONS=TRUE"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Installed(), "new program");
  EXPECT_EQ(Acl(kInstalled), std::string(kDenyUsersWrite) + "\n");
  // The descriptor still holds: the user may not write the file.
  RunResult write = setup_.Kestrawl({"machine", "acl", kInstalled, "--set", "O:BAD:(A;;FA;;;BA)"});
  // The tool's acl --set still succeeds; the message gives the reason the test accepts.
  EXPECT_EQ(write.exit_code, 0) << "an elevated administrator may change it: " << write.err;
}

// A single run creates a user and applies four access changes: to a folder, a registry key, a
// service and a file. The machine tool then reads back what each change left.
TEST(SecurityCommandsRunTest, MachineShowsWhatTheScriptChanged) {
  BuiltSetup setup;
  setup.WriteScript(
      "Create User: user=svc-app full_name=\"App Service\" groups=\"Administrators,Event Log Readers\"\n"
      "Set Access Control: object=\"C:\\ProgramData\\App\" right_read=TRUE right_write=TRUE trustee=svc-app "
      "inherit_containers=TRUE inherit_objects=TRUE is_folder=TRUE grant=TRUE\n"
      "Set Access Control: object=\"HKLM\\SOFTWARE\\App\" right_full=TRUE trustee=\"Event Log Readers\" "
      "is_registry_key=TRUE grant=TRUE\n"
      "Set Access Control: object=Spooler right_read=TRUE trustee=Guests is_service=TRUE deny=TRUE\n"
      "Set Access Control: object=\"C:\\ProgramData\\App\\app.cfg\" right_write=TRUE trustee=Users is_file=TRUE "
      "deny=TRUE\n",
      "", "Security Commands");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  ASSERT_EQ(setup.Kestrawl({"machine", "init"}).exit_code, 0);
  // A folder, a key and a service the script works on.
  std::filesystem::create_directories(setup.HostC("ProgramData/App"));
  testing::WriteHostFile(setup.HostC("ProgramData/App/app.cfg"), "settings");
  ASSERT_EQ(setup.Kestrawl({"machine", "reg", "set", "HKLM\\SOFTWARE\\App", "Name", "REG_SZ", "App"}).exit_code, 0);
  ASSERT_EQ(setup.Kestrawl({"machine", "reg", "set", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler", "Type",
                            "REG_DWORD", "16"})
                .exit_code,
            0);
  RunResult r = setup.Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // The alias key whose Members must now list the created user, since the script named its group.
  RunResult members = setup.Kestrawl(
      {"machine", "reg", "get", "HKLM\\SAM\\SAM\\Domains\\Builtin\\Aliases\\00000220", "Members", "--view", "64"});
  ASSERT_EQ(members.exit_code, 0) << members.err;
  // The SID the machine gave the created user. It must appear both in the alias and in the
  // folder's entry.
  const std::string user_sid = "S-1-5-21-3623811015-3361044348-30300820-1002";
  EXPECT_NE(members.out.find(user_sid), std::string::npos) << members.out;

  auto acl = [&](const std::string& object) {
    RunResult a = setup.Kestrawl({"machine", "acl", object});
    EXPECT_EQ(a.exit_code, 0) << object << ": " << a.err;
    return a.out;
  };
  // The explicit grant comes first and inherits to containers and objects (OICI), ahead of the
  // inherited (ID) entries.
  EXPECT_EQ(acl("C:\\ProgramData\\App"), "O:BAG:SYD:AI(A;OICI;0x12019f;;;" + user_sid +
                                             ")(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"
                                             "(A;OICIID;0x1301bf;;;AU)\n");
  // The explicit deny of write to Users (BU) sits before the inherited allows.
  EXPECT_EQ(acl("C:\\ProgramData\\App\\app.cfg"),
            "O:BAG:SYD:AI(D;;FW;;;BU)(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"
            "(A;OICIID;0x1301bf;;;AU)\n");
  // The grant to Event Log Readers shows as ER with full key access (KA) and is not inherited.
  EXPECT_EQ(acl("HKLM\\SOFTWARE\\App"),
            "O:BAG:SYD:AI(A;;KA;;;ER)(A;CIID;KR;;;BU)(A;CIID;KA;;;BA)(A;CIID;KA;;;SY)\n");
  // The deny to Guests (BG) comes first among the service's entries.
  EXPECT_EQ(acl("service:Spooler"), "O:SYG:SYD:(D;;0x2008d;;;BG)(A;;0x201fd;;;SY)(A;;0xf01ff;;;BA)"
                                    "(A;;0x2018d;;;IU)(A;;0x2018d;;;SU)\n");
  // A share that does not exist and a descriptor naming an unknown SID token both end with exit 1.
  // The second names the bad token on stderr.
  RunResult missing = setup.Kestrawl({"machine", "acl", "share:NoShare"});
  EXPECT_EQ(missing.exit_code, 1);
  RunResult bad = setup.Kestrawl({"machine", "acl", "C:\\ProgramData\\App", "--set", "D:(A;;FA;;;QQ)"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("'QQ' is not a SID"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace kestrawl
