// The taskbar state: brackets around questions save and restore the
// script's PROGRESSMODE, and the progress refresh shows its mode and value.
#include "ui/taskbar_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrawl::ui {
namespace {

class SinkDouble : public TaskbarSink {
 public:
  void ShowState(TaskbarProgress state) override { shown.push_back(std::string(TaskbarProgressName(state))); }
  void ShowValue(int64_t value, int64_t max) override { values.push_back(std::to_string(value) + "/" + std::to_string(max)); }
  void ShowOverlay(bool on, const std::string& description) override {
    shown.push_back(on ? "overlay " + description : "no overlay");
  }
  std::vector<std::string> shown, values;
};

class TaskbarStateTest : public ::testing::Test {
 protected:
  TaskbarStateTest() { taskbar_.SetSink(&sink_); }
  std::string mode_ = "MARQUEE";
  TaskbarState taskbar_{[this] { return mode_; }, [this](const std::string& m) { mode_ = m; }};
  SinkDouble sink_;
};

TEST_F(TaskbarStateTest, BracketsPauseOrShowAnErrorAndPutTheScriptsModeBack) {
  {
    TaskbarState::Bracket question(&taskbar_, false);
    EXPECT_EQ(mode_, "PAUSE");
    {
      // A nested error box: the mode saved first is the one put back.
      TaskbarState::Bracket error(&taskbar_, true);
      EXPECT_EQ(mode_, "ERROR");
    }
    EXPECT_EQ(mode_, "MARQUEE");
  }
  EXPECT_EQ(mode_, "MARQUEE");
  EXPECT_EQ(sink_.shown, (std::vector<std::string>{"paused", "error", "indeterminate"}));
}

TEST_F(TaskbarStateTest, ReapplyRepeatsTheLastCall) {
  taskbar_.SetState(true, true);
  mode_ = "";  // something else changed the mode meanwhile
  taskbar_.SetState(false, false, /*reapply=*/true);
  EXPECT_EQ(mode_, "ERROR");
  EXPECT_EQ(taskbar_.state(), TaskbarProgress::kError);
}

TEST_F(TaskbarStateTest, ProgressShowsItsModeAndOnlyChangedStates) {
  const struct {
    const char* mode;
    TaskbarProgress state;
    bool value_shown;
  } cases[] = {
      {"", TaskbarProgress::kNormal, true},          {"MARQUEE", TaskbarProgress::kIndeterminate, false},
      {"marquee", TaskbarProgress::kNormal, true},   {"ERROR", TaskbarProgress::kError, true},
      {"PAUSE", TaskbarProgress::kPaused, true},     {"Pause", TaskbarProgress::kNormal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    sink_.values.clear();
    taskbar_.ShowProgress(c.mode, TaskbarState::Value{30, 100});
    EXPECT_EQ(taskbar_.state(), c.state);
    EXPECT_EQ(sink_.values.size(), c.value_shown ? 1u : 0u);
  }
  sink_.shown.clear();
  taskbar_.ShowProgress("MARQUEE", TaskbarState::Value{0, 100});
  taskbar_.ShowProgress("", TaskbarState::Value{40, 100});
  taskbar_.ShowProgress("", std::nullopt);  // a custom value that is not a number
  // Each change once, not once per refresh; no value, no value shown.
  EXPECT_EQ(sink_.shown, (std::vector<std::string>{"indeterminate", "normal"}));
  EXPECT_EQ(sink_.values.back(), "40/100");
}

}  // namespace
}  // namespace kestrawl::ui
