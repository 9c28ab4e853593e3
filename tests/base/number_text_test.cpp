/*
 * Checks the text-to-number helpers. ParseInteger reads signed and unsigned 32- and 64-bit values
 * under an IntegerSyntax that decides whether "+" is allowed, which blanks may surround the
 * digits, whether text may follow and which radix applies. Any refusal, overflow included, gives
 * std::nullopt. The hex helpers map single digits, parse up to a digit limit and turn digit pairs
 * into bytes.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrawl::base {
namespace {

// The ways callers write their integers.
constexpr IntegerSyntax kDigitsOnly{};                                      // stored counts, handles
// The default syntax already accepts "-"; this one adds "+".
constexpr IntegerSyntax kScriptNumber{.plus = true};                        // script parameters
constexpr IntegerSyntax kRecordField{.plus = true, .blanks = Blanks::kAround};  // change records
// Spaces, \t, \v and \f are skipped before the number, but "\x01" is refused, unlike in
// kRecordField where it counts as a blank.
constexpr IntegerSyntax kCommandLine{.plus = true, .blanks = Blanks::kLeading};  // project, CLI, facts
// Digits end at the first other character (" 80abc" gives 80). Having no digits at all, or
// overflowing, still fails.
constexpr IntegerSyntax kLeadingNumber{.plus = true, .blanks = Blanks::kLeading, .trailing_text = true};
// No sign and no "0x" prefix are accepted; digits of either case are.
constexpr IntegerSyntax kHex{.radix = 16};

template <typename Int>
struct Case {
  const char* text;
  IntegerSyntax syntax;
  std::optional<Int> expected;
};

// N is deduced from the array, so each test passes its table as it stands.
template <typename Int, size_t N>
void Check(const Case<Int> (&cases)[N]) {
  for (const Case<Int>& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ParseInteger<Int>(c.text, c.syntax), c.expected);
  }
}

TEST(ParseIntegerTest, SignedThirtyTwoBits) {
  // The limits sit exactly at the type's bounds: 2147483647 and -2147483648 parse, while one
  // further in either direction fails. "-0" gives 0.
  const Case<int32_t> cases[] = {
      {"0", kDigitsOnly, 0},
      {"007", kDigitsOnly, 7},
      {"-12", kDigitsOnly, -12},
      {"-0", kDigitsOnly, 0},
      {"+12", kDigitsOnly, std::nullopt},
      {"+12", kScriptNumber, 12},
      {"-", kScriptNumber, std::nullopt},
      {"+", kScriptNumber, std::nullopt},
      {"", kScriptNumber, std::nullopt},
      {"+-5", kScriptNumber, std::nullopt},
      {"--5", kScriptNumber, std::nullopt},
      {"- 5", kScriptNumber, std::nullopt},
      {" 5", kScriptNumber, std::nullopt},
      {"5 ", kScriptNumber, std::nullopt},
      {"5x", kScriptNumber, std::nullopt},
      {"0x10", kScriptNumber, std::nullopt},
      {"1.5", kScriptNumber, std::nullopt},
      {"2147483647", kScriptNumber, 2147483647},
      {"-2147483648", kScriptNumber, INT32_MIN},
      {"2147483648", kScriptNumber, std::nullopt},
      {"-2147483649", kScriptNumber, std::nullopt},
      {"99999999999999999999", kScriptNumber, std::nullopt},
      {" \t+7\r\n", kRecordField, 7},
      {"\x01-7 ", kRecordField, -7},  // every character up to the space is a blank
      {" ", kRecordField, std::nullopt},
      {"+ 7", kRecordField, std::nullopt},
      {" 7", kCommandLine, 7},
      {"\v\f+7", kCommandLine, 7},
      {"7 ", kCommandLine, std::nullopt},
      {"\x01" "7", kCommandLine, std::nullopt},
      {" 80abc", kLeadingNumber, 80},
      {"80 ", kLeadingNumber, 80},
      {"abc", kLeadingNumber, std::nullopt},
      {"99999999999", kLeadingNumber, std::nullopt},
  };
  Check(cases);
}

TEST(ParseIntegerTest, SignedSixtyFourBits) {
  const Case<int64_t> cases[] = {
      {"9223372036854775807", kDigitsOnly, INT64_MAX},
      {"-9223372036854775808", kDigitsOnly, INT64_MIN},
      {"9223372036854775808", kDigitsOnly, std::nullopt},
      {"-9223372036854775809", kScriptNumber, std::nullopt},
      {"+4294967296", kScriptNumber, 4294967296},
      {"+4294967296", kDigitsOnly, std::nullopt},
      {" 512 ", kRecordField, 512},
      {"12abc", kLeadingNumber, 12},
  };
  Check(cases);
}

TEST(ParseIntegerTest, UnsignedTypesRefuseEverySign) {
  // Unsigned types refuse "-" even in "-0". "1FfFfFfFf" is 0x1FFFFFFFF, one bit wider than
  // UINT32_MAX, so it fails.
  const Case<uint32_t> small[] = {
      {"4294967295", kDigitsOnly, UINT32_MAX},
      {"4294967296", kDigitsOnly, std::nullopt},
      {"-1", kDigitsOnly, std::nullopt},
      {"-0", kCommandLine, std::nullopt},
      {" -5", kCommandLine, std::nullopt},
      {"+5", kDigitsOnly, std::nullopt},
      {"+5", kScriptNumber, 5},
      {"1.2", kDigitsOnly, std::nullopt},
      {"ffffffff", kHex, UINT32_MAX},
      {"1FfFfFfFf", kHex, std::nullopt},
  };
  Check(small);
  const Case<uint64_t> large[] = {
      {"18446744073709551615", kCommandLine, UINT64_MAX},
      {"18446744073709551616", kCommandLine, std::nullopt},
      {"-1", kLeadingNumber, std::nullopt},
      {"000000000000000000001", kHex, 1},  // leading zeros are no limit here
      {"0x10", kHex, std::nullopt},
      {" 1f", IntegerSyntax{.blanks = Blanks::kLeading, .radix = 16}, 31},
      {"g", kHex, std::nullopt},
  };
  Check(large);
}

TEST(HexTest, DigitsNumbersAndBytes) {
  const std::string digits = "0123456789abcdefABCDEF";
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  // Both letter cases give 10 to 15.
  for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
  // The string is built with length 11 so the NUL is tested too. The other characters border the
  // digit and letter ranges.
  for (char c : std::string("gG/:@`x -+\0", 11)) EXPECT_EQ(HexDigitValue(c), -1) << int(c);

  const struct {
    const char* text;
    size_t max_digits;
    std::optional<uint64_t> expected;
  } numbers[] = {
      {"0", 8, 0},
      {"fFfFfFfF", 8, 0xFFFFFFFFu},
      {"000000001", 8, std::nullopt},  // leading zeros count
      {"", 8, std::nullopt},
      {"7", 2, 7},
      {"100", 2, std::nullopt},
      {" 1", 2, std::nullopt},
      {"+1", 2, std::nullopt},
      {"0x1", 8, std::nullopt},
      {"ffffffffffffffff", 16, UINT64_MAX},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(ParseHexDigits(n.text, n.max_digits), n.expected);
  }

  const struct {
    const char* text;
    std::optional<std::string> expected;
  } pairs[] = {
      {"", ""},
      {"00ff7F", std::string("\x00\xff\x7f", 3)},
      {"414", std::nullopt},
      {"4G", std::nullopt},
      {"41 42", std::nullopt},
      {"0x41", std::nullopt},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(HexToBytes(p.text), p.expected);
  }
}

}  // namespace
}  // namespace kestrawl::base
