// "System Tray" and "MessageBalloon" through their handlers on a throw-away
// engine whose tray is a double: what each switch does and in which order,
// the balloon's display time, silent runs and desktops without a
// notification area, and the trace lines they leave.
#include "script/commands/tray_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "script/command_context.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

// Notes every call; `available` false plays a desktop without a
// notification area.
class TrayDouble : public ui::TrayHost {
 public:
  // Each call is recorded. The icon turns visible only when a notification area is available, and
  // once visible it stays so until HideIcon.
  bool ShowIcon(const std::string& hint) override {
    calls.push_back("icon " + hint);
    visible = visible || available;
    return available;
  }
  void HideIcon() override {
    calls.push_back("no icon");
    visible = false;
  }
  bool IconVisible() const override { return visible; }
  // The call is recorded with the icon as its number and the time in milliseconds. It succeeds
  // only when an area is available and an icon is showing.
  bool ShowBalloon(const std::string& title, const std::string& text, ui::BalloonIcon icon, int ms) override {
    calls.push_back("balloon " + title + "|" + text + "|" + std::to_string(static_cast<int>(icon)) + "|" +
                    std::to_string(ms));
    return available && visible;
  }
  void HideWindow() override {
    calls.push_back("hide");
    hidden = true;
  }
  void RestoreWindow() override {
    calls.push_back("restore");
    hidden = false;
  }
  bool HiddenInTray() const override { return hidden; }

  bool available = true;
  bool visible = false;
  bool hidden = false;
  std::vector<std::string> calls;
};

class TrayCommandsTest : public ::testing::Test {
 protected:
  // The run's TITLE "Orbit" is what the cases expect as the icon hint. The log path lets Trace
  // read back what the commands wrote.
  void SetUp() override {
    f_.engine().tray = &tray_;
    f_.vars().DeclareVariable("TITLE", "Orbit", "test");
    f_.vars().DeclareVariable("PROGRESSMODE", "", "test");
    f_.vars().DeclareVariable("NEWLINE", "\r\n", "test");  // as the run predefines it
    f_.engine().log.SetPath(kLog);
  }

  void Run(const std::string& name, std::vector<std::string> params) {
    for (const HandlerEntry& entry : TrayCommandHandlers())
      if (entry.name == name) return testing::RunCommand(f_, entry.handler, name, std::move(params));
    FAIL() << name;
  }
  void Silent() { f_.vars().AssignVariable("SILENT", "TRUE", "test"); }
  // An unreadable log gives "", and the log bytes are decoded as UTF-16 text.
  std::string Trace() {
    std::string bytes;
    if (f_.machine().Files().ReadWholeFile(kLog, &bytes) != platform::err::kSuccess) return "";
    return testing::Utf16FileText(bytes);
  }

  static constexpr const char* kLog = "C:\\trace.log";
  ScriptFixture f_;
  TrayDouble tray_;
};

// Worked order with all four TRUE: hide_into_tray gives icon then hide, show_icon gives icon,
// restore gives restore, and remove_icon gives no icon then restore. The taskbar overlay follows
// the icon: it is on after either icon switch and off once the icon is removed.
TEST_F(TrayCommandsTest, SystemTraySwitchesRunInOrderAndOnlyExactTrueCounts) {
  struct Case {
    std::vector<std::string> params;  // hide_into_tray, show_icon, restore, remove_icon
    std::vector<std::string> calls;
    bool hidden, visible, overlay;
  } cases[] = {
      {{"TRUE", "", "", ""}, {"icon Orbit", "hide"}, true, true, true},
      {{"", "TRUE", "", ""}, {"icon Orbit"}, false, true, true},
      {{"", "", "TRUE", ""}, {"restore"}, false, false, false},
      {{"", "", "", "TRUE"}, {"no icon", "restore"}, false, false, false},
      // Hidden and at once restored: the icon stays.
      {{"TRUE", "", "TRUE", ""}, {"icon Orbit", "hide", "restore"}, false, true, true},
      {{"TRUE", "TRUE", "TRUE", "TRUE"}, {"icon Orbit", "hide", "icon Orbit", "restore", "no icon", "restore"}, false,
       false, false},
      // Anything but "TRUE" as written leaves a switch off.
      {{"true", "True", "-1", "$YES$"}, {}, false, false, false},
  };
  f_.vars().DeclareVariable("YES", "TRUE", "test");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.params));
    // The double and the overlay are reset so every case starts with no icon and the window on
    // screen.
    tray_ = TrayDouble{};
    f_.engine().taskbar.SetOverlay(false, "");
    Run("System Tray", c.params);
    EXPECT_EQ(tray_.calls, c.calls);
    EXPECT_EQ(tray_.hidden, c.hidden);
    EXPECT_EQ(tray_.visible, c.visible);
    EXPECT_EQ(f_.engine().taskbar.overlay(), c.overlay);
  }
}

TEST_F(TrayCommandsTest, WithoutANotificationAreaTheWindowIsNeverHidden) {
  tray_.available = false;
  // Both icon switches still try ShowIcon, but the failed icon means HideWindow is never called
  // and the overlay stays off.
  Run("System Tray", {"TRUE", "TRUE", "", ""});
  EXPECT_EQ(tray_.calls, (std::vector<std::string>{"icon Orbit", "icon Orbit"}));
  EXPECT_FALSE(tray_.hidden);
  EXPECT_FALSE(f_.engine().taskbar.overlay());

  // The balloon goes to the trace log and the run goes on.
  Run("MessageBalloon", {"Done", "Orbit is ready$NEWLINE$Enjoy", "0", "12"});
  // With no area the balloon is only traced. It arms no timer, so the taskbar stays normal. The
  // trace keeps $NEWLINE$ as written.
  EXPECT_EQ(f_.engine().taskbar.state(), ui::TaskbarProgress::kNormal);
  EXPECT_FALSE(f_.engine().loop.TimerArmed(kBalloonTimer));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("<SystemTray> no notification area: no tray icon"), std::string::npos) << trace;
  EXPECT_NE(trace.find("<SystemTray> the window stays on screen"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("window hidden"), std::string::npos) << trace;
  EXPECT_NE(trace.find("<MessageBalloon> no notification area: Done: Orbit is ready$NEWLINE$Enjoy"),
            std::string::npos)
      << trace;
}

TEST_F(TrayCommandsTest, SilentRunsShowNoIconOrBalloonButStillMarkTheWindowHidden) {
  // In a silent run the balloon and the show-icon switch make no tray calls at all. Hiding into
  // the tray still calls HideWindow, but the overlay stays off.
  Silent();
  Run("MessageBalloon", {"Done", "text", "0", "10"});
  Run("System Tray", {"", "TRUE", "", ""});
  EXPECT_TRUE(tray_.calls.empty());
  Run("System Tray", {"TRUE", "", "", ""});
  EXPECT_EQ(tray_.calls, std::vector<std::string>{"hide"});
  EXPECT_TRUE(tray_.hidden);
  EXPECT_FALSE(f_.engine().taskbar.overlay());

  // A silent run without pages keeps only the state.
  f_.engine().tray = &f_.engine().windowless_tray;
  Run("System Tray", {"TRUE", "", "", ""});
  EXPECT_TRUE(f_.engine().windowless_tray.HiddenInTray());
  Run("System Tray", {"", "", "TRUE", ""});
  EXPECT_FALSE(f_.engine().windowless_tray.HiddenInTray());
}

// The seconds are clamped to 10 to 30 and sent as milliseconds: "5" gives 10000 and "60" gives
// 30000, while non-numbers and "" give 10000. Each balloon shows the icon first.
TEST_F(TrayCommandsTest, BalloonTimeIsTenToThirtySecondsAndPausesTheTaskbarMeanwhile) {
  struct Case {
    const char* seconds;
    int milliseconds;
  } cases[] = {{"5", 10000}, {"60", 30000}, {"abc", 10000}, {"", 10000}, {"25", 25000}, {"$WAIT$", 30000}};
  f_.vars().DeclareVariable("WAIT", "30", "test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    tray_.calls.clear();
    // The title is substituted. The balloon text gets $NEWLINE$ expanded to the run's \r\n, while
    // the trace line at 292 keeps it literal.
    Run("MessageBalloon", {"Hello $TITLE$", "one$NEWLINE$two", "1", c.seconds});
    EXPECT_EQ(tray_.calls, (std::vector<std::string>{"icon Orbit", "balloon Hello Orbit|one\r\ntwo|1|" +
                                                                          std::to_string(c.milliseconds)}));
  }
  // "(10 s)" comes from the first case, where "5" was raised to 10.
  EXPECT_NE(Trace().find("<MessageBalloon> Hello Orbit: one$NEWLINE$two (10 s)"), std::string::npos) << Trace();

  // The taskbar shows "paused" until the balloon's time is up.
  tray_.calls.clear();
  Run("MessageBalloon", {"Error", "", "2", "10"});
  EXPECT_EQ(tray_.calls.back(), "balloon Error||2|10000");
  EXPECT_EQ(f_.engine().taskbar.state(), ui::TaskbarProgress::kPaused);
  ASSERT_TRUE(f_.engine().loop.TimerArmed(kBalloonTimer));
  // The balloon timer is pumped in 500 ms steps for at most 15 s. When it fires, the taskbar
  // returns to normal and PROGRESSMODE is left empty.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (f_.engine().loop.TimerArmed(kBalloonTimer) && std::chrono::steady_clock::now() < give_up)
    f_.engine().loop.WaitAndRun(std::chrono::milliseconds(500));
  EXPECT_EQ(f_.engine().taskbar.state(), ui::TaskbarProgress::kNormal);
  EXPECT_EQ(f_.vars().GetVariable("PROGRESSMODE"), "");
}

}  // namespace
}  // namespace kestrawl::script
