// Reading a control's properties for the Qt widgets: a view over one
// object of the definition with typed getters, and the conversions of
// colours, fonts and pictures to their Qt forms.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "ui/forms/form_object.h"
#include "ui/page_values.h"

namespace kestrawl::ui::qt {

class ControlProperties {
 public:
  explicit ControlProperties(const forms::Object& object) : object_(object) {}

  const forms::Object& object() const { return object_; }
  const forms::Value* Find(const char* name) const;
  std::optional<int64_t> Int(const char* name) const;
  int IntOr(const char* name, int fallback) const;
  std::optional<bool> Bool(const char* name) const;
  bool BoolOr(const char* name, bool fallback) const;
  std::optional<QString> Text(const char* name) const;
  std::optional<std::string> Ident(const char* name) const;
  bool IdentIs(const char* name, const char* ident) const;  // letter case ignored
  std::optional<QStringList> Strings(const char* name) const;
  std::optional<QColor> Color(const char* name) const;  // clNone/clDefault: nullopt
  // The first of the picture properties whose data Qt can read.
  std::optional<QPixmap> Picture(std::initializer_list<const char*> names) const;

 private:
  const forms::Object& object_;
};

QString ToQString(const std::string& utf8);
QColor ToQColor(const PageColor& color);

// Applies Font.Name, Font.Height or Font.Size, Font.Style and Font.Color;
// false when the object sets none of them (the widget keeps its parent's).
bool ApplyFont(const ControlProperties& properties, QWidget* widget);

}  // namespace kestrawl::ui::qt
