/*
 * Converts string values between their stored bytes and code points. A wide string arrives as
 * UTF-16LE bytes; SetWideString stores it as UTF-8 text with lone surrogates shown as U+FFFD, and
 * keeps the original bytes in raw only when such a surrogate was present. WideStringBytes returns
 * raw when it is set and otherwise re-encodes the text. StringChars and SetStringChars read and
 * write code points for each string kind, and DecodeUtf8 is the strict check the binary reader
 * applies to UTF-8 strings.
 */
#include "ui/forms/form_chars.h"

namespace kestrawl::ui::forms {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-16 code units into characters; a lone surrogate stays itself.
std::u32string FromUnits(std::u16string_view units) {
  std::u32string chars;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      chars += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      chars += static_cast<char32_t>(u);
    }
  }
  return chars;
}

std::u16string ToUnits(std::u32string_view chars) {
  std::u16string units;
  for (char32_t c : chars) {
    // The inverse of the pairing in FromUnits; code points below 0x10000, lone surrogates
    // included, become one unit each.
    if (c >= 0x10000) {
      c -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (c >> 10));
      units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::u16string UnitsOf(std::string_view utf16le) {
  std::u16string units;
  // Low byte first; an odd trailing byte is dropped.
  for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                   (static_cast<unsigned char>(utf16le[i + 1]) << 8));
  return units;
}

// UTF-8 that may not be valid: undecodable bytes become U+FFFD.
std::u32string LenientUtf8(std::string_view text) {
  std::u32string chars;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i + 1;
    while (end < text.size() && end - i < 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    std::u32string one;
    if (DecodeUtf8(text.substr(i, end - i), &one)) {
      chars += one;
      i = end;
    } else {
      chars += U'\xFFFD';
      // Advances by one byte only, so leftover continuation bytes each become U+FFFD: C0 80 gives
      // two.
      ++i;
    }
  }
  return chars;
}

}  // namespace

bool IsStringKind(ValueKind kind) {
  return kind == ValueKind::kString || kind == ValueKind::kLString || kind == ValueKind::kWString ||
         kind == ValueKind::kUtf8String;
}

bool DecodeUtf8(std::string_view text, std::u32string* chars) {
  chars->clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t c;
    char32_t least;
    if (lead < 0x80) {
      chars->push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // least catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || IsSurrogate(c)) return false;
    chars->push_back(c);
    i += length;
  }
  return true;
}

// No checks are made: surrogates come out as 3-byte sequences.
std::string EncodeUtf8(std::u32string_view chars) {
  std::string text;
  for (char32_t c : chars) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

void SetWideString(std::string_view utf16le, Value* value) {
  std::u32string chars = FromUnits(UnitsOf(utf16le));
  bool lone = false;
  for (char32_t& c : chars) {
    if (IsSurrogate(c)) {
      lone = true;
      c = U'\xFFFD';
    }
  }
  value->text = EncodeUtf8(chars);
  value->raw = lone ? std::string(utf16le) : std::string();
}

std::string WideStringBytes(const Value& value) {
  if (!value.raw.empty()) return value.raw;
  std::string bytes;
  for (char16_t u : ToUnits(LenientUtf8(value.text))) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::u32string StringChars(const Value& value) {
  switch (value.kind) {
    case ValueKind::kString:
    case ValueKind::kLString: {
      std::u32string chars;
      // Single-byte kinds map each byte to the code point of the same number.
      for (char c : value.text) chars += static_cast<char32_t>(static_cast<unsigned char>(c));
      return chars;
    }
    case ValueKind::kWString:
      // Kept raw bytes keep lone surrogates as their own numbers instead of U+FFFD.
      if (!value.raw.empty()) return FromUnits(UnitsOf(value.raw));
      return LenientUtf8(value.text);
    default:
      return LenientUtf8(value.text);
  }
}

bool SetStringChars(ValueKind kind, std::u32string_view chars, Value* value) {
  // text and raw are cleared first, so after false the value holds the new kind and possibly a
  // partial text.
  value->kind = kind;
  value->text.clear();
  value->raw.clear();
  if (kind == ValueKind::kString || kind == ValueKind::kLString) {
    for (char32_t c : chars) {
      if (c > 0xFF) return false;
      value->text += static_cast<char>(c);
    }
    return true;
  }
  for (char32_t c : chars)
    if (c > 0x10FFFF || (kind == ValueKind::kUtf8String && IsSurrogate(c))) return false;
  if (kind == ValueKind::kUtf8String) {
    value->text = EncodeUtf8(chars);
    return true;
  }
  // Any kind other than the four string kinds ends here with false.
  if (kind != ValueKind::kWString) return false;
  std::string bytes;
  for (char16_t u : ToUnits(chars)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  SetWideString(bytes, value);
  return true;
}

}  // namespace kestrawl::ui::forms
