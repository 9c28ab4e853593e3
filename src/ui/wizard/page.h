// A wizard page in memory: its controls, in component order, each with its
// class, name and properties as text. The page is the truth; a toolkit view
// (PageView) shows it and reports what the user does, so every rule of page
// binding works on this model alone and is testable without a display.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/form_object.h"

namespace kestrawl::ui::wizard {

class PageView;

// A node of a tree view: its text, image and the data the feature tree keeps
// (the feature's 1-based position; 0 for a node that only stands for a level).
struct TreeNode {
  std::string text;
  int image = 0;
  size_t data = 0;
  std::vector<TreeNode> children;
};

// Letter case ignored, as the page's property and control names are.
struct NoCaseLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

class Control {
 public:
  Control(std::string class_name, std::string name) : class_name_(std::move(class_name)), name_(std::move(name)) {}

  const std::string& class_name() const { return class_name_; }
  const std::string& name() const { return name_; }
  // The class or one it derives from (a TAeroButton is a TButton).
  bool IsA(std::string_view class_name) const;

  // Properties as text, by name ("Caption", "Text", "Enabled", "Checked",
  // "MaxLength", "Font.Name", ...). Booleans read "True" or "False"; a
  // property that was never set reads as empty.
  bool Has(std::string_view property) const;
  std::string Get(std::string_view property) const;
  // Changes a property and tells the page's view.
  void Set(std::string_view property, std::string value);
  bool GetBool(std::string_view property) const;
  void SetBool(std::string_view property, bool value) { Set(property, value ? "True" : "False"); }
  int64_t GetInt(std::string_view property, int64_t fallback = 0) const;
  void SetInt(std::string_view property, int64_t value) { Set(property, std::to_string(value)); }

  // The binding conventions: the hint names a variable, the tag a role.
  std::string Hint() const { return Get("Hint"); }
  int Tag() const { return static_cast<int>(GetInt("Tag")); }
  bool Enabled() const { return !Has("Enabled") || GetBool("Enabled"); }

  // Items of a list, combo box or check list, lines of a memo or rich edit.
  const std::vector<std::string>& items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  // Check states of a check list, parallel to the items.
  const std::vector<bool>& checks() const { return checks_; }
  void SetCheck(size_t index, bool checked);
  // Selected items of a list box (several when it allows it).
  const std::vector<bool>& selection() const { return selection_; }
  void SetSelected(size_t index, bool selected);
  // Nodes of a tree view and the selected node's path of indices.
  const std::vector<TreeNode>& nodes() const { return nodes_; }
  void SetNodes(std::vector<TreeNode> nodes);
  const std::vector<size_t>& selected_node() const { return selected_node_; }
  void SelectNode(std::vector<size_t> path);

  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }

 private:
  friend class Page;
  void Notify(std::string_view property);

  std::string class_name_;
  std::string name_;
  std::map<std::string, std::string, NoCaseLess> properties_;
  std::vector<std::string> items_;
  std::vector<bool> checks_;
  std::vector<bool> selection_;
  std::vector<TreeNode> nodes_;
  std::vector<size_t> selected_node_;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  class Page* page_ = nullptr;
};

class Page {
 public:
  // The page of a definition: the root object is the page itself, every
  // object below it a control (component order: depth first, as defined).
  // `file_name` is the definition's file name ("welcome.dfm").
  static std::unique_ptr<Page> FromDefinition(const forms::Object& root, std::string file_name);

  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The page itself (class name of the root, e.g. "TPoolTemplate" forms).
  Control& form() { return *controls_.front(); }
  const Control& form() const { return *controls_.front(); }
  const std::string& file_name() const { return file_name_; }
  // The definition the page was made from (a toolkit builds its window
  // from it).
  const forms::Object& definition() const { return definition_; }
  // Every control except the page itself, in component order.
  std::vector<Control*> Controls() const;
  // By name, letter case ignored; the page itself answers to its own name.
  Control* Find(std::string_view name) const;

  // Receives every property change; may be null.
  void SetView(PageView* view) { view_ = view; }
  PageView* view() const { return view_; }

  // Result protocol: -1 while waiting; the code that ended the page.
  int result_code = -1;
  std::string custom_name;
  // The feature (name or backslash-joined path) selected in the page's
  // feature control.
  std::string current_feature;
  // The page's rule lines (the rule file).
  std::vector<std::string> rules;
  // The page starts and watches the installation worker (progress pages).
  bool worker_host = false;
  bool worker_started = false;
  bool not_modal = false;

 private:
  Page() = default;
  friend class Control;
  Control& Add(std::string class_name, std::string name, Control* parent);

  std::string file_name_;
  forms::Object definition_;
  std::vector<std::unique_ptr<Control>> controls_;  // [0] is the page
  PageView* view_ = nullptr;
};

// A definition value as the page model's property text.
std::string ValueText(const forms::Value& value);

}  // namespace kestrawl::ui::wizard
