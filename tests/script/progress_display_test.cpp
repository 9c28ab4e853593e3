// The engine's side of the progress display: what reaches the page on
// screen and the taskbar, forwarding of the script's own progress before
// commands, and the status timer while a worker runs.
#include "script/progress_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "script/worker_protocol.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using namespace std::chrono_literals;

// A page host with one non-modal page that records what it is shown.
class PageHostDouble : public ui::PageHost {
 public:
  // Every page request is answered with kNext without showing anything.
  int ShowPage(size_t, const std::string&, bool, std::string*) override { return ui::page_result::kNext; }
  void HidePage() override {}
  // Reports the on_screen flag, which the tests switch off to check that progress is only drawn
  // while a non-modal page is up.
  bool NonModalPageOnScreen() const override { return on_screen; }
  void RefreshProgress(const std::string& text, int64_t min, int64_t max, int64_t position) override {
    // Each refresh is kept as "text min..max @position", the form the tests compare against, e.g.
    // "Copying 0..100 @50".
    shown.push_back(text + " " + std::to_string(min) + ".." + std::to_string(max) + " @" + std::to_string(position));
  }
  // Counted so a test can check how often the page was given a chance to handle its events.
  void ProcessEvents() override { ++events; }

  // Starts true, so progress reaches this page unless a test turns it off.
  bool on_screen = true;
  std::vector<std::string> shown;
  int events = 0;
};

class TaskbarDouble : public ui::TaskbarSink {
 public:
  // States are kept by their TaskbarProgressName, e.g. "indeterminate", so the tests compare plain
  // strings.
  void ShowState(ui::TaskbarProgress state) override { states.push_back(std::string(ui::TaskbarProgressName(state))); }
  // Values are kept as "value/max"; a refresh that sets no value leaves this list unchanged.
  void ShowValue(int64_t value, int64_t max) override { values.push_back(std::to_string(value) + "/" + std::to_string(max)); }
  void ShowOverlay(bool, const std::string&) override {}
  std::vector<std::string> states, values;
};

class ProgressDisplayTest : public ::testing::Test {
 protected:
  // Hooks both doubles into the engine and declares the progress variables, so each test starts at
  // position 0 in 0..100, with empty texts, no cancellation and no progress mode.
  ProgressDisplayTest() {
    engine().pages = &page_;
    engine().taskbar.SetSink(&taskbar_);
    const std::pair<const char*, const char*> start[] = {
        {"VELK_thProgress", "0"}, {"VELK_thMin", "0"},           {"VELK_thMax", "100"},
        {"VELK_thProgressText", ""}, {"VELK_IsCancelled", "FALSE"}, {"VELK_thCancelled", "FALSE"},
        {"PROGRESS", "0"},        {"PROGRESSTEXT", ""},          {"PROGRESSMODE", ""}};
    for (const auto& [name, value] : start) Vars().DeclareVariable(name, value, "Initialization");
  }
  EngineContext& engine() { return fixture_.engine(); }
  VariableStore& Vars() { return fixture_.vars(); }
  // Sets the three values a running worker leaves behind; the minimum stays at the 0 declared in
  // the constructor.
  void Worker(const char* text, const char* position, const char* max) {
    Vars().Manager().Set("VELK_thProgressText", text);
    Vars().Manager().Set("VELK_thProgress", position);
    Vars().Manager().Set("VELK_thMax", max);
  }

  testing::ScriptFixture fixture_;
  PageHostDouble page_;
  TaskbarDouble taskbar_;
};

TEST_F(ProgressDisplayTest, ThePageAndTheTaskbarShowTheWorkersProgress) {
  // Both values come back 1024 times smaller: 3221225472 / 1024 = 3145728 and 6442450944 / 1024 =
  // 6291456, so the one-half ratio is kept on the page and on the taskbar.
  Worker("Copying", "3221225472", "6442450944");  // 3 GiB of 6 GiB
  Vars().AssignVariable("VELK_IsCancelled", "TRUE", "test");
  // With kProgressFromVariables the text, range and position are read from the VELK_th variables,
  // so the 0, 100, 0 arguments are not what is shown.
  EXPECT_TRUE(RefreshProgress(engine(), kProgressFromVariables, true, 0, 100, 0));
  EXPECT_EQ(Vars().GetVariable("VELK_thCancelled"), "TRUE");  // mirrored for the worker
  EXPECT_EQ(page_.shown, std::vector<std::string>{"Copying 0..6291456 @3145728"});
  EXPECT_EQ(taskbar_.values, std::vector<std::string>{"3145728/6291456"});

  // Marquee: the taskbar is busy and shows no value.
  Vars().AssignVariable("PROGRESSMODE", "MARQUEE", "test");
  // In marquee mode the second refresh adds no taskbar value, so the list still holds only the
  // value from the first refresh.
  RefreshProgress(engine(), kProgressFromVariables, true, 0, 100, 0);
  EXPECT_EQ(taskbar_.states.back(), "indeterminate");
  EXPECT_EQ(taskbar_.values.size(), 1u);
}

TEST_F(ProgressDisplayTest, ACustomTaskbarValueReplacesTheWorkersOnTheTaskbarOnly) {
  const struct {
    const char* enabled;
    const char* percent;
    const char* value;  // shown on the taskbar; "" for none
  } cases[] = {
      {"true", "30", "30/100"},  // any letter case
      {"TRUE", "abc", ""},       // not a number: the taskbar keeps what it shows
      {"FALSE", "30", "50/100"},
  };
  // The worker stays at 50 of 100 in every case; only the custom taskbar variables change between
  // cases.
  Worker("Copying", "50", "100");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.enabled) + " " + c.percent);
    // Each round declares the three custom taskbar variables anew with this case's values.
    Vars().DeclareVariable("CUSTOM_TASKBAR_PROGRESS_ENABLED", c.enabled, "test");
    Vars().DeclareVariable("CUSTOM_TASKBAR_PROGRESS_PERCENT", c.percent, "test");
    Vars().DeclareVariable("CUSTOM_TASKBAR_PROGRESS_MAX", "100", "test");
    // Both records are cleared so each case is checked against its own refresh alone.
    taskbar_.values.clear();
    page_.shown.clear();
    RefreshProgress(engine(), kProgressFromVariables, false, 0, 100, 0);
    // An empty expected value means no ShowValue call at all, not a call with an empty value.
    EXPECT_EQ(taskbar_.values, c.value[0] ? std::vector<std::string>{c.value} : std::vector<std::string>{});
    // The page shows the worker's 50 of 100 whether or not the custom value reached the taskbar.
    EXPECT_EQ(page_.shown, std::vector<std::string>{"Copying 0..100 @50"});
  }
}

TEST_F(ProgressDisplayTest, NothingIsShownWithoutAPageOnScreenOrInASilentRun) {
  // First call: a page exists but none is on screen.
  page_.on_screen = false;
  RefreshProgress(engine(), "text", false, 0, 100, 5);
  page_.on_screen = true;
  // Second call: the page is back on screen but the run is silent, set both in the SILENT variable
  // and in the engine settings.
  Vars().AssignVariable("SILENT", "TRUE", "test");
  engine().settings.silent = true;
  RefreshProgress(engine(), "text", false, 0, 100, 5);
  // Neither of the two calls reached the page or the taskbar.
  EXPECT_TRUE(page_.shown.empty());
  EXPECT_TRUE(taskbar_.values.empty());
}

TEST_F(ProgressDisplayTest, TheScriptsProgressIsForwardedOnlyWhenItChanged) {
  Vars().AssignVariable("PROGRESSTEXT", "Step 1", "test");
  Vars().AssignVariable("PROGRESS", "10", "test");
  // PROGRESSTEXT and PROGRESS are copied into the worker variables the page reads.
  ForwardScriptProgress(engine(), fixture_.run());
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Step 1");
  EXPECT_EQ(Vars().GetVariable("VELK_thProgress"), "10");

  // Unchanged: a worker's later values are not overwritten.
  Worker("Worker", "70", "100");
  // PROGRESSTEXT and PROGRESS still hold what was forwarded last, so this call leaves the worker's
  // "Worker" at 70 in place.
  ForwardScriptProgress(engine(), fixture_.run());
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Worker");

  // A position that is not a number forwards the text alone.
  Vars().AssignVariable("PROGRESSTEXT", "Step 2", "test");
  Vars().AssignVariable("PROGRESS", "soon", "test");
  ForwardScriptProgress(engine(), fixture_.run());
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Step 2");
  // "soon" is no number, so the position keeps the worker's 70 while the text is forwarded.
  EXPECT_EQ(Vars().GetVariable("VELK_thProgress"), "70");
  EXPECT_EQ(page_.events, 3);  // the page handled its events before every command

  page_.on_screen = false;
  Vars().AssignVariable("PROGRESSTEXT", "Step 3", "test");
  ForwardScriptProgress(engine(), fixture_.run());
  // With no page on screen nothing is forwarded: the text stays "Step 2" although PROGRESSTEXT now
  // holds "Step 3".
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Step 2");
}

TEST_F(ProgressDisplayTest, ThePageShowsAWorkersProgressOnceASecondWhileItWaits) {
  WorkerSpec waiting;
  waiting.cancel_source = "Cancel at Test Time";
  // The worker reports once and then sleeps 1.3 s, longer than one second, so RunWorker is still
  // waiting when the status timer is due to draw the report.
  const WorkerResult result = RunWorker(engine(), fixture_.run(), waiting, [](std::stop_token, ProgressReporter& reporter) {
    reporter.Report("Halfway", 0, 100, 50);
    std::this_thread::sleep_for(1300ms);
  });
  EXPECT_EQ(result.outcome, WorkerOutcome::kCompleted);
  ASSERT_FALSE(page_.shown.empty());
  // The first thing drawn is the worker's report, in the same format the page double records.
  EXPECT_EQ(page_.shown.front(), "Halfway 0..100 @50");
}

}  // namespace
}  // namespace kestrawl::script
