// Reading numbers and hexadecimal data from text: the one integer reader
// every layer uses, with the few ways callers write their numbers spelled
// out as options, and the hexadecimal digit, number and byte-pair readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrawl::base {

// Blanks a number may have around it.
enum class Blanks {
  kNone,     // none at all
  kAround,   // any characters up to and including the space, on both sides
  kLeading,  // space, tab, line feed, vertical tab, form feed or carriage return, before it only
};

// How a caller writes its integers. A '-' is read by the signed types only;
// the unsigned ones refuse it.
struct IntegerSyntax {
  bool plus = false;                // a leading '+' is accepted
  Blanks blanks = Blanks::kNone;    // blanks allowed around the number
  int radix = 10;                   // 10, or 16 for digits 0-9, a-f, A-F (no "0x")
  bool trailing_text = false;       // text after the digits is ignored rather than refused
};

// The integer the text holds, written as `syntax` allows: an optional sign,
// then at least one digit. nullopt for anything else and for a value outside
// Int's range (never cut short or wrapped). Int is int32_t, int64_t,
// uint32_t or uint64_t.
template <typename Int>
std::optional<Int> ParseInteger(std::string_view text, IntegerSyntax syntax = {});

extern template std::optional<int32_t> ParseInteger<int32_t>(std::string_view, IntegerSyntax);
extern template std::optional<int64_t> ParseInteger<int64_t>(std::string_view, IntegerSyntax);
extern template std::optional<uint32_t> ParseInteger<uint32_t>(std::string_view, IntegerSyntax);
extern template std::optional<uint64_t> ParseInteger<uint64_t>(std::string_view, IntegerSyntax);

// Value of one hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int HexDigitValue(char c);

// One to max_digits (at most 16) hexadecimal digits and nothing else: no
// prefix, sign or blanks; leading zeros count as digits.
std::optional<uint64_t> ParseHexDigits(std::string_view text, size_t max_digits);

// Pairs of hexadecimal digits, high digit first, as bytes. An odd digit count
// or any other character gives nullopt rather than shorter data.
std::optional<std::string> HexToBytes(std::string_view text);

}  // namespace kestrawl::base
