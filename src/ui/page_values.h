// Reading the property values of a page definition the way the controls
// use them, without a toolkit: numbers, flags, texts, string lists, sets,
// colours (the 0x00BBGGRR numbers, the colour names and the system colours)
// and the bytes of stored pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/form_object.h"

namespace kestrawl::ui {

// The value of an integer kind (8 to 64 bits, currency as stored).
std::optional<int64_t> IntegerValue(const forms::Value& value);
// True/False values; an identifier "True"/"False" too.
std::optional<bool> BooleanValue(const forms::Value& value);
// The text of any string kind, as UTF-8.
std::optional<std::string> TextValue(const forms::Value& value);
// The identifier of an identifier value ("taCenter").
std::optional<std::string> IdentValue(const forms::Value& value);
// The strings of a list of strings (Items.Strings, Lines.Strings); items
// of other kinds are skipped.
std::vector<std::string> StringListValue(const forms::Value& value);
// The identifiers of a set value ("fsBold", "fsItalic").
std::vector<std::string> SetValue(const forms::Value& value);
// Whether a set value holds an identifier (letter case ignored).
bool SetHas(const forms::Value& value, std::string_view item);

// A colour of a page: an RGB colour, a system colour (by its COLOR_ index,
// the number after the 0x80 or 0xFF high byte) or none (clNone, clDefault).
struct PageColor {
  enum class Kind { kRgb, kSystem, kNone };
  Kind kind = Kind::kNone;
  uint8_t red = 0, green = 0, blue = 0;  // kRgb
  int system_index = 0;                   // kSystem
  bool operator==(const PageColor&) const = default;
};

// The system colour indexes the toolkit maps to its palette.
namespace system_color {
inline constexpr int kWindow = 5;
inline constexpr int kWindowText = 8;
inline constexpr int kHighlight = 13;
inline constexpr int kHighlightText = 14;
inline constexpr int kBtnFace = 15;
inline constexpr int kBtnShadow = 16;
inline constexpr int kGrayText = 17;
inline constexpr int kBtnText = 18;
inline constexpr int kBtnHighlight = 20;
inline constexpr int kInfoText = 23;
inline constexpr int kInfoBk = 24;
}  // namespace system_color

// A colour from a colour number (integer kinds) or a colour name
// ("clRed", "clBtnFace"); nullopt for anything else.
std::optional<PageColor> ColorValue(const forms::Value& value);
// The RGB a system colour has on a freshly installed Windows 10 machine,
// for the ones the toolkit has no palette entry for. Unknown indexes give
// black.
PageColor SystemColorRgb(int system_index);

// The places a stored picture's file data may start in Picture.Data or
// Glyph.Data: after the picture's class name ("TBitmap", "TPngImage") and
// after a 4-byte length, in the order to try them (views into `data`).
std::vector<std::string_view> PictureDataCandidates(std::string_view data);

// A caption with its '&' accelerator marks removed ("&&" stays one '&').
std::string StripAccelerator(std::string_view caption);

}  // namespace kestrawl::ui
