// Payload that survives interruptions: a media cache left incomplete (a
// killed run, a marker that reached the disk before the files) is grabbed
// again from the setup's own media, and a run whose payload is missing at
// placement fails instead of reporting success. Each setup is built with
// `kestrawl build` and run on a throw-away machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/built_setup.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

constexpr int kFatalErrorExit = 1603 & 0xFF;

// Every file below `folder` (relative path -> content).
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = ReadHostFile(it->path().string());
  return out;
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

}  // namespace
}  // namespace kestrawl
