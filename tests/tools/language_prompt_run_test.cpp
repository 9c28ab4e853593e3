// A built setup that may ask for its language: kestrawl build ships the user
// interface module beside it even without pages, and an interactive run
// loads it only to show the window, so one with no translations to offer
// runs to its end without a display. One with translations shows the
// window (offscreen, played by the UI driver), records the choice with
// /record and plays it back with /answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;
using testing::ZPath;

TEST(LanguagePromptRunTest, TheModuleTravelsWithASetupThatMayAskAndIsLoadedOnlyToShowTheWindow) {
  const struct {
    const char* header;
    bool shipped;
  } cases[] = {{"language-prompt = true\n", true}, {"language-prompt = false\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    BuiltSetup setup;
    setup.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Ran data=yes string_type=TRUE\n",
        c.header);
    const RunResult built = setup.Build();
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    EXPECT_EQ(fs::exists(setup.out() + "/kestrawl-ui-qt.so"), c.shipped);

    const RunResult r = setup.Run({}, {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const RunResult value = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Ran"});
    EXPECT_EQ(value.out, "yes\n") << value.err;
  }
}

// A setup without pages whose support folder carries English and German
// translations; it writes the language it ran in to the registry.
class LanguageWindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Language data=$LANGUAGE$ "
        "string_type=TRUE\n",
        "language-prompt = true\ndefault-language = English\n", "Orbit");
    const char* kRow = "{00000000-0000-0000-0000-000000000001}";
    setup_.WriteProjectFile("support/Orbit.mtx", std::string(kRow) + "\r\n");
    setup_.WriteProjectFile("support/translations.Map", "\r\n");
    setup_.WriteProjectFile("support/translations.Original", "Hello\r\n");
    setup_.WriteProjectFile("support/translations.English", "Hello\r\n");
    setup_.WriteProjectFile("support/translations.German", "Hallo\r\n");
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  RunResult Interactive(const std::string& steps, const std::vector<std::string>& args = {}) {
    const std::string driver = setup_.dir() / "driver.txt";
    testing::WriteHostFile(driver, steps);
    return setup_.Run(args, {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver});
  }
  std::string Language() {
    return setup_.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Language"}).out;
  }
  std::string Trace() { return testing::Utf16FileText(testing::ReadHostFile(setup_.dir() / "trace.log")); }

  BuiltSetup setup_;
};

TEST_F(LanguageWindowRunTest, TheChoiceInTheWindowIsRecordedAndPlayedBack) {
  const std::string recorded = setup_.dir() / "recorded.txt";
  const std::string shot = setup_.dir() / "language.png";
  const RunResult r = Interactive("screenshot " + shot + "\nlanguage German\n", {"/record=" + ZPath(recorded)});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Language(), "German\n");
  EXPECT_TRUE(fs::exists(shot));
  const std::string answers = testing::ReadHostFile(recorded);
  EXPECT_NE(answers.find("[1 language]\r\nlanguage = German\r\n"), std::string::npos) << answers;

  ASSERT_EQ(setup_.Kestrawl({"machine", "init", "--force"}).exit_code, 0);
  const RunResult played = setup_.Run({"/answers=" + ZPath(recorded)}, {"QT_QPA_PLATFORM=", "DISPLAY="});
  ASSERT_EQ(played.exit_code, 0) << played.out << played.err;
  EXPECT_EQ(Language(), "German\n");
}

TEST_F(LanguageWindowRunTest, CancelEndsTheRunAndAWindowThatCannotBeAnsweredFailsIt) {
  const RunResult cancelled = Interactive("cancel\n");
  EXPECT_EQ(cancelled.exit_code, 0) << cancelled.err;  // the user's choice, not a failure
  EXPECT_EQ(Language(), "");

  const struct {
    const char* what;
    std::vector<std::string> env;
    const char* answers;  // null: none
    const char* reason;
  } failures[] = {
      {"no display", {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="}, nullptr,
       "cannot show the language window: "},
      {"no language section", {}, "[1 message]\r\nbutton = OK\r\n",
       "the answer file has no answer for the language window"},
      {"a language not offered", {}, "[1 language]\r\nlanguage = Dutch\r\n",
       "the language window does not offer the language Dutch"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"/l=" + ZPath(setup_.dir() / "trace.log")};
    if (c.answers != nullptr) {
      testing::WriteHostFile(setup_.dir() / "answers.txt", c.answers);
      args.push_back("/answers=" + ZPath(setup_.dir() / "answers.txt"));
    }
    const RunResult r = setup_.Run(args, c.env);
    EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.out << r.err;
    EXPECT_NE(Trace().find(c.reason), std::string::npos) << Trace();
    EXPECT_EQ(Language(), "");
  }
}

}  // namespace
}  // namespace kestrawl
