// A built setup whose script shows a "MessageBox" after its welcome page and
// writes the button's name into the registry: answered on a real box (Qt's
// offscreen platform, played by KESTRAWL_TEST_UI_DRIVER) as the task dialog
// of Windows 10 and as the classic box of Windows 5, recorded with /record
// and played back with /answers on a fresh machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/built_setup.h"
#include "support/wizard_project.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

void WriteProject(BuiltSetup& setup) {
  setup.WriteProjectFile("support/welcome.dfm", testing::kWelcomePage);
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n"
      "MessageBox: title=\"Copy the samples\" text=\"The samples take 2 MB.$NEWLINE$Copy them?\" icon=2 buttons=0 "
      "result=ANSWER\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Answer data=$ANSWER$ "
      "string_type=TRUE\n",
      "", "Orbit");
}

class MessageBoxRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (BuiltSetup* setup : {&setup_, &replay_}) {
      WriteProject(*setup);
      const RunResult r = setup->Build();
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
  }
  RunResult Interactive(const std::string& steps, const std::vector<std::string>& args = {}) {
    const std::string driver = setup_.dir() / "driver.txt";
    testing::WriteHostFile(driver, steps);
    return setup_.Run(args, {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver});
  }
  static std::string Answer(BuiltSetup& setup) {
    return setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Answer"}).out;
  }

  BuiltSetup setup_;
  BuiltSetup replay_{"app"};
};

TEST_F(MessageBoxRunTest, TaskDialogCloseGivesIgnoreAndTheRecordedAnswerPlaysBack) {
  const std::string recorded = setup_.dir() / "recorded.txt";
  const std::string shot = setup_.dir() / "box.png";
  // The steps wait on the page for the box that comes after it.
  const RunResult r = Interactive(
      "page welcome.dfm\n"
      "screenshot-box " + shot + "\n"
      "answer close\n"
      "click Next\n",
      {"/record=" + ZPath(recorded)});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Answer(setup_).find("IGNORE"), std::string::npos) << Answer(setup_);
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_EQ(ReadHostFile(shot).substr(1, 3), "PNG");
  const std::string file = ReadHostFile(recorded);
  EXPECT_NE(file.find("[2 message]\r\ncaption = Orbit - Kestrawl Wizard\r\ninstruction = Copy the samples\r\n"
                      "text = The samples take 2 MB.$NEWLINE$Copy them?\r\nbutton = IGNORE\r\n"),
            std::string::npos)
      << file;

  const std::string answers = replay_.dir() / "answers.txt";
  testing::WriteHostFile(answers, file);
  const RunResult played = replay_.Run({"/answers=" + ZPath(answers)});
  ASSERT_EQ(played.exit_code, 0) << played.err << file;
  EXPECT_EQ(testing::SnapshotDifference(setup_.Snapshot(), replay_.Snapshot()), "");
  EXPECT_NE(Answer(replay_).find("IGNORE"), std::string::npos);

  // Without the box's section the run ends on an error before the value.
  const std::string pages_only = file.substr(0, file.find("\r\n[2 message]"));
  testing::WriteHostFile(answers, pages_only);
  BuiltSetup fresh("app");
  WriteProject(fresh);
  ASSERT_EQ(fresh.Build().exit_code, 0);
  const RunResult failed = fresh.Run({"/answers=" + ZPath(answers)});
  EXPECT_EQ(failed.exit_code, 1603 & 0xFF) << failed.err;
  EXPECT_EQ(Answer(fresh).find("IGNORE"), std::string::npos);
}

TEST_F(MessageBoxRunTest, ClassicBoxBelowWindows6AnswersWithItsOwnButtons) {
  // A machine of Windows 5: the box has Abort, Retry and Ignore.
  ASSERT_EQ(setup_.Kestrawl({"machine", "init", "--force"}).exit_code, 0);
  platform::sim::SimMachine::Open(setup_.machine())->Store().SetFact("os.major", "5");
  const std::string shot = setup_.dir() / "classic.png";
  // The box takes the steps after the page's own.
  const RunResult r = Interactive(
      "page welcome.dfm\n"
      "click Next\n"
      "screenshot " + shot + "\n"
      "answer ignore\n");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Answer(setup_).find("IGNORE"), std::string::npos) << Answer(setup_);
  EXPECT_EQ(ReadHostFile(shot).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace kestrawl
