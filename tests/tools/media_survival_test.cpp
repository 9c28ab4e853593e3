// Payload that survives interruptions: a media cache left incomplete (a
// killed run, a marker that reached the disk before the files) is grabbed
// again from the setup's own media, and a run whose payload is missing at
// placement fails instead of reporting success. Each setup is built with
// `kestrawl build` and run on a throw-away machine.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "support/built_setup.h"
#include "support/test_support.h"

extern char** environ;

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

constexpr int kFatalErrorExit = 1603 & 0xFF;
// The engine cache folder and media root of BuiltSetup's product and
// revision codes, below C:\.
constexpr const char* kMediaRoot =
    "ProgramData/{7E57B111-0000-4000-8000-000000000002}/{7E57B111-0000-4000-8000-000000000001}";

// Every file below `folder` (relative path -> content).
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = ReadHostFile(it->path().string());
  return out;
}

size_t FileCount(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    n += it->is_regular_file() ? 1 : 0;
  return n;
}

// The first file named `name` below `folder` (empty when there is none).
std::string FindFile(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().filename() == name) return it->path().string();
  return {};
}

std::string Head() {
  return "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
         "Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\Survivor\\\"\n";
}

// `count` project files below `folder` (f0.txt, f1.txt, ...), by name.
std::map<std::string, std::string> WritePayload(BuiltSetup& s, const std::string& folder, int count) {
  std::map<std::string, std::string> payload;
  for (int i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    payload[name] = "payload " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 100, 'x');
    s.WriteProjectFile(folder + "/" + name, payload[name]);
  }
  return payload;
}

std::map<std::string, std::string> Installed(const BuiltSetup& s) { return FilesBelow(s.HostC("Program Files/Survivor")); }

// A payload file missing from the setup's data when it is placed: the run
// fails with the fatal-error exit code and an error line naming the file,
// and what was placed before is rolled back (immediate and planned
// installation alike).
TEST(MediaSurvivalTest, MissingPayloadFailsTheRunAndRollsBack) {
  for (const bool delayed : {true, false}) {
    SCOPED_TRACE(delayed ? "planned" : "immediate");
    BuiltSetup s;
    WritePayload(s, "files", 3);
    s.WriteScript(Head() + (delayed ? "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n" : "") +
                      "Install Files: source=files\\* destination=$TARGETDIR$\n"
                      "Apply Changes: result=RESULT apply_plan=TRUE\n"
                      "Write to Text File: file=C:\\after.txt line=$RESULT$\n",
                  "cache-mode = 1\n");
    RunResult r = s.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string lost = FindFile(s.out() + "/data", "f1.txt");
    ASSERT_FALSE(lost.empty());
    fs::remove(lost);
    ASSERT_EQ(s.Kestrawl({"machine", "init"}).exit_code, 0);

    r = s.Run({"/s", "/l=" + ZPath(s.dir() / "trace.txt")});
    EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
    const std::string trace = s.TraceLog(s.dir() / "trace.txt");
    const size_t error = trace.find("<Error>");
    ASSERT_NE(error, std::string::npos) << trace;
    EXPECT_NE(trace.find("f1.txt", error), std::string::npos) << trace;
    EXPECT_TRUE(Installed(s).empty()) << "f0.txt is rolled back";
    EXPECT_FALSE(fs::exists(s.HostC("after.txt"))) << "the script does not go on";
  }
}

// A medium whose marker exists while some of its files do not (the marker
// reached the disk before them, or they were lost since): the next run
// grabs it again, from the offline folder beside the setup or from the web
// block shipped beside it, and installs everything.
TEST(MediaSurvivalTest, MediumWithMarkerButMissingFilesIsGrabbedAgain) {
  for (const bool web_block : {false, true}) {
    SCOPED_TRACE(web_block ? "web block" : "offline");
    BuiltSetup s;
    const auto payload = WritePayload(s, "files", 4);
    s.WriteScript(Head() + "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n" +
                  (web_block ? "Web Media Block: name=Docs urls=http://127.0.0.1:9/Docs.7z\n"
                               "Install Files: source=files\\* build_options=media=Docs destination=$TARGETDIR$\n"
                             : "Install Files: source=files\\* destination=$TARGETDIR$\n") +
                  "Apply Changes: result=RESULT apply_plan=TRUE\n");
    RunResult r = s.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(s.Kestrawl({"machine", "init"}).exit_code, 0);
    ASSERT_EQ(s.Run().exit_code, 0);
    ASSERT_EQ(Installed(s), payload);

    // The media cache that run left, on a fresh machine, without f2.txt.
    const std::string kept = s.dir() / "kept-cache";
    fs::copy(s.HostC(kMediaRoot), kept, fs::copy_options::recursive);
    const std::string lost = FindFile(kept, "f2.txt");
    ASSERT_FALSE(lost.empty());
    fs::remove(lost);
    fs::remove_all(s.machine());
    ASSERT_EQ(s.Kestrawl({"machine", "init"}).exit_code, 0);
    fs::create_directories(s.HostC(kMediaRoot));
    fs::copy(kept, s.HostC(kMediaRoot), fs::copy_options::recursive);

    r = s.Run({"/s", "/l=" + ZPath(s.dir() / "trace.txt")});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err << s.TraceLog(s.dir() / "trace.txt");
    EXPECT_EQ(Installed(s), payload);
  }
}

// A run killed while it copies the offline media into its cache: the next
// run of the same setup copies them again and installs every file; the
// offline folder beside the setup is untouched throughout.
TEST(MediaSurvivalTest, RunKilledDuringTheMediaCopyIsCompletedByTheNextRun) {
  BuiltSetup s;
  const auto payload = WritePayload(s, "files", 400);
  s.WriteScript(Head() + "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
                         "Install Files: source=files\\* destination=$TARGETDIR$\n"
                         "Apply Changes: result=RESULT apply_plan=TRUE\n");
  RunResult r = s.Build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_EQ(s.Kestrawl({"machine", "init"}).exit_code, 0);
  const auto shipped = FilesBelow(s.out() + "/offline");

  const std::string machine = "KESTRAWL_MACHINE=" + s.machine();
  const std::string path = s.setup_path();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("/s"), nullptr};
  std::vector<char*> envp = {const_cast<char*>(machine.c_str())};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
  // Killed once a few files are in the cache (or, on a very fast machine,
  // whenever the run got that far).
  const std::string offline = s.HostC(std::string(kMediaRoot) + "/OFFLINE");
  bool ended = false;
  for (int i = 0; i < 20000 && !ended; ++i) {
    if (FileCount(offline) >= 20) break;
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(FilesBelow(s.out() + "/offline"), shipped);

  r = s.Run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Installed(s), payload);
  EXPECT_EQ(FilesBelow(s.out() + "/offline"), shipped);
}

}  // namespace
}  // namespace kestrawl
