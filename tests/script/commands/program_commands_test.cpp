// The program commands on throw-away machines: programs are "#!/bin/sh"
// scripts stored on the machine, which report what they got into files.
#include "script/commands/program_commands.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/win_path.h"
#include "platform/sim/sim_file_system.h"
#include "script/script_error.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::Processes;
using testing::RunCommand;
using testing::ScriptFixture;

// Looks up a program command's handler by name, or nullptr when none matches.
CommandHandler Handler(std::string_view name) {
  for (const auto& e : ProgramCommandHandlers())
    if (e.name == name) return e.handler;
  return nullptr;
}

// Every test names R as the result variable, so this returns what the command stored.
std::string Exec(ScriptFixture& f, const std::string& command, std::vector<std::string> params) {
  RunCommand(f, Handler(command), command, std::move(params));
  return f.vars().GetVariable("R");
}

// Stores a program on the machine; `runnable` gives it the execute bit.
void Program(ScriptFixture& f, const std::string& path, const std::string& text, bool runnable = true) {
  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree(base::ExtractFilePath(path)), 0u);
  ASSERT_EQ(files.WriteWholeFile(path, text), 0u);
  // The execute bit is set on the host copy of the file, because that is what the host checks when
  // the program starts.
  ASSERT_EQ(chmod(f.machine().SimFiles().HostPath(path).c_str(), runnable ? 0755 : 0644), 0);
}

std::string Read(ScriptFixture& f, const std::string& path) {
  std::string text;
  if (f.machine().Files().ReadWholeFile(path, &text) != 0) return "<missing>";
  return text;
}

// The physical host path of a folder on the machine.
std::string Real(ScriptFixture& f, const std::string& path) {
  char buffer[PATH_MAX];
  const char* real = realpath(f.machine().SimFiles().HostPath(path).c_str(), buffer);
  return real ? real : "<unresolved>";
}

// Ends every program still running on the machine.
void EndAll(ScriptFixture& f) {
  std::vector<Processes::ProcessInfo> running;
  // Only processes started on this machine are listed, so host processes are never ended here.
  ASSERT_EQ(f.machine().Processes().ListProcesses(Processes::ProcessScope::kStartedOnMachine, &running), 0u);
  for (const auto& p : running) EXPECT_EQ(f.machine().Processes().TerminateProcess(p.id, 1), 0u);
}

TEST(RunProgramTest, ExitCodesWithAndWithoutWaiting) {
  ScriptFixture f;
  f.engine().settings.silent = true;
  Program(f, "C:\\Tools\\three.exe", "#!/bin/sh\nexit 3\n");
  Program(f, "C:\\Tools\\text.exe", "just text\n");
  Program(f, "C:\\Tools\\locked.exe", "#!/bin/sh\nexit 0\n", false);
  struct Row {
    const char* program;
    const char* wait;
    const char* expected;
  };
  // With waiting the result is the exit code. Without waiting it is 259. A script without "#!", a
  // missing file and a file without the execute bit give -1.
  const Row rows[] = {
      {"C:\\Tools\\three.exe", "TRUE", "3"},  {"C:\\Tools\\three.exe", "FALSE", "259"},
      {"C:\\Tools\\text.exe", "TRUE", "-1"},  {"C:\\Tools\\missing.exe", "TRUE", "-1"},
      {"C:\\Tools\\locked.exe", "TRUE", "-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + " wait=" + row.wait);
    EXPECT_EQ(Exec(f, "Run Program", {row.program, "FALSE", "", row.wait, "R"}), row.expected);
  }
}

TEST(RunProgramTest, TheProgramGetsItsFolderArgumentsAndMachine) {
  ScriptFixture f;
  f.engine().settings.silent = true;
  Program(f, "C:\\Program Files\\App\\report.exe",
          "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$KESTRAWL_MACHINE\"; } > got.txt\n");
  // The quoted "two words" must arrive as one argument.
  EXPECT_EQ(Exec(f, "Run Program",
                 {"C:\\Program Files\\App\\report.exe", "TRUE", "one \"two words\" last", "TRUE", "R"}),
            "0");
  EXPECT_EQ(Read(f, "C:\\Program Files\\App\\got.txt"),
            Real(f, "C:\\Program Files\\App") + "\n[one]\n[two words]\n[last]\n" + f.machine().dir() + "\n");
}

TEST(RunProgramTest, ACancelledWaitGivesMinus314AndLeavesTheProgramRunning) {
  ScriptFixture f;
  Program(f, "C:\\Tools\\slow.exe", "#!/bin/sh\nwhile :; do sleep 0.1; done\n");
  f.vars().DeclareVariable("ABORTONERROR", "FALSE", "Initialization");
  f.vars().DeclareVariable("ABORTEDONERROR", "FALSE", "Initialization");
  f.vars().DeclareVariable("VELK_IsCancelled", "FALSE", "Initialization");
  f.vars().DeclareVariable("PROGRESS", "0", "Initialization");
  // After 300 ms the timer sets the cancel flag; the wait must notice it within the 4-second
  // bound.
  f.engine().loop.StartTimer("cancel", std::chrono::milliseconds(300),
                             [&] { f.vars().AssignVariable("VELK_IsCancelled", "TRUE", "Cancel Button"); });
  const auto start = std::chrono::steady_clock::now();
  // A cancelled wait returns -314, marks ABORTEDONERROR, shows "Setup cancelled" and leaves the
  // program running, which EndAll then ends.
  EXPECT_EQ(Exec(f, "Run Program", {"C:\\Tools\\slow.exe", "FALSE", "", "TRUE", "R"}), "-314");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(f.vars().GetVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_NE(f.messages().find("Setup cancelled"), std::string::npos) << f.messages();
  std::vector<Processes::ProcessInfo> running;
  ASSERT_EQ(f.machine().Processes().ListProcesses(Processes::ProcessScope::kStartedOnMachine, &running), 0u);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].image, "C:\\Tools\\slow.exe");
  EndAll(f);
}

// PROGRESS is read while waiting, so "half" throws a script error; "50" lets the wait finish with
// exit code 0.
TEST(RunProgramTest, AProgressThatIsNoNumberIsAScriptError) {
  ScriptFixture f;
  Program(f, "C:\\Tools\\wait.exe", "#!/bin/sh\nsleep 0.3\n");
  f.vars().DeclareVariable("PROGRESS", "half", "Initialization");
  EXPECT_THROW(Exec(f, "Run Program", {"C:\\Tools\\wait.exe", "FALSE", "", "TRUE", "R"}), EScriptError);
  f.vars().AssignVariable("PROGRESS", "50", "test");
  EXPECT_EQ(Exec(f, "Run Program", {"C:\\Tools\\wait.exe", "FALSE", "", "TRUE", "R"}), "0");
}

TEST(RunProgramAsTest, WorkingFolderEnvironmentAndUsers) {
  ScriptFixture f;
  f.engine().settings.silent = true;
  Program(f, "C:\\Tools\\env.exe", "#!/bin/sh\n{ pwd -P; echo \"$GREETING|$HOME|$1\"; } > \"$KESTRAWL_MACHINE/out.txt\"\nexit 4\n");
  ASSERT_EQ(f.machine().Files().CreateFolderTree("C:\\Work"), 0u);
  const std::string user = f.machine().System().Facts().user_name;
  struct Row {
    std::string user, environment, expected_code, expected_line;
  };
  // An environment given as CRLF- or single-entry text replaces the inherited one, so HOME is
  // empty in the second row. An empty environment keeps the host's HOME. Another user name fails
  // with -11 and the program never runs.
  const Row rows[] = {
      {"", "GREETING=hello\r\nHOME=/nowhere\r\n", "4", "hello|/nowhere|x"},
      {user, "GREETING=hi", "4", "hi||x"},
      {"$VELK_UAC$", "", "4", "|" + std::string(getenv("HOME") ? getenv("HOME") : "") + "|x"},
      {"somebody-else", "", "-11", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.user);
    ::unlink((f.machine().dir() + "/out.txt").c_str());
    EXPECT_EQ(Exec(f, "Run Program As",
                   {"C:\\Tools\\env.exe", "C:\\Work", "x", "1", row.user, "secret", "", "R", "TRUE", row.environment}),
              row.expected_code);
    const std::string out = testing::ReadHostFile(f.machine().dir() + "/out.txt");
    if (row.expected_line.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out, Real(f, "C:\\Work") + "\n" + row.expected_line + "\n");
    }
  }
}

TEST(RemoteRunProgramTest, OnlyThisComputerRunsIt) {
  ScriptFixture f;
  Program(f, "C:\\Tools\\mark.exe", "#!/bin/sh\necho \"$1\" >> \"$KESTRAWL_MACHINE/marks.txt\"\n");
  const std::string name = f.machine().System().Facts().computer_name;
  struct Row {
    std::string computer, expected;
  };
  // The empty name, ".", the computer name with "\\" in front and the lower-case name all count as
  // this computer and give empty text; any other name gives the error text.
  const Row rows[] = {
      {"", ""},
      {".", ""},
      {"\\\\" + name, ""},
      {base::AsciiLower(name), ""},
      {"OTHER-PC", "The RPC server is unavailable."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.computer);
    // The user name and password are not checked for this computer.
    EXPECT_EQ(Exec(f, "Remote Run Program", {"C:\\Tools\\mark.exe", "m", "nobody", "wrong", row.computer, "R"}),
              row.expected);
  }
  // Four starts, none waited for.
  std::string marks;
  // The starts are not awaited, so marks.txt is polled up to 100 times every 20 ms until all four
  // lines are there.
  for (int i = 0; i < 100 && marks != "m\nm\nm\nm\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    marks = testing::ReadHostFile(f.machine().dir() + "/marks.txt");
  }
  EXPECT_EQ(marks, "m\nm\nm\nm\n");
  EXPECT_EQ(Exec(f, "Remote Run Program", {"C:\\Tools\\none.exe", "", "", "", ".", "R"}),
            "The system cannot find the file specified.");
}

TEST(RegisterLibraryTest, TheMachinesRegistrarAndServerPrograms) {
  ScriptFixture f;
  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\App"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\App\\lib.dll", "library"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\App\\types.tlb", "types"), 0u);
  Program(f, "C:\\App\\server.exe", "#!/bin/sh\necho \"$@\" >> args.txt\n");
  Program(f, "C:\\App\\broken.exe", "#!/bin/sh\nexit 1\n");
  struct Row {
    const char* file;
    const char* reg;
    const char* expected;
  };
  // Libraries go through the machine's registrar; a type library is registered with TRUE. Server
  // programs get /regserver or /unregserver, a non-zero exit gives FALSE, and a missing file gives
  // FALSE.
  const Row rows[] = {
      {"C:\\App\\lib.dll", "TRUE", "TRUE"},    {"C:\\App\\lib.dll", "FALSE", "TRUE"},
      {"C:\\App\\types.tlb", "TRUE", "TRUE"},  {"C:\\App\\server.exe", "TRUE", "TRUE"},
      {"C:\\App\\server.exe", "FALSE", "TRUE"}, {"C:\\App\\broken.exe", "TRUE", "FALSE"},
      {"C:\\App\\missing.dll", "TRUE", "FALSE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.reg);
    EXPECT_EQ(Exec(f, "Register Library", {row.file, row.reg, "R"}), row.expected);
  }
  // A 64-bit machine registers a library without a 64-bit image with its 32-bit registrar.
  EXPECT_EQ(Read(f, "C:\\Windows\\Logs\\regsvr32.log"),
            "/s \"C:\\App\\lib.dll\"\r\n/u /s \"C:\\App\\lib.dll\"\r\n/s \"C:\\App\\types.tlb\"\r\n");
  // args.txt is in C:\App because the script writes it relative to its working folder there.
  EXPECT_EQ(Read(f, "C:\\App\\args.txt"), "/regserver\n/unregserver\n");
}

TEST(TerminateProcessTest, EndsTheMachinesProgramsOnly) {
  ScriptFixture f;
  Program(f, "C:\\Tools\\stay.exe", "#!/bin/sh\nwhile :; do sleep 0.1; done\n");
  uint32_t pid = 0;
  ASSERT_EQ(f.machine().Processes().StartProcess("\"C:\\Tools\\stay.exe\"", "C:\\Tools", nullptr, &pid), 0u);
  // A program of the host, not the machine's to end.
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // No matching process gives TRUE. The host's sleep gives FALSE. "STAY.EXE" matches the machine's
  // program in any case, and the wait that follows then succeeds.
  EXPECT_EQ(Exec(f, "Terminate Process", {"nothing-like-it.exe", "R"}), "TRUE");
  EXPECT_EQ(Exec(f, "Terminate Process", {"sleep", "R"}), "FALSE");
  EXPECT_EQ(Exec(f, "Terminate Process", {"STAY.EXE", "R"}), "TRUE");
  uint32_t code = 0;
  EXPECT_EQ(f.machine().Processes().WaitProcess(pid, 0, &code), 0u);
  // The forked host process is ended and reaped here because the command leaves it alone.
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
}

TEST(RunLightModeSetupTest, PlacesTheArchiveLibraryForTheRunAndTakesItAway) {
  ScriptFixture f;
  f.engine().settings.silent = true;
  // The script records whether zel.lib exists while it runs and exits with 7, which becomes the
  // result.
  Program(f, "C:\\Light\\setup.exe", "#!/bin/sh\n[ -f zel.lib ] && echo present > seen.txt\nexit 7\n");
  EXPECT_EQ(Exec(f, "Run Light Mode Setup", {"C:\\Light", "R", "setup.exe", "TRUE", "", "FALSE"}), "7");
  EXPECT_EQ(Read(f, "C:\\Light\\seen.txt"), "present\n");
  EXPECT_FALSE(f.machine().Files().FileExists("C:\\Light\\zel.lib"));
  // A missing folder gives -1 and is not created.
  EXPECT_EQ(Exec(f, "Run Light Mode Setup", {"C:\\Nowhere", "R", "setup.exe", "TRUE", "", "FALSE"}), "-1");
  EXPECT_FALSE(f.machine().Files().FolderExists("C:\\Nowhere"));
}

}  // namespace
}  // namespace kestrawl::script
