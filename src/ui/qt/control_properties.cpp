/*
 * Wraps one definition object in typed getters that look a property up by name, convert its stored
 * value, and return nullopt when the property is absent or cannot be read as that type. The *Or
 * variants substitute a fallback for that case. Colour, font and picture properties are turned
 * into their Qt forms: system colours go through the application palette where a role matches, and
 * ApplyFont builds one QFont from the Font.* properties before setting it on the widget.
 * ControlProperties holds only a reference, so the object must outlive the view.
 */
#include "ui/qt/control_properties.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace kestrawl::ui::qt {

QString ToQString(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

namespace {

// The palette entries the common system colours stand for; the others get
// the Windows defaults.
struct SystemRole {
  int index;
  QPalette::ColorRole role;
};
// ToQColor scans this table in order, so only these indices follow the live application palette;
// any other system index gets SystemColorRgb's fixed colour.
constexpr SystemRole kSystemRoles[] = {
    {system_color::kWindow, QPalette::Base},
    {system_color::kWindowText, QPalette::WindowText},
    {system_color::kHighlight, QPalette::Highlight},
    {system_color::kHighlightText, QPalette::HighlightedText},
    {system_color::kBtnFace, QPalette::Button},
    {system_color::kBtnShadow, QPalette::Dark},
    {system_color::kGrayText, QPalette::PlaceholderText},
    {system_color::kBtnText, QPalette::ButtonText},
    {system_color::kBtnHighlight, QPalette::Light},
    {system_color::kInfoText, QPalette::ToolTipText},
    {system_color::kInfoBk, QPalette::ToolTipBase},
};

}  // namespace

QColor ToQColor(const PageColor& color) {
  if (color.kind == PageColor::Kind::kSystem) {
    for (const SystemRole& entry : kSystemRoles) {
      // The palette read here is the application's at call time, not the widget's own.
      if (entry.index == color.system_index) return QApplication::palette().color(entry.role);
    }
    // Falls back to the fixed colour SystemColorRgb gives for that index.
    return ToQColor(SystemColorRgb(color.system_index));
  }
  // Yields an invalid QColor; Color() filters kNone out before it gets here.
  if (color.kind == PageColor::Kind::kNone) return QColor();
  return QColor(color.red, color.green, color.blue);
}

const forms::Value* ControlProperties::Find(const char* name) const {
  const forms::Property* property = object_.Find(name);
  return property == nullptr ? nullptr : &property->value;
}

std::optional<int64_t> ControlProperties::Int(const char* name) const {
  const forms::Value* value = Find(name);
  // nullopt both when the property is missing and when IntegerValue cannot read it as a number.
  return value == nullptr ? std::nullopt : IntegerValue(*value);
}

// Only stored values are clamped, not the fallback: 5000000 becomes 1000000, and -3000000 becomes
// -1000000.
int ControlProperties::IntOr(const char* name, int fallback) const {
  const auto value = Int(name);
  if (!value) return fallback;
  // Positions and sizes far outside a screen are damaged values.
  return static_cast<int>(std::clamp<int64_t>(*value, -1000000, 1000000));
}

std::optional<bool> ControlProperties::Bool(const char* name) const {
  const forms::Value* value = Find(name);
  return value == nullptr ? std::nullopt : BooleanValue(*value);
}

bool ControlProperties::BoolOr(const char* name, bool fallback) const { return Bool(name).value_or(fallback); }

std::optional<QString> ControlProperties::Text(const char* name) const {
  const forms::Value* value = Find(name);
  if (value == nullptr) return std::nullopt;
  const auto text = TextValue(*value);
  if (!text) return std::nullopt;
  // The stored text is UTF-8.
  return ToQString(*text);
}

std::optional<std::string> ControlProperties::Ident(const char* name) const {
  const forms::Value* value = Find(name);
  return value == nullptr ? std::nullopt : IdentValue(*value);
}

bool ControlProperties::IdentIs(const char* name, const char* ident) const {
  const auto value = Ident(name);
  // False when the property is absent or not an identifier; for example, a stored alClient matches
  // "ALCLIENT".
  return value && base::EqualsNoCase(*value, ident);
}

std::optional<QStringList> ControlProperties::Strings(const char* name) const {
  const forms::Value* value = Find(name);
  // Only a list value counts, so a single string property gives nullopt rather than a one-item
  // list.
  if (value == nullptr || value->kind != forms::ValueKind::kList) return std::nullopt;
  QStringList list;
  for (const std::string& item : StringListValue(*value)) list << ToQString(item);
  return list;
}

std::optional<QColor> ControlProperties::Color(const char* name) const {
  const forms::Value* value = Find(name);
  if (value == nullptr) return std::nullopt;
  const auto color = ColorValue(*value);
  // clNone is reported as absent, so callers keep the widget's own colour rather than applying an
  // invalid QColor.
  if (!color || color->kind == PageColor::Kind::kNone) return std::nullopt;
  return ToQColor(*color);
}

std::optional<QPixmap> ControlProperties::Picture(std::initializer_list<const char*> names) const {
  // Names are tried in the order given, and within each name every byte range
  // PictureDataCandidates yields; the first range Qt can decode wins. Non-binary values are
  // skipped.
  for (const char* name : names) {
    const forms::Value* value = Find(name);
    if (value == nullptr || value->kind != forms::ValueKind::kBinary) continue;
    for (std::string_view candidate : PictureDataCandidates(value->raw)) {
      QPixmap pixmap;
      if (pixmap.loadFromData(reinterpret_cast<const uchar*>(candidate.data()), static_cast<uint>(candidate.size()))) {
        return pixmap;
      }
    }
  }
  return std::nullopt;
}

bool ApplyFont(const ControlProperties& properties, QWidget* widget) {
  bool changed = false;
  QFont font = widget->font();
  if (auto name = properties.Text("Font.Name")) {
    font.setFamily(*name);
    changed = true;
  }
  // Font.Height takes precedence over Font.Size, and a zero value counts as unset. For example,
  // Height -11 gives 11 pixels, and Height 14 gives (56 + 4) / 5 = 12.
  if (auto height = properties.Int("Font.Height"); height && *height != 0) {
    // A negative height is the characters' pixel height; a positive one the
    // cell height, of which the characters take about four fifths.
    const int64_t pixels = *height < 0 ? -*height : (*height * 4 + 4) / 5;
    font.setPixelSize(static_cast<int>(std::clamp<int64_t>(pixels, 1, 1000)));
    changed = true;
  } else if (auto points = properties.Int("Font.Size"); points && *points != 0) {
    // Points at the 96 dots per inch the pages are designed for.
    const int64_t pixels = std::llround(std::abs(static_cast<double>(*points)) * 96.0 / 72.0);
    // Size 8 gives 8 * 96 / 72 = 10.67, rounded to 11. A negative size uses its magnitude, and
    // both paths clamp to 1..1000 pixels.
    font.setPixelSize(static_cast<int>(std::clamp<int64_t>(pixels, 1, 1000)));
    changed = true;
  }
  // A present Font.Style sets all four flags, so an empty set clears any bold or italic the widget
  // would otherwise inherit.
  if (const forms::Value* style = properties.Find("Font.Style")) {
    font.setBold(SetHas(*style, "fsBold"));
    font.setItalic(SetHas(*style, "fsItalic"));
    font.setUnderline(SetHas(*style, "fsUnderline"));
    font.setStrikeOut(SetHas(*style, "fsStrikeOut"));
    changed = true;
  }
  // The font is set only when something was read, so an untouched widget keeps inheriting its
  // parent's font.
  if (changed) widget->setFont(font);
  if (auto color = properties.Color("Font.Color")) {
    QPalette palette = widget->palette();
    // Font.Color recolours the text roles of labels, edits and buttons alike. It counts as a
    // change even when no font field was set.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(role, *color);
    }
    widget->setPalette(palette);
    changed = true;
  }
  return changed;
}

}  // namespace kestrawl::ui::qt
