// How a built setup's run ends, as a deployment tool sees it: a run that
// ends on an error leaves the error in the trace log and on stderr and exits
// with 1603 (67 on Linux, where only the low 8 bits arrive), unless the
// script chose its own code; runs that end normally keep their code.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::WriteHostFile;
using testing::ZPath;

// 1603 as a Linux process sees it.
constexpr int kFatalErrorExit = 1603 & 0xFF;

// The compiled script ends with its per-command include markers; a setup cut
// short by the last of them has a damaged script that the loader accepts.
void CutLastIncludeMarker(const std::string& setup) {
  std::string bytes = ReadHostFile(setup);
  const std::string tail = "0*0\r\n$\r\n";
  ASSERT_GT(bytes.size(), tail.size());
  ASSERT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  bytes.resize(bytes.size() - tail.size());
  WriteHostFile(setup, bytes);
  fs::permissions(setup, fs::perms::owner_all, fs::perm_options::add);
}

TEST(RunFailureTest, RunsEndingOnAnErrorExitWithFatalErrorAndTraceTheError) {
  struct Case {
    const char* what;
    std::string setup_extra;
    std::string script;
    // Applied to the built setup before it runs.
    void (*damage)(BuiltSetup&);
    int exit_code;
    // Expected in the trace log's error line; empty: no error line at all.
    std::string error;
  };
  const std::string after = "Write to Text File: file=C:\\after.txt line=ran\n";
  const Case cases[] = {
      {"numeric overflow in a condition", "",
       "Set Variable: variable=A value=99999999999.1\nIf: variable=A operator=6 value=1.0\nEnd\n" + after, nullptr,
       kFatalErrorExit, "is not a valid integer value"},
      // The builder refuses a root that is not a number, so the compiled
      // script is changed after the build.
      {"non-numeric registry root", "", "Read Registry: result=R root=7654321 key=SOFTWARE value_name=V\n" + after,
       [](BuiltSetup& s) {
         s.EditCompiledScript([](script::CompiledScript& c) {
           std::vector<std::string> table = c.parameter_table();
           for (std::string& line : table)
             if (line == "7654321") line = "HKLM";
           c.SetParameterTable(std::move(table));
         });
       },
       kFatalErrorExit,
       "'HKLM' is not a valid integer value"},
      {"failed change, rolled back", "",
       "Set Variable: variable=NATIVE_ENGINE value=TRUE\nSet Variable: variable=NATIVE_ERROR value=ABORT\n"
       "Write Registry: permanence=0 root=HKLM key=SOFTWARE\\Fails value_name=V data=1 string_type=TRUE\n" + after,
       nullptr, kFatalErrorExit, "Write Registry"},
      {"web media that cannot be had, ABORTONERROR true", "cache-mode = 2\n",
       "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
       "Install Files: source=files\\a.txt build_options=media=Docs destination=C:\\App\n" + after,
       [](BuiltSetup& s) {
         fs::remove(s.out() + "/Docs.7z");
         fs::remove(s.out() + "/Docs.7zip");
       },
       kFatalErrorExit, "installation data"},
      {"damaged compiled script", "", "Set Variable: variable=A value=1\nSet Variable: variable=B value=2\n" + after,
       [](BuiltSetup& s) { CutLastIncludeMarker(s.setup_path()); }, kFatalErrorExit, "Runtime error in setup script"},
      // The builder refuses a stray End: it is built switched off and
      // switched on in the built setup.
      {"broken block structure", "", "~End\n" + after,
       [](BuiltSetup& s) { s.EditCompiledScript([](script::CompiledScript& c) { c.disable_flags[0] = ""; }); },
       314 & 0xFF,
       "structure is broken: IF conditional closed outside"},
      {"the script's own exit code", "", "Terminate with Exit Code: exit_code=3010\n" + after, nullptr, 3010 & 0xFF,
       ""},
      {"Terminate Install", "", "Terminate Install\n" + after, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltSetup setup;
    setup.WriteProjectFile("files/a.txt", "payload");
    setup.WriteScript(c.script, c.setup_extra);
    RunResult built = setup.Build();
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    ASSERT_EQ(setup.Kestrawl({"machine", "init"}).exit_code, 0);
    if (c.damage) c.damage(setup);

    const std::string log = setup.dir() / "trace.log";
    RunResult r = setup.Run({"/s", "/l=" + ZPath(log)});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_FALSE(fs::exists(setup.HostC("after.txt"))) << "the run went on";
    const std::string trace = setup.TraceLog(log);
    // A broken structure ends the process at once; everything else shuts down.
    if (c.exit_code != (314 & 0xFF)) {
      EXPECT_NE(trace.find("</Kestrawl>"), std::string::npos) << trace;
    }
    std::string error_lines;
    for (size_t at = trace.find("<Error> "); at != std::string::npos; at = trace.find("<Error> ", at + 1))
      error_lines += trace.substr(at, trace.find('\n', at) - at) + "\n";
    if (c.error.empty()) {
      EXPECT_EQ(error_lines, "") << trace;
      continue;
    }
    EXPECT_NE(error_lines.find(c.error), std::string::npos) << trace;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

// A maintenance run that must place files but cannot reach the setup's
// data ends as a failure, not as a run that did nothing.
TEST(RunFailureTest, MaintenanceRunWithoutItsSourcesEndsAsAFailure) {
  BuiltSetup setup;
  setup.WriteProjectFile("files/a.txt", "payload");
  setup.WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                    "Install Files: source=files\\a.txt destination=C:\\App\n"
                    "Apply Changes: result=R apply_plan=TRUE\n"
                    "Write to Text File: file=C:\\after.txt line=$MAINTENANCE$\n",
                    "cache-mode = 3\n");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  ASSERT_EQ(setup.Kestrawl({"machine", "init"}).exit_code, 0);
  RunResult first = setup.Run();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  fs::remove(setup.HostC("after.txt"));

  fs::remove_all(setup.out() + "/data");
  const std::string log = setup.dir() / "trace.log";
  RunResult again = setup.Run({"/s", "/l=" + ZPath(log)});
  EXPECT_EQ(again.exit_code, kFatalErrorExit) << again.out << again.err;
  EXPECT_FALSE(fs::exists(setup.HostC("after.txt"))) << "the run went on";
  EXPECT_NE(setup.TraceLog(log).find("<Error> Original setup sources required"), std::string::npos)
      << setup.TraceLog(log);
}

// A single-instance setup whose run ends on a fault outside any command
// still removes its instance marker: the next run of that revision runs.
TEST(RunFailureTest, SingleInstanceMarkerGoesWithARunThatEndsOnAFault) {
  BuiltSetup setup;
  setup.WriteScript("Write to Text File: file=C:\\runs.txt line=run\nSet Variable: variable=A value=1\n",
                    "[compiler-variables]\nSINGLEINSTANCE = TRUE\n");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  ASSERT_EQ(setup.Kestrawl({"machine", "init"}).exit_code, 0);
  const std::string intact = ReadHostFile(setup.setup_path());
  CutLastIncludeMarker(setup.setup_path());

  RunResult damaged = setup.Run();
  EXPECT_EQ(damaged.exit_code, kFatalErrorExit) << damaged.out << damaged.err;
  EXPECT_EQ(ReadHostFile(setup.HostC("runs.txt")), "\xEF\xBB\xBFrun\r\n");

  WriteHostFile(setup.setup_path(), intact);
  RunResult next = setup.Run();
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(ReadHostFile(setup.HostC("runs.txt")), "\xEF\xBB\xBFrun\r\nrun\r\n") << "the second run did not run";
}

// Several engines started together on one machine each run their own
// script: nothing they unpack at start-up is shared between them.
TEST(RunFailureTest, SetupsStartedTogetherAllRun) {
  BuiltSetup setup;
  // A script of some size keeps each engine's start-up busy for a while.
  std::string script = "Write to Text File: file=C:\\run-$RUN$.txt line=$RUN$\n";
  for (int i = 0; i < 2000; ++i) script += "Comment: text=\"line " + std::to_string(i) + "\"\n";
  setup.WriteScript(script);
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  ASSERT_EQ(setup.Kestrawl({"machine", "init"}).exit_code, 0);

  const std::string machine = "KESTRAWL_MACHINE=" + setup.machine();
  constexpr int kRounds = 4, kTogether = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> started;
    for (int i = 0; i < kTogether; ++i) {
      const std::string run = "RUN=r" + std::to_string(round) + "n" + std::to_string(i);
      const std::string path = setup.setup_path();
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("/s"), const_cast<char*>(run.c_str()),
                      nullptr};
      std::vector<char*> envp = {const_cast<char*>(machine.c_str())};
      for (char** e = environ; *e; ++e) envp.push_back(*e);
      envp.push_back(nullptr);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
      started.push_back(pid);
    }
    for (size_t i = 0; i < started.size(); ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(started[i], &status, 0), started[i]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << i << " of round " << round
                                                                 << " ended with status " << status;
    }
    for (int i = 0; i < kTogether; ++i) {
      const std::string name = "r" + std::to_string(round) + "n" + std::to_string(i);
      EXPECT_TRUE(fs::exists(setup.HostC("run-" + name + ".txt"))) << name << " did not run";
    }
  }
}

}  // namespace
}  // namespace kestrawl
