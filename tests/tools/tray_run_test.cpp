// "System Tray" and "MessageBalloon" in a built setup: run with its pages in
// offscreen windows (no notification area there, so the window is never
// hidden and the balloon goes to the trace log) and silently (no window:
// the hiding is only noted), each run ending normally.
#include <gtest/gtest.h>

#include <string>

#include "support/built_setup.h"
#include "support/wizard_project.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;
using testing::ZPath;

class TrayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("support/welcome.dfm", testing::kWelcomePage);
    // Two welcome pages with the tray commands between them: the first page is shown, then the
    // window goes to the tray and the balloon is raised, then the second page is shown and the
    // icon is removed. The log line expected below shows $TITLE$ replaced by Orbit, which is
    // passed here, while $NEWLINE$ is logged as written.
    setup_.WriteScript(
        "Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n"
        "System Tray: hide_into_tray=TRUE\n"
        "MessageBalloon: title=Installed text=\"$TITLE$ is ready$NEWLINE$Enjoy\" icon=0 seconds=5\n"
        "Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n"
        "System Tray: remove_icon=TRUE\n",
        "", "Orbit");
    const RunResult r = setup_.Build();
    // A fatal failure in SetUp keeps the test body from running, so neither test runs against a
    // setup that did not build.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  std::string Log() const { return setup_.dir() / "trace.log"; }

  BuiltSetup setup_;
};

TEST_F(TrayRunTest, WithoutANotificationAreaThePagesStayAndTheBalloonIsLogged) {
  const std::string driver = setup_.dir() / "driver.txt";
  // One page/click pair for each Display Dialog in the script, in the same order; a page the
  // driver does not expect would stall the run.
  testing::WriteHostFile(driver,
                         "page welcome.dfm\n"
                         "click Next\n"
                         "page welcome.dfm\n"
                         "click Next\n");
  // The offscreen platform shows the pages without a notification area, so every tray and balloon
  // step has to fall back to a log line.
  const RunResult r = setup_.Run({"/l=" + ZPath(Log())}, {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver});
  const std::string trace = setup_.TraceLog(Log());
  ASSERT_EQ(r.exit_code, 0) << r.err << trace;
  // The window stays on screen and the icon is still removed and the window restored, so the
  // script's later steps run even though the icon was never shown.
  for (const char* line : {"<SystemTray> no notification area: no tray icon", "<SystemTray> the window stays on screen",
                           "<MessageBalloon> no notification area: Installed: Orbit is ready$NEWLINE$Enjoy",
                           "<SystemTray> icon removed", "<SystemTray> window restored"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  // Neither the tray hiding nor a taskbar overlay may happen when there is no notification area.
  EXPECT_EQ(trace.find("window hidden"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("<Taskbar> overlay on"), std::string::npos) << trace;
}

TEST_F(TrayRunTest, ASilentRunOnlyNotesTheHidingAndShowsNoBalloon) {
  // Silent mode with no display environment and no UI driver: no page is shown, so the two Display
  // Dialog steps need no driver.
  const RunResult r = setup_.Run({"/s", "/l=" + ZPath(Log())});
  const std::string trace = setup_.TraceLog(Log());
  ASSERT_EQ(r.exit_code, 0) << r.err << trace;
  EXPECT_NE(trace.find("<SystemTray> window hidden in the tray"), std::string::npos) << trace;
  EXPECT_NE(trace.find("<SystemTray> window restored"), std::string::npos) << trace;
  // A silent run shows no balloon, and does not log it either.
  EXPECT_EQ(trace.find("<MessageBalloon>"), std::string::npos) << trace;
  // Without a window nothing is probed, so the missing notification area is never reported.
  EXPECT_EQ(trace.find("no notification area"), std::string::npos) << trace;
}

}  // namespace
}  // namespace kestrawl
