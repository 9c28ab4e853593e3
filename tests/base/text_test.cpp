/*
 * Checks the UTF-8 and UTF-16 conversions and the Unicode-aware case-insensitive compare, find and
 * replace helpers.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace kestrawl::base {
namespace {

TEST(TextTest, Utf16RoundTripKeepsEveryPlane) {
  const std::string samples[] = {"", "plain", "Grüße", "日本語", "emoji 😀 end"};
  for (const auto& s : samples) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  // 😀 lies outside the Basic Multilingual Plane and needs a surrogate pair of two UTF-16 units.
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
  // Each byte of the overlong pair becomes its own replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(TextTest, CaseRulesCoverNonLatinScripts) {
  EXPECT_TRUE(EqualsNoCase("TargetDir", "TARGETDIR"));
  EXPECT_TRUE(EqualsNoCase("ÄÖÜ", "äöü"));
  EXPECT_TRUE(EqualsNoCase("ΣΟΦΙΑ", "σοφια"));
  EXPECT_FALSE(EqualsNoCase("abc", "abd"));
  // ß uppercases to two letters, so the text grows.
  EXPECT_EQ(ToUpper("straße"), "STRASSE");
  EXPECT_EQ(ToLower("ÉCOLE"), "école");
  EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
  EXPECT_TRUE(StartsWithNoCase("HKEY_Local", "hkey_"));
  EXPECT_TRUE(EndsWithNoCase("Setup.EXE", ".exe"));
}

TEST(TextTest, FindAndReplaceIgnoreCase) {
  struct Case {
    std::string_view text, needle;
    size_t from, found;
  };
  // An empty needle is found at from while from is at most the length, and is npos past it.
  const Case cases[] = {
      {"a$NEWLINE$b", "$newline$", 0, 1},
      {"xAbab", "AB", 2, 3},
      {"Grüße", "GRÜ", 0, 0},
      {"abc", "abcd", 0, std::string_view::npos},
      {"abc", "", 3, 3},
      {"abc", "", 4, std::string_view::npos},
      {"abc", "x", 0, std::string_view::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.needle));
    EXPECT_EQ(FindNoCase(c.text, c.needle, c.from), c.found);
  }
  EXPECT_EQ(ReplaceAllNoCase("a[~]B[~]c", "[~]", "~"), "a~B~c");
  EXPECT_EQ(ReplaceAllNoCase("one$Newline$two$NEWLINE$", "$newline$", "\n"), "one\ntwo\n");
  // An empty needle replaces nothing and the text comes back as it was.
  EXPECT_EQ(ReplaceAllNoCase("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace kestrawl::base
