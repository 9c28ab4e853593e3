// A native installation onto a drive too small for its payload: the copy
// that does not fit fails with "There is not enough space on the disk.",
// the silent run ends with 1603 and leaves the machine exactly as before.
// The same setup installs on a drive large enough.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;
using testing::ZPath;

constexpr int kFatalErrorExit = 1603 & 0xFF;

// Bytes that do not compress, so the payload is as large in the media.
std::string Noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// A setup installing three files of `bytes` (noise or text) into
// C:\Disk Test\App, copied from the media cache unless `hard_links`.
void MakeSetup(BuiltSetup& setup, size_t bytes, bool noise, bool hard_links) {
  for (int i = 0; i < 3; ++i) {
    setup.WriteProjectFile("files/big" + std::to_string(i) + ".bin",
                           noise ? Noise(bytes, i + 1) : std::string(bytes, static_cast<char>('a' + i)));
  }
  setup.WriteScript(std::string("Set Variable: variable=NATIVE_ENGINE value=TRUE\n") +
                        (hard_links ? "" : "Set Variable: variable=NATIVE_HARDLINK value=FALSE\n") +
                        "Set Variable: variable=TARGETDIR value=\"C:\\Disk Test\\App\\\"\n"
                        "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
                        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Disk Tests\\App\" value_name=Dir "
                        "data=$TARGETDIR$ string_type=TRUE\n"
                        "Install Files: source=files\\* destination=$TARGETDIR$\n"
                        "Apply Changes: result=RESULT apply_plan=TRUE\n",
                    "", "Disk Test");
  RunResult r = setup.Build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

// Runs the setup silently; expects 1603, the trace line `reason` and the
// machine as it was.
void ExpectRolledBack(BuiltSetup& setup, const std::string& reason) {
  const std::string before = setup.Snapshot();
  const std::string log = setup.dir() / "trace.log";
  RunResult r = setup.Run({"/s", "/l=" + ZPath(log)});
  EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
  const std::string trace = setup.TraceLog(log);
  EXPECT_NE(trace.find(reason), std::string::npos) << trace;
  EXPECT_EQ(testing::SnapshotDifference(before, setup.Snapshot()), "");
}

// What the machine's C: drive holds, from `kestrawl machine info`.
uint64_t UsedOnDrive(BuiltSetup& setup) {
  const RunResult r = setup.Kestrawl({"machine", "info"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  uint64_t size = 0, free = 0;
  const size_t at = r.out.find("Drive C:");
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(std::sscanf(r.out.c_str() + at, "Drive C: %" SCNu64 " bytes, %" SCNu64 " free", &size, &free), 2) << r.out;
  return size - free;
}

TEST(DiskFullTest, FilesThatDoNotFitRollTheInstallationBack) {
  constexpr size_t kFileBytes = 4 << 20;
  // With second names of the cached files (the default), which take no
  // space, the payload installs; what the machine then holds (the engine's
  // copy of the setup, whose size depends on the build, and the media
  // cache) plus a little is the drive size for the rest of the test.
  BuiltSetup linked("app");
  MakeSetup(linked, kFileBytes, /*noise=*/false, /*hard_links=*/true);
  RunResult r = linked.Run({"/s"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const uint64_t drive = UsedOnDrive(linked) + (6 << 20);

  // The same on a drive of that size: still fits.
  r = linked.Kestrawl({"machine", "init", "--force", "--drive-size", "c=" + std::to_string(drive)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = linked.Run({"/s"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string installed = testing::ReadHostFile(linked.HostC("Disk Test/App/big2.bin"));
  EXPECT_TRUE(installed == std::string(kFileBytes, 'c')) << installed.size() << " bytes installed";

  // Copies of the three files need 12 MB more: a copy that does not fit
  // (a payload file, or the engine's copy of the setup, whichever comes
  // last) fails and the installation is rolled back.
  BuiltSetup setup("app");
  MakeSetup(setup, kFileBytes, /*noise=*/false, /*hard_links=*/false);
  r = setup.Kestrawl({"machine", "init", "--drive-size", "C=" + std::to_string(drive)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = setup.Kestrawl({"machine", "info"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Drive C:        " + std::to_string(drive) + " bytes, "), std::string::npos) << r.out;
  ExpectRolledBack(setup, "There is not enough space on the disk.");
}

TEST(DiskFullTest, MediaThatDoNotFitEndTheRunBeforeAnyChange) {
  // 4.5 MB of media that do not compress cannot be cached on 4 MB.
  BuiltSetup setup("app");
  MakeSetup(setup, 1536 << 10, /*noise=*/true, /*hard_links=*/true);
  RunResult r = setup.Kestrawl({"machine", "init", "--drive-size", "C=4M"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectRolledBack(setup, "<Error> Unable to copy installation data to local folders");
}

TEST(DiskFullTest, InitRefusesABadDriveSizeAndInfoRecounts) {
  BuiltSetup setup("app");
  RunResult r = setup.Kestrawl({"machine", "init", "--drive-size", "C=16M"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* bad : {"C=0", "C=4T", "D=4M", "4M"}) {
    r = setup.Kestrawl({"machine", "init", "--force", "--drive-size", bad});
    EXPECT_NE(r.exit_code, 0) << bad;
    EXPECT_NE(r.err.find(bad[0] == 'D' ? "D:" : "--drive-size"), std::string::npos) << bad << ": " << r.err;
  }
  // The machine refused sizes would have replaced is still there; a file
  // put into it by hand counts once info recounts.
  auto drive_line = [&](const std::vector<std::string>& args) {
    RunResult info = setup.Kestrawl(args);
    EXPECT_EQ(info.exit_code, 0) << info.err;
    const size_t at = info.out.find("Drive C:");
    return at == std::string::npos ? info.out : info.out.substr(at, info.out.find('\n', at) - at);
  };
  const std::string before = drive_line({"machine", "info"});
  EXPECT_NE(before.find("16777216 bytes"), std::string::npos) << before;
  testing::WriteHostFile(setup.HostC("by-hand.bin"), std::string(1 << 20, 'h'));
  EXPECT_EQ(drive_line({"machine", "info"}), before);
  const std::string after = drive_line({"machine", "info", "--recount"});
  const auto free_of = [](const std::string& line) {
    const size_t comma = line.find(", ");
    return std::stoull(line.substr(comma + 2));
  };
  EXPECT_EQ(free_of(before) - free_of(after), 1u << 20) << before << " / " << after;
}

// "Check Disk Space" tells the truth around an installation on every
// profile: a probe setup that only asks the machine, run before and after,
// sees the drive's size and exactly the space the installation took (the
// probe's own traces are the same in both runs).
TEST(DiskFullTest, CheckDiskSpaceSeesWhatAnInstallationTakes) {
  BuiltSetup probe("probe");
  probe.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Check Disk Space: result=FREE folder=C:\\Windows free_space=TRUE\n"
      "Check Disk Space: result=TOTAL folder=C:\\ free_space=FALSE\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Probe\" value_name=Space data=\"$FREE$ $TOTAL$\" "
      "string_type=TRUE\n",
      "", "Probe");
  RunResult r = probe.Build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  BuiltSetup setup("app");
  MakeSetup(setup, 1 << 20, /*noise=*/false, /*hard_links=*/false);

  for (const char* profile : {"win10", "win7-32", "server2019"}) {
    SCOPED_TRACE(profile);
    r = setup.Kestrawl({"machine", "init", "--force", "--profile", profile, "--drive-size", "C=1G"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto ask = [&] {
      RunResult run = testing::Run({probe.setup_path(), "/s"}, {"KESTRAWL_MACHINE=" + setup.machine()});
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      uint64_t free = 0, total = 0;
      const std::string answer = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Probe", "Space"}).out;
      EXPECT_EQ(std::sscanf(answer.c_str(), "%" SCNu64 " %" SCNu64, &free, &total), 2) << answer;
      EXPECT_EQ(total, 1u << 30);
      return free;
    };
    // What a first run of the probe leaves (folders of the user's profile)
    // is there before the looks that count.
    ask();
    const uint64_t used_before = UsedOnDrive(setup);
    const uint64_t free_before = ask();
    r = setup.Run({"/s"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const uint64_t free_after = ask();
    const uint64_t taken = UsedOnDrive(setup) - used_before;
    EXPECT_EQ(free_before - free_after, taken);
    EXPECT_GE(taken, 3u << 20);  // three copies of 1 MB, and the engine's cache
  }
}

}  // namespace
}  // namespace kestrawl
