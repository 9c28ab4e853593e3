// The characters of a string value as numbers, the way the text form spells
// them with #nnn: bytes for the single-byte kinds, code points for UTF-8
// strings, and for wide strings code points with lone surrogates kept as the
// surrogate's number.
#pragma once

#include <string>
#include <string_view>

#include "ui/forms/form_object.h"

namespace kestrawl::ui::forms {

bool IsStringKind(ValueKind kind);

// The characters of a string value (kString, kLString, kWString, kUtf8String).
std::u32string StringChars(const Value& value);

// Sets value->text (and raw for a wide string with lone surrogates) from the
// characters; false when a character does not fit the kind (above 255 for a
// single-byte kind, a surrogate in a UTF-8 string, above 0x10FFFF).
bool SetStringChars(ValueKind kind, std::u32string_view chars, Value* value);

// Strict UTF-8 decoding: false for overlong forms, surrogates, code points
// above 0x10FFFF and cut sequences.
bool DecodeUtf8(std::string_view text, std::u32string* chars);
std::string EncodeUtf8(std::u32string_view chars);

// A wide string's UTF-16LE bytes as a value: the text as UTF-8, and the bytes
// themselves in `raw` when they hold a lone surrogate.
void SetWideString(std::string_view utf16le, Value* value);
// The UTF-16LE bytes a wide string value stands for.
std::string WideStringBytes(const Value& value);

}  // namespace kestrawl::ui::forms
