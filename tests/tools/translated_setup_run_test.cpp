// A setup with a German translation, built with `kestrawl build` and run
// silently: the builder's translation files meet the engine's reading of
// them.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "support/built_setup.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;

// GREETING is set as a plain command value and FAREWELL as a localization variable, so the two
// reach their German text through different kinds of entry; LANGUAGE comes first in the written
// value to show which language, if any, was used.
constexpr char kScript[] =
    "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
    "Set Variable: variable=GREETING value=Welcome\n"
    "Localization Variable: variable=FAREWELL value=Goodbye\n"
    "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Translated\" value_name=Texts "
    "data=\"$LANGUAGE$|$GREETING$|$FAREWELL$\" string_type=TRUE\n"
    "Apply Changes: result=RESULT apply_plan=TRUE\n";

constexpr char kGerman[] =
    "[command: Set Variable / value]\n"
    "original = Welcome\n"
    "text = Willkommen\n"
    "\n"
    "[variable: FAREWELL]\n"
    "original = Goodbye\n"
    "text = Auf Wiedersehen\n";

// The engine cache's ".lan" file, when the installation left one.
std::string RememberedLanguage(const BuiltSetup& setup) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(setup.HostC("")))
    if (entry.path().extension() == ".lan") return testing::ReadHostFile(entry.path().string());
  return "<none>";
}

TEST(TranslatedSetupRunTest, TheLanguageComesFromTheCommandLineTheLocaleOrNowhere) {
  BuiltSetup setup;
  setup.WriteScript(kScript, "language-prompt = true\n", "Translated");
  setup.WriteProjectFile("translations/German.txt", kGerman);
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  struct Case {
    const char* what;
    std::string locale;
    std::vector<std::string> args;
    const char* texts;
    const char* remembered;
  };
  // Each case re-initialises the machine with its locale; an emptied LANGUAGE both leaves the
  // texts untranslated and leaves no ".lan" file behind.
  const Case cases[] = {
      {"LANGUAGE on the command line", "en-US", {"/s", "LANGUAGE=German"}, "German|Willkommen|Auf Wiedersehen",
       "German\r\n"},
      {"a German (Austria) user: pre-selected", "de-AT", {"/s"}, "German|Willkommen|Auf Wiedersehen", "German\r\n"},
      // The only language carried is German: the window would offer it
      // first, so a silent run takes it too.
      {"an English user with German alone offered", "en-US", {"/s"}, "German|Willkommen|Auf Wiedersehen",
       "German\r\n"},
      {"LANGUAGE emptied: nothing translated", "de-AT", {"/s", "LANGUAGE="}, "|Welcome|Goodbye", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The locale is the only input that differs between the second and third cases, neither of
    // which sets LANGUAGE.
    ASSERT_EQ(setup.Kestrawl({"machine", "init", "--force", "--locale", c.locale}).exit_code, 0);
    RunResult r = setup.Run(c.args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    RunResult texts = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Translated", "Texts"});
    ASSERT_EQ(texts.exit_code, 0) << texts.err;
    EXPECT_EQ(texts.out, std::string(c.texts) + "\n");
    EXPECT_EQ(RememberedLanguage(setup), c.remembered);
  }
}

TEST(TranslatedSetupRunTest, ALanguageWithoutItsFileEndsTheRunWithTheRunTimeError) {
  BuiltSetup setup;
  // No language prompt here, unlike the first test.
  setup.WriteScript(kScript, "", "Translated");
  setup.WriteProjectFile("translations/German.txt", kGerman);
  ASSERT_EQ(setup.Build().exit_code, 0);
  // The snapshot is taken before the run so the comparison at the end can show that the failed run
  // changed nothing on the machine.
  const std::string before = setup.Snapshot();
  RunResult r = setup.Run({"/s", "LANGUAGE=Spanish"});
  // Only the low byte of 1603 survives as the process exit status, so the test expects 1603 &
  // 0xFF, which is 67.
  EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.out << r.err;
  // The message names the missing resource, translations.Spanish, since the build carries German
  // only.
  EXPECT_NE(r.err.find("translations.Spanish"), std::string::npos) << r.err;
  EXPECT_EQ(testing::SnapshotDifference(before, setup.Snapshot()), "");
}

}  // namespace
}  // namespace kestrawl
