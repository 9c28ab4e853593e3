/*
 * Converts the numeric value kinds to and from decimal text. Floating point values are held as the
 * raw bytes of the native type; FloatToText offers the shortest decimal only when FloatFromText
 * turns that decimal back into the very same bytes, and otherwise returns nullopt so the bytes are
 * kept instead. Currency is an integer scaled by 10000 and written with up to four decimals.
 * SmallestIntegerKind and IntegerFits choose and check integer widths.
 */
#include "ui/forms/form_number.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace kestrawl::ui::forms {

namespace {

// The 10-byte kind maps onto long double only where long double is that
// format (x86); elsewhere such values are always written as raw bytes.
constexpr bool kLongDoubleIsExtended =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;

// Copies sizeof(T) bytes from raw, so the caller must check the size first, as FloatToText does.
// to_chars with no format gives the shortest text that parses back to the same value.
template <typename T>
std::optional<std::string> Shortest(std::string_view raw) {
  T value;
  std::memcpy(&value, raw.data(), sizeof(T));
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return std::nullopt;
  return std::string(buffer, result.ptr);
}

template <typename T>
bool Parse(std::string_view text, T* value) {
  // The whole text must be consumed: "1.5x" fails.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Only a plain decimal: digits with an optional sign, point and exponent
// (from_chars alone would also take "inf", "nan" and hexadecimal forms).
bool IsDecimal(std::string_view text) {
  // Digits on either side of the point count, so "1.", ".5" and "-.5" pass, while "+1", "." and
  // "1e" fail.
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace

size_t FloatSize(ValueKind kind) {
  switch (kind) {
    case ValueKind::kExtended: return 10;
    case ValueKind::kSingle: return 4;
    case ValueKind::kDate:
    case ValueKind::kDouble: return 8;
    // 0 marks a kind that is not a floating point kind, which FloatToText treats as having no
    // text.
    default: return 0;
  }
}

std::optional<std::string> FloatToText(ValueKind kind, std::string_view raw) {
  if (FloatSize(kind) == 0 || raw.size() != FloatSize(kind)) return std::nullopt;
  std::optional<std::string> text;
  if (kind == ValueKind::kSingle) {
    text = Shortest<float>(raw);
  } else if (kind == ValueKind::kExtended) {
    if constexpr (kLongDoubleIsExtended) {
      long double value = 0;
      // Only 10 bytes are copied; the rest of the zero-initialized long double stays 0.
      std::memcpy(&value, raw.data(), 10);
      char buffer[128];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
      if (result.ec == std::errc()) text = std::string(buffer, result.ptr);
    }
  } else {
    text = Shortest<double>(raw);
  }
  // NaN and infinities come out as words; odd 10-byte patterns read back as
  // something else. Both keep their bytes instead.
  if (!text || !IsDecimal(*text)) return std::nullopt;
  std::string again;
  // The bytes must come back identical, so a value whose shortest text parses to different bytes
  // keeps its raw form.
  if (!FloatFromText(kind, *text, &again) || again != raw) return std::nullopt;
  return text;
}

bool FloatFromText(ValueKind kind, std::string_view text, std::string* raw) {
  if (!IsDecimal(text)) return false;
  if (kind == ValueKind::kSingle) {
    float value;
    if (!Parse(text, &value)) return false;
    raw->assign(reinterpret_cast<const char*>(&value), 4);
    return true;
  }
  if (kind == ValueKind::kExtended) {
    if constexpr (kLongDoubleIsExtended) {
      long double value;
      if (!Parse(text, &value)) return false;
      // Keeps only the first 10 bytes of the long double, the same span FloatToText copies in.
      raw->assign(reinterpret_cast<const char*>(&value), 10);
      return true;
    }
    // Without a 10-byte long double, no text is accepted for the 10-byte kind.
    return false;
  }
  if (kind != ValueKind::kDouble && kind != ValueKind::kDate) return false;
  double value;
  if (!Parse(text, &value)) return false;
  raw->assign(reinterpret_cast<const char*>(&value), 8);
  return true;
}

std::string CurrencyToText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Magnitude as unsigned so that the lowest number has one too.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // The whole part comes first: 12345 gives "1", -15000 gives "-1".
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Padded to four places, then trailing zeros are stripped: 5 becomes "0005", so 5 gives
    // "0.0005" and 5000 becomes "5", giving "-1.5".
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

// Integer and fraction digits build one scaled number, which is then padded to four places: "-1.5"
// collects 15 with 1 place and becomes 15000, then -15000. More than four places, "1.", ".5" and
// any trailing text are refused.
bool CurrencyFromText(std::string_view text, int64_t* scaled) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t magnitude = 0;
  size_t digits = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // the lowest number's magnitude
  auto add = [&](uint64_t digit) {
    // Passes only while magnitude * 10 + digit stays at or below 2^63, tested without overflowing.
    if (magnitude > (kLimit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
    return true;
  };
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    if (!add(static_cast<uint64_t>(text[i] - '0'))) return false;
  if (digits == 0) return false;
  size_t places = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++places)
      if (places == 4 || !add(static_cast<uint64_t>(text[i] - '0'))) return false;
    if (places == 0) return false;
  }
  if (i != text.size()) return false;
  for (; places < 4; ++places)
    if (!add(0)) return false;
  // A magnitude of 2^63 fits only as a negative number.
  if (!negative && magnitude == kLimit) return false;
  *scaled = negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

ValueKind SmallestIntegerKind(int64_t number) {
  // The boundaries are inclusive: 127 stays kInt8 and 128 becomes kInt16.
  if (number >= -128 && number <= 127) return ValueKind::kInt8;
  if (number >= -32768 && number <= 32767) return ValueKind::kInt16;
  if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())
    return ValueKind::kInt32;
  return ValueKind::kInt64;
}

bool IntegerFits(ValueKind kind, int64_t number) {
  switch (kind) {
    case ValueKind::kInt8: return SmallestIntegerKind(number) == ValueKind::kInt8;
    // The <= tests compare ValueKind values, so they hold only while kInt8, kInt16 and kInt32 come
    // in that order. Non-integer kinds never fit.
    case ValueKind::kInt16: return SmallestIntegerKind(number) <= ValueKind::kInt16;
    case ValueKind::kInt32: return SmallestIntegerKind(number) <= ValueKind::kInt32;
    case ValueKind::kInt64: return true;
    default: return false;
  }
}

}  // namespace kestrawl::ui::forms
