// Answer files: a page run by a user and recorded, then played back on a
// fresh run without a window, leaves the same variables; damaged files and
// answers that no longer fit the page are refused.
#include "ui/wizard/answer_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"
#include "support/test_support.h"
#include "support/page_objects.h"

namespace kestrawl::ui::wizard {
namespace {

using testing::page::Int;
using testing::page::Str;
namespace page = testing::page;

// Every page in these tests is built from this definition. Next carries tag 1 and Cancel tag 3,
// the tags that end a page. The Folder edit has tag 2 and is bound through its Hint to TARGETDIR,
// which PageRun declares with a default. The list box offers three items, so selecting items 0 and
// 2 records a gap.
forms::Object OptionsPage() {
  return page::Control("TForm", "Options", {},
             {page::Control("TEdit", "Folder", {{"Tag", Int(2)}, {"Hint", Str("TARGETDIR")}}),
              page::Control("TRzCheckBox", "Desktop", {{"Hint", Str("DESKTOP")}}),
              page::Control("TListBox", "Parts", {{"Hint", Str("PARTS")}, {"Items.Strings", page::Strings({"Docs", "Tools", "Demo"})}}),
              page::Control("TMemo", "Notes", {{"Hint", Str("NOTES")}}),
              page::Control("TButton", "Next", {{"Tag", Int(1)}}), page::Control("TButton", "Cancel", {{"Tag", Int(3)}})});
}

// A toolkit whose "user" acts on the page through the binding.
class UserToolkit : public PageToolkit, public WindowlessPageView {
 public:
  // Keeps the binding's events for Show and returns the toolkit itself as the view, so no window
  // is made; the error text is left untouched.
  PageView* Build(Page&, PageEvents& events, std::string*) override {
    events_ = &events;
    return this;
  }
  // Runs the test's user synchronously, so every click, and with it the page's result code, is
  // settled before Show returns. Build must run first, or events_ is still null.
  void Show(Page& page, bool) override { user(page, *events_); }
  void Hide(Page&) override {}
  uint64_t WindowHandle(const Page&) override { return 0; }
  // Null unless the test sets it; a recorder built over a toolkit without a language window offers
  // none either.
  MessageHost* Messages() override { return messages; }
  LanguageWindow* Language() override { return language; }

  // The scripted user: it edits controls and reports each edit through the events, as a real view
  // would.
  std::function<void(Page&, PageEvents&)> user;
  MessageHost* messages = nullptr;
  LanguageWindow* language = nullptr;

 private:
  // Set by Build and used by Show; null before the first Build.
  PageEvents* events_ = nullptr;
};

// One run: its variables and a page shown through a toolkit.
struct PageRun {
  // The binding context holds references to variables and components, and the binding holds the
  // context, so these members are declared in that order. TARGETDIR gets a default so the Folder
  // edit has a value before anyone types.
  explicit PageRun(platform::FileSystem& files) : context(variables, components, files, "C:\\Support\\") {
    variables.DeclareVariable("TARGETDIR", "C:\\Program Files\\Orbit\\", "test");
  }
  // The steps run in a fixed order: build the page, attach the toolkit's view, prepare the
  // binding, clear the result, then show. Whatever the user or the player does during Show decides
  // the returned code.
  int Show(PageToolkit& toolkit, const forms::Object& definition) {
    // Every page is named options.dfm whatever its form, so sections headed "[n options.dfm]"
    // apply to it, including the features form below.
    page = Page::FromDefinition(definition, "options.dfm");
    std::string error;
    page->SetView(toolkit.Build(*page, binding, &error));
    binding.Prepare(*page);
    // -1 stands for a page that nothing ended; Show's clicks overwrite it.
    page->result_code = -1;
    toolkit.Show(*page, true);
    return page->result_code;
  }
  script::VariableStore variables;
  script::ComponentStore components;
  BindingContext context;
  PageBinding binding{context};
  std::unique_ptr<Page> page;
};

// Each test opens its own simulated machine in a temporary folder, and every PageRun takes its
// file system from it.
class AnswerFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
};

TEST_F(AnswerFileTest, ARecordedPagePlayedBackLeavesTheSameVariables) {
  UserToolkit user;
  user.user = [](Page& page, PageEvents& binding) {
    Control& folder = *page.Find("Folder");
    // The value contains " = ", the same text a value line places between name and value, so the
    // round trip proves such a value comes back whole.
    folder.Set("Text", "D:\\Orbit = main\\");
    binding.OnChange(page, folder);
    page.Find("Desktop")->SetBool("Checked", true);
    binding.OnClick(page, *page.Find("Desktop"));
    page.Find("Parts")->SetSelected(0, true);
    page.Find("Parts")->SetSelected(2, true);
    binding.OnClick(page, *page.Find("Parts"));
    page.Find("Notes")->Set("Text", "first line\r\nsecond line");
    binding.OnChange(page, *page.Find("Notes"));
    binding.OnClick(page, *page.Find("Next"));
  };
  std::string saved;
  // The test keeps only the latest text it is given. The later checks still find earlier sections
  // in it, so each call passes the whole file written so far.
  AnswerRecorder recorder(user, [&](const std::string& text) { saved = text; });
  PageRun recorded(machine_->Files());
  EXPECT_EQ(recorded.Show(recorder, OptionsPage()), page_result::kNext);

  std::vector<AnswerSection> sections;
  std::string error;
  // The saved text is printed with the error, so a refusal shows the exact file that was rejected.
  ASSERT_TRUE(ReadAnswers(saved, &sections, &error)) << error << saved;
  std::vector<std::string> failures;
  AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); });
  // The played run starts from the constructor's defaults, so any variable that matches the
  // recorded run got its value from playback.
  PageRun played(machine_->Files());
  EXPECT_EQ(played.Show(player, OptionsPage()), page_result::kNext);
  EXPECT_TRUE(failures.empty()) << failures.front();
  for (const char* name : {"TARGETDIR", "DESKTOP", "PARTS", "NOTES"}) {
    EXPECT_EQ(played.variables.GetVariable(name), recorded.variables.GetVariable(name)) << name;
  }
  EXPECT_EQ(played.variables.GetVariable("TARGETDIR"), "D:\\Orbit = main\\");
  // The memo's CRLF is stored as $NEWLINE$ in the variable, the same form the binding writes for a
  // live memo.
  EXPECT_EQ(played.variables.GetVariable("NOTES"), "first line$NEWLINE$second line");
}

// Each file parses, but it asks for something the page cannot do. The player then ends the page as
// a cancel and reports exactly one reason.
TEST_F(AnswerFileTest, AnswersThatDoNotFitThePageEndItWithAReason) {
  struct Case {
    const char* name;
    const char* file;
    const char* reason;
  } cases[] = {
      {"no section for the page", "[1 welcome.dfm]\r\nresult = NEXT\r\n",
       "the answer file has no answers for the page options.dfm"},
      {"a control the page lacks", "[1 options.dfm]\r\nGone = x\r\nresult = NEXT\r\n",
       "the page options.dfm has no control Gone"},
      {"a button the page lacks", "[1 options.dfm]\r\nresult = btnRepair\r\n",
       "the page options.dfm cannot be ended with btnRepair (no such button, or it is disabled)"},
  };
  // A fresh player and a fresh run per case, so the single failure counted belongs to that case
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AnswerSection> sections;
    std::string error;
    ASSERT_TRUE(ReadAnswers(c.file, &sections, &error)) << error;
    std::vector<std::string> failures;
    AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); });
    PageRun run(machine_->Files());
    // The player ends an unfitting page with Cancel, not with the recorded result.
    EXPECT_EQ(run.Show(player, OptionsPage()), page_result::kCancel);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.reason);
  }
  // A recorded Cancel is a cancel, not a failure.
  std::vector<AnswerSection> sections;
  std::string error;
  // CANCEL is matched to the Cancel button's role, tag 3 in OptionsPage.
  ASSERT_TRUE(ReadAnswers("[1 options.dfm]\r\nresult = CANCEL\r\n", &sections, &error));
  std::vector<std::string> failures;
  AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); });
  PageRun run(machine_->Files());
  EXPECT_EQ(run.Show(player, OptionsPage()), page_result::kCancel);
  EXPECT_TRUE(failures.empty());
  // The same variable that a confirmed Cancel click sets in the page binding tests.
  EXPECT_EQ(run.variables.GetVariable("VELK_IsCancelled"), "TRUE");
}

// Feature trees, progress bars and status texts use tag 1 for their own
// role; only a control that can be pressed is the Next button.
TEST_F(AnswerFileTest, ResultsPressTheButtonNotOtherControlsWithItsTag) {
  // Tree, Bar and Status share tag 1 with Next, and only Next is a button. A NEXT answer must
  // press Next and not stop at the first control that carries tag 1.
  const forms::Object features = page::Control(
      "TForm", "Features", {},
      {page::Control("TTreeView", "Tree", {{"Tag", Int(1)}}), page::Control("TProgressBar", "Bar", {{"Tag", Int(1)}}),
       page::Control("TStaticText", "Status", {{"Tag", Int(1)}}), page::Control("TButton", "Back", {{"Tag", Int(2)}}),
       page::Control("TButton", "Next", {{"Tag", Int(1)}})});
  struct Case {
    const char* result;
    int code;
  } cases[] = {{"NEXT", page_result::kNext}, {"BACK", page_result::kBack}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    std::vector<AnswerSection> sections;
    std::string error;
    // The section is named options.dfm because PageRun::Show gives that name to every page, this
    // form included.
    ASSERT_TRUE(ReadAnswers(std::string("[1 options.dfm]\r\nresult = ") + c.result + "\r\n", &sections, &error));
    std::vector<std::string> failures;
    AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); });
    PageRun run(machine_->Files());
    EXPECT_EQ(run.Show(player, features), c.code);
    EXPECT_TRUE(failures.empty()) << failures.front();
  }
}

// A user answering boxes with the next of `answers`.
class BoxUser : public MessageHost {
 public:
  // Hands out the answers in order. at() throws std::out_of_range once the test raises more boxes
  // than it gave answers.
  int ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
    return answers.at(next++);
  }
  std::vector<int> answers;
  size_t next = 0;
};

// The CRLF in the text is recorded as $NEWLINE$, as the check on section 1 shows.
MessageRequest Box(MessageButtons buttons, bool from_script, const std::string& caption = "Orbit") {
  MessageRequest r;
  r.caption = caption;
  r.text = "Go on?\r\nReally";
  r.buttons = buttons;
  r.from_script = from_script;
  return r;
}

TEST_F(AnswerFileTest, MessageBoxesAreRecordedBetweenPagesAndAnsweredInOrder) {
  UserToolkit user;
  user.user = [](Page& page, PageEvents& binding) { binding.OnClick(page, *page.Find("Next")); };
  BoxUser boxes;
  // One answer for each box the recorder sees: the script's box before the page, the task dialog
  // after it, and the engine's ShowMessage call.
  boxes.answers = {answer::kYes, answer::kAbort, answer::kRetry};
  user.messages = &boxes;
  std::string saved;
  AnswerRecorder recorder(user, [&](const std::string& text) { saved = text; });
  ASSERT_NE(recorder.Messages(), nullptr);
  // Raised before any page, so it is written as section 1, and the page becomes section 2.
  EXPECT_EQ(recorder.Messages()->Show(Box(MessageButtons::kYesNo, true)), answer::kYes);
  PageRun recorded(machine_->Files());
  EXPECT_EQ(recorded.Show(recorder, OptionsPage()), page_result::kNext);
  MessageRequest task = Box(MessageButtons::kAbortRetryIgnore, true, "Setup");
  task.task_dialog = true;
  task.instruction = "Copy";
  // A task dialog writes its instruction line after its caption, giving section 3.
  EXPECT_EQ(recorder.Messages()->Show(task), answer::kAbort);
  EXPECT_EQ(recorder.Messages()->ShowMessage("Engine", "Retry?", MessageIcon::kError, MessageButtons::kRetryCancel),
            answer::kRetry);
  EXPECT_NE(saved.find("[1 message]\r\ncaption = Orbit\r\ntext = Go on?$NEWLINE$Really\r\nbutton = YES\r\n"),
            std::string::npos) << saved;
  EXPECT_NE(saved.find("[2 options.dfm]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[3 message]\r\ncaption = Setup\r\ninstruction = Copy\r\n"), std::string::npos) << saved;
  // A blank line separates sections, and the engine's ShowMessage call is recorded as section 4.
  EXPECT_NE(saved.find("button = ABORT\r\n\r\n[4 message]"), std::string::npos) << saved;

  std::vector<AnswerSection> sections;
  std::string error;
  ASSERT_TRUE(ReadAnswers(saved, &sections, &error)) << error;
  std::vector<std::string> failures, notes;
  // The second callback collects notes, which stay apart from failures.
  AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); },
                      [&](const std::string& reason) { notes.push_back(reason); });
  // The page before its box: each kind keeps its own place in the file.
  PageRun played(machine_->Files());
  // The page is played before the box, even though the box was recorded first. The player gives
  // the page the next options.dfm section and the box the next message section.
  EXPECT_EQ(played.Show(player, OptionsPage()), page_result::kNext);
  EXPECT_EQ(player.Messages()->Show(Box(MessageButtons::kYesNo, true)), answer::kYes);
  EXPECT_EQ(player.Messages()->Show(task), answer::kAbort);
  EXPECT_EQ(player.Messages()->ShowMessage("Engine", "Retry?", MessageIcon::kError, MessageButtons::kRetryCancel),
            answer::kRetry);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(notes.empty());

  // No section left: the script's box fails the run, the engine's own takes
  // the answer that ends its question and leaves a note.
  EXPECT_EQ(player.Messages()->Show(Box(MessageButtons::kYesNo, true)), answer::kNone);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "the answer file has no answer for the message box \"Orbit\"");
  // For an engine box the player picks the button that ends the question, Cancel for Retry/Cancel,
  // and adds one note instead of a failure.
  EXPECT_EQ(player.Messages()->Show(Box(MessageButtons::kRetryCancel, false)), answer::kCancel);
  EXPECT_EQ(notes.size(), 1u);
}

// Section headers match "message" in any case, as "[2 Message]" shows. The failure quotes the
// button exactly as the file wrote it, here "yes".
TEST_F(AnswerFileTest, AButtonTheBoxDoesNotHaveFailsAScriptsBox) {
  std::vector<AnswerSection> sections;
  std::string error;
  ASSERT_TRUE(ReadAnswers("[1 message]\r\ncaption = Orbit\r\nbutton = yes\r\n[2 Message]\r\nbutton = RETRY\r\n",
                          &sections, &error))
      << error;
  std::vector<std::string> failures, notes;
  AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); },
                      [&](const std::string& reason) { notes.push_back(reason); });
  // The Ok/Cancel box has no Yes button, so the script's box fails with kNone.
  EXPECT_EQ(player.Messages()->Show(Box(MessageButtons::kOkCancel, true)), answer::kNone);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "the message box \"Orbit\" cannot be answered with yes");
  // RETRY does not fit a Yes/No engine box, so the player falls back to No and adds a note.
  EXPECT_EQ(player.Messages()->Show(Box(MessageButtons::kYesNo, false)), answer::kNo);
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(AnswerFileTest, DamagedAnswerFilesAreRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Folder = x\r\n", "line 1: a value before the first section"},
      {"; comment\r\n[1options.dfm]\r\n", "line 2: a section reads [number page]"},
      {"[1 options.dfm]\r\n\r\nFolder x\r\n", "line 3: a value line reads name = value"},
      {"[1 language]\r\n[2 options.dfm]\r\n",
       "line 1: a language section holds one value: language = NAME or cancel = true"},
      {"\r\n[1 Language]\r\nlanguage = German\r\ncancel = true\r\n",
       "line 2: a language section holds one value: language = NAME or cancel = true"},
      {"[1 language]\r\ncancel = false\r\n",
       "line 1: a language section holds language = NAME or cancel = true, not cancel = false"},
      {"[1 language]\r\nresult = NEXT\r\n",
       "line 1: a language section holds language = NAME or cancel = true, not result = NEXT"},
  };
  for (const auto& c : cases) {
    std::vector<AnswerSection> sections;
    std::string error;
    EXPECT_FALSE(ReadAnswers(c.text, &sections, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// A language window whose user picks the given answers in turn.
class LanguageUser : public LanguageWindow {
 public:
  // Hands out the answers in order; nullopt stands for the user cancelling the window.
  std::optional<size_t> Choose(const LanguageChoice&) override { return answers.at(next++); }
  std::vector<std::optional<size_t>> answers;
  size_t next = 0;
};

// Three languages offered, with English preselected, so index 1 is German and index 2 is French.
LanguageChoice Languages() {
  LanguageChoice choice;
  choice.languages = {"English", "German", "French"};
  choice.preselected = 0;
  return choice;
}

TEST_F(AnswerFileTest, TheLanguageWindowIsRecordedAndPlayedBackBeforeThePages) {
  UserToolkit user;
  user.user = [](Page& page, PageEvents& binding) { binding.OnClick(page, *page.Find("Next")); };
  std::string saved;
  // An empty save callback is fine here because nothing is recorded.
  AnswerRecorder without(user, {});
  EXPECT_EQ(without.Language(), nullptr);  // nothing to record without a window

  LanguageUser window;
  // German first, then a cancel after the page.
  window.answers = {size_t{1}, std::nullopt};
  user.language = &window;
  AnswerRecorder recorder(user, [&](const std::string& text) { saved = text; });
  ASSERT_NE(recorder.Language(), nullptr);
  EXPECT_EQ(recorder.Language()->Choose(Languages()), std::optional<size_t>(1));
  PageRun recorded(machine_->Files());
  EXPECT_EQ(recorded.Show(recorder, OptionsPage()), page_result::kNext);
  EXPECT_EQ(recorder.Language()->Choose(Languages()), std::nullopt);
  // The language is saved by name, not by index, and comes before the page section it preceded.
  EXPECT_NE(saved.find("[1 language]\r\nlanguage = German\r\n\r\n[2 options.dfm]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[3 language]\r\ncancel = true\r\n"), std::string::npos) << saved;

  std::vector<AnswerSection> sections;
  std::string error;
  ASSERT_TRUE(ReadAnswers(saved, &sections, &error)) << error;
  // Writing the parsed sections back yields the saved text unchanged, byte for byte.
  EXPECT_EQ(WriteAnswers(sections), saved);
  std::vector<std::string> failures;
  AnswerPlayer player(sections, [&](const std::string& reason) { failures.push_back(reason); });
  // The page and the window each take their own sections.
  PageRun played(machine_->Files());
  EXPECT_EQ(played.Show(player, OptionsPage()), page_result::kNext);
  ASSERT_NE(player.Language(), nullptr);
  // The name German is looked up in the offered list, which gives index 1.
  EXPECT_EQ(player.Language()->Choose(Languages()), std::optional<size_t>(1));
  EXPECT_EQ(player.Language()->Choose(Languages()), std::nullopt);
  EXPECT_TRUE(failures.empty());
  // No section left: the run fails, and the window reports Cancel.
  EXPECT_EQ(player.Language()->Choose(Languages()), std::nullopt);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "the answer file has no answer for the language window");
}

// A name is matched after trimming spaces and ignoring case, so "  german " chooses index 1. An
// empty failure means nothing was reported.
TEST_F(AnswerFileTest, ALanguageIsPlayedByNameAndOneNotOfferedFails) {
  const struct {
    const char* value;
    std::optional<size_t> chosen;
    const char* failure;
  } cases[] = {
      {"French", 2, ""},
      {"  german ", 1, ""},
      {"Dutch", std::nullopt, "the language window does not offer the language Dutch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<AnswerSection> sections;
    std::string error;
    ASSERT_TRUE(ReadAnswers(std::string("[1 language]\r\nlanguage = ") + c.value + "\r\n", &sections, &error))
        << error;
    std::string failure;
    AnswerPlayer player(sections, [&](const std::string& reason) { failure = reason; });
    EXPECT_EQ(player.Language()->Choose(Languages()), c.chosen);
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace kestrawl::ui::wizard
