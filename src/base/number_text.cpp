/*
 * Reads integers from text through std::from_chars, after first removing the blanks and the
 * leading '+' that IntegerSyntax allows. Hexadecimal digit strings and byte pairs are read digit
 * by digit through HexDigitValue. ParseInteger is defined here and instantiated for the four
 * integer types the header declares as extern templates.
 */
#include "base/number_text.h"

#include <charconv>

#include "base/text.h"

namespace kestrawl::base {

namespace {

// Space and the control characters tab (9) through carriage return (13); kAround uses Trim
// instead, which drops every byte up to and including space.
bool IsLeadingBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

template <typename Int>
std::optional<Int> ParseInteger(std::string_view text, IntegerSyntax syntax) {
  switch (syntax.blanks) {
    case Blanks::kNone: break;
    case Blanks::kAround: text = Trim(text); break;
    case Blanks::kLeading:
      while (!text.empty() && IsLeadingBlank(text.front())) text.remove_prefix(1);
      break;
  }
  // std::from_chars never accepts '+' itself, so without this step "+5" is refused.
  if (syntax.plus && !text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // One sign only: "+-5" is no number.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  Int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, syntax.radix);
  // An out-of-range value is an error from from_chars and so gives nullopt; stop short of end
  // means text followed the digits, e.g. "12ab" in radix 10.
  if (ec != std::errc() || (stop != end && !syntax.trailing_text)) return std::nullopt;
  return value;
}

template std::optional<int32_t> ParseInteger<int32_t>(std::string_view, IntegerSyntax);
template std::optional<int64_t> ParseInteger<int64_t>(std::string_view, IntegerSyntax);
template std::optional<uint32_t> ParseInteger<uint32_t>(std::string_view, IntegerSyntax);
template std::optional<uint64_t> ParseInteger<uint64_t>(std::string_view, IntegerSyntax);

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> ParseHexDigits(std::string_view text, size_t max_digits) {
  // With at most 16 digits the value fits in 64 bits ("ffffffffffffffff" is 2^64-1), so the loop
  // cannot overflow.
  if (text.empty() || text.size() > max_digits || max_digits > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<std::string> HexToBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // E.g. "4a" gives high 4 and low 10, so the byte is 4*16+10 = 74.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace kestrawl::base
