// The native engine's host over an engine context: questions go to the
// message host and come back as the engine's answers, settings are the
// run's variables, progress outside a worker goes to the progress
// variables, and file groups come from the compiled script's file table.
#include "script/native_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_fixture.h"
#include "ui/message_host.h"

namespace kestrawl::script {
namespace {

namespace native = engine::native;

// Records each question as the caption and text joined by a bar, along with its icon, and answers
// every question with the preset answer. It also checks that each question offers the
// yes/no/cancel-to-all button set.
class AnsweringHost : public ui::MessageHost {
 public:
  int ShowMessage(const std::string& caption, const std::string& text, ui::MessageIcon icon,
                  ui::MessageButtons buttons) override {
    shown.push_back(caption + "|" + text);
    icons.push_back(icon);
    EXPECT_EQ(buttons, ui::MessageButtons::kYesNoCancelToAll);
    return answer;
  }
  // The value ShowMessage returns. Tests set it before each Ask to choose the user's answer.
  int answer = ui::answer::kNo;
  std::vector<std::string> shown;
  std::vector<ui::MessageIcon> icons;
};

class ScriptNativeHostTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the fixture and message host exist before the
  // engine context that takes them, and the engine exists before the host that wraps it.
  ScriptNativeHostTest() : engine_(fixture_.machine(), messages_), host_(engine_) {}

  testing::ScriptFixture fixture_;
  AnsweringHost messages_;
  EngineContext engine_;
  ScriptNativeHost host_;
};

TEST_F(ScriptNativeHostTest, QuestionsGoToTheMessageHostAndComeBackAsAnswers) {
  // Pairs each message-host answer with the engine answer Ask must return. An OK answer has no
  // engine answer of its own and maps to No.
  struct Case {
    int shown_answer;
    native::Answer answer;
  } cases[] = {
      {ui::answer::kYes, native::Answer::kYes},       {ui::answer::kYesToAll, native::Answer::kYesToAll},
      {ui::answer::kNo, native::Answer::kNo},         {ui::answer::kNoToAll, native::Answer::kNoToAll},
      {ui::answer::kCancel, native::Answer::kCancel}, {ui::answer::kOk, native::Answer::kNo},
  };
  for (const Case& c : cases) {
    // Labels a failing case with the message-host answer it used.
    SCOPED_TRACE(c.shown_answer);
    messages_.answer = c.shown_answer;
    EXPECT_EQ(host_.Ask("Error", "text", native::AskIcon::kError), c.answer);
  }
  host_.Ask("Overwrite", "file", native::AskIcon::kQuestion);
  EXPECT_EQ(messages_.shown.back(), "Overwrite|file");
  // The first recorded icon comes from the first loop pass, which asked with the error icon. The
  // last comes from the question asked after the loop.
  EXPECT_EQ(messages_.icons.front(), ui::MessageIcon::kError);
  EXPECT_EQ(messages_.icons.back(), ui::MessageIcon::kQuestion);
}

TEST_F(ScriptNativeHostTest, SettingsAreTheRunsVariables) {
  engine_.variables.DeclareVariable("NATIVE_ERROR", "IGNORE", "test");
  EXPECT_EQ(host_.Setting("NATIVE_ERROR"), "IGNORE");
  // An undeclared setting reads back as empty text rather than failing.
  EXPECT_EQ(host_.Setting("UNSET_SETTING"), "");
  // A changed setting is written through to the run's variable store, as the next check reads it
  // there.
  host_.ChangeSetting("NATIVE_ERROR", "RETRY", "Native Error Processor");
  EXPECT_EQ(engine_.variables.GetVariable("NATIVE_ERROR"), "RETRY");

  // Before PRODUCTCODE is declared, the instance code is the compiled script's product code. Once
  // the variable exists, its value wins.
  EXPECT_EQ(host_.InstanceCode(), engine_.script.product_code);
  engine_.variables.DeclareVariable("PRODUCTCODE", "{CODE}", "test");
  EXPECT_EQ(host_.InstanceCode(), "{CODE}");
}

TEST_F(ScriptNativeHostTest, ProgressOutsideAWorkerGoesToTheProgressVariables) {
  EXPECT_TRUE(host_.Progress("copying", 1, 300, 120));
  EXPECT_EQ(engine_.variables.GetVariable("VELK_thProgress"), "120");
  EXPECT_EQ(engine_.variables.GetVariable("VELK_thMax"), "300");
  EXPECT_EQ(engine_.variables.GetVariable("VELK_thProgressText"), "copying");
  // kKeepProgressText updates the numbers but leaves the text from the previous call in place.
  EXPECT_TRUE(host_.Progress(native::kKeepProgressText, 1, 300, 150));
  EXPECT_EQ(engine_.variables.GetVariable("VELK_thProgressText"), "copying");
  // No worker is running here, so nothing can have asked to stop.
  EXPECT_FALSE(host_.StopRequested());
}

TEST_F(ScriptNativeHostTest, FileGroupsComeFromTheFileTable) {
  // Each group key is followed by the NEWHEADER marker and then by pairs of relative source and
  // second field. Keys match regardless of case, so g2 finds G2. Unknown keys and the empty key
  // give no files.
  engine_.script.file_headers = {"G1", "NEWHEADER", "a.txt", "Sub\\", "b.dll", "",
                                 "G2", "NEWHEADER", "c.txt", ""};
  struct Case {
    const char* key;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"G1", {{"a.txt", "Sub\\"}, {"b.dll", ""}}},
      {"g2", {{"c.txt", ""}}},
      {"G3", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::pair<std::string, std::string>> files;
    // Flattens each returned file to a pair so the whole group compares at once.
    for (const native::GroupFile& file : host_.FileGroup(c.key)) files.emplace_back(file.relative_source, file.second);
    EXPECT_EQ(files, c.files);
  }
}

}  // namespace
}  // namespace kestrawl::script
