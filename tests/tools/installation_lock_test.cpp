// One engine at a time changes a machine. Built setups run for real against
// one machine: an engine that wants to change the machine while another one
// does waits for it, and in a silent run gives up after INSTALLWAIT seconds
// with 1618 (82 on Linux) and an error in its trace log, the machine exactly
// as the other engine left it. Engines that only
// read the machine are not held up. Installs and removals started at the
// same moment never interleave: each product ends installed or removed as
// the exit codes say.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

// 1618 as a Linux process sees it.
constexpr int kBusyExit = 1618 & 0xFF;

// The lines of one machine snapshot missing from the other, each way: what
// a failed comparison shows.
std::string Difference(const std::string& a, const std::string& b) {
  auto lines = [](const std::string& text) {
    std::multiset<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
  };
  const std::multiset<std::string> la = lines(a), lb = lines(b);
  std::string out;
  for (const auto& l : la)
    if (!lb.count(l)) out += "- " + l + "\n";
  for (const auto& l : lb)
    if (!la.count(l)) out += "+ " + l + "\n";
  return out;
}

// A snapshot without the host application mark (and blank lines): every
// run sets that mark for the shell at its start, before it knows whether it
// has anything to do, and a removal takes it away; a run that finds its work
// already done leaves it. It is not part of the product.
std::string WithoutHostMark(const std::string& snapshot) {
  std::istringstream in(snapshot);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line == "\r" || line.rfind("\"IsHostApp\"", 0) == 0 ||
        line.rfind("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications", 0) == 0)
      continue;
    out += line + "\n";
  }
  return out;
}

// Holds the machine's installation lock the way an engine does (an
// exclusive flock on install.lock in the machine folder) for as long as it
// lives: another engine in the middle of its changes, as its peers see it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& machine) {
    fd_ = open((machine + "/install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~LockHolder() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A small product: one file and one registry value, applied as a plan;
// REMOVE=TRUE removes it. A run does only what is still to do: an install
// of an installed product and a removal of a missing one change nothing.
class InstallationLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.exe", "program bytes");
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "If: variable=REMOVE operator=4 value=TRUE\n"
        "  If: variable=MAINTENANCE operator=4 value=TRUE\n"
        "    Apply Changes: result=RESULT remove=TRUE\n"
        "  End\n"
        "Else\n"
        "  If: variable=MAINTENANCE operator=4 value=FALSE\n"
        "    Set Variable: variable=TARGETDIR value=\"C:\\Lock Test\\\"\n"
        "    Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
        "    Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
        "    Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Lock Tests\" value_name=Dir "
        "data=$TARGETDIR$ string_type=TRUE\n"
        "    Apply Changes: result=RESULT apply_plan=TRUE\n"
        "  End\n"
        "End\n");
    RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  RunResult Install(const std::vector<std::string>& extra = {}) { return Run({"/s"}, extra); }
  // A removal as the registered uninstall command asks for it (the
  // engine cache goes too).
  RunResult Remove(const std::vector<std::string>& extra = {}) {
    return Run({"REMOVE=TRUE", "MODIFY=FALSE", "/s"}, extra);
  }
  RunResult Run(std::vector<std::string> args, const std::vector<std::string>& extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    return setup_.Run(args);
  }

  BuiltSetup setup_;
};

TEST_F(InstallationLockTest, SilentEngineGivesUpWithInstallerBusyAndChangesNothing) {
  // The machine and the setup's host marks exist before the test looks.
  ASSERT_EQ(Install().exit_code, 0);
  ASSERT_EQ(Remove().exit_code, 0);

  // Each engine finds work to do: the install on a clean machine, then the
  // removal of the product the next step installs.
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "install");
    if (removal) {
      ASSERT_EQ(Install().exit_code, 0);
    }
    const std::string before = setup_.Snapshot();
    LockHolder other(setup_.machine());
    ASSERT_TRUE(other.held());
    const std::string log = setup_.dir() / "busy.log";
    const std::vector<std::string> extra = {"/l=" + ZPath(log), "INSTALLWAIT=1"};
    const RunResult r = removal ? Remove(extra) : Install(extra);
    EXPECT_EQ(r.exit_code, kBusyExit) << r.err;
    EXPECT_NE(r.err.find("Another installation is already in progress."), std::string::npos) << r.err;
    const std::string trace = setup_.TraceLog(log);
    EXPECT_NE(trace.find("<Error> Another installation is already in progress."), std::string::npos) << trace;
    const std::string after = setup_.Snapshot();
    EXPECT_TRUE(after == before) << Difference(before, after);
  }
}

TEST_F(InstallationLockTest, ReadingEngineRunsWhileAnotherHoldsTheMachine) {
  ASSERT_EQ(Install().exit_code, 0);
  const std::string report = setup_.dir() / "read.txt";
  BuiltSetup reader("reader");
  reader.WriteScript("Read Registry: result=DIR root=2 key=\"SOFTWARE\\Lock Tests\" value_name=Dir\n"
                     "Write to Text File: file=" + ZPath(report) + " line=\"read $DIR$\"\n");
  RunResult built = reader.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;

  LockHolder other(setup_.machine());
  ASSERT_TRUE(other.held());
  const RunResult r =
      testing::Run({reader.setup_path(), "/s", "INSTALLWAIT=0"}, {"KESTRAWL_MACHINE=" + setup_.machine()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadHostFile(report).find("read C:\\Lock Test\\"), std::string::npos) << ReadHostFile(report);
}

// Two engines started at the same moment, again and again: the product ends
// in the state the exit codes say and is never half there.
TEST_F(InstallationLockTest, ConcurrentInstallsAndRemovalsNeverInterleave) {
  ASSERT_EQ(Install().exit_code, 0);
  const std::string installed = setup_.Snapshot();
  ASSERT_EQ(Remove().exit_code, 0);
  const std::string clean = setup_.Snapshot();

  constexpr int kTrials = 20;
  for (const bool removal : {false, true}) {
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::string(removal ? "removals" : "installs") + ", trial " + std::to_string(trial));
      if (removal) {
        ASSERT_EQ(Install().exit_code, 0);
      }
      auto start = [&] {
        return std::async(std::launch::async, [&] { return removal ? Remove() : Install(); });
      };
      std::future<RunResult> a = start();
      std::future<RunResult> b = start();
      const RunResult ra = a.get();
      const RunResult rb = b.get();
      for (const RunResult* r : {&ra, &rb})
        EXPECT_TRUE(r->exit_code == 0 || r->exit_code == kBusyExit) << r->exit_code << " " << r->err;
      // Each run either did its work (0) or left the machine alone (1618);
      // at least one of them did it.
      EXPECT_TRUE(ra.exit_code == 0 || rb.exit_code == 0);
      const std::string expected = removal ? clean : installed;
      const std::string after = setup_.Snapshot();
      EXPECT_TRUE(WithoutHostMark(after) == WithoutHostMark(expected)) << "exit codes " << ra.exit_code << " " << rb.exit_code << "\n"
                                     << Difference(expected, after);
      if (!removal) {
        ASSERT_EQ(Remove().exit_code, 0);
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrawl
