// Programs on the machine across processes: `kestrawl machine run` starts
// one, `kestrawl machine ps` and the engine's commands in this process see
// it through the machine's process table; and a built setup runs a program
// from its own payload.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "platform/sim/sim_file_system.h"
#include "script/command_dispatch.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

using testing::BinPath;
using testing::RunResult;
using testing::ScriptFixture;

// Runs one script command through the handler that dispatch finds for its name; every caller
// passes "R" as the last parameter, so the command's result is read back from variable R.
std::string Exec(ScriptFixture& f, const std::string& command, std::vector<std::string> params) {
  testing::RunCommand(f, script::FindHandler(command), command, std::move(params));
  return f.vars().GetVariable("R");
}

// `kestrawl machine SUB --machine <the fixture's machine> ARGS...`
RunResult Machine(ScriptFixture& f, const std::string& sub, const std::vector<std::string>& args = {}) {
  // The `--machine` option points the separate tool process at the fixture's machine folder, so
  // the tool and the in-process engine share one process table and one drive C:.
  std::vector<std::string> all = {BinPath("kestrawl"), "machine", sub, "--machine", f.machine().dir()};
  all.insert(all.end(), args.begin(), args.end());
  return testing::Run(all);
}

TEST(MachineProgramsTest, AProgramStartedByTheToolIsSeenUsedAndEndedByTheEngine) {
  ScriptFixture f;
  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Tools"), 0u);
  // The script writes its first argument to started.txt in its working folder and then never ends,
  // so the test must kill it.
  ASSERT_EQ(files.WriteWholeFile("C:\\Tools\\started-waiter.exe", "#!/bin/sh\necho \"$1\" > started.txt\nwhile :; do sleep 0.1; done\n"),
            0u);
  // The host runs the stored file as a shell script, so its host copy needs the execute bit.
  ASSERT_EQ(chmod(f.machine().SimFiles().HostPath("C:\\Tools\\started-waiter.exe").c_str(), 0755), 0);

  RunResult run = Machine(f, "run", {"C:\\Tools\\started-waiter.exe", "first arg"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // `machine run` prints the new process id on standard output.
  const std::string pid(base::Trim(run.out));
  // The program loops for ever: it goes with the test, whatever fails.
  struct EndsWithTheTest {
    pid_t pid;
    ~EndsWithTheTest() {
      // The negative id signals the whole process group, which takes the looping `sleep` children
      // too. A pid of 0 (strtol on unreadable output) is skipped, since kill(0, …) would hit the
      // test's own group.
      if (pid > 0) kill(-pid, SIGKILL);
    }
  } ends{static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10))};
  RunResult ps = Machine(f, "ps");
  ASSERT_EQ(ps.exit_code, 0) << ps.err;
  // Each `ps` line is the id, a tab, the program's Windows path, then a newline.
  EXPECT_NE(ps.out.find(pid + "\t"), std::string::npos) << ps.out;
  EXPECT_NE(ps.out.find("\tC:\\Tools\\started-waiter.exe\n"), std::string::npos) << ps.out;
  // Started in its own folder with its arguments.
  std::string started;
  // The program starts asynchronously: poll up to 100 times at 20 ms, about two seconds. A failed
  // read clears any partial text so the loop keeps waiting.
  for (int i = 0; i < 100 && started.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (files.ReadWholeFile("C:\\Tools\\started.txt", &started) != 0) started.clear();
  }
  EXPECT_EQ(started, "first arg\n");

  // In use while it runs: no overwriting, no deleting, still readable.
  EXPECT_EQ(files.WriteWholeFile("C:\\Tools\\started-waiter.exe", "new"), 32u);
  EXPECT_EQ(files.DeleteFile("C:\\Tools\\started-waiter.exe"), 32u);
  std::string text;
  EXPECT_EQ(files.ReadWholeFile("C:\\Tools\\started-waiter.exe", &text), 0u);
  EXPECT_EQ(Exec(f, "Is File Locked", {"C:\\Tools\\started-waiter.exe", "R"}), "TRUE");
  // Upper-case spelling still matches, so process names are compared without regard to case.
  EXPECT_EQ(Exec(f, "Check Process", {"STARTED-WAITER.exe", "R"}), "TRUE");

  // Ending the program by its bare file name also frees the file: the lock check turns FALSE and
  // the write returns 0.
  EXPECT_EQ(Exec(f, "Terminate Process", {"started-waiter.exe", "R"}), "TRUE");
  EXPECT_EQ(Exec(f, "Check Process", {"started-waiter.exe", "R"}), "FALSE");
  ps = Machine(f, "ps");
  EXPECT_EQ(ps.out.find("started-waiter.exe"), std::string::npos) << ps.out;
  EXPECT_EQ(Exec(f, "Is File Locked", {"C:\\Tools\\started-waiter.exe", "R"}), "FALSE");
  EXPECT_EQ(files.WriteWholeFile("C:\\Tools\\started-waiter.exe", "new"), 0u);
}

TEST(MachineProgramsTest, TheToolSaysWhyAProgramCannotRun) {
  ScriptFixture f;
  ASSERT_EQ(f.machine().Files().WriteWholeFile("C:\\note.txt", "text"), 0u);
  struct Row {
    const char* program;
    const char* reason;
  };
  // A file that exists but is not a program, and a path that does not exist, each give a nonzero
  // exit and their own message.
  const Row rows[] = {{"C:\\note.txt", "is not a valid Win32 application"},
                      {"C:\\missing.exe", "cannot find the file"}};
  for (const Row& row : rows) {
    RunResult r = Machine(f, "run", {row.program});
    EXPECT_NE(r.exit_code, 0) << row.program;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
  }
}

TEST(MachineProgramsTest, ABuiltSetupRunsAProgramFromItsPayloadAndRecordsTheExitCode) {
  testing::BuiltSetup setup;
  // The tool writes all its arguments to ran.txt in its working folder and exits with 42.
  setup.WriteProjectFile("files/tool.exe", "#!/bin/sh\necho \"$@\" > ran.txt\nexit 42\n");
  ASSERT_EQ(chmod((setup.project() + "/files/tool.exe").c_str(), 0755), 0);
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\Tool\"\n"
      "Install Files: source=files\\tool.exe destination=$TARGETDIR$\n"
      "Apply Changes: result=RESULT\n"
      "Run Program: program=$TARGETDIR$\\tool.exe arguments=\"--setup done\" wait=TRUE result=CODE\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Tool\" value_name=Exit data=$CODE$ string_type=TRUE\n"
      "Apply Changes: result=RESULT\n");
  RunResult r = setup.Build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = setup.Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Tool", "Exit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The exit code travels through CODE into the registry value, printed back with a trailing
  // newline.
  EXPECT_EQ(r.out, "42\n");
  // ran.txt appears beside the installed tool, so the program ran in its own folder with both
  // arguments.
  EXPECT_EQ(testing::ReadHostFile(setup.HostC("Program Files/Tool/ran.txt")), "--setup done\n");
}

}  // namespace
}  // namespace kestrawl
