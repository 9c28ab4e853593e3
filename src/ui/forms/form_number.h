// Numbers of a page definition as text: floating point values written so
// that reading them back gives the same bytes, currency as an exact decimal,
// and the integer widths of the component stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/forms/form_object.h"

namespace kestrawl::ui::forms {

// Bytes a floating point kind occupies: 10, 4 or 8 (0 for other kinds).
size_t FloatSize(ValueKind kind);

// The shortest decimal that reads back as exactly these bytes (`raw` holds
// FloatSize(kind) bytes, little-endian), or nothing when there is none: NaN,
// infinities, 10-byte patterns the processor does not produce, and every
// 10-byte value where long double is not the 10-byte format.
std::optional<std::string> FloatToText(ValueKind kind, std::string_view raw);

// Reads a decimal ("-1.5", "2e-3", "7") as the nearest value of the kind;
// false when the text is not a number or lies outside the kind's range.
bool FloatFromText(ValueKind kind, std::string_view text, std::string* raw);

// Currency (a 64-bit number counting ten-thousandths) as an exact decimal
// with at most four places: 12345 -> "1.2345", 50000 -> "5".
std::string CurrencyToText(int64_t scaled);
bool CurrencyFromText(std::string_view text, int64_t* scaled);

// The smallest of kInt8, kInt16, kInt32 and kInt64 that holds the number.
ValueKind SmallestIntegerKind(int64_t number);
// Whether the integer kind (kInt8..kInt32, kInt64) holds the number.
bool IntegerFits(ValueKind kind, int64_t number);

}  // namespace kestrawl::ui::forms
