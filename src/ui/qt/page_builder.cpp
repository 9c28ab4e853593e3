/*
 * Turns a parsed page definition into a widget tree. BuildPage sets up the top-level page, then
 * Builder walks the definition depth first: it creates each child through its class's factory,
 * applies the properties all controls share, records the child by name and recurses into it, and
 * finally places the aligned siblings. An unknown class stops the build, leaves BuiltPage empty
 * and sets the error text. BuiltPage receives the page widget only after a complete build.
 */
#include "ui/qt/page_builder.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

#include "base/text.h"
#include "ui/qt/control_classes.h"
#include "ui/qt/control_properties.h"

namespace kestrawl::ui::qt {
namespace {

// The page designer's own component, stored in every page it saved.
constexpr char kDesignerComponent[] = "cmpFormDesigner";

// The font a control has when it takes neither its parent's nor its own:
// the 8-point dialog font of Windows at 96 dots per inch.
QFont DefaultFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

bool FillsBase(QWidget* widget) {
  // Widgets whose visible fill is the Base role (edit fields, scroll areas such as lists and
  // memos, combo and spin boxes) get Color there instead of on Window.
  return qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QAbstractScrollArea*>(widget) != nullptr ||
         qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
}

void ApplyColor(const ControlProperties& p, QWidget* widget) {
  const auto color = p.Color("Color");
  // Transparent controls keep their parent's background even when a Color is set.
  if (!color || p.BoolOr("Transparent", false)) return;
  QPalette palette = widget->palette();
  if (FillsBase(widget)) {
    palette.setColor(QPalette::Base, *color);
  } else {
    palette.setColor(QPalette::Window, *color);
    palette.setColor(QPalette::Button, *color);
    // Without autoFillBackground a plain widget or label would not paint the Window colour.
    widget->setAutoFillBackground(true);
  }
  widget->setPalette(palette);
}

// Position, size, state and hint of any control.
void ApplyCommon(const ControlProperties& p, const ControlClass& control, bool placed_by_parent, QWidget* widget) {
  // ParentFont acts only when it is explicitly False; when it is absent, the font inherited from
  // the parent widget stays.
  if (!ApplyFont(p, widget) && p.Bool("ParentFont") == false) widget->setFont(DefaultFont());
  ApplyColor(p, widget);
  if (!placed_by_parent) {
    // Size precedence: the definition's Width and Height, then the widget's size hint, then 100 by
    // 25.
    QSize size = widget->sizeHint().isValid() ? widget->sizeHint() : QSize(100, 25);
    size = QSize(p.IntOr("Width", size.width()), p.IntOr("Height", size.height()));
    // An auto-sized class without AutoSize False and without word wrap ignores the stored size.
    // For example, a label stored 200 wide whose text needs 57 pixels ends up 57 wide.
    if (control.auto_sized && p.BoolOr("AutoSize", true) && !p.BoolOr("WordWrap", false)) {
      size = widget->sizeHint();
    }
    // Negative sizes are raised to zero.
    widget->setGeometry(p.IntOr("Left", 0), p.IntOr("Top", 0), std::max(0, size.width()), std::max(0, size.height()));
  }
  widget->setEnabled(p.BoolOr("Enabled", true));
  // Visibility is only set when the definition hides the control; otherwise the control shows
  // along with its parent.
  if (!p.BoolOr("Visible", true)) widget->setVisible(false);
  if (auto hint = p.Text("Hint")) {
    // The raw hint stays on the widget; the tooltip is its short part
    // (before any '|').
    widget->setProperty(kHintProperty, *hint);
    // For example, "Save|Writes the file" shows "Save" as the tooltip.
    widget->setToolTip(hint->section('|', 0, 0));
  }
  // Stored as qlonglong so a 64-bit Tag fits in the QVariant.
  if (auto tag = p.Int("Tag")) widget->setProperty(kTagProperty, static_cast<qlonglong>(*tag));
}

// Lays out the children with an Align property the way Windows does: top,
// bottom, left and right strips taken from the parent's area in turn, then
// the client control filling what is left.
void ApplyAlign(QWidget* parent, const std::vector<std::pair<QWidget*, std::string>>& aligned) {
  // Each side takes its strip from area before the next side is handled. So all alTop controls are
  // placed before any alBottom ones, whatever the definition order, and controls on the same side
  // go in definition order.
  QRect area = parent->contentsRect();
  // A page control's aligned children use its whole rect, not its contents rect.
  if (auto* tabs = qobject_cast<QTabWidget*>(parent)) area = tabs->rect();
  for (const char* side : {"alTop", "alBottom", "alLeft", "alRight", "alClient"}) {
    for (const auto& [widget, align] : aligned) {
      if (!base::EqualsNoCase(align, side)) continue;
      const QRect was = widget->geometry();
      QRect now = area;
      if (base::EqualsNoCase(side, "alTop")) {
        now.setHeight(was.height());
        area.setTop(area.top() + was.height());
      } else if (base::EqualsNoCase(side, "alBottom")) {
        // With an area 300 high (bottom row 299) and a control 25 high, the control's top becomes
        // 275 and the area's bottom moves to 274.
        now.setTop(area.bottom() + 1 - was.height());
        area.setBottom(area.bottom() - was.height());
      } else if (base::EqualsNoCase(side, "alLeft")) {
        now.setWidth(was.width());
        area.setLeft(area.left() + was.width());
      } else if (base::EqualsNoCase(side, "alRight")) {
        now.setLeft(area.right() + 1 - was.width());
        area.setRight(area.right() - was.width());
      }
      // alClient takes the whole remaining area; a second alClient sibling gets the same area,
      // since area is not reduced for it.
      widget->setGeometry(now);
    }
  }
}

class Builder {
 public:
  Builder(const PageContext& context, BuiltPage* built, std::string* error)
      : context_(context), built_(built), error_(error) {}

  bool Children(const forms::Object& parent_definition, QWidget* parent) {
    std::vector<std::pair<QWidget*, std::string>> aligned;
    for (const forms::Object& child : parent_definition.children) {
      // The designer component and non-visual classes are skipped before the class lookup, so they
      // never count as unknown.
      if (base::EqualsNoCase(child.name, kDesignerComponent) || IsNonVisualClass(child.class_name)) continue;
      const ControlClass* control = FindControlClass(child.class_name);
      if (control == nullptr) {
        *error_ = "unknown control class " + child.class_name + (child.name.empty() ? "" : " (" + child.name + ")");
        return false;
      }
      const ControlProperties p(child);
      QWidget* widget = control->make(ControlInput{p, parent, context_});
      widget->setObjectName(ToQString(child.name));
      widget->setProperty(kClassProperty, ToQString(child.class_name));
      // A tab page in a page control is laid out by it; elsewhere it is
      // placed like any control.
      const bool placed_by_parent = control->placed_by_parent && qobject_cast<QTabWidget*>(parent) != nullptr;
      ApplyCommon(p, *control, placed_by_parent, widget);
      built_->controls.push_back({child.name, child.class_name, widget});
      // Keys are upper-cased so that Find ignores letter case; a later duplicate name replaces the
      // earlier entry.
      if (!child.name.empty()) built_->by_name[base::AsciiUpper(child.name)] = widget;
      // Recursion comes before ActivePage, so the tab pages it names already exist. A failure at
      // any depth aborts the whole build.
      if (!Children(child, widget)) return false;
      if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        const auto active = p.Ident("ActivePage");
        // Pages are compared by object name in any letter case; if several match, the last one
        // stays current.
        for (int i = 0; active && i < tabs->count(); ++i) {
          if (base::EqualsNoCase(tabs->widget(i)->objectName().toStdString(), *active)) tabs->setCurrentIndex(i);
        }
      }
      // Aligned controls are collected and placed together after all siblings exist, because each
      // strip depends on the strips placed before it.
      if (auto align = p.Ident("Align"); align && !placed_by_parent) aligned.emplace_back(widget, *align);
    }
    ApplyAlign(parent, aligned);
    return true;
  }

 private:
  const PageContext& context_;
  BuiltPage* built_;
  std::string* error_;
};

}  // namespace

QWidget* BuiltPage::Find(const std::string& name) const {
  // Upper-cased like the keys, so the lookup ignores letter case; an unknown name gives null.
  const auto found = by_name.find(base::AsciiUpper(name));
  return found == by_name.end() ? nullptr : found->second;
}

bool BuildPage(const forms::Object& definition, const PageContext& context, BuiltPage* built, std::string* error) {
  *built = BuiltPage{};
  // The unique_ptr owns the page until the build succeeds, so a failure destroys it along with
  // every child parented to it so far.
  auto page = std::make_unique<QWidget>();
  const ControlProperties p(definition);
  page->setObjectName(ToQString(definition.name));
  page->setProperty(kClassProperty, ToQString(definition.class_name));
  page->setWindowTitle(p.Text("Caption").value_or(QString()));
  // The default font is set first so the page's own Font properties override it, and children
  // inherit whichever font results.
  page->setFont(DefaultFont());
  ApplyFont(p, page.get());
  QPalette palette = page->palette();
  // Without a Color, the page takes the palette's Button colour as its background.
  palette.setColor(QPalette::Window, p.Color("Color").value_or(palette.color(QPalette::Button)));
  page->setPalette(palette);
  page->setAutoFillBackground(true);
  // ClientWidth wins over Width, which wins over 400; the same order holds for the height, and
  // both are clamped to 1..10000.
  const int width = p.IntOr("ClientWidth", p.IntOr("Width", 400));
  const int height = p.IntOr("ClientHeight", p.IntOr("Height", 300));
  page->resize(std::clamp(width, 1, 10000), std::clamp(height, 1, 10000));
  Builder builder(context, built, error);
  if (!builder.Children(definition, page.get())) {
    *built = BuiltPage{};
    return false;
  }
  built->page = std::move(page);
  return true;
}

}  // namespace kestrawl::ui::qt
