// "MessageBox": the style its codes make, the classic box below Windows 6 and
// the task dialog from 6 on, the button names it stores, the silent run and
// the taskbar bracket around every box.
#include "script/commands/message_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "script/worker_protocol.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::RunCommand;
using testing::ScriptFixture;
using ui::MessageButtons;
using ui::TaskButton;

// Answers with a fixed code (a classic box) or a task dialog button, keeps the
// request and the taskbar state while the box was up.
class HostDouble : public ui::MessageHost {
 public:
  // The taskbar is held by reference so Show can read its state at the moment a box appears.
  explicit HostDouble(ui::TaskbarState& taskbar) : taskbar_(taskbar) {}
  // Packs the classic arguments into a request and passes it to Show, so classic boxes are
  // recorded in the same list as task dialogs.
  int ShowMessage(const std::string& caption, const std::string& text, ui::MessageIcon icon,
                  ui::MessageButtons buttons) override {
    ui::MessageRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    return Show(r);
  }
  int Show(const ui::MessageRequest& request) override {
    shown.push_back(request);
    state_while_shown = taskbar_.state();
    // A task dialog is answered by turning task_button into a box code through TaskDialogAnswer; a
    // classic box returns code as it stands.
    return request.task_dialog ? ui::TaskDialogAnswer(request.buttons, task_button) : code;
  }
  int code = ui::answer::kOk;
  TaskButton task_button = TaskButton::kOk;
  std::vector<ui::MessageRequest> shown;
  ui::TaskbarProgress state_while_shown = ui::TaskbarProgress::kNormal;

 private:
  ui::TaskbarState& taskbar_;
};

// Records the name of each taskbar state pushed to it and ignores progress values and overlays.
class StateSink : public ui::TaskbarSink {
 public:
  void ShowState(ui::TaskbarProgress state) override { states.push_back(std::string(ui::TaskbarProgressName(state))); }
  void ShowValue(int64_t, int64_t) override {}
  void ShowOverlay(bool, const std::string&) override {}
  std::vector<std::string> states;
};

// An engine on a machine of Windows `major`, its boxes shown by a double.
class MessageBoxTest : public ::testing::Test {
 protected:
  void UseWindows(uint32_t major) {
    // Each Windows version gets its own machine folder. The fact is written through one open and
    // read by a second open, which is the machine the fixture then uses.
    const std::string dir = fixture_.dir() / ("machine" + std::to_string(major));
    platform::sim::SimMachine::Init(dir, {});
    platform::sim::SimMachine::Open(dir, {"setup"})->Store().SetFact("os.major", std::to_string(major));
    auto machine = platform::sim::SimMachine::Open(dir, {"setup"});
    fixture_.UsePlatform(*machine);  // the engine on the machine before goes first
    machine_ = std::move(machine);
    // The host and sink are set again after each switch because they must attach to the engine's
    // current taskbar and message host.
    host_ = std::make_unique<HostDouble>(fixture_.engine().taskbar);
    fixture_.engine().message_host.Use(host_.get());
    fixture_.engine().taskbar.SetSink(&sink_);
    fixture_.vars().AssignVariable("NEWLINE", "\r\n", "test");  // predefined in every run
  }
  // Runs "MessageBox" with result variable RES and returns RES.
  std::string Run(const std::string& icon, const std::string& buttons) {
    // The result name is passed wrapped in dollar signs, yet the value is read back from RES.
    // "$NEWLINE$" in the text becomes CRLF.
    RunCommand(fixture_, MessageBoxCommand, "MessageBox", {"Install", "Copy files?$NEWLINE$Now", icon, buttons, "$RES$"});
    return fixture_.vars().GetVariable("RES");
  }

  ScriptFixture fixture_;
  std::unique_ptr<platform::sim::SimMachine> machine_;
  std::unique_ptr<HostDouble> host_;
  StateSink sink_;
};

TEST(MessageBoxStyleTest, IconAndButtonCodesGiveTheStyleFlags) {
  struct Case {
    int32_t icon, buttons;
    uint32_t style;
  } cases[] = {{0, 0, 0x42}, {1, 1, 0x20}, {2, 2, 0x31}, {3, 3, 0x15}, {3, 1, 0x10}, {0, 4, 0x44}, {1, 5, 0x23},
               // Codes outside the lists: no icon, OK alone.
               {4, 1, 0x00}, {-1, 6, 0x00}, {2, 9, 0x30}, {7, 4, 0x04}};
  for (const Case& c : cases)
    EXPECT_EQ(MessageBoxStyle(c.icon, c.buttons), c.style) << c.icon << "," << c.buttons;
}

// One button pressed in one group, given as the classic box code and as the task dialog button
// that must yield the same stored name.
struct Pressed {
  std::string buttons_code;
  MessageButtons group;
  int classic_code;         // pressed on the classic box
  TaskButton task_button;   // pressed on the task dialog
  std::string name;         // stored in the result variable
};

// The task dialog has no Abort or Ignore, so in the abort-retry-ignore group its Cancel stands for
// ABORT and its Close for IGNORE.
const Pressed kPressed[] = {
    {"0", MessageButtons::kAbortRetryIgnore, ui::answer::kAbort, TaskButton::kCancel, "ABORT"},
    {"0", MessageButtons::kAbortRetryIgnore, ui::answer::kRetry, TaskButton::kRetry, "RETRY"},
    {"0", MessageButtons::kAbortRetryIgnore, ui::answer::kIgnore, TaskButton::kClose, "IGNORE"},
    {"1", MessageButtons::kOk, ui::answer::kOk, TaskButton::kOk, "OK"},
    {"2", MessageButtons::kOkCancel, ui::answer::kOk, TaskButton::kOk, "OK"},
    {"2", MessageButtons::kOkCancel, ui::answer::kCancel, TaskButton::kCancel, "CANCEL"},
    {"3", MessageButtons::kRetryCancel, ui::answer::kRetry, TaskButton::kRetry, "RETRY"},
    {"3", MessageButtons::kRetryCancel, ui::answer::kCancel, TaskButton::kCancel, "CANCEL"},
    {"4", MessageButtons::kYesNo, ui::answer::kYes, TaskButton::kYes, "YES"},
    {"4", MessageButtons::kYesNo, ui::answer::kNo, TaskButton::kNo, "NO"},
    {"5", MessageButtons::kYesNoCancel, ui::answer::kYes, TaskButton::kYes, "YES"},
    {"5", MessageButtons::kYesNoCancel, ui::answer::kNo, TaskButton::kNo, "NO"},
    {"5", MessageButtons::kYesNoCancel, ui::answer::kCancel, TaskButton::kCancel, "CANCEL"},
};

TEST_F(MessageBoxTest, ClassicBoxBelowWindows6StoresTheButtonsName) {
  UseWindows(5);
  for (const Pressed& p : kPressed) {
    host_->code = p.classic_code;
    EXPECT_EQ(Run("1", p.buttons_code), p.name) << p.buttons_code << " " << p.classic_code;
    const ui::MessageRequest& r = host_->shown.back();
    EXPECT_FALSE(r.task_dialog);
    EXPECT_EQ(r.caption, "Install");
    EXPECT_EQ(r.text, "Copy files?\r\nNow");
    EXPECT_EQ(r.icon, ui::MessageIcon::kQuestion);
    EXPECT_EQ(r.buttons, p.group);
  }
}

// From Windows 6 the caption comes from MessageBoxTitle over the variables (TITLE is set for it),
// and the caption parameter becomes the main instruction.
TEST_F(MessageBoxTest, TaskDialogFromWindows6MapsItsButtonsToTheBoxCodes) {
  UseWindows(6);
  fixture_.vars().AssignVariable("TITLE", "Orbit", "test");
  for (const Pressed& p : kPressed) {
    host_->task_button = p.task_button;
    EXPECT_EQ(Run("1", p.buttons_code), p.name) << p.buttons_code;
    const ui::MessageRequest& r = host_->shown.back();
    EXPECT_TRUE(r.task_dialog);
    EXPECT_EQ(r.caption, MessageBoxTitle(fixture_.vars()));
    EXPECT_EQ(r.instruction, "Install");
    EXPECT_EQ(r.text, "Copy files?\r\nNow");
    EXPECT_EQ(r.icon, ui::MessageIcon::kNone);  // no question icon in a task dialog
    EXPECT_EQ(r.buttons, p.group);
  }
}

TEST_F(MessageBoxTest, TaskDialogIconsAndUnknownCodes) {
  UseWindows(10);
  // Task dialog icons by code; question (1) and unknown codes such as 8 both show no icon.
  const std::pair<std::string, ui::MessageIcon> icons[] = {{"0", ui::MessageIcon::kInformation},
                                                           {"1", ui::MessageIcon::kNone},
                                                           {"2", ui::MessageIcon::kWarning},
                                                           {"3", ui::MessageIcon::kError},
                                                           {"8", ui::MessageIcon::kNone}};
  for (const auto& [code, icon] : icons) {
    EXPECT_EQ(Run(code, "1"), "OK");
    EXPECT_EQ(host_->shown.back().icon, icon) << code;
  }
  // An unknown buttons code shows OK alone.
  EXPECT_EQ(Run("2", "17"), "OK");
  EXPECT_EQ(host_->shown.back().buttons, MessageButtons::kOk);
}

// A button outside the dialog's group, or no answer at all, empties RES but keeps the variable;
// the second call on a Windows 5 machine checks the classic path too.
TEST_F(MessageBoxTest, NoButtonOrOneTheBoxDoesNotHaveLeavesTheVariableEmpty) {
  UseWindows(10);
  fixture_.vars().AssignVariable("RES", "BEFORE", "test");
  host_->task_button = TaskButton::kOk;  // not a button of a yes-no dialog
  EXPECT_EQ(Run("0", "4"), "");
  UseWindows(5);
  host_->code = ui::answer::kNone;  // closed, or no box could be shown
  EXPECT_EQ(Run("0", "1"), "");
  EXPECT_TRUE(fixture_.vars().VariableExists("RES"));
}

// With SILENT set to TRUE no box appears, the taskbar gets no state and RES keeps its old value.
TEST_F(MessageBoxTest, SilentRunShowsNothingAndKeepsTheResult) {
  UseWindows(10);
  fixture_.vars().AssignVariable("SILENT", "TRUE", "test");
  fixture_.vars().AssignVariable("RES", "KEEP", "test");
  EXPECT_EQ(Run("3", "1"), "KEEP");
  EXPECT_TRUE(host_->shown.empty());
  EXPECT_TRUE(sink_.states.empty());
}

// Only error icon 3 with OK alone gives the error state; any other icon or button group gives
// paused. After each box the sink sees the box state, then "indeterminate" again from
// PROGRESSMODE, which itself is not changed.
TEST_F(MessageBoxTest, TaskbarShowsAnErrorOnlyForThePlainErrorBoxElsePauses) {
  UseWindows(10);
  fixture_.vars().AssignVariable("PROGRESSMODE", "MARQUEE", "test");
  struct Case {
    std::string icon, buttons;
    ui::TaskbarProgress state;
  } cases[] = {{"3", "1", ui::TaskbarProgress::kError},
               {"3", "2", ui::TaskbarProgress::kPaused},
               {"3", "4", ui::TaskbarProgress::kPaused},
               {"0", "1", ui::TaskbarProgress::kPaused},
               {"2", "1", ui::TaskbarProgress::kPaused}};
  for (const Case& c : cases) {
    sink_.states.clear();
    Run(c.icon, c.buttons);
    EXPECT_EQ(host_->state_while_shown, c.state) << c.icon << "," << c.buttons;
    EXPECT_EQ(fixture_.vars().GetVariable("PROGRESSMODE"), "MARQUEE");
    EXPECT_EQ(sink_.states, (std::vector<std::string>{std::string(ui::TaskbarProgressName(c.state)), "indeterminate"}));
  }
  // The engine's own boxes: an error icon shows the error state whatever
  // its buttons.
  const std::pair<ui::MessageIcon, ui::TaskbarProgress> engine_boxes[] = {
      {ui::MessageIcon::kError, ui::TaskbarProgress::kError},
      {ui::MessageIcon::kQuestion, ui::TaskbarProgress::kPaused}};
  // Boxes shown through the engine's own messages follow the icon alone, so an error with
  // yes-no-cancel still shows the error state.
  for (const auto& [icon, state] : engine_boxes) {
    fixture_.engine().messages.ShowMessage("Setup", "Retry?", icon, MessageButtons::kYesNoCancel);
    EXPECT_EQ(host_->state_while_shown, state);
  }
  EXPECT_EQ(fixture_.engine().taskbar.state(), ui::TaskbarProgress::kIndeterminate);
}

}  // namespace
}  // namespace kestrawl::script
