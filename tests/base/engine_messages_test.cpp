/*
 * Checks the engine message table, indexed 1 to kEngineMessageCount. The defaults are English
 * texts, and indexes outside that range read as empty. LoadEngineMessages reads an unnamed block
 * and then blocks each headed by a language-name line, replacing the table block by block until it
 * reaches the block of the user's language, matched ignoring case. TearDown resets the table so no
 * test sees another's texts. The last test checks how Windows language ids map to names and back.
 */
#include "base/engine_messages.h"

#include <gtest/gtest.h>

#include "base/language_names.h"

namespace kestrawl::base {
namespace {

// A block of 126 lines whose line n reads "<tag> n" (the reserved lines too).
std::string Block(const std::string& tag) {
  std::string text;
  for (int n = 1; n <= kEngineMessageCount; ++n) text += tag + " " + std::to_string(n) + "\r\n";
  return text;
}

class EngineMessagesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetEngineMessages(); }
};

TEST_F(EngineMessagesTest, DefaultsAreTheEnglishTexts) {
  EXPECT_EQ(EngineMessage(msg::kSetupCancelled), "Setup cancelled");
  EXPECT_EQ(EngineMessage(msg::kCancelQuestion), "Are you sure you want to cancel?");
  EXPECT_EQ(EngineMessage(msg::kDownloadStatusFirst), "");
  EXPECT_EQ(EngineMessage(msg::kDownloadStatusFirst + 1), "Locating resource");
  EXPECT_EQ(EngineMessage(msg::kDownloadStatusFirst + 33), "Accept ranges");
  EXPECT_EQ(EngineMessage(88).substr(0, 29), "A previously executed setup s");
  EXPECT_EQ(EngineMessage(msg::kNoVersionInformation), "<no version information>");
  // 0 and 127 lie just outside 1 to 126 and give an empty text.
  EXPECT_EQ(EngineMessage(0), "");
  EXPECT_EQ(EngineMessage(127), "");
}

TEST_F(EngineMessagesTest, BlocksReplaceTheTableUntilTheUsersLanguage) {
  struct Case {
    const char* what;
    std::string file;
    const char* user_language;
    const char* line_116;  // "" for an emptied line
  };
  const std::string blocks = Block("unnamed") + "French\r\n" + Block("fr") + "English\r\n" + Block("en") +
                             "German\r\n" + Block("de");
  // The language match ignores case ("english", "FRENCH"). A user language with no block loads
  // every block, so the last, German, wins. A leading byte-order mark is skipped, and a block cut
  // short leaves its missing lines empty.
  const Case cases[] = {
      {"the unnamed block alone", Block("unnamed"), "German", "unnamed 116"},
      {"stops after the user's block", blocks, "english", "en 116"},
      {"the first named block", blocks, "FRENCH", "fr 116"},
      {"no block of the user's language: the last one stays", blocks, "Spanish", "de 116"},
      {"with a byte-order mark", "\xEF\xBB\xBF" + Block("bom"), "", "bom 116"},
      {"a file ending inside a block empties the rest", Block("unnamed") + "French\r\nfr 1\r\nfr 2\r\n", "French",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEngineMessages();
    LoadEngineMessages(c.file, c.user_language);
    EXPECT_EQ(EngineMessage(msg::kSetupCancelled), c.line_116);
    EXPECT_EQ(EngineMessage(95), "") << "reserved lines are dropped";
  }
  // A file of the unnamed, French and English blocks gives English to a
  // Spanish user; LF line ends and no final line end read as well.
  ResetEngineMessages();
  LoadEngineMessages(Block("unnamed") + "French\r\n" + Block("fr") + "English\r\n" + Block("en"), "Spanish");
  EXPECT_EQ(EngineMessage(msg::kOk), "en 38");
  LoadEngineMessages(Block("unnamed") + "French\r\nfr 1\nfr 2", "French");
  EXPECT_EQ(EngineMessage(2), "fr 2");
  EXPECT_EQ(EngineMessage(3), "");
}

TEST(LanguageNamesTest, NamesAndIdentifiers) {
  // For 3079 the second argument, "German", is the answer. Id 1033 gives English whatever name is
  // passed, as do 1078 with "Afrikaans" and 0.
  EXPECT_EQ(LanguageNameOf(1031, ""), "German");
  EXPECT_EQ(LanguageNameOf(3082, ""), "Spanish");
  // German (Austria) is not in the table: its English language name is.
  EXPECT_EQ(LanguageNameOf(3079, "German"), "German");
  EXPECT_EQ(LanguageNameOf(1033, "French"), "English");
  EXPECT_EQ(LanguageNameOf(1078, "Afrikaans"), "English");
  EXPECT_EQ(LanguageNameOf(0, ""), "English");
  // Name lookup ignores case and accepts the spelling "PORTUGESE". An unknown name gives the
  // string "1033".
  EXPECT_EQ(LanguageIdOf("german"), "1031");
  EXPECT_EQ(LanguageIdOf("Portuguese (Brazil)"), "1046");
  EXPECT_EQ(LanguageIdOf("PORTUGESE (PORTUGAL)"), "2070");
  EXPECT_EQ(LanguageIdOf("Klingon"), "1033");
}

}  // namespace
}  // namespace kestrawl::base
