// The table of control classes: what widget each class of a page
// definition becomes, and the properties only that class has. The common
// properties are the page builder's.
#pragma once

#include <QWidget>

#include <span>
#include <string_view>

#include "ui/qt/control_properties.h"
#include "ui/toolkit.h"

namespace kestrawl::ui::qt {

struct ControlInput {
  const ControlProperties& properties;
  QWidget* parent;
  const PageContext& context;
};

// Makes the widget (a child of input.parent) with the class's own properties.
using ControlFactory = QWidget* (*)(const ControlInput& input);

struct ControlClass {
  std::string_view name;  // "TLabel"
  ControlFactory make;
  bool placed_by_parent = false;  // a page control lays it out (tab pages)
  bool auto_sized = false;        // takes its text's size unless AutoSize is False
};

std::span<const ControlClass> ControlClasses();
// The class of that name (letter case ignored), or null.
const ControlClass* FindControlClass(std::string_view name);
// Components that show nothing (timers, dialogs, menus, image lists).
bool IsNonVisualClass(std::string_view name);

}  // namespace kestrawl::ui::qt
