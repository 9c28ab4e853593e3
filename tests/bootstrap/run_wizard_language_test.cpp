// The run's wizard and the language window: the engine gets the toolkit's
// window (recorded with /record=FILE, played from /answers=FILE), also in a
// run without pages that asks for it, and gets it back when the wizard goes.
#include "bootstrap/run_wizard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "support/script_fixture.h"

namespace kestrawl::bootstrap {
namespace {

// A toolkit without windows whose language window answers `answer`.
class LanguageOnlyToolkit : public ui::wizard::PageToolkit, public ui::LanguageWindow {
 public:
  // No page view is built. Language hands back this object, so the engine's language window is
  // this toolkit.
  ui::wizard::PageView* Build(ui::wizard::Page&, ui::wizard::PageEvents&, std::string*) override { return nullptr; }
  void Show(ui::wizard::Page&, bool) override {}
  void Hide(ui::wizard::Page&) override {}
  uint64_t WindowHandle(const ui::wizard::Page&) override { return 0; }
  ui::LanguageWindow* Language() override { return this; }
  // Gives the set answer whatever languages are offered.
  std::optional<size_t> Choose(const ui::LanguageChoice&) override { return answer; }
  std::optional<size_t> answer;
};

// Sets (or with null removes) an environment variable while it lives.
class ScopedVariable {
 public:
  // The old value is saved before the change so the destructor can restore it. name_ keeps only
  // the pointer, so the name must outlive the object.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Index 1 is "German", which the recorded and answered choices below refer to.
ui::LanguageChoice Languages() {
  ui::LanguageChoice choice;
  choice.languages = {"English", "German"};
  return choice;
}

TEST(RunWizardLanguageTest, TheToolkitsWindowIsTheEnginesWhileTheWizardLastsAndIsRecorded) {
  testing::ScriptFixture fixture;
  script::EngineContext& engine = fixture.engine();
  // A record file makes the engine write the language chosen through the window into that file.
  engine.settings.record_file = "C:\\recorded.txt";
  auto toolkit = std::make_unique<LanguageOnlyToolkit>();
  toolkit->answer = 1;
  {
    // The window belongs to the engine only while the wizard lives. Destroying it at the end of
    // this block sets the pointer back to null.
    RunWizard wizard(engine, fixture.run(), std::move(toolkit), false);
    ASSERT_NE(engine.language_window, nullptr);
    EXPECT_EQ(engine.language_window->Choose(Languages()), std::optional<size_t>(1));
  }
  EXPECT_EQ(engine.language_window, nullptr);
  std::string recorded;
  ASSERT_EQ(fixture.machine().Files().ReadWholeFile("C:\\recorded.txt", &recorded), platform::err::kSuccess);
  // The chosen index 1 is recorded by name, as "German", in a "[1 language]" section.
  EXPECT_NE(recorded.find("[1 language]\r\nlanguage = German\r\n"), std::string::npos) << recorded;
}

TEST(RunWizardLanguageTest, ARunWithoutPagesPlaysTheLanguageFromTheAnswerFileWhenTheScriptAsksForIt) {
  // The answer "german" matches "German" ignoring case and yields index 1, "cancel" yields no
  // choice, and a file without a language answer throws. With no prompt, or in a silent run,
  // Create returns null and the engine gets no window.
  const struct {
    bool silent;
    bool prompt;
    const char* answers;
    bool wizard;
    std::optional<size_t> chosen;
    const char* failure;
  } cases[] = {
      {false, true, "[1 language]\r\nlanguage = german\r\n", true, 1, ""},
      {false, true, "[1 language]\r\ncancel = true\r\n", true, std::nullopt, ""},
      {false, true, "[1 message]\r\nbutton = OK\r\n", true, std::nullopt,
       "Answer file: the answer file has no answer for the language window"},
      {false, false, "[1 language]\r\nlanguage = German\r\n", false, std::nullopt, ""},
      {true, true, "[1 language]\r\nlanguage = German\r\n", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    testing::ScriptFixture fixture;
    script::EngineContext& engine = fixture.engine();
    ASSERT_EQ(fixture.machine().Files().WriteWholeFile("C:\\answers.txt", c.answers), platform::err::kSuccess);
    engine.settings.answers_file = "C:\\answers.txt";
    engine.settings.silent = c.silent;
    engine.script.language_prompt = c.prompt;
    std::unique_ptr<RunWizard> wizard = RunWizard::Create(engine, fixture.run());
    EXPECT_EQ(wizard != nullptr, c.wizard);
    if (!wizard) {
      EXPECT_EQ(engine.language_window, nullptr);
      continue;
    }
    ASSERT_NE(engine.language_window, nullptr);
    std::string failure;
    std::optional<size_t> chosen;
    try {
      chosen = engine.language_window->Choose(Languages());
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(failure, c.failure);
  }
}

TEST(RunWizardLanguageTest, WithoutPagesTheWindowsAreLoadedOnlyToShowTheWindowAndTheirFailureEndsIt) {
  testing::ScriptFixture fixture;
  script::EngineContext& engine = fixture.engine();
  engine.script.language_prompt = true;
  // No display: the windows cannot be loaded.
  const ScopedVariable qpa("QT_QPA_PLATFORM", "xcb"), x("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  // Create loads nothing up front, so it still succeeds. The missing display only shows when
  // Choose throws a runtime_error with the fixed prefix.
  std::unique_ptr<RunWizard> wizard = RunWizard::Create(engine, fixture.run());
  ASSERT_NE(wizard, nullptr);  // made without loading anything
  ASSERT_NE(engine.language_window, nullptr);
  try {
    (void)engine.language_window->Choose(Languages());
    ADD_FAILURE() << "the window was shown without a display";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot show the language window: ")) << e.what();
  }
}

}  // namespace
}  // namespace kestrawl::bootstrap
