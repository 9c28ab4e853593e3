// Translated setups on throw-away machines: which languages a setup offers,
// how the language is chosen, and which texts get translated.
#include "script/translations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/engine_messages.h"
#include "script/command_context.h"
#include "script/command_dispatch.h"
#include "script/run_state.h"
#include "script/script_error.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

// Support folder where every TranslatedSetup writes its translation files.
constexpr char kSupport[] = "C:\\Temp\\zel1\\";
// The GUID the fixture gives its first command.
constexpr char kFirstGuid[] = "{00000000-0000-0000-0000-000000000001}";

// A fake language window: records what it was offered and answers.
class FakeWindow : public ui::LanguageWindow {
 public:
  // Returned from Choose; left empty, the window answers nothing, which the run treats as
  // cancelled.
  std::optional<size_t> answer;
  bool shown = false;
  ui::LanguageChoice offered;
  // Keeps the last choice it was offered so a test can check the languages, caption and button
  // text.
  std::optional<size_t> Choose(const ui::LanguageChoice& choice) override {
    shown = true;
    offered = choice;
    return answer;
  }
};

// Each line ends in CRLF and the text starts with the UTF-8 byte-order mark, the layout the
// translation files are written in.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A fixture whose support folder carries a translation set for `languages`
// (a German and a French translation of the first command's texts, a page
// caption and a localization variable), all parallel.
struct TranslatedSetup {
  // Points the engine's support folder at kSupport and creates that folder on the simulated
  // machine before any file is written.
  explicit TranslatedSetup(const platform::sim::InitOptions& options = {}) : f(options) {
    f.engine().paths.support_folder = kSupport;
    EXPECT_EQ(f.machine().Files().CreateFolderTree(kSupport), 0u);
  }
  void Write(const std::string& name, const std::vector<std::string>& lines) {
    EXPECT_EQ(f.machine().Files().WriteWholeFile(kSupport + name, Lines(lines)), 0u);
  }
  // key, map, original, German, French; rows in that order.
  void WriteSet(bool key_file = true, const std::vector<std::string>& languages = {"German", "French"}) {
    // Each row is one translatable text; its fields go to different files, so line n of every file
    // belongs to row n.
    const std::vector<std::vector<std::string>> rows = {
        {kFirstGuid, "", "Hello", "Hallo", "Bonjour"},
        {kFirstGuid, "", "Welcome to #APP#", "Willkommen bei #APP#", "Bienvenue"},
        {"lblTitle", "welcome.dfm", "Welcome", "Willkommen", "Bienvenue"},
        {"PELLAMOR$GREETING$PELLAMOR", "", "Good day", "Guten Tag", "Bonjour"},
    };
    // Collects field c of every row, in row order, as the lines of one file.
    auto column = [&](size_t c) {
      std::vector<std::string> out;
      for (const auto& r : rows) out.push_back(r[c]);
      return out;
    };
    // Without the .mtx key file no language is offered and LANGUAGE stays empty, as the first case
    // of the next test expects.
    if (key_file) Write("Test Product.mtx", column(0));
    Write("translations.Map", column(1));
    Write("translations.Original", column(2));
    // French files get the French column and every other language the German one, so an "English"
    // file here holds German texts.
    for (const std::string& l : languages) Write("translations." + l, column(l == "French" ? 4 : 3));
  }
  ScriptFixture f;
};

TEST(TranslationsTest, WhichLanguagesAreOfferedAndWhichIsTaken) {
  struct Case {
    const char* what;
    bool key_file;
    std::vector<std::string> files;  // language files
    std::string default_language;
    bool prompt;
    std::string locale;  // "" en-US
    bool silent;
    std::vector<std::string> offered;  // empty: no window
    std::string language;              // LANGUAGE afterwards
  };
  const Case cases[] = {
      {"no key file: nothing", false, {"German", "French"}, "English", true, "", false, {}, ""},
      {"German and French offered; the default language is taken", true, {"German", "French"}, "German", true, "",
       false, {"French", "German"}, "German"},
      {"English default with its file, no window", true, {"German", "English"}, "English", false, "", false, {}, "English"},
      {"English default without its file, no window", true, {"German"}, "English", false, "", false, {}, ""},
      {"German (Austria) pre-selects German", true, {"English", "French", "German"}, "English", true, "de-AT", false,
       {"English", "French", "German"}, "German"},
      {"an unknown language falls back to English", true, {"French", "English", "German"}, "French", true, "af-ZA",
       false, {"English", "French", "German"}, "English"},
      {"silent: no window, the pre-selection", true, {"French", "German"}, "English", true, "de-AT", true, {}, "German"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::sim::InitOptions options;
    options.locale = c.locale;
    TranslatedSetup s(options);
    s.WriteSet(c.key_file, c.files);
    // Written in every case, yet never among the offered languages.
    s.Write("shared.translations.German", {"x"});  // engine messages: never offered
    s.f.SetScript({{"Comment", {}}});
    s.f.engine().script.default_language = c.default_language;
    s.f.engine().script.language_prompt = c.prompt;
    s.f.engine().settings.silent = c.silent;
    FakeWindow window;
    // The user takes what the window pre-selected.
    struct Echo : ui::LanguageWindow {
      FakeWindow* inner;
      std::optional<size_t> Choose(const ui::LanguageChoice& choice) override {
        inner->Choose(choice);
        return choice.preselected;
      }
    } echo;
    echo.inner = &window;
    s.f.engine().language_window = &echo;
    // Returns true whether or not a window was shown; only a cancelled choice returns false.
    ASSERT_TRUE(SetUpLanguage(s.f.engine(), s.f.run()));
    EXPECT_EQ(window.shown, !c.offered.empty());
    if (window.shown) {
      // Sorted before comparing, since the cases list the expected languages alphabetically.
      std::vector<std::string> sorted = window.offered.languages;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, c.offered);
      EXPECT_EQ(window.offered.caption, "Select Setup Language");
      EXPECT_EQ(window.offered.ok, "&OK");
    }
    EXPECT_EQ(s.f.vars().GetVariable("LANGUAGE"), c.language);
  }
}

TEST(TranslationsTest, CancelAndMaintenance) {
  TranslatedSetup s;
  s.WriteSet();
  s.f.SetScript({{"Comment", {}}});
  s.f.engine().script.language_prompt = true;
  FakeWindow window;  // answers nothing: cancelled
  s.f.engine().language_window = &window;
  // The window's empty answer makes SetUpLanguage return false.
  EXPECT_FALSE(SetUpLanguage(s.f.engine(), s.f.run()));
  EXPECT_TRUE(window.shown);

  // A maintenance run shows nothing and takes the remembered language.
  TranslatedSetup m;
  m.WriteSet();
  m.f.SetScript({{"Comment", {}}});
  m.f.engine().script.language_prompt = true;
  FakeWindow never;
  m.f.engine().language_window = &never;
  // MAINTENANCE TRUE makes the run read the remembered language from the .lan file named after
  // MSIFILE (app.msi gives app.lan) in ENGINECACHE.
  m.f.vars().DeclareVariable("MAINTENANCE", "TRUE", "test");
  m.f.vars().DeclareVariable("MSIFILE", "C:\\Temp\\zel1\\app.msi", "test");
  m.f.vars().DeclareVariable("ENGINECACHE", "C:\\ProgramData\\Cache\\", "test");
  ASSERT_EQ(m.f.machine().Files().CreateFolderTree("C:\\ProgramData\\Cache"), 0u);
  ASSERT_EQ(m.f.machine().Files().WriteWholeFile("C:\\ProgramData\\Cache\\app.lan", "\xEF\xBB\xBF" "French\r\n"), 0u);
  ASSERT_TRUE(SetUpLanguage(m.f.engine(), m.f.run()));
  EXPECT_FALSE(never.shown);
  EXPECT_EQ(m.f.vars().GetVariable("LANGUAGE"), "French");
}

// Runs one command of the fixture's script with its handler.
void RunCommandAt(ScriptFixture& f, size_t index) {
  // Refreshed before each command so its context reads the parameters in the current language and
  // mode.
  RefreshTranslations(f.engine(), f.run());
  CommandContext ctx = f.At(index);
  FindHandler(ctx.name)(ctx);
}

TEST(TranslationsTest, ParametersFollowTheModeAndTheCompilerVariables) {
  struct Case {
    const char* what;
    std::string locmode;  // "" undefined
    std::string value;    // the Set Variable value as the script now holds it
    std::string greeting; // Localization Variable's value
    std::string expected_value, expected_greeting;
  };
  const Case cases[] = {
      {"undefined: translated while unchanged", "", "Hello", "Good day", "Hallo", "Guten Tag"},
      {"undefined: an edited text stays", "", "Hello there", "Good day", "Hello there", "Guten Tag"},
      {"VARSONLY: only localization variables", "VARSONLY", "Hello", "Good day", "Hello", "Guten Tag"},
      {"ALWAYS: whatever the text now is", "ALWAYS", "Hello there", "Good evening", "Hallo", "Guten Tag"},
  };
  // Without LOCMODE an unchanged "Hello" is translated but an edited text stays; VARSONLY
  // translates only the localization variable; ALWAYS replaces whatever the texts now hold, so
  // "Hello there" still becomes "Hallo" and "Good evening" becomes "Guten Tag".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TranslatedSetup s;
    s.WriteSet();
    s.f.SetScript({{"Set Variable", {"GREETING1", c.value}}, {"Localization Variable", {"$GREETING$", c.greeting}}});
    // Compiler variables are a flat list of name, value, name, value.
    if (!c.locmode.empty()) s.f.engine().script.compiler_variables = {"LOCMODE", c.locmode};
    s.f.vars().DeclareVariable("LANGUAGE", "German", "test");
    RunCommandAt(s.f, 0);
    RunCommandAt(s.f, 1);
    EXPECT_EQ(s.f.vars().GetVariable("GREETING1"), c.expected_value);
    EXPECT_EQ(s.f.vars().GetVariable("GREETING"), c.expected_greeting);
  }
}

TEST(TranslationsTest, CompilerVariablesCaptionsAndReloading) {
  TranslatedSetup s;
  s.WriteSet();
  // The second line of the first command (ordinal 2) carries #APP#.
  s.f.SetScript({{"MessageBox", {"Hello", "Welcome to #APP#", "0", "0", "R"}}});
  // APP fills #APP# in the translated text, and ALWAYS translates whatever the parameters hold.
  s.f.engine().script.compiler_variables = {"APP", "Orbit", "LOCMODE", "ALWAYS"};
  s.f.vars().DeclareVariable("LANGUAGE", "German", "test");
  RefreshTranslations(s.f.engine(), s.f.run());
  CommandContext ctx = s.f.At(0);
  EXPECT_EQ(ctx.Text("title"), "Hallo");
  // The German "Willkommen bei #APP#" has its compiler variable replaced: "Willkommen bei Orbit".
  EXPECT_EQ(ctx.Text("text"), "Willkommen bei Orbit");
  // The form file and component name match regardless of letter case; a component of any other
  // form gives no caption.
  EXPECT_EQ(TranslateCaption(s.f.run(), "Welcome.dfm", "LBLTITLE"), "Willkommen");
  EXPECT_EQ(TranslateCaption(s.f.run(), "other.dfm", "lblTitle"), std::nullopt);

  // "german" is another language name to the loader: the set is read again
  // (here from a changed file).
  s.Write("translations.german", {"Servus", "Gruezi bei #APP#", "Griass di", "Servas"});
  s.f.vars().AssignVariable("LANGUAGE", "german", "test");
  RefreshTranslations(s.f.engine(), s.f.run());
  EXPECT_EQ(s.f.At(0).Text("title"), "Servus");
  // Empty switches translation off without unloading.
  s.f.vars().AssignVariable("LANGUAGE", "", "test");
  RefreshTranslations(s.f.engine(), s.f.run());
  EXPECT_EQ(s.f.At(0).Text("title"), "Hello");
}

TEST(TranslationsTest, DamagedSetsRaiseTheRunTimeError) {
  // A language without its file, and a language file shorter than the keys.
  TranslatedSetup missing;
  missing.WriteSet();
  missing.f.SetScript({{"Set Variable", {"X", "Hello"}}});
  missing.f.vars().DeclareVariable("LANGUAGE", "Spanish", "test");
  // Spanish is asked for but the set has no translations.Spanish, so the refresh throws.
  EXPECT_THROW(RefreshTranslations(missing.f.engine(), missing.f.run()), EScriptError);

  TranslatedSetup short_file;
  short_file.WriteSet();
  // One German line against four keys.
  short_file.Write("translations.German", {"Hallo"});
  short_file.f.SetScript({{"MessageBox", {"Hello", "Welcome to #APP#", "0", "0", "R"}}});
  short_file.f.engine().script.compiler_variables = {"LOCMODE", "ALWAYS"};
  short_file.f.vars().DeclareVariable("LANGUAGE", "German", "test");
  // The refresh itself does not throw; the error comes only when a missing line is read.
  RefreshTranslations(short_file.f.engine(), short_file.f.run());
  EXPECT_EQ(short_file.f.At(0).Text("title"), "Hallo");
  EXPECT_THROW(short_file.f.At(0).Text("text"), EScriptError);
}

TEST(TranslationsTest, ALanguagesEngineMessagesReplaceTheEngineTexts) {
  TranslatedSetup s;
  s.WriteSet();
  // 126 empty lines with only index 115 filled, where the test expects the kSetupCancelled text.
  std::vector<std::string> block(126, "");
  block[115] = "Installation abgebrochen";
  s.Write("shared.translations.German", block);
  s.f.SetScript({{"Comment", {}}});
  s.f.vars().DeclareVariable("LANGUAGE", "German", "test");
  RefreshTranslations(s.f.engine(), s.f.run());
  EXPECT_EQ(base::EngineMessage(base::msg::kSetupCancelled), "Installation abgebrochen");
  // Engine messages are held outside the fixture, so they are reset to keep the German text out of
  // later tests.
  base::ResetEngineMessages();
}

}  // namespace
}  // namespace kestrawl::script
