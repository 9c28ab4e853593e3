// Builds the Qt widgets of a page from its definition: the root object is
// the page, every visual component below it becomes a widget placed inside
// its parent's widget. One table (control_classes.cpp) says what each
// control class becomes; the common properties (position, size, texts,
// hints, colours, fonts, enabled and visible) are applied here to all.
#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/forms/form_object.h"
#include "ui/toolkit.h"

namespace kestrawl::ui::qt {

// A built control: its definition's name and class and the widget made.
struct BuiltControl {
  std::string name;
  std::string class_name;
  QWidget* widget = nullptr;  // owned by the page
};

struct BuiltPage {
  std::unique_ptr<QWidget> page;
  // Every control in definition order (parents before their children).
  std::vector<BuiltControl> controls;
  // Control name (upper case) -> widget, for the layer that drives the page.
  std::map<std::string, QWidget*> by_name;

  QWidget* Find(const std::string& name) const;
};

// Builds the page. False with *error (naming the class) when the definition
// holds a control class the toolkit does not know.
bool BuildPage(const forms::Object& definition, const PageContext& context, BuiltPage* built, std::string* error);

// The widget property names the builder sets on every control: the raw
// hint text (it also carries a variable binding), the tag, and the class.
inline constexpr char kHintProperty[] = "kestrawlHint";
inline constexpr char kTagProperty[] = "kestrawlTag";
inline constexpr char kClassProperty[] = "kestrawlClass";

}  // namespace kestrawl::ui::qt
