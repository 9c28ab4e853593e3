// The demo setup run interactively (Qt's offscreen platform, the engine's
// UI driver playing the user) on a slow machine: the progress page shows the
// installation's progress while "Apply Changes" works, and Cancel there,
// confirmed, rolls the installation back after telling the user so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::SourcePath;
using testing::ZPath;

// The wizard up to the progress page, with the licence read and accepted.
constexpr const char* kToProgress =
    "page welcome.dfm\n"
    "click Next\n"
    "page license.dfm\n"
    "scroll LicenseText\n"
    "click Accept\n"
    "click Next\n"
    "page destination.dfm\n"
    "click Next\n"
    "page features.dfm\n"
    "click Next\n"
    "page ready.dfm\n"
    "click Next\n"
    "page progress.dfm\n";

class ProgressRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(SourcePath("examples/demo"), setup_.project(), fs::copy_options::recursive);
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // Every call into the machine takes a few milliseconds longer, so the
  // installation lasts long enough to be watched.
  RunResult Interactive(const std::string& steps) {
    const std::string driver = setup_.dir() / "driver.txt";
    testing::WriteHostFile(driver, steps);
    return setup_.Run({"/l=" + ZPath(setup_.dir() / "trace.log")},
                      {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver,
                       "KESTRAWL_TEST_SLOW_CALLS=30"});
  }
  std::string Trace() const { return setup_.TraceLog(setup_.dir() / "trace.log"); }
  std::string Shot(const std::string& name) const { return setup_.dir() / name; }

  BuiltSetup setup_{"demo-setup"};
};

TEST_F(ProgressRunTest, CancelOnTheMovingProgressPageRollsTheInstallationBack) {
  const std::string before = setup_.Snapshot();
  const RunResult r = Interactive(std::string(kToProgress) +
                                  "progress Progress\n"
                                  "screenshot " + Shot("progress.png") + "\n"
                                  "answer yes\n"
                                  "click Cancel\n"
                                  "screenshot-box " + Shot("cancelled.png") + "\n"
                                  "answer ok\n");
  EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.err << Trace();
  EXPECT_NE(Trace().find("Setup cancelled"), std::string::npos) << Trace();
  EXPECT_EQ(testing::SnapshotDifference(before, setup_.Snapshot()), "") << Trace();
  for (const char* shot : {"progress.png", "cancelled.png"}) {
    ASSERT_TRUE(fs::exists(Shot(shot))) << shot;
    EXPECT_EQ(ReadHostFile(Shot(shot)).substr(1, 3), "PNG");
  }
}

}  // namespace
}  // namespace kestrawl
