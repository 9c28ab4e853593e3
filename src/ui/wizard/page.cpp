/*
 * Builds the in-memory page model from a parsed form definition and keeps each control's
 * properties as text. FromDefinition walks the definition depth first, creating one page-owned
 * Control per object and turning every property value into text with ValueText. Control's setters
 * store the new value and then call Notify, which reports the change to the page's view when one
 * is set, so the view follows the model. IsA lets a class listed as derived answer to its base
 * class name as well.
 */
#include "ui/wizard/page.h"

#include <cstring>

#include "base/number_text.h"
#include "base/text.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {
namespace {

// Classes that derive from another registered class.
struct Derived {
  std::string_view derived;
  std::string_view base;
};
// One level only: a TBitBtn answers IsA("TButton"), but a TButton never answers IsA("TBitBtn").
constexpr Derived kDerivedClasses[] = {
    {"TAeroButton", "TButton"},
    {"TBitBtn", "TButton"},
};

template <typename T>
T FromRaw(const std::string& raw) {
  T value{};
  // Raw bytes shorter than the type leave the value 0; bytes are copied as they lie, in host byte
  // order.
  if (raw.size() >= sizeof(T)) std::memcpy(&value, raw.data(), sizeof(T));
  return value;
}

std::string FloatText(const forms::Value& value) {
  long double number = 0;
  switch (value.kind) {
    case forms::ValueKind::kSingle: number = FromRaw<float>(value.raw); break;
    case forms::ValueKind::kDouble:
    case forms::ValueKind::kDate: number = FromRaw<double>(value.raw); break;
    case forms::ValueKind::kExtended:
      // The extended value is 10 bytes; it is copied only when long double can hold them,
      // otherwise the text reads 0.
      if (value.raw.size() >= 10 && sizeof(long double) >= 10) {
        std::memcpy(&number, value.raw.data(), 10);
      }
      break;
    default: break;
  }
  char buffer[64];
  // Up to 15 significant digits with trailing zeros dropped: 0.5 gives "0.5", 1e20 gives "1e+20".
  std::snprintf(buffer, sizeof buffer, "%.15Lg", number);
  return buffer;
}

}  // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  // Compares uppercased copies; is_transparent lets the property map find a string_view without
  // building a key string.
  return base::AsciiUpper(a) < base::AsciiUpper(b);
}

std::string ValueText(const forms::Value& value) {
  using forms::ValueKind;
  switch (value.kind) {
    case ValueKind::kInt8:
    case ValueKind::kInt16:
    case ValueKind::kInt32:
    case ValueKind::kInt64: return std::to_string(value.integer);
    case ValueKind::kCurrency: {
      // Scaled by 10,000: whole part, then the fraction without trailing zeros.
      const int64_t whole = value.integer / 10000;
      int64_t fraction = value.integer % 10000;
      // Division truncates toward zero, so a value between -1 and 0 loses its sign in the whole
      // part and gets "-" here: -5000 gives whole 0, fraction -5000, and finally "-0.5".
      std::string text = (value.integer < 0 && whole == 0 ? "-" : "") + std::to_string(whole);
      if (fraction == 0) return text;
      if (fraction < 0) fraction = -fraction;
      std::string digits = std::to_string(fraction);
      // Pads the fraction to four digits before trailing zeros go: 10500 gives whole 1, fraction
      // 500, "0500", "05", so "1.05".
      digits.insert(0, 4 - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      return text + "." + digits;
    }
    case ValueKind::kTrue: return "True";
    case ValueKind::kFalse: return "False";
    case ValueKind::kString:
    case ValueKind::kLString:
    case ValueKind::kWString:
    case ValueKind::kUtf8String:
    case ValueKind::kIdent: return value.text;
    // Binary data is returned as its raw bytes, not as hex text.
    case ValueKind::kBinary: return value.raw;
    // Set members joined with commas and no spaces, e.g. "[akLeft,akTop]".
    case ValueKind::kSet: return "[" + base::Join(value.items, ",") + "]";
    case ValueKind::kSingle:
    case ValueKind::kDouble:
    case ValueKind::kDate:
    case ValueKind::kExtended: return FloatText(value);
    case ValueKind::kList: {
      std::vector<std::string> lines;
      for (const forms::Value& item : value.list) lines.push_back(ValueText(item));
      // Each item through ValueText, nested lists too, joined with CR LF.
      return base::Join(lines, "\r\n");
    }
    default: return "";
  }
}

bool Control::IsA(std::string_view class_name) const {
  if (base::EqualsNoCase(class_name_, class_name)) return true;
  for (const Derived& d : kDerivedClasses)
    if (base::EqualsNoCase(class_name_, d.derived) && base::EqualsNoCase(class_name, d.base)) return true;
  return false;
}

bool Control::Has(std::string_view property) const { return properties_.find(property) != properties_.end(); }

std::string Control::Get(std::string_view property) const {
  auto it = properties_.find(property);
  return it == properties_.end() ? std::string() : it->second;
}

void Control::Set(std::string_view property, std::string value) {
  auto it = properties_.find(property);
  // An unchanged value returns before Notify, so repeated equal sets never reach the view; setting
  // a missing property, even to empty, creates it and notifies.
  if (it != properties_.end() && it->second == value) return;
  if (it == properties_.end())
    properties_.emplace(std::string(property), std::move(value));
  else
    it->second = std::move(value);
  Notify(property);
}

// Only "True", in any letter case, is true; a missing property reads empty and so false.
bool Control::GetBool(std::string_view property) const { return base::EqualsNoCase(Get(property), "True"); }

int64_t Control::GetInt(std::string_view property, int64_t fallback) const {
  // The fallback is used when the property is missing or, after trimming, is not an integer.
  return base::ParseInteger<int64_t>(base::Trim(Get(property))).value_or(fallback);
}

void Control::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // resize keeps the check states at surviving indices, while assign clears every selection for
  // the new items.
  checks_.resize(items_.size(), false);
  selection_.assign(items_.size(), false);
  Notify("Items");
}

void Control::SetCheck(size_t index, bool checked) {
  // An index past the items is ignored with no notification.
  if (index >= checks_.size()) return;
  checks_[index] = checked;
  Notify("Checks");
}

void Control::SetSelected(size_t index, bool selected) {
  if (index >= selection_.size()) return;
  selection_[index] = selected;
  Notify("Selection");
}

void Control::SetNodes(std::vector<TreeNode> nodes) {
  nodes_ = std::move(nodes);
  // The old selection path may not exist in the new nodes, so it is cleared.
  selected_node_.clear();
  Notify("Nodes");
}

void Control::SelectNode(std::vector<size_t> path) {
  selected_node_ = std::move(path);
  Notify("Selected");
}

void Control::Notify(std::string_view property) {
  // Every control made by Page::Add has page_ set; until SetView gives the page a view, changes
  // are only stored.
  if (page_ != nullptr && page_->view_ != nullptr) page_->view_->Changed(*this, property);
}

Control& Page::Add(std::string class_name, std::string name, Control* parent) {
  controls_.push_back(std::make_unique<Control>(std::move(class_name), std::move(name)));
  Control& control = *controls_.back();
  // Controls are owned through unique_ptr, so the page_, parent_ and children_ pointers stay valid
  // while the page lives.
  control.page_ = this;
  control.parent_ = parent;
  if (parent != nullptr) parent->children_.push_back(&control);
  return control;
}

std::unique_ptr<Page> Page::FromDefinition(const forms::Object& root, std::string file_name) {
  std::unique_ptr<Page> page(new Page());
  page->file_name_ = std::move(file_name);
  // The page keeps its own copy of the definition for the toolkit to build its window from.
  page->definition_ = root;
  // Depth first, as the definition lists them.
  auto add = [&](auto&& self, const forms::Object& object, Control* parent) -> void {
    Control& control = page->Add(object.class_name, object.name, parent);
    for (const forms::Property& property : object.properties) {
      const std::string& name = property.name;
      // String lists become items, with checks and selections all false; "Lines.Strings" also
      // becomes the "Text" property joined with CR LF. These writes bypass Set and so notify
      // nothing.
      if (base::EqualsNoCase(name, "Items.Strings") || base::EqualsNoCase(name, "Lines.Strings")) {
        std::vector<std::string> lines;
        for (const forms::Value& item : property.value.list) lines.push_back(ValueText(item));
        if (base::EqualsNoCase(name, "Lines.Strings")) control.properties_["Text"] = base::Join(lines, "\r\n");
        control.items_ = std::move(lines);
        control.checks_.assign(control.items_.size(), false);
        control.selection_.assign(control.items_.size(), false);
        continue;
      }
      // Written directly without Notify; a property named twice keeps its last value.
      control.properties_[name] = ValueText(property.value);
    }
    // Children follow their parent in definition order, so the root is added first and becomes
    // controls_[0].
    for (const forms::Object& child : object.children) self(self, child, &control);
  };
  add(add, root, nullptr);
  return page;
}

std::vector<Control*> Page::Controls() const {
  std::vector<Control*> out;
  // Starts at 1 to leave out the page itself.
  for (size_t i = 1; i < controls_.size(); ++i) out.push_back(controls_[i].get());
  return out;
}

Control* Page::Find(std::string_view name) const {
  // The page itself is searched too; the first control whose name matches in any letter case wins.
  for (const auto& control : controls_)
    if (base::EqualsNoCase(control->name(), name)) return control.get();
  return nullptr;
}

}  // namespace kestrawl::ui::wizard
