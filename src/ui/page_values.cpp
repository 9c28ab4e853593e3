/*
 * Turns parsed property values of a page definition into plain C++ values, for callers that supply
 * their own defaults. Each reader checks the value's kind and returns nullopt or an empty list
 * when the kind does not match. Colours come either as integers or as names looked up in a table,
 * and both go through the same decoder, FromNumber. SystemColorRgb turns a system colour index
 * into a fixed RGB. PictureDataCandidates and StripAccelerator work on raw bytes and caption text
 * rather than on values.
 */
#include "ui/page_values.h"

#include <array>

#include "base/text.h"

namespace kestrawl::ui {

using forms::Value;
using forms::ValueKind;

// Currency is returned as its raw stored integer, with no scaling applied here.
std::optional<int64_t> IntegerValue(const Value& value) {
  switch (value.kind) {
    case ValueKind::kInt8:
    case ValueKind::kInt16:
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kCurrency:
      return value.integer;
    default:
      return std::nullopt;
  }
}

// Integers such as 0 or 1 give nullopt. Identifier text is compared ignoring letter case, so
// "TRUE" and "false" also count.
std::optional<bool> BooleanValue(const Value& value) {
  if (value.kind == ValueKind::kTrue) return true;
  if (value.kind == ValueKind::kFalse) return false;
  if (value.kind == ValueKind::kIdent) {
    if (base::EqualsNoCase(value.text, "True")) return true;
    if (base::EqualsNoCase(value.text, "False")) return false;
  }
  return std::nullopt;
}

// Every string kind is returned the same way, straight from value.text, with no conversion here.
std::optional<std::string> TextValue(const Value& value) {
  switch (value.kind) {
    case ValueKind::kString:
    case ValueKind::kLString:
    case ValueKind::kWString:
    case ValueKind::kUtf8String:
      return value.text;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> IdentValue(const Value& value) {
  if (value.kind != ValueKind::kIdent) return std::nullopt;
  return value.text;
}

// A value that is not a list gives an empty vector, the same as an empty list. A list of "a", 5,
// "b" gives {"a", "b"}.
std::vector<std::string> StringListValue(const Value& value) {
  std::vector<std::string> strings;
  if (value.kind != ValueKind::kList) return strings;
  for (const Value& item : value.list) {
    if (auto text = TextValue(item)) strings.push_back(*text);
  }
  return strings;
}

// Returns a copy of the items, so each SetHas call walks a fresh copy.
std::vector<std::string> SetValue(const Value& value) {
  if (value.kind != ValueKind::kSet) return {};
  return value.items;
}

// A value that is not a set has no members, so the answer is false.
bool SetHas(const Value& value, std::string_view item) {
  for (const std::string& member : SetValue(value)) {
    if (base::EqualsNoCase(member, item)) return true;
  }
  return false;
}

namespace {

struct NamedColor {
  std::string_view name;
  uint32_t number;  // as stored: 0x00BBGGRR, or 0xFF000000 | index
};

// The colour names of the streams with the numbers they stand for.
constexpr NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},      {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012}, {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A}, {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C}, {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
};

// Windows 10 defaults of the system colours, as 0xRRGGBB, by COLOR_ index.
constexpr std::array<uint32_t, 31> kSystemRgb = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7, 0xF0F0F0,
};

// Example: 0xFF00000F has high byte 0xFF, so it becomes system colour 15. 0x000080 becomes RGB red
// 0x80, green 0, blue 0. Only the low byte is kept as the system index, so it stays within 0 to
// 255. The two "none" numbers have neither 0x80 nor 0xFF as high byte, so testing them second
// changes nothing.
PageColor FromNumber(uint32_t number) {
  PageColor color;
  const uint32_t high = number >> 24;
  if (high == 0x80 || high == 0xFF) {
    color.kind = PageColor::Kind::kSystem;
    color.system_index = static_cast<int>(number & 0xFF);
  } else if (number == 0x1FFFFFFF || number == 0x20000000) {
    color.kind = PageColor::Kind::kNone;
  } else {
    color.kind = PageColor::Kind::kRgb;
    color.red = number & 0xFF;
    color.green = (number >> 8) & 0xFF;
    color.blue = (number >> 16) & 0xFF;
  }
  return color;
}

}  // namespace

// Integers are cut to 32 bits first, so -16777201 becomes 0xFF00000F, system colour 15. Names are
// matched ignoring case, and a name missing from the table gives nullopt.
std::optional<PageColor> ColorValue(const Value& value) {
  if (auto number = IntegerValue(value)) return FromNumber(static_cast<uint32_t>(*number));
  if (value.kind != ValueKind::kIdent) return std::nullopt;
  for (const NamedColor& named : kNamedColors) {
    if (base::EqualsNoCase(named.name, value.text)) return FromNumber(named.number);
  }
  return std::nullopt;
}

// The table holds 0xRRGGBB, the reverse of the stored 0x00BBGGRR, so red comes from bits 16 to 23
// here. Example: index 15 gives 0xF0F0F0, that is 240, 240, 240. A negative index or one of 31 or
// more gives black.
PageColor SystemColorRgb(int system_index) {
  const uint32_t rgb =
      system_index >= 0 && static_cast<size_t>(system_index) < kSystemRgb.size() ? kSystemRgb[system_index] : 0;
  PageColor color;
  color.kind = PageColor::Kind::kRgb;
  color.red = (rgb >> 16) & 0xFF;
  color.green = (rgb >> 8) & 0xFF;
  color.blue = rgb & 0xFF;
  return color;
}

// The views point into `data`, so they are valid only while its buffer lives. Example: a length
// byte of 7 followed by "TBitmap" yields four views. They are the bytes after those 8, then those
// minus 4 more, then the whole data, then the data minus its first 4.
std::vector<std::string_view> PictureDataCandidates(std::string_view data) {
  std::vector<std::string_view> candidates;
  // A class name is a length byte and that many letters starting with 'T'.
  if (!data.empty()) {
    // The cast to uint8_t keeps lengths above 127 from turning negative where char is signed.
    const size_t length = static_cast<uint8_t>(data[0]);
    // length > 0 with length < size means size is at least 2, so data[1] exists and substr(1 +
    // length) stays within bounds.
    if (length > 0 && length < data.size() && data[1] == 'T') {
      const std::string_view rest = data.substr(1 + length);
      candidates.push_back(rest);
      if (rest.size() > 4) candidates.push_back(rest.substr(4));
    }
  }
  candidates.push_back(data);
  if (data.size() > 4) candidates.push_back(data.substr(4));
  return candidates;
}

// Examples: "&File" gives "File", "A&&B" gives "A&B", and a lone trailing '&' is dropped.
std::string StripAccelerator(std::string_view caption) {
  std::string plain;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        plain += '&';
        ++i;
      }
      continue;
    }
    plain += caption[i];
  }
  return plain;
}

}  // namespace kestrawl::ui
