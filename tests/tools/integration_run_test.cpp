// A built setup that pins its shortcut, shares its folder, schedules a task
// and asks the directory for its computers, installed silently and removed
// through its uninstall entry: the pins come and go with the product and
// the removal leaves the machine as it was.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;

TEST(IntegrationRunTest, PinsShareAndTaskComeAndGoWithTheProduct) {
  BuiltSetup setup;
  setup.WriteProjectFile("files/orbit.exe", "orbit program");
  // ZPath gives the path in the form the script writes to; the test reads the same file back
  // through its host path.
  const std::string report = testing::ZPath(setup.dir() / "report.txt");
  // During removal the share and the task are deleted before Apply Changes removes the product.
  // During installation the file and the shortcut wait in the plan until Apply Changes, and the
  // share, task and computer lookup run after it.
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "If: variable=REMOVE operator=4 value=TRUE\n"
      "  Delete Share: definition=\"|OrbitData\"\n"
      "  Delete Scheduled Task: task=\"Orbit Sync\"\n"
      "  Apply Changes: result=RESULT remove=TRUE\n"
      "Else\n"
      "  Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\Orbit\\\"\n"
      "  Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
      "  Install Files: source=files\\orbit.exe destination=$TARGETDIR$\n"
      "  Create Shortcut: target=$TARGETDIR$orbit.exe|TRUE name=Orbit "
      "folder=\"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orbit|TRUE\"\n"
      "  Apply Changes: result=RESULT apply_plan=TRUE\n"
      "  Create Share: definition=\"$TARGETDIR$|Ignored|Orbit data\" name=OrbitData\n"
      "  Schedule Task: task=\"Orbit Sync\" program=$TARGETDIR$orbit.exe schedule=weekly day=friday "
      "time=\"6:45 PM\"\n"
      "  Find All Computers: result=HOSTS controllers_only=TRUE\n"
      "  Write to Text File: file=" + report + " line=\"$RESULT$ [$HOSTS$]\"\n"
      "End\n",
      "", "Orbit");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  ASSERT_EQ(setup.Kestrawl({"machine", "init", "--profile", "server2019", "--force"}).exit_code, 0);
  // The baseline taken right after init is what the removal must restore.
  const std::string before = setup.Snapshot();

  RunResult r = setup.Run({"/s"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The report starts with a UTF-8 byte order mark and ends in CRLF. With controllers_only, the
  // lookup gives just the one domain controller of the server2019 profile.
  EXPECT_EQ(testing::ReadHostFile(setup.dir() / "report.txt"), "\xEF\xBB\xBF" "COMPLETE [dc01.corp.example.test]\r\n");
  const std::string pinned = "Users/Administrator/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/";
  const std::string shortcut = testing::ReadHostFile(setup.HostC("ProgramData/Microsoft/Windows/Start Menu/Programs/Orbit/Orbit.lnk"));
  ASSERT_FALSE(shortcut.empty());
  // Both pins must be byte copies of the Start Menu shortcut in the Administrator's pinned
  // folders.
  EXPECT_EQ(testing::ReadHostFile(setup.HostC(pinned + "TaskBar/Orbit.lnk")), shortcut);
  EXPECT_EQ(testing::ReadHostFile(setup.HostC(pinned + "StartMenu/Orbit.lnk")), shortcut);
  r = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares",
                      "OrbitData"});
  // The share shows up as a LanmanServer Shares value whose text holds the shared folder's path.
  EXPECT_NE(r.out.find("Path=C:\\Program Files\\Orbit"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::exists(setup.HostC("Windows/System32/Tasks/Orbit Sync")));

  // The removal reads the pins back from the engine cache and takes them away.
  r = setup.Kestrawl({"machine", "uninstall", "Orbit", "--silent"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(setup.HostC(pinned + "TaskBar/Orbit.lnk")));
  EXPECT_FALSE(fs::exists(setup.HostC(pinned + "StartMenu/Orbit.lnk")));
  // The report is the test's output, and the removal branch leaves it alone, so the test deletes
  // it before comparing.
  fs::remove(setup.dir() / "report.txt");
  // An empty difference means the uninstall undid every change the install made.
  EXPECT_EQ(testing::SnapshotDifference(before, setup.Snapshot()), "");
}

// Each case re-initialises the same machine with --force and checks the Domain line of machine
// info: a workgroup for win10, the profile's domain for server2019, and the name given with
// --domain for win7-32.
TEST(IntegrationRunTest, MachineInitJoinsADomain) {
  BuiltSetup setup;
  struct Case {
    std::vector<std::string> init;
    const char* domain;
  } cases[] = {
      {{"--profile", "win10"}, "Domain:         none (workgroup)\n"},
      {{"--profile", "server2019"}, "Domain:         corp.example.test (logon server DC01, 4 computers)\n"},
      {{"--profile", "win7-32", "--domain", "lab.example.test"},
       "Domain:         lab.example.test (logon server DC01, 2 computers)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"machine", "init", "--force"};
    args.insert(args.end(), c.init.begin(), c.init.end());
    ASSERT_EQ(setup.Kestrawl(args).exit_code, 0);
    const RunResult info = setup.Kestrawl({"machine", "info"});
    EXPECT_NE(info.out.find(c.domain), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace kestrawl
