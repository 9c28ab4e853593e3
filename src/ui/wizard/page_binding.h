// Page binding: fills a page from the script's variables before it is
// shown, writes what the user does back into them, and runs the page's
// roles (Next, Back, Cancel, browse, custom end), static texts and rules.
// Every control carries its bound variable's name in its hint and its role
// in its tag; there is no per-page code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "script/component_store.h"
#include "script/variable_store.h"
#include "ui/html_document.h"
#include "ui/wizard/page.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {

// What binding needs of the run.
struct BindingContext {
  BindingContext(script::VariableStore& variables, script::ComponentStore& components, platform::FileSystem& files,
                 std::string support_folder)
      : variables(variables), components(components), files(files), support_folder(std::move(support_folder)) {}

  script::VariableStore& variables;
  script::ComponentStore& components;
  platform::FileSystem& files;
  // The folder of the page definitions and their readme, licence and HTML
  // files, with a trailing backslash.
  std::string support_folder;
  // The active language's identifier; empty when none is active.
  std::string language;
  // The active language's caption for (definition file name, control name).
  std::function<std::optional<std::string>(const std::string& file, const std::string& control)> translate;
  // Free bytes on the drive of a folder; nullopt when not known.
  std::function<std::optional<int64_t>(const std::string& folder)> free_space;
  // Bytes the engine has already accounted for (subtracted from the
  // selected features' size).
  int64_t size_correction = 0;
  // Opens a hot spot the wizard handles (a sound, a program, a mail or web
  // link); may be empty.
  std::function<void(const HotSpot&)> open_hot_spot;
};

// "1,500 KB": bytes below 1 MiB, KB below 1 GiB, else MB (the unit words
// are engine messages), with thousands separators; a negative count keeps
// its sign.
std::string FormatSize(int64_t bytes);

// What a progress refresh shows: ranges above 31 bits already scaled down.
struct ProgressShown {
  std::string text;
  int64_t min = 0, max = 100, position = 0;
};

// Control classes whose arrow keys move the caret or the selection rather
// than the wizard.
bool KeepsArrowKeys(const Control& control);
// Control classes whose click runs the role of their tag (Next, Back,
// Cancel, browse, custom end); other controls use tags for other things.
bool HasRole(const Control& control);

class PageBinding : public PageEvents {
 public:
  explicit PageBinding(BindingContext& context) : context_(context) {}

  // Fills the page from the variables (does nothing in a silent run).
  void Prepare(Page& page);
  // Disconnects the page before another page is prepared.
  void Detach(Page& page);

  // --- what the user did (called by the view) ---
  void OnChange(Page& page, Control& control) override;
  void OnClick(Page& page, Control& control) override;
  void OnCheck(Page& page, Control& control) override;
  void OnKeyRelease(Page& page, Control& control) override;
  void OnFolderChanged(Page& page, Control& control) override;
  void OnScrolled(Page& page, Control& control) override;
  bool OnArrowKey(Page& page, Control* focused, bool right) override;
  void OnClose(Page& page) override;
  bool OnLink(Page& page, Control& viewer, const std::string& link) override;
  void OnMetaRefresh(Page& page, Control& viewer, const std::string& target, int seconds) override;
  void OnMetaTimer(Page& page) override;
  std::vector<MenuEntry> OnFeatureMenuRequest(Page& page, Control& tree, MenuTrigger trigger) override;
  void OnFeatureMenuClosed(Page& page, Control& tree, const std::string& entry) override;

  // --- passes that handlers and other parts run ---
  void RefreshStaticTexts(Page& page);
  void EvaluateRules(Page& page);
  void RefreshMirrors(Page& page);
  // The page on screen shows progress: captions are recomputed from their
  // templates, tag 1 static texts show the text, tag 1 bars and gauges the
  // range and position (a bar follows PROGRESSMODE: marquee, error,
  // paused), tag 100 bars the percentage in their variable; then the rules.
  // Only what differs from what is shown is written.
  void RefreshProgress(Page& page, const ProgressShown& progress);
  // A folder picked or selected by a destination control: composes the new
  // destination and gives it to every destination edit (role 2 edits).
  void ComposeDestination(Page& page, const std::string& folder);

  bool preparing() const { return preparing_; }

 private:
  struct PageState {
    bool attached = false;
    std::string destination;  // TARGETDIR when the page was prepared
    std::string remainder;    // its part below the nearest existing folder
    Control* watched_memo = nullptr;
    Control* watched_rich_edit = nullptr;
  };

  std::string Expand(const std::string& text) const;
  std::string Anchor() const;
  bool FolderExists(const std::string& folder) const;
  bool FileExists(const std::string& file) const;
  // The variable a control is bound to (upper-case, no dollars); empty when none.
  static std::string BoundName(const Control& control);
  bool BoundAndSet(const Control& control) const;
  void Write(const Control& control, const std::string& value, const std::string& origin);

  std::string CaptionKey(const Page& page, const Control& control) const;
  // The caption template, recorded at the first preparation.
  const std::string& Template(const Page& page, const Control& control, const std::string& loaded);
  void PrepareCaption(Page& page, Control& control);
  void PreparePageCaption(Page& page);
  void PrepareList(Page& page, Control& control);
  void PrepareEdit(Page& page, Control& control);
  void PrepareViewer(Page& page, Control& control, PageState& state);
  void PrepareFolderControl(Control& control, const std::string& anchor);
  void PrepareFeatureTree(Control& control);
  void PrepareHtml(Control& control);
  // The character set `$CHARSET_OVERRIDE$` names, read once per preparation.
  std::optional<int> CharsetOverride() const;
  void ApplyCharset(Control& control);
  void RoleAction(Page& page, Control& control);
  void Cancel(Page& page, Control* control);
  std::string ComputedStaticText(const Page& page, int tag) const;
  std::string PropertyOrLiteral(const Page& page, const std::string& text) const;
  std::string LoadSupportText(const std::vector<std::string>& names, std::string* found) const;

  BindingContext& context_;
  std::map<std::string, std::string, NoCaseLess> templates_;
  std::map<const Page*, PageState> pages_;
  // A meta refresh waiting for its timer: the viewer, the document it
  // showed when the refresh was asked for, and the document to load.
  struct PendingRefresh {
    const Page* page = nullptr;
    Control* viewer = nullptr;
    std::string from, to;
  };
  PendingRefresh refresh_;
  // The document the last meta refresh loaded; a role 1 viewer shows it
  // again when its page is prepared.
  std::string refreshed_document_;
  bool preparing_ = false;
  bool mirror_refresh_ = false;
  std::optional<int> charset_;  // of the page being prepared
};

}  // namespace kestrawl::ui::wizard
