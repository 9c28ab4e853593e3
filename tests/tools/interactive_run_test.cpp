// A built setup run interactively: its pages shown in real windows (Qt's
// offscreen platform) and driven by the engine's test hook that plays a
// user (KESTRAWL_TEST_UI_DRIVER). Back and Next move through the wizard
// loop, what is typed on a page is where the files land, cancelling asks
// first; /record during that run, played back with /answers on a fresh
// machine, gives the same machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/built_setup.h"
#include "support/wizard_project.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

class InteractiveRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (BuiltSetup* setup : {&setup_, &replay_}) {
      testing::WriteWizardProject(*setup);
      const RunResult r = setup->Build();
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
  }

  // Runs the setup with its pages in offscreen windows, played by `steps`.
  RunResult Interactive(const std::string& steps, const std::vector<std::string>& args = {}) {
    const std::string driver = setup_.dir() / "driver.txt";
    testing::WriteHostFile(driver, steps);
    return setup_.Run(args, {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver});
  }
  std::string Shot(const std::string& name) { return setup_.dir() / name; }

  BuiltSetup setup_;
  BuiltSetup replay_{"app"};
};

TEST_F(InteractiveRunTest, BackAndNextMoveThroughThePagesAndTheTypedFolderIsUsed) {
  const std::string recorded = setup_.dir() / "recorded.txt";
  const RunResult r = Interactive(
      "page welcome.dfm\n"
      "screenshot " + Shot("welcome.png") + "\n"
      "click Next\n"
      "page destination.dfm\n"
      "type Folder C:\\Typed Folder\\\n"
      "click Back\n"
      "page welcome.dfm\n"
      "click Next\n"
      "page destination.dfm\n"
      "click Shortcut\n"
      "screenshot " + Shot("destination.png") + "\n"
      "click Next\n",
      {"/record=" + ZPath(recorded)});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadHostFile(setup_.HostC("Typed Folder/app.txt")), "the payload");
  EXPECT_FALSE(fs::exists(setup_.HostC("Orbit")));
  EXPECT_NE(setup_.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Desktop"}).out.find("TRUE"),
            std::string::npos);
  for (const char* shot : {"welcome.png", "destination.png"}) {
    ASSERT_TRUE(fs::exists(Shot(shot))) << shot;
    EXPECT_EQ(ReadHostFile(Shot(shot)).substr(1, 3), "PNG");
  }

  // The recorded answers played on a fresh machine give the same machine.
  const std::string answers = replay_.dir() / "answers.txt";
  testing::WriteHostFile(answers, ReadHostFile(recorded));
  const RunResult played = replay_.Run({"/answers=" + ZPath(answers)});
  ASSERT_EQ(played.exit_code, 0) << played.err << ReadHostFile(recorded);
  EXPECT_EQ(testing::SnapshotDifference(setup_.Snapshot(), replay_.Snapshot()), "");
}

TEST_F(InteractiveRunTest, BrowsingPutsTheProductBelowThePickedFolder) {
  // TARGETDIR (C:\Orbit\) does not exist yet: its part below the drive
  // follows the folder picked.
  const RunResult r = Interactive(
      "page welcome.dfm\n"
      "click Next\n"
      "page destination.dfm\n"
      "pick C:\\Program Files\n"
      "click Browse\n"
      "click Next\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadHostFile(setup_.HostC("Program Files/Orbit/app.txt")), "the payload");
}

TEST_F(InteractiveRunTest, CancellingAsksFirstAndEndsTheRun) {
  const RunResult r = Interactive(
      "page welcome.dfm\n"
      "answer no\n"
      "click Cancel\n"
      "answer yes\n"
      "close\n");
  EXPECT_EQ(r.exit_code, 1602 & 0xFF) << r.err;
  EXPECT_FALSE(fs::exists(setup_.HostC("Orbit")));
}

TEST_F(InteractiveRunTest, ARunThatMustShowPagesWithoutADisplayStopsAtOnce) {
  const RunResult r = setup_.Run({}, {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.err;
  EXPECT_NE(r.err.find("no display to show the setup's pages on"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(setup_.HostC("Orbit")));
}

}  // namespace
}  // namespace kestrawl
