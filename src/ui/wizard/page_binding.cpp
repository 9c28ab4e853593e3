/*
 * Binds wizard page models to the script's variables, the component store and the support files.
 * Prepare fills a page's controls before it is shown: captions, lists and edits from recorded
 * templates or translations with variables expanded, folder controls from TARGETDIR, trees and
 * check lists from the component store; it ends by refreshing computed texts, evaluating rules and
 * running the list and tree handlers once. The On* handlers, called by the view for user actions,
 * write a bound control's value into the variable its hint names, refresh computed static texts
 * and mirror controls (tag 100), and evaluate the page's rule lines, so rules see each change.
 * Detach runs a last refresh and marks the page unattached, after which the handlers ignore it;
 * per-page state lives in pages_, and mirror_refresh_ keeps handlers from running while mirrors
 * are rewritten.
 */
#include "ui/wizard/page_binding.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/engine_messages.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/utf.h"
#include "base/win_path.h"
#include "script/substitution.h"
#include "script/worker_protocol.h"
#include "ui/wizard/feature_menu.h"
#include "ui/wizard/page_rule.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {
namespace {

// Readme and license viewers (tags 1 and 2) get a maximum length of at least this, 1,048,576, so
// long texts fit.
constexpr int64_t kViewerMaxLength = 0x100000;
// The maximum length a watched viewer gets once it was read to the end.
constexpr int64_t kReadToEnd = 2147483647;
constexpr std::string_view kNoHtmlText =
    "Add an index.htm file to your project to display it here, along with any other additional support/linked files.";
constexpr std::string_view kNoMovieText = "Add a movie.swf file to your project to display it here.";

struct Charset {
  std::string_view name;
  int value;
};
// Matched in any letter case against the expanded $CHARSET_OVERRIDE$ by CharsetOverride; the
// number goes into "Font.Charset".
constexpr Charset kCharsets[] = {
    {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},       {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},   {"HANGEUL_CHARSET", 129},   {"JOHAB_CHARSET", 130},      {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},    {"TURKISH_CHARSET", 162},    {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},     {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186},     {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},       {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

// Controls whose click (or, for shapes, mouse release) runs the role handler.
constexpr std::string_view kRoleClasses[] = {"TLabel",        "TGlowLabel",     "TButton",     "TAeroButton",
                                             "TAeroBackButton", "TAeroPngButton", "TRzBmpButton", "TBitBtn",
                                             "TSpeedButton",  "TImage",         "TShape"};
// Buttons that ignore an empty folder from the picker.
constexpr std::string_view kIgnoreEmptyPick[] = {"TButton", "TAeroButton", "TAeroBackButton", "TAeroPngButton",
                                                 "TRzBmpButton"};
constexpr std::string_view kArrowKeyControls[] = {
    "TEdit",         "TMaskEdit",         "TMemo",          "TListBox",        "TComboBox",    "TPageControl",
    "TRichEdit",     "TTrackBar",         "TUpDown",        "TCheckListBox",   "TTreeView",    "THtmlViewer",
    "TFlashFrame",   "TFileListBox",      "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox", "TPTShellTree",
    "TPTShellList",  "TPTShellCombo"};
template <size_t N>
bool IsAny(const Control& control, const std::string_view (&classes)[N]) {
  // Through IsA, so a class derived from a listed one matches as well.
  return std::any_of(std::begin(classes), std::end(classes), [&](std::string_view c) { return control.IsA(c); });
}

std::string ReplaceLinesByMarker(const std::string& text) { return script::LinesToMarker(text); }

// "1234567" -> "1,234,567".
std::string GroupThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  // Inserts commas from the right: "1234567" (7 digits) gets one at 4, "1234,567", then at 1,
  // "1,234,567"; three digits or fewer get none.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// Progress from a variable's text: clamped to 0..100; not a number gives 100.
int ProgressPosition(const std::string& text) {
  const std::optional<int64_t> value = base::ParseInteger<int64_t>(base::Trim(text));
  if (!value) return 100;
  return static_cast<int>(std::clamp<int64_t>(*value, 0, 100));
}

std::vector<TreeNode> ToTreeNodes(const std::vector<script::ComponentTreeNode>& nodes) {
  std::vector<TreeNode> out;
  for (const script::ComponentTreeNode& node : nodes)
    out.push_back(TreeNode{node.text, node.image, node.data, ToTreeNodes(node.children)});
  return out;
}

// The node at a path of indices, or null.
const TreeNode* NodeAt(const std::vector<TreeNode>& nodes, const std::vector<size_t>& path) {
  const std::vector<TreeNode>* level = &nodes;
  const TreeNode* node = nullptr;
  for (size_t index : path) {
    if (index >= level->size()) return nullptr;
    node = &(*level)[index];
    level = &node->children;
  }
  return node;
}

void SubstituteNodeTexts(std::vector<TreeNode>& nodes, const std::function<std::string(const std::string&)>& expand) {
  for (TreeNode& node : nodes) {
    // Depth first: every node's text, children included, goes through `expand`.
    node.text = expand(node.text);
    SubstituteNodeTexts(node.children, expand);
  }
}

}  // namespace

std::string FormatSize(int64_t bytes) {
  // Negating in unsigned arithmetic keeps the most negative int64 from overflowing.
  const uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
  uint64_t number = magnitude;
  std::string unit = base::EngineMessage(base::msg::kBytes);
  // From 1 GiB up the count is in megabytes, from 1 MiB in kilobytes, else bytes: 5,000,000 bytes
  // gives 5,000,000 / 1024 = 4882, so "4,882 " and the kilobytes text.
  if (magnitude >= 1073741824) {
    number = magnitude / 1048576;
    unit = base::EngineMessage(base::msg::kMegabytes);
  } else if (magnitude >= 1048576) {
    number = magnitude / 1024;
    unit = base::EngineMessage(base::msg::kKilobytes);
  }
  // The sign is put back in front of the grouped magnitude: -2048 gives "-2,048 " and the bytes
  // text.
  return (bytes < 0 ? "-" : "") + GroupThousands(number) + " " + unit;
}

bool KeepsArrowKeys(const Control& control) { return IsAny(control, kArrowKeyControls); }

bool HasRole(const Control& control) { return IsAny(control, kRoleClasses); }

// --- helpers ----------------------------------------------------------------

std::string PageBinding::Expand(const std::string& text) const { return script::Expand(context_.variables, text); }

bool PageBinding::FolderExists(const std::string& folder) const {
  // The trailing backslash is dropped first so "C:\Foo\" and "C:\Foo" test alike; an empty folder
  // is false without asking the file system.
  return !folder.empty() && context_.files.FolderExists(base::ExcludeTrailingBackslash(folder));
}

bool PageBinding::FileExists(const std::string& file) const { return !file.empty() && context_.files.FileExists(file); }

// The folder itself when it exists, else its nearest existing ancestor
// (with a trailing backslash); the last parent tried when none exists.
static std::string NearestExisting(const std::string& start, const std::function<bool(const std::string&)>& exists) {
  std::string folder = start;
  // Climbs one parent at a time: with only "C:\" present, "C:\A\B\" tries "C:\A\" and then returns
  // "C:\". It stops when the parent is a lone backslash or equals the folder; an empty start stays
  // empty.
  while (!folder.empty() && !exists(folder)) {
    const std::string parent = base::IncludeTrailingBackslash(base::ExtractFilePath(base::ExcludeTrailingBackslash(folder)));
    if (parent == "\\" || base::EqualsNoCase(parent, folder)) break;
    folder = parent;
  }
  return folder;
}

std::string PageBinding::Anchor() const {
  // TARGETDIR, expanded and with doubled backslashes collapsed, or its nearest existing ancestor;
  // tag 1 folder controls open here.
  const std::string target = base::CollapseBackslashes(Expand(context_.variables.GetVariable("TARGETDIR")));
  return NearestExisting(target, [&](const std::string& f) { return FolderExists(f); });
}

std::string PageBinding::BoundName(const Control& control) {
  std::string hint(base::Trim(control.Hint()));
  // "$DIR$" and "DIR" bind the same variable; the hint is trimmed and uppercased, so its letter
  // case does not matter.
  if (hint.size() >= 2 && hint.front() == '$' && hint.back() == '$') hint = hint.substr(1, hint.size() - 2);
  return base::AsciiUpper(hint);
}

bool PageBinding::BoundAndSet(const Control& control) const {
  const std::string name = BoundName(control);
  // Only an existing variable counts, so Prepare fills a control from it only once the script has
  // set it.
  return !name.empty() && context_.variables.VariableExists(name);
}

void PageBinding::Write(const Control& control, const std::string& value, const std::string& origin) {
  const std::string name = BoundName(control);
  // A control without a hint writes nothing; `origin` names the handler that made the change.
  if (!name.empty()) context_.variables.DeclareVariable(name, value, origin);
}

std::string PageBinding::CaptionKey(const Page& page, const Control& control) const {
  // The page's file name and the control's name, e.g. "welcome.dfm.Label1"; the key is the same on
  // every visit of the page.
  return page.file_name() + "." + control.name();
}

const std::string& PageBinding::Template(const Page& page, const Control& control, const std::string& loaded) {
  const std::string key = CaptionKey(page, control);
  auto it = templates_.find(key);
  // Only the first call per key records: the translation then available, else `loaded`. Later
  // calls return it even though the control's text has since been expanded, so the unexpanded text
  // survives every later Prepare.
  if (it == templates_.end()) {
    std::optional<std::string> translated;
    if (context_.translate) translated = context_.translate(page.file_name(), control.name());
    it = templates_.emplace(key, translated ? *translated : loaded).first;
  }
  return it->second;
}

// The text a caption is made from this time: the active translation, else
// the recorded template.
static std::string CurrentCaptionSource(const BindingContext& context, const Page& page, const Control& control,
                                        const std::string& recorded) {
  if (context.translate) {
    // A translation available now wins over the recorded template, so a language chosen after the
    // first visit still shows.
    if (std::optional<std::string> translated = context.translate(page.file_name(), control.name())) return *translated;
  }
  return recorded;
}

void PageBinding::PrepareCaption(Page& page, Control& control) {
  const std::string recorded = Template(page, control, control.Get("Caption"));
  // The caption is expanded from its source each time, never from the current caption, which
  // already holds expanded text.
  control.Set("Caption", Expand(CurrentCaptionSource(context_, page, control, recorded)));
}

void PageBinding::PreparePageCaption(Page& page) {
  Control& form = page.form();
  PrepareCaption(page, form);
  std::string caption = form.Get("Caption");
  // VELKLOGO reading "TRUE" in any case removes the " - " wizard-caption suffix; otherwise it is
  // appended when missing, so repeated Prepare calls never add it twice.
  const bool logo_off = base::EqualsNoCase(context_.variables.GetVariable("VELKLOGO"), "TRUE");
  const std::string suffix = " - " + base::EngineMessage(base::msg::kWizardCaption);
  const size_t at = caption.find(suffix);
  if (!logo_off && at == std::string::npos) caption += suffix;
  if (logo_off && at != std::string::npos) caption.erase(at, suffix.size());
  form.Set("Caption", caption);
}

std::optional<int> PageBinding::CharsetOverride() const {
  // An expanded value that is empty or matches no charset name gives nullopt, and fonts keep their
  // own charset.
  const std::string wanted = base::CollapseBackslashes(Expand("$CHARSET_OVERRIDE$"));
  for (const Charset& charset : kCharsets)
    if (base::EqualsNoCase(wanted, charset.name)) return charset.value;
  return std::nullopt;
}

void PageBinding::ApplyCharset(Control& control) {
  // Without an override the control's font charset is left as defined.
  if (charset_) control.SetInt("Font.Charset", *charset_);
}

std::string PageBinding::LoadSupportText(const std::vector<std::string>& names, std::string* found) const {
  for (const std::string& name : names) {
    std::string data;
    const std::string path = context_.support_folder + name;
    // Names are tried in order; the first that exists and reads completely wins. When none does,
    // `found` is cleared and the text is empty.
    if (context_.files.FileExists(path) && context_.files.ReadWholeFile(path, &data) == platform::err::kSuccess) {
      *found = name;
      return data;
    }
  }
  found->clear();
  return "";
}

// --- preparation --------------------------------------------------------------

void PageBinding::PrepareList(Page& page, Control& control) {
  // A list's template is its items joined with CR LF; after expansion, blank lines are dropped.
  const std::string recorded = Template(page, control, base::Join(control.items(), "\r\n"));
  std::vector<std::string> items;
  for (std::string& line : base::TextLines(Expand(CurrentCaptionSource(context_, page, control, recorded))))
    if (!line.empty()) items.push_back(std::move(line));
  // SetItems clears every selection, so list boxes start unselected before the variable is
  // matched.
  control.SetItems(std::move(items));
  ApplyCharset(control);
  const bool bound = BoundAndSet(control);
  const std::string value = bound ? Expand(context_.variables.GetVariable(BoundName(control))) : "";
  // A list box selects the first item exactly equal (letter case counts) to the variable's
  // expanded value and sets ItemIndex; no match leaves nothing selected.
  if (control.IsA("TListBox")) {
    if (!bound) return;
    for (size_t i = 0; i < control.items().size(); ++i) {
      if (control.items()[i] == value) {
        control.SetSelected(i, true);
        control.SetInt("ItemIndex", static_cast<int64_t>(i));
        break;
      }
    }
  } else if (control.IsA("TComboBox")) {
    if (!bound) return;
    // A drop-down list may only show one of its items, matched in any letter case; other combo
    // boxes take the value as free text.
    if (base::EqualsNoCase(control.Get("Style"), "csDropDownList")) {
      for (size_t i = 0; i < control.items().size(); ++i) {
        if (base::EqualsNoCase(control.items()[i], value)) {
          control.SetInt("ItemIndex", static_cast<int64_t>(i));
          control.Set("Text", control.items()[i]);
          break;
        }
      }
    } else {
      control.Set("Text", value);
    }
  } else if (control.IsA("TCheckListBox")) {
    // A tag 1 check list is replaced by the component store's list and its check states.
    if (control.Tag() == 1) {
      std::vector<std::string> names;
      const std::vector<script::CheckListItem> features = context_.components.FillCheckList();
      for (const script::CheckListItem& item : features) names.push_back(item.text);
      control.SetItems(names);
      for (size_t i = 0; i < features.size(); ++i) control.SetCheck(i, features[i].checked);
    }
    if (bound) {
      // Each item equal to one of the value's lines is checked; checks already set are never
      // cleared here.
      const std::vector<std::string> wanted = base::TextLines(value);
      for (size_t i = 0; i < control.items().size(); ++i)
        if (std::find(wanted.begin(), wanted.end(), control.items()[i]) != wanted.end()) control.SetCheck(i, true);
    }
  }
}

void PageBinding::PrepareEdit(Page& page, Control& control) {
  const std::string recorded = Template(page, control, control.Get("Text"));
  std::string text = CurrentCaptionSource(context_, page, control, recorded);
  const bool plain_edit = control.IsA("TEdit");
  // A set bound variable replaces the template text.
  if (BoundAndSet(control)) text = base::CollapseBackslashes(Expand(context_.variables.GetVariable(BoundName(control))));
  if (text.empty()) {
    // Indexed directly by tag: 1 start menu, 2 target folder, 3 user name, 4 company; slot 0 is
    // never used, since the role must be 1 to 4.
    static constexpr std::array<std::string_view, 5> kDefaults = {"", "$STARTMENU$", "$TARGETDIR$", "$USERNAME$",
                                                                   "$USERCOMPANY$"};
    const int role = control.Tag();
    if (role >= 1 && role <= 4) {
      text = Expand(std::string(kDefaults[static_cast<size_t>(role)]));
      // Only a plain edit collapses doubled backslashes; a mask edit keeps the expanded text as it
      // is.
      if (plain_edit) text = base::CollapseBackslashes(text);
    }
  }
  control.Set("Text", text);
  ApplyCharset(control);
}

void PageBinding::PrepareViewer(Page& page, Control& control, PageState& state) {
  const bool rich = control.IsA("TRichEdit");
  const bool bound = !BoundName(control).empty();
  if (rich) {
    ApplyCharset(control);
    control.Set("ScrollBars", "ssVertical");
  } else {
    // A memo is read-only exactly when it has no bound variable; a rich edit's ReadOnly is left as
    // defined.
    control.SetBool("ReadOnly", !bound);
  }
  const int role = control.Tag();
  if ((role == 1 || role == 2) && control.GetInt("MaxLength") < kViewerMaxLength) control.SetInt("MaxLength", kViewerMaxLength);
  const std::string recorded = Template(page, control, control.Get("Text"));
  // Three cases: a set bound variable gives its expanded text with markers turned into line
  // breaks; an unbound viewer gives its template, expanded and converted; a bound viewer whose
  // variable is unset gets the raw template, unexpanded.
  if (bound && context_.variables.VariableExists(BoundName(control))) {
    control.Set("Text", script::MarkerToLines(
                            base::CollapseBackslashes(Expand(context_.variables.GetVariable(BoundName(control))))));
  } else if (!bound) {
    control.Set("Text", script::MarkerToLines(Expand(CurrentCaptionSource(context_, page, control, recorded))));
  } else {
    control.Set("Text", CurrentCaptionSource(context_, page, control, recorded));
  }
  if (role == 1 || role == 2) {
    const std::string stem = role == 1 ? "readme" : "license";
    const std::string& language = context_.language;
    std::vector<std::string> names;
    // Search order for a tag 1 rich edit: readme.<language>.rtf, readme.rtf,
    // readme.<language>.txt, readme.txt; memos try only the two .txt names.
    if (rich) names = {stem + "." + language + ".rtf", stem + ".rtf"};
    names.push_back(stem + "." + language + ".txt");
    names.push_back(stem + ".txt");
    std::string found;
    const std::string text = LoadSupportText(names, &found);
    if (found.empty()) {
      const std::string hint =
          rich ? "Add a " + stem + "." + language + ".rtf or " + stem + ".rtf, or " + stem + "." + language + ".txt or " +
                     stem + ".txt file to your project as a support file/creative to display it here."
               : "Add a " + stem + "." + language + ".txt or " + stem +
                     ".txt file to your project as a support file/creative to display it here.";
      control.Set("Rtf", "");
      control.Set("Text", hint);
    } else if (base::EndsWithNoCase(found, ".rtf")) {
      control.Set("Text", "");
      control.Set("Rtf", text);
    } else {
      control.Set("Rtf", "");
      control.Set("Text", text);
    }
  }
  // The first read-only memo and rich edit of the page are watched: their
  // maximum length tells the rules whether the text was read to the end.
  const bool read_only = control.GetBool("ReadOnly");
  // A reference into the page state, so assigning `watched` records the control there.
  Control*& watched = rich ? state.watched_rich_edit : state.watched_memo;
  if (read_only && watched == nullptr) {
    watched = &control;
    // Without a scroll bar, or without a view, the whole text counts as seen and is marked read to
    // the end at once.
    const bool has_bar = page.view() != nullptr && page.view()->Scroll(control).has_bar;
    if (!has_bar) control.SetInt("MaxLength", kReadToEnd);
  }
}

// For every folder control the bound variable is applied first and the tag 1 anchor afterwards, so
// the anchor wins when both apply.
void PageBinding::PrepareFolderControl(Control& control, const std::string& anchor) {
  const bool bound = BoundAndSet(control);
  const std::string value =
      bound ? base::CollapseBackslashes(Expand(context_.variables.GetVariable(BoundName(control)))) : "";
  const bool role1 = control.Tag() == 1;
  const bool anchor_exists = FolderExists(anchor);
  const std::string parent = base::IncludeTrailingBackslash(base::ExtractFilePath(base::ExcludeTrailingBackslash(anchor)));
  if (control.IsA("TFileListBox")) {
    // A file list accepts a bound value naming either an existing file or an existing folder.
    if (bound && (FileExists(value) || FolderExists(value))) control.Set("Path", value);
    if (role1 && anchor_exists) control.Set("Path", anchor);
  } else if (control.IsA("TPTShellList")) {
    ApplyCharset(control);
    // A shell list opens the folder part of the bound value.
    const std::string folder = base::ExtractFilePath(value);
    if (bound && FolderExists(folder)) control.Set("Path", folder);
    if (role1 && anchor_exists) control.Set("Path", anchor);
  } else if (control.IsA("TDirectoryListBox") || control.IsA("TPTShellTree")) {
    if (control.IsA("TPTShellTree")) ApplyCharset(control);
    if (bound && FolderExists(value)) control.Set("Path", value);
    // A tag 1 directory list or shell tree falls back to the anchor's parent when the anchor does
    // not exist.
    if (role1) {
      if (anchor_exists)
        control.Set("Path", anchor);
      else if (FolderExists(parent))
        control.Set("Path", parent);
    }
  } else if (control.IsA("TDriveComboBox")) {
    // The drive letter is the value's first character: "d:\Apps" gives Drive "D" when "d:\"
    // exists.
    if (bound && !value.empty() && FolderExists(value.substr(0, 1) + ":\\"))
      control.Set("Drive", base::AsciiUpper(value.substr(0, 1)));
    if (role1 && anchor_exists && !anchor.empty()) control.Set("Drive", base::AsciiUpper(anchor.substr(0, 1)));
  } else if (control.IsA("TPTShellCombo")) {
    if (bound && FolderExists(value)) control.Set("Path", value);
    // A tag 1 shell combo gets the anchor's drive root, e.g. "C:\", without an existence check.
    if (role1 && !anchor.empty()) control.Set("Path", anchor.substr(0, 1) + ":\\");
  }
}

void PageBinding::PrepareFeatureTree(Control& control) {
  ApplyCharset(control);
  std::vector<TreeNode> nodes = control.nodes();
  // A tag 1 tree is rebuilt from the component store; other trees keep their defined nodes. Both
  // get expanded texts.
  if (control.Tag() == 1) nodes = ToTreeNodes(context_.components.FillTree());
  SubstituteNodeTexts(nodes, [&](const std::string& text) { return Expand(text); });
  control.SetNodes(std::move(nodes));
  // SetNodes cleared the selection; the first root is selected so the tree's OnChange at the end
  // of Prepare has a node.
  if (!control.nodes().empty()) control.SelectNode({0});
}

void PageBinding::PrepareHtml(Control& control) {
  ApplyCharset(control);
  if (control.Tag() != 1) return;
  // A document reached through a meta refresh keeps showing on later visits while its file exists.
  if (!refreshed_document_.empty() && FileExists(refreshed_document_)) {
    control.Set("Url", refreshed_document_);
    return;
  }
  const std::string& language = context_.language;
  // The language-specific page is preferred; without either file the URL is cleared and the hint
  // text shown.
  for (const std::string& name : {"index." + language + ".htm", std::string("index.htm")}) {
    if (FileExists(context_.support_folder + name)) {
      control.Set("Url", context_.support_folder + name);
      return;
    }
  }
  control.Set("Url", "");
  control.Set("Text", std::string(kNoHtmlText));
}

void PageBinding::Prepare(Page& page) {
  // Silent runs prepare nothing at all.
  if (context_.variables.Silent()) return;
  preparing_ = true;
  PageState& state = pages_[&page];
  // Each Prepare starts from fresh state, so watched viewers and the destination remainder are
  // found again.
  state = PageState{};
  state.attached = true;
  const std::string anchor = Anchor();
  charset_ = CharsetOverride();
  state.destination = context_.variables.VariableExists("TARGETDIR")
                          ? base::CollapseBackslashes(context_.variables.GetVariable("TARGETDIR"))
                          : "";
  const std::string existing =
      NearestExisting(state.destination, [&](const std::string& f) { return FolderExists(f); });
  // The remainder is the part of a missing destination beyond its nearest existing ancestor:
  // "C:\Program Files\Orbit" with only "C:\Program Files\" present gives "Orbit";
  // ComposeDestination appends it to a picked folder.
  if (!state.destination.empty() && !FolderExists(state.destination) && FolderExists(existing) &&
      base::StartsWithNoCase(state.destination, existing)) {
    state.remainder = state.destination.substr(existing.size());
  }

  ApplyCharset(page.form());
  PreparePageCaption(page);
  std::vector<Control*> trees, check_lists;
  for (Control* c : page.Controls()) {
    Control& control = *c;
    // The control named "cmpFormDesigner" is skipped by name, whatever its class.
    if (base::EqualsNoCase(control.name(), "cmpFormDesigner")) continue;
    if (control.IsA("TFileListBox") || control.IsA("TPTShellList") || control.IsA("TDirectoryListBox") ||
        control.IsA("TPTShellTree") || control.IsA("TDriveComboBox") || control.IsA("TPTShellCombo")) {
      PrepareFolderControl(control, anchor);
    }
    if (control.IsA("TFilterComboBox") || control.IsA("TPageControl")) ApplyCharset(control);
    if (control.IsA("TLabel") || control.IsA("TPanel") || control.IsA("TGroupBox") || control.IsA("TStaticText") ||
        control.IsA("TButton") || control.IsA("TRzBmpButton") || control.IsA("TBitBtn") ||
        control.IsA("TSpeedButton") || control.IsA("TTabSheet") || control.IsA("TRzCheckBox") ||
        control.IsA("TRzRadioButton") || control.IsA("TGlowLabel")) {
      // Bit buttons and bitmap buttons get their captions prepared but keep their own font
      // charset.
      if (!control.IsA("TBitBtn") && !control.IsA("TRzBmpButton")) ApplyCharset(control);
      PrepareCaption(page, control);
    }
    if (control.IsA("TGlowLabel") && control.Tag() == 1) {
      control.Set("Caption", context_.variables.VariableExists("PROGRESSTEXT")
                                 ? Expand(context_.variables.GetVariable("PROGRESSTEXT"))
                                 : "");
    }
    // A tag 1 static text shows PROGRESSTEXT unexpanded, unlike a tag 1 glow label.
    if (control.IsA("TStaticText") && control.Tag() == 1)
      control.Set("Caption", context_.variables.GetVariable("PROGRESSTEXT"));
    if ((control.IsA("TProgressBar") || control.IsA("TGauge")) && control.Tag() == 1 &&
        context_.variables.VariableExists("PROGRESS")) {
      const std::string progress = context_.variables.GetVariable("PROGRESS");
      // With PROGRESS empty a progress bar keeps its position, while a gauge goes to 100, since
      // empty text is not a number.
      if (control.IsA("TGauge") || !progress.empty())
        control.SetInt(control.IsA("TGauge") ? "Progress" : "Position", ProgressPosition(progress));
    }
    if (control.IsA("TTrackBar") && BoundAndSet(control)) {
      if (auto position = base::ParseInteger<int64_t>(base::Trim(context_.variables.GetVariable(BoundName(control)))))
        control.SetInt("Position", *position);
    }
    if (control.IsA("TImage")) {
      // An image's picture comes from expanding "$" + its name + "$", and is used only when that
      // file exists.
      const std::string picture = Expand("$" + control.name() + "$");
      if (FileExists(picture)) control.Set("Picture.File", picture);
    }
    if (control.IsA("TRzCheckBox") || control.IsA("TRzRadioButton")) {
      if (BoundAndSet(control))
        control.SetBool("Checked", script::ToBoolean(context_.variables.GetVariable(BoundName(control))));
    }
    if (control.IsA("TListBox") || control.IsA("TComboBox") || control.IsA("TCheckListBox")) {
      PrepareList(page, control);
      if (control.IsA("TCheckListBox")) check_lists.push_back(&control);
    }
    if (control.IsA("THtmlViewer")) PrepareHtml(control);
    if (control.IsA("TFlashFrame") && control.Tag() == 1) {
      const std::string& language = context_.language;
      std::string movie;
      for (const std::string& name : {"movie." + language + ".swf", std::string("movie.swf")})
        if (movie.empty() && FileExists(context_.support_folder + name)) movie = context_.support_folder + name;
      control.Set("Movie", movie);
      if (movie.empty()) control.Set("Text", std::string(kNoMovieText));
    }
    if (control.IsA("TTreeView")) {
      PrepareFeatureTree(control);
      trees.push_back(&control);
    }
    if (control.IsA("TEdit") || control.IsA("TMaskEdit")) PrepareEdit(page, control);
    if (control.IsA("TMemo") || control.IsA("TRichEdit")) PrepareViewer(page, control, state);
  }
  // Computed texts and rules run once every control is filled, so they see the whole page.
  RefreshStaticTexts(page);
  EvaluateRules(page);
  // The selection of each tree and check list reaches its variable.
  for (Control* tree : trees) OnChange(page, *tree);
  for (Control* list : check_lists) {
    OnClick(page, *list);
    // Skipped for a check list that is neither tag 1 nor bound, which has neither store nor
    // variable to update.
    if (list->Tag() == 1 || !BoundName(*list).empty()) OnCheck(page, *list);
  }
  preparing_ = false;
}

void PageBinding::Detach(Page& page) {
  auto it = pages_.find(&page);
  if (it == pages_.end()) return;
  // The last refresh and rule pass still run while attached; afterwards the handlers ignore the
  // page and the watched viewers are forgotten.
  preparing_ = true;
  RefreshStaticTexts(page);
  EvaluateRules(page);
  it->second.attached = false;
  it->second.watched_memo = nullptr;
  it->second.watched_rich_edit = nullptr;
  preparing_ = false;
}

// --- handlers -------------------------------------------------------------------

void PageBinding::OnChange(Page& page, Control& control) {
  // operator[] creates a default state for a page never prepared; the handler goes on only when
  // that state says attached.
  if (mirror_refresh_ || !pages_[&page].attached) return;
  if (control.IsA("TEdit")) {
    Write(control, control.Get("Text"), "Edit1Change");
    RefreshStaticTexts(page);
    RefreshMirrors(page);
    EvaluateRules(page);
    const int64_t max_length = control.GetInt("MaxLength");
    // Length is counted in UTF-16 units; once it reaches MaxLength, focus moves to the sibling
    // with the next TabOrder.
    if (max_length > 0 && static_cast<int64_t>(base::Utf8ToUtf16(control.Get("Text")).size()) >= max_length &&
        page.view() != nullptr) {
      const int64_t next = control.GetInt("TabOrder") + 1;
      for (Control* other : page.Controls()) {
        if (other->parent() == control.parent() && other->Has("TabOrder") && other->GetInt("TabOrder") == next) {
          page.view()->Focus(*other);
          break;
        }
      }
    }
    return;
  }
  if (control.IsA("TMaskEdit")) {
    Write(control, control.Get("Text"), "MaskEdit1Change");
    RefreshStaticTexts(page);
    RefreshMirrors(page);
    EvaluateRules(page);
    return;
  }
  if (control.IsA("TMemo") || control.IsA("TRichEdit")) {
    // Line breaks are stored as markers, so the variable holds the text on one line.
    Write(control, ReplaceLinesByMarker(control.Get("Text")), control.IsA("TMemo") ? "Memo1Change" : "RichEdit1Change");
    RefreshStaticTexts(page);
    EvaluateRules(page);
    return;
  }
  if (control.IsA("TComboBox")) {
    Write(control, control.Get("Text"), "ComboBox1Change");
    EvaluateRules(page);
    return;
  }
  if (control.IsA("TTrackBar")) {
    Write(control, std::to_string(control.GetInt("Position")), "TrackBar1Change");
    EvaluateRules(page);
    return;
  }
  if (control.IsA("TTreeView")) {
    const TreeNode* node = NodeAt(control.nodes(), control.selected_node());
    // The variable gets the selected node's text, or empty when the path leads to no node.
    Write(control, node != nullptr ? node->text : "", "TreeView1Change");
    if (control.Tag() == 1) {
      std::vector<std::string> path;
      const std::vector<TreeNode>* level = &control.nodes();
      // The texts along the selected path joined by backslashes, e.g. "Program\Help", name the
      // current feature for tags 2 and 3.
      for (size_t index : control.selected_node()) {
        if (index >= level->size()) break;
        path.push_back((*level)[index].text);
        level = &(*level)[index].children;
      }
      page.current_feature = base::Join(path, "\\");
      RefreshStaticTexts(page);
    }
    EvaluateRules(page);
    return;
  }
  struct FolderHandler {
    std::string_view class_name;
    std::string_view origin;
  };
  static constexpr FolderHandler kFolderHandlers[] = {
      {"TFileListBox", "FileListBox1Change"},   {"TDirectoryListBox", "DirectoryListBox1Change"},
      {"TDriveComboBox", "DriveComboBox1Change"}, {"TPTShellTree", "PTShellTree1Change"},
      {"TPTShellCombo", "PTShellCombo1Change"}, {"TPTShellList", "PTShellList1Change"},
  };
  for (const FolderHandler& handler : kFolderHandlers) {
    if (!control.IsA(handler.class_name)) continue;
    std::string value = control.IsA("TDriveComboBox") ? control.Get("Drive") + ":\\" : control.Get("Path");
    if (control.IsA("TPTShellList") && FolderExists(value)) return;  // a folder is opened, not chosen
    Write(control, value, std::string(handler.origin));
    RefreshMirrors(page);
    if (control.Tag() == 1)
      ComposeDestination(page, control.IsA("TFileListBox") ? base::ExtractFilePath(value) : value);
    EvaluateRules(page);
    return;
  }
}

void PageBinding::OnFolderChanged(Page& page, Control& control) {
  if (mirror_refresh_ || !pages_[&page].attached) return;
  const std::string folder = control.Get("Path");
  // An empty path is not written, but mirrors, the destination and rules are still updated.
  if (!folder.empty()) Write(control, folder, "PTShellList1FolderChanged");
  RefreshMirrors(page);
  if (control.Tag() == 1) ComposeDestination(page, folder);
  EvaluateRules(page);
}

void PageBinding::OnClick(Page& page, Control& control) {
  if (mirror_refresh_ || !pages_[&page].attached) return;
  if (control.IsA("TRzCheckBox")) {
    Write(control, control.GetBool("Checked") ? "TRUE" : "FALSE", "CheckBox1Click");
  } else if (control.IsA("TRzRadioButton")) {
    // Every radio button on the page is written, so the ones just cleared get FALSE.
    for (Control* radio : page.Controls())
      if (radio->IsA("TRzRadioButton")) Write(*radio, radio->GetBool("Checked") ? "TRUE" : "FALSE", "RadioButton1Click");
  } else if (control.IsA("TListBox")) {
    std::string value;
    for (size_t i = 0; i < control.items().size(); ++i)
      if (control.selection()[i]) value += control.items()[i] + "$NEWLINE$";
    Write(control, value, "ListBox1Click");
  } else if (control.IsA("TComboBox")) {
    Write(control, control.Get("Text"), "ComboBox1Click");
  } else if (control.IsA("TCheckListBox")) {
    if (control.Tag() == 1) {
      const int64_t index = control.GetInt("ItemIndex", -1);
      // The current feature is the item at ItemIndex; a missing or out-of-range index gives empty.
      page.current_feature =
          index >= 0 && static_cast<size_t>(index) < control.items().size() ? control.items()[static_cast<size_t>(index)] : "";
      RefreshStaticTexts(page);
    }
  } else if (IsAny(control, kRoleClasses)) {
    // RoleAction evaluates the rules itself, so this returns before the shared pass.
    RoleAction(page, control);
    return;
  }
  EvaluateRules(page);
}

void PageBinding::OnCheck(Page& page, Control& control) {
  if (mirror_refresh_ || !pages_[&page].attached || !control.IsA("TCheckListBox")) return;
  if (control.Tag() == 1) {
    std::vector<script::CheckListItem> items;
    for (size_t i = 0; i < control.items().size(); ++i) items.push_back({control.items()[i], control.checks()[i]});
    // The store reads the checked features, and the list's checks are then set from the items
    // again.
    context_.components.ReadCheckList(items);
    for (size_t i = 0; i < items.size(); ++i) control.SetCheck(i, items[i].checked);
    RefreshStaticTexts(page);
  } else {
    std::string value;
    for (size_t i = 0; i < control.items().size(); ++i)
      if (control.checks()[i]) value += control.items()[i] + "$NEWLINE$";
    Write(control, value, "CheckListBox1ClickCheck");
  }
  EvaluateRules(page);
}

void PageBinding::OnKeyRelease(Page& page, Control& control) {
  if (mirror_refresh_ || !pages_[&page].attached || !control.IsA("TMaskEdit") || page.view() == nullptr) return;
  // The caret passed the mask's last position: on to the next control.
  if (control.GetInt("SelLength") != 0) return;
  const std::string mask = control.Get("EditMask");
  const size_t end = mask.find(';') == std::string::npos ? mask.size() : mask.find(';');
  if (control.GetInt("SelStart") < static_cast<int64_t>(end)) return;
  const int64_t next = control.GetInt("TabOrder") + 1;
  for (Control* other : page.Controls()) {
    if (other->parent() == control.parent() && other->Has("TabOrder") && other->GetInt("TabOrder") == next) {
      page.view()->Focus(*other);
      return;
    }
  }
}

void PageBinding::OnScrolled(Page& page, Control& control) {
  PageState& state = pages_[&page];
  if (!state.attached || (&control != state.watched_memo && &control != state.watched_rich_edit) ||
      page.view() == nullptr)
    return;
  const ScrollState scroll = page.view()->Scroll(control);
  // Read to the end when there is no bar or the bottom is within one page: maximum 500, page 100,
  // position 420 leaves 80, which qualifies.
  if (!scroll.has_bar || scroll.maximum - scroll.position <= scroll.page) {
    control.SetInt("MaxLength", kReadToEnd);
    EvaluateRules(page);
  }
}

bool PageBinding::OnArrowKey(Page& page, Control* focused, bool right) {
  // A focused control that uses arrow keys keeps them; otherwise the first enabled label, button,
  // image or shape with tag 1 (right) or 2 (left) ends the page.
  if (mirror_refresh_ || (focused != nullptr && KeepsArrowKeys(*focused))) return false;
  const int wanted = right ? 1 : 2;
  for (Control* control : page.Controls()) {
    if (!(control->IsA("TLabel") || control->IsA("TButton") || control->IsA("TImage") || control->IsA("TShape") ||
          control->IsA("TRzBmpButton")))
      continue;
    if (control->Tag() != wanted || !control->Enabled()) continue;
    // The same codes RoleAction sets for tags 1 and 2.
    page.result_code = right ? 6 : 7;
    return true;
  }
  return false;
}

void PageBinding::RefreshProgress(Page& page, const ProgressShown& progress) {
  if (context_.variables.Silent()) return;
  // PROGRESSMODE is compared case-sensitively with "MARQUEE", "ERROR" and "PAUSE"; any other value
  // shows a normal bar.
  const std::string mode = Expand("$PROGRESSMODE$");
  for (Control* c : page.Controls()) {
    Control& control = *c;
    if (base::EqualsNoCase(control.name(), "cmpFormDesigner")) continue;
    // Tag 1 glow labels and static texts take the progress text; other captioned controls are
    // expanded again from their source.
    const bool progress_text = (control.IsA("TGlowLabel") || control.IsA("TStaticText")) && control.Tag() == 1;
    if (progress_text) {
      control.Set("Caption", progress.text);
    } else if (control.IsA("TLabel") || control.IsA("TGlowLabel") || control.IsA("TStaticText") ||
               control.IsA("TButton") || control.IsA("TRzBmpButton") || control.IsA("TPanel") ||
               control.IsA("TTabSheet")) {
      const std::string recorded = Template(page, control, control.Get("Caption"));
      control.Set("Caption", Expand(CurrentCaptionSource(context_, page, control, recorded)));
    }
    if (control.IsA("TProgressBar") && control.Tag() == 1) {
      if (mode == "MARQUEE") {
        control.Set("Style", "pbstMarquee");
        control.Set("State", "pbsNormal");
        control.SetInt("MarqueeInterval", 40);
      } else {
        control.Set("Style", "pbstNormal");
        control.Set("State", mode == "ERROR" ? "pbsError" : mode == "PAUSE" ? "pbsPaused" : "pbsNormal");
        control.SetInt("Max", progress.max);
        control.SetInt("Min", progress.min);
        control.SetInt("Position", progress.position);
      }
    } else if (control.IsA("TGauge") && control.Tag() == 1) {
      control.SetInt("MaxValue", progress.max);
      control.SetInt("MinValue", progress.min);
      control.SetInt("Progress", progress.position);
    }
    // Tag 100 bars show their bound variable on a 0 to 100 scale, without clamping the value.
    if ((control.IsA("TProgressBar") || control.IsA("TGauge")) && control.Tag() == 100) {
      const bool gauge = control.IsA("TGauge");
      control.SetInt(gauge ? "MinValue" : "Min", 0);
      control.SetInt(gauge ? "MaxValue" : "Max", 100);
      // A value that is not a number shows the bar full.
      const std::optional<int64_t> value =
          base::ParseInteger<int64_t>(base::Trim(context_.variables.GetVariable(BoundName(control))));
      control.SetInt(gauge ? "Progress" : "Position", value ? *value : 100);
    }
  }
  EvaluateRules(page);
}

// Closing the window goes through the same question as a Cancel button, with no button to disable.
void PageBinding::OnClose(Page& page) { Cancel(page, nullptr); }

bool PageBinding::OnLink(Page&, Control& viewer, const std::string& link) {
  const HotSpot spot = ClassifyHotSpot(link, viewer.Get("Url"));
  // Links the viewer follows itself return false; others go to the open_hot_spot callback when
  // set.
  if (spot.kind == HotSpot::Kind::kViewer) return false;
  if (context_.open_hot_spot) context_.open_hot_spot(spot);
  return true;
}

void PageBinding::OnMetaRefresh(Page& page, Control& viewer, const std::string& target, int seconds) {
  const std::string file = ResolveAgainstPage(LocalFileName(target), viewer.Get("Url"));
  if (!FileExists(file) || page.view() == nullptr) return;
  // The current URL is kept so the timer can tell whether the viewer moved on meanwhile.
  refresh_ = PendingRefresh{&page, &viewer, viewer.Get("Url"), file};
  page.view()->StartMetaTimer(page, seconds * 1000);
}

void PageBinding::OnMetaTimer(Page& page) {
  // exchange clears the pending refresh, so a second timer finds a null page and returns.
  const PendingRefresh refresh = std::exchange(refresh_, PendingRefresh{});
  // The user may have followed a link meanwhile: then the refresh is stale.
  if (refresh.page != &page || refresh.viewer->Get("Url") != refresh.from) return;
  refresh.viewer->Set("Url", refresh.to);
  refreshed_document_ = refresh.to;
  std::string html;
  if (context_.files.ReadWholeFile(refresh.to, &html) != platform::err::kSuccess) return;
  // The new document's title, when it has one, becomes the page caption; a failed read leaves the
  // caption.
  if (const std::string title = DocumentTitle(html); !title.empty()) page.form().Set("Caption", title);
}

std::vector<MenuEntry> PageBinding::OnFeatureMenuRequest(Page& page, Control& tree, MenuTrigger trigger) {
  // Only a tag 1 tree on an attached page has the feature menu.
  if (!pages_[&page].attached || !tree.IsA("TTreeView") || tree.Tag() != 1) return {};
  if (!FeatureMenuOpens(context_.components, tree.nodes(), tree.selected_node(), trigger)) return {};
  return FeatureMenuEntries();
}

void PageBinding::OnFeatureMenuClosed(Page& page, Control& tree, const std::string& entry) {
  if (!pages_[&page].attached || !tree.IsA("TTreeView") || tree.Tag() != 1) return;
  std::vector<TreeNode> nodes = tree.nodes();
  const std::vector<size_t> selected = tree.selected_node();
  // The entry works on a copy of the nodes; an empty entry (menu dismissed) still refreshes texts
  // and rules.
  if (!entry.empty() && ApplyFeatureMenuEntry(context_.components, nodes, selected, entry)) {
    // The tree shows the new node images and keeps its selection.
    tree.SetNodes(std::move(nodes));
    tree.SelectNode(selected);
  }
  RefreshStaticTexts(page);
  EvaluateRules(page);
}

void PageBinding::Cancel(Page& page, Control* control) {
  // Without a window to ask in, the answer is the one that ends the page.
  const bool yes = page.view() == nullptr ||
                   page.view()->AskCancel(page, script::MessageBoxTitle(context_.variables),
                                         base::EngineMessage(base::msg::kCancelQuestion));
  if (!yes) return;
  context_.variables.AssignVariable("VELK_IsCancelled", "TRUE", "ShowDesign");
  if (control != nullptr) control->SetBool("Enabled", false);
  // Cancelling once the worker started only sets VELK_IsCancelled; the page is not ended with code
  // 2.
  if (!page.worker_started) page.result_code = 2;
}

void PageBinding::RoleAction(Page& page, Control& control) {
  // Reset to -1 so tags that do not end the page (4, 6 and unknown ones) leave it waiting.
  page.result_code = -1;
  switch (control.Tag()) {
    case 1: page.result_code = 6; break;
    case 2: page.result_code = 7; break;
    case 3: Cancel(page, &control); break;
    case 4: {
      std::string folder = pages_[&page].destination;
      if (page.view() != nullptr && page.view()->PickFolder(page, &folder)) {
        // Buttons in kIgnoreEmptyPick ignore an empty pick; other controls clear the destination
        // edits with it.
        if (!folder.empty() || !IsAny(control, kIgnoreEmptyPick)) ComposeDestination(page, folder);
      }
      break;
    }
    case 5:
      // Code 12 ends the page with the control's name, the custom button an answer file records as
      // the result.
      page.result_code = 12;
      page.custom_name = control.name();
      break;
    case 6: {
      std::string folder = context_.variables.GetVariable(base::AsciiUpper(control.name()));
      if (page.view() != nullptr && page.view()->PickFolder(page, &folder) && !folder.empty()) {
        // The variable named by the uppercased control name gets the picked folder with a trailing
        // backslash.
        context_.variables.DeclareVariable(base::AsciiUpper(control.name()), base::IncludeTrailingBackslash(folder),
                                           "SetCustomDirectoryEditText");
        RefreshStaticTexts(page);
        RefreshMirrors(page);
      }
      break;
    }
    default: break;
  }
  EvaluateRules(page);
}

// --- passes ------------------------------------------------------------------------

void PageBinding::ComposeDestination(Page& page, const std::string& folder) {
  const PageState& state = pages_[&page];
  std::string text;
  // Destination "C:\Program Files\Orbit", remainder "Orbit": picking "D:\Apps" gives
  // "D:\Apps\Orbit", picking "C:\Program Files" keeps the destination; with no remainder the pick
  // plus a backslash is used.
  if (folder.empty()) {
    text = "";
  } else if (state.destination.empty()) {
    text = folder;
  } else if (base::StartsWithNoCase(state.destination, folder)) {
    text = state.destination;
  } else {
    text = base::IncludeTrailingBackslash(folder) + state.remainder;
  }
  for (Control* edit : page.Controls()) {
    if (!edit->IsA("TEdit") || edit->Tag() != 2) continue;
    edit->Set("Text", text);
    // Each tag 2 edit's handler runs explicitly, so its bound variable takes the new text.
    OnChange(page, *edit);
  }
  RefreshStaticTexts(page);
  EvaluateRules(page);
}

std::string PageBinding::ComputedStaticText(const Page& page, int tag) const {
  const script::ComponentStore& features = context_.components;
  auto free_space = [&]() -> std::optional<int64_t> {
    // The destination usually does not exist before the installation: its
    // drive's free space counts; -1 only when the drive is not there.
    const std::string target = base::CollapseBackslashes(Expand(context_.variables.GetVariable("TARGETDIR")));
    const char drive = base::DriveLetterOf(target);
    const std::string root = drive != 0 ? std::string(1, drive) + ":\\" : target;
    // -1 only when neither the target nor its drive root exists; without a free_space callback the
    // texts stay empty.
    if (!FolderExists(target) && !FolderExists(root)) return -1;
    if (!context_.free_space) return std::nullopt;
    return context_.free_space(root);
  };
  // The component store's needed size less the run's size correction, used by tags 4 and 6.
  const int64_t needed = features.NeededSize() - context_.size_correction;
  switch (tag) {
    // Tags: 2 the current feature's description, 3 its size, 4 space needed, 5 free space, 6 free
    // space after installing, which FormatSize shows with a minus sign when negative.
    case 2:
      if (!features.IsDefined(page.current_feature)) return "";
      return script::MarkerToLines(features.Description(page.current_feature));
    case 3:
      if (!features.IsDefined(page.current_feature)) return "";
      return FormatSize(features.Size(page.current_feature));
    case 4: return FormatSize(needed);
    case 5: {
      const std::optional<int64_t> free = free_space();
      return free ? FormatSize(*free) : "";
    }
    case 6: {
      const std::optional<int64_t> free = free_space();
      return free ? FormatSize(*free - needed) : "";
    }
    default: return "";
  }
}

void PageBinding::RefreshStaticTexts(Page& page) {
  for (Control* control : page.Controls()) {
    if (!control->IsA("TStaticText") && !control->IsA("TGlowLabel")) continue;
    const int tag = control->Tag();
    // Static texts and glow labels with other tags keep their captions.
    if (tag >= 2 && tag <= 6) control->Set("Caption", ComputedStaticText(page, tag));
  }
}

void PageBinding::RefreshMirrors(Page& page) {
  // Setting a mirror notifies the view; if the view reports that back through a handler, the flag
  // makes the handler return at once.
  if (mirror_refresh_) return;
  mirror_refresh_ = true;
  for (Control* control : page.Controls()) {
    // Tag 100 controls only mirror their bound variable: edits show it, folder controls open it
    // when it exists.
    if (control->Tag() != 100) continue;
    const std::string name = BoundName(*control);
    if (name.empty()) continue;
    const std::string value = base::CollapseBackslashes(Expand(context_.variables.GetVariable(name)));
    if (control->IsA("TEdit") || control->IsA("TMaskEdit")) {
      control->Set("Text", value);
    } else if (control->IsA("TFileListBox")) {
      if (FileExists(value) || FolderExists(value)) control->Set("Path", value);
    } else if (control->IsA("TDirectoryListBox") || control->IsA("TPTShellTree") || control->IsA("TPTShellList") ||
               control->IsA("TPTShellCombo")) {
      if (FolderExists(value)) control->Set("Path", value);
    } else if (control->IsA("TDriveComboBox")) {
      if (!value.empty() && FolderExists(value.substr(0, 1) + ":\\")) control->Set("Drive", base::AsciiUpper(value.substr(0, 1)));
    }
  }
  mirror_refresh_ = false;
}

std::string PageBinding::PropertyOrLiteral(const Page& page, const std::string& text) const {
  // "Edit1.Text" reads that control's property, a control that is not found reads empty, and text
  // without a dot is a literal.
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  const Control* control = page.Find(text.substr(0, dot));
  return control == nullptr ? "" : control->Get(text.substr(dot + 1));
}

void PageBinding::EvaluateRules(Page& page) {
  for (const std::string& line : page.rules) {
    const std::optional<PageRule> rule = ParsePageRule(line);
    // Lines that do not parse as a rule are skipped.
    if (!rule) continue;
    const Control* source = page.Find(rule->source_control);
    const std::string actual = source == nullptr ? "" : source->Get(rule->source_property);
    const bool equal = actual == PropertyOrLiteral(page, rule->compare);
    // A rule that fires when different sets its target only when the values differ; otherwise only
    // when they are equal.
    if (equal == rule->fires_when_different) continue;
    // Rules run in file order, so a later rule sees the properties earlier rules set.
    if (Control* target = page.Find(rule->target_control))
      target->Set(rule->target_property, PropertyOrLiteral(page, rule->value));
  }
}

}  // namespace kestrawl::ui::wizard
