// Web media blocks: the password table and its scrambling.
#include "script/web_media_blocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/compiled_script.h"

namespace kestrawl::script {
namespace {

TEST(WebMediaPasswordTest, DescramblesTheThreeSteps) {
  // "ab" -> swapped hex "1626" -> XOR with position "1705" -> hex "31373035".
  struct Case {
    std::string scrambled;
    std::optional<std::string> expected;
  } cases[] = {
      {"31373035", "ab"},
      {"", ""},
      {"3137", "a"},            // "17" -> "16", swapped 0x61
      {"3836", "x"},            // "86" -> "87", swapped 0x78
      {"3", std::nullopt},      // odd length
      {"zz", std::nullopt},     // not hex
      {"31", std::nullopt},     // "1" is one digit only
      {"3137303G", std::nullopt},
  };
  // An empty scrambled text gives an empty password, not a failure.
  for (const Case& c : cases) EXPECT_EQ(DescramblePassword(c.scrambled), c.expected) << c.scrambled;
}

TEST(WebMediaPasswordTest, LooksUpByNameWithOfflineFallback) {
  CompiledScript script;
  // A flat list of block name, scrambled password pairs.
  script.web_media_blocks = {"Main", "31373035", "OFFLINE", "3836", "Broken", "zz"};
  // The name matches regardless of letter case and with a trailing backslash.
  EXPECT_EQ(WebBlockPassword(script, "main"), "ab");
  EXPECT_EQ(WebBlockPassword(script, "MAIN\\"), "ab");
  // A block with no entry of its own takes the OFFLINE entry's password.
  EXPECT_EQ(WebBlockPassword(script, "Other"), "x");
  // A password that does not descramble comes back as "".
  EXPECT_EQ(WebBlockPassword(script, "Broken"), "");
  // An odd count leaves "dangling" without a password; with no OFFLINE entry either, both lookups
  // give "".
  script.web_media_blocks = {"Main", "31373035", "dangling"};
  EXPECT_EQ(WebBlockPassword(script, "Other"), "");
  EXPECT_EQ(WebBlockPassword(script, "dangling"), "");
}

TEST(WebMediaPasswordTest, ScrambledPasswordsReadBack) {
  // Round trips include non-ASCII bytes; the scrambled form must use only uppercase hex digits.
  for (const char* password : {"", "a", "s3cret pw", "Ümlaut €", "\x01\x7F\xFF"}) {
    const std::string scrambled = ScramblePassword(password);
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos) << scrambled;
    EXPECT_EQ(DescramblePassword(scrambled).value_or("<bad>"), password);
  }
}

}  // namespace
}  // namespace kestrawl::script
