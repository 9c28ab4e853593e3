// The restart of the simulated machine (`kestrawl machine reboot`) and the
// setups that ask for it: pending renames, the log-on's Run and RunOnce
// entries, and a setup resumed after "Reboot and Resume" with its original
// command line.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "platform/sim/sim_file_system.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

using testing::BinPath;
using testing::BuiltSetup;
using testing::RunResult;
using testing::ScriptFixture;

RunResult Machine(ScriptFixture& f, const std::vector<std::string>& args) {
  std::vector<std::string> all = {BinPath("kestrawl"), "machine", args[0], "--machine", f.machine().dir()};
  all.insert(all.end(), args.begin() + 1, args.end());
  return testing::Run(all);
}

TEST(MachineRestartTest, RunOnceEntriesRunOnceAndRunEntriesAtEveryRestart) {
  ScriptFixture f;
  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Tools"), 0u);
  // Each call appends its first argument to C:\Tools\calls.txt.
  ASSERT_EQ(files.WriteWholeFile("C:\\Tools\\note.exe", "#!/bin/sh\necho \"$1\" >> calls.txt\nexit 4\n"), 0u);
  ASSERT_EQ(chmod(f.machine().SimFiles().HostPath("C:\\Tools\\note.exe").c_str(), 0755), 0);
  const std::string run_once = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  const std::string run = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Entry {
    std::string key, name, data;
    std::vector<std::string> view;
  };
  const Entry entries[] = {
      {run_once, "Once", "C:\\Tools\\note.exe once", {"--view", "64"}},
      {run_once, "!AfterItRan", "C:\\Tools\\note.exe after", {"--view", "64"}},
      {run_once, "Once32", "C:\\Tools\\note.exe once-32", {"--view", "32"}},
      {run, "Always", "\"C:\\Tools\\note.exe\" always", {}},
  };
  for (const Entry& e : entries) {
    std::vector<std::string> args = {"reg", "set", e.key, e.name, "REG_SZ", e.data};
    args.insert(args.end(), e.view.begin(), e.view.end());
    RunResult set = Machine(f, args);
    ASSERT_EQ(set.exit_code, 0) << set.err;
  }
  // A deletion waiting for the restart.
  ASSERT_EQ(files.WriteWholeFile("C:\\Tools\\old.dll", "x"), 0u);
  ASSERT_EQ(files.MoveFile("C:\\Tools\\old.dll", "", platform::move::kDelayUntilReboot), 0u);

  RunResult first = Machine(f, {"reboot"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Once: C:\\Tools\\note.exe once -> exit code 4"), std::string::npos) << first.out;
  RunResult second = Machine(f, {"reboot"});
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;

  std::string calls;
  ASSERT_EQ(files.ReadWholeFile("C:\\Tools\\calls.txt", &calls), 0u);
  // HKLM RunOnce (64-bit view, then 32-bit), then HKCU Run; the second
  // restart runs only what stays.
  EXPECT_EQ(calls, "once\nafter\nonce-32\nalways\nalways\n");
  EXPECT_FALSE(files.Exists("C:\\Tools\\old.dll"));
  RunResult left = Machine(f, {"reg", "export", run_once, "--view", "64"});
  EXPECT_EQ(left.out.find("\"Once\"="), std::string::npos) << left.out;
  EXPECT_EQ(left.out.find("\"!AfterItRan\"="), std::string::npos) << left.out;
  EXPECT_EQ(Machine(f, {"reg", "get", run, "Always"}).exit_code, 0);

  // An entry whose program cannot run fails the restart for the caller
  // (and is gone, as Windows removes a RunOnce entry before starting it).
  ASSERT_EQ(Machine(f, {"reg", "set", run_once, "Broken", "REG_SZ", "C:\\Tools\\missing.exe", "--view", "64"})
                .exit_code,
            0);
  RunResult broken = Machine(f, {"reboot"});
  EXPECT_NE(broken.exit_code, 0);
  EXPECT_NE(broken.err.find("Broken: cannot run C:\\Tools\\missing.exe"), std::string::npos) << broken.err;
}

// The first run records its command line and asks for a restart; the run
// the restart starts records its own. Both must be the original one.
// "$COMMAND$" stands for the restart command under test.
constexpr char kResumingScript[] =
    "Does File/Folder Exist: result=RESUMED path=C:\\first-half.txt is_file=TRUE\n"
    "If: variable=RESUMED operator=0 value=TRUE\n"
    "  Write to Text File: file=C:\\second-half.txt line=$CMDLINE$\n"
    "Else\n"
    "  Write to Text File: file=C:\\first-half.txt line=$CMDLINE$\n"
    "  $COMMAND$\n"
    "  Write to Text File: file=C:\\after-the-request.txt line=ran\n"
    "End\n";

// "Reboot and Login" (Run) differs only in its key: the setup removes its
// entry when it starts, so it too runs once after the restart.
TEST(RestartRunTest, ASetupAskingToBeResumedFinishesItsWorkAfterTheRestartWithTheOriginalSwitches) {
  const std::string resume_name = "7E57B111";  // from the fixed product code
  struct Case {
    const char* command;
    const char* all_users;
    const char* key;  // where the resume entry goes
  };
  const Case cases[] = {
      {"Reboot and Resume", "TRUE", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
      {"Reboot and Resume", "FALSE", "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
      {"Reboot and Login", "TRUE", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " ALLUSERS=" + c.all_users);
    BuiltSetup setup;
    std::string script = kResumingScript;
    script.replace(script.find("$COMMAND$"), 9, c.command);
    setup.WriteScript(script, "", "Resume");
    RunResult built = setup.Build();
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    const std::string switches = std::string("/s ALLUSERS=") + c.all_users + " \"MARK=a b\"";
    RunResult r = setup.Run({"/s", std::string("ALLUSERS=") + c.all_users, "MARK=a b"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    RunResult entry = setup.Kestrawl({"machine", "reg", "get", c.key, resume_name});
    ASSERT_EQ(entry.exit_code, 0) << entry.err;
    EXPECT_EQ(entry.out, testing::ZPath(setup.setup_path()) + " " + switches + "\n");
    RunResult info = setup.Kestrawl({"machine", "info"});
    EXPECT_NE(info.out.find("Restart:        requested"), std::string::npos) << info.out;
    // Nothing after the request ran, and the second half has not run yet.
    EXPECT_EQ(testing::ReadHostFile(setup.HostC("first-half.txt")), "\xEF\xBB\xBF" + switches + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(setup.HostC("after-the-request.txt")));
    EXPECT_FALSE(std::filesystem::exists(setup.HostC("second-half.txt")));

    RunResult reboot = setup.Kestrawl({"machine", "reboot"});
    ASSERT_EQ(reboot.exit_code, 0) << reboot.out << reboot.err;
    EXPECT_NE(reboot.out.find("-> exit code 0"), std::string::npos) << reboot.out;
    EXPECT_EQ(testing::ReadHostFile(setup.HostC("second-half.txt")), "\xEF\xBB\xBF" + switches + "\r\n")
        << reboot.out;
    EXPECT_NE(setup.Kestrawl({"machine", "reg", "get", c.key, resume_name}).exit_code, 0);
    info = setup.Kestrawl({"machine", "info"});
    EXPECT_EQ(info.out.find("Restart:"), std::string::npos) << info.out;
    // The next restart starts nothing.
    reboot = setup.Kestrawl({"machine", "reboot"});
    EXPECT_EQ(reboot.out.find("exit code"), std::string::npos) << reboot.out;
  }
}

}  // namespace
}  // namespace kestrawl
