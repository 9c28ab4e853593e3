// What page binding asks of the toolkit that shows a page. The Qt backend
// implements it with real windows; tests implement it with a double that
// answers from a script. The view reports what the user does by calling
// the page binding's handlers (PageBinding::OnChange, OnClick, ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrawl::ui::wizard {

class Control;
class Page;

// The vertical scroll bar of a memo or rich edit, in lines.
struct ScrollState {
  bool has_bar = false;
  int position = 0;  // first visible line
  int maximum = 0;   // lines in all
  int page = 0;      // visible lines
};

// An entry of a pop-up menu: `name` identifies it, the caption may carry an
// "&" accelerator, `image` is its picture (-1: none). An entry without a
// caption is a separator.
struct MenuEntry {
  std::string name;
  std::string caption;
  int image = -1;
};

// What asked for the feature tree's menu: a mouse button released over the
// selected node's image or over its text, or the context-menu key.
enum class MenuTrigger { kImageRelease, kTextRelease, kKey };

class PageView {
 public:
  virtual ~PageView() = default;
  // A property (or the items, checks, selection or nodes) of a control
  // changed; the view shows the new state.
  virtual void Changed(Control& control, std::string_view property) = 0;
  // Moves the keyboard focus.
  virtual void Focus(Control& control) = 0;
  // The cancel question (Yes/No, No the default); true for Yes.
  virtual bool AskCancel(Page& page, const std::string& caption, const std::string& question) = 0;
  // The folder picker, opened at *folder; false when cancelled.
  virtual bool PickFolder(Page& page, std::string* folder) = 0;
  virtual ScrollState Scroll(Control& control) = 0;
  // Arms the page's one-shot meta timer (a later call re-arms it); when it
  // fires the view calls PageEvents::OnMetaTimer.
  virtual void StartMetaTimer(Page& page, int milliseconds) = 0;
};

// What the view reports as the user works; the page binding implements it.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  // An edit's, memo's, combo box's, track bar's or folder control's value
  // or a tree view's selection changed.
  virtual void OnChange(Page& page, Control& control) = 0;
  // A click: check box, radio button, list box, combo box, check list item,
  // or a role control (label, button, image, shape).
  virtual void OnClick(Page& page, Control& control) = 0;
  // A check list item's check changed.
  virtual void OnCheck(Page& page, Control& control) = 0;
  // A key was released in a masked edit.
  virtual void OnKeyRelease(Page& page, Control& control) = 0;
  // A shell file list opened another folder (its "Path").
  virtual void OnFolderChanged(Page& page, Control& control) = 0;
  // A watched memo or rich edit was scrolled or got a key.
  virtual void OnScrolled(Page& page, Control& control) = 0;
  // Right (true) or Left arrow with `focused` holding the focus (may be
  // null). True when the key ended the page.
  virtual bool OnArrowKey(Page& page, Control* focused, bool right) = 0;
  // The window's close button: asks the cancel question.
  virtual void OnClose(Page& page) = 0;
  // A link in an HTML viewer was clicked; true when the wizard handled it
  // and the viewer must not follow it.
  virtual bool OnLink(Page& page, Control& viewer, const std::string& link) = 0;
  // The document an HTML viewer just loaded asks for `target` after
  // `seconds` (a meta refresh).
  virtual void OnMetaRefresh(Page& page, Control& viewer, const std::string& target, int seconds) = 0;
  virtual void OnMetaTimer(Page& page) = 0;
  // The feature tree's pop-up menu was asked for on its selected node; the
  // entries to show, none when the menu does not open there.
  virtual std::vector<MenuEntry> OnFeatureMenuRequest(Page& page, Control& tree, MenuTrigger trigger) = 0;
  // The menu closed with the entry of this name chosen (empty: none).
  virtual void OnFeatureMenuClosed(Page& page, Control& tree, const std::string& entry) = 0;
};

// A view with no window: nothing to show or focus, the cancel question
// answered Yes (the answer that ends the page), no folder picked, no
// scroll bar, no timer.
class WindowlessPageView : public PageView {
 public:
  void Changed(Control&, std::string_view) override {}
  void Focus(Control&) override {}
  bool AskCancel(Page&, const std::string&, const std::string&) override { return true; }
  bool PickFolder(Page&, std::string*) override { return false; }
  ScrollState Scroll(Control&) override { return {}; }
  void StartMetaTimer(Page&, int) override {}
};

}  // namespace kestrawl::ui::wizard
