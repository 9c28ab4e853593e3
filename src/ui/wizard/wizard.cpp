/*
 * Registers each page by command index once its definition is read and its window built, then
 * shows pages when asked. ShowPage detaches the modal page shown last, prepares the new page from
 * the variables, passes on the script's transition, and shows it before hiding the page it
 * replaces. A modal show waits for a result code, while a non-modal page stays on screen for
 * progress refreshes until HidePage.
 */
#include "ui/wizard/wizard.h"

#include "base/text.h"
#include "base/win_path.h"

namespace kestrawl::ui::wizard {

bool Wizard::LoadDialog(size_t key, const std::string& definition_path, std::string* error) {
  std::string data;
  if (const platform::Win32Error e = context_.files.ReadWholeFile(definition_path, &data); e != platform::err::kSuccess) {
    *error = definition_path + ": " + platform::SystemMessage(e);
    return false;
  }
  forms::Object form;
  std::string reason;
  if (!read_definition_(data, &form, &reason)) {
    *error = definition_path + ":" + reason;
    return false;
  }
  std::unique_ptr<Page> page = Page::FromDefinition(form, base::ExtractFileName(definition_path));
  // A page without a rule file simply has no rules.
  std::string rules;
  if (context_.files.FileExists(definition_path + ".zelf") &&
      context_.files.ReadWholeFile(definition_path + ".zelf", &rules) == platform::err::kSuccess) {
    page->rules = base::TextLines(rules);
  }
  // The toolkit fills *error when the build fails; the message gets the path as a prefix, and the
  // page, never registered, is freed when it goes out of scope.
  PageView* view = toolkit_.Build(*page, binding_, error);
  if (view == nullptr) {
    *error = definition_path + ": " + *error;
    return false;
  }
  page->SetView(view);
  // Loading the same key again replaces and frees the earlier page.
  pages_[key] = std::move(page);
  return true;
}

Page* Wizard::Find(size_t key) const {
  auto it = pages_.find(key);
  return it == pages_.end() ? nullptr : it->second.get();
}

int Wizard::ShowPage(size_t command_index, const std::string& definition, bool modal, std::string* custom) {
  (void)definition;
  custom->clear();
  Page* page = Find(command_index);
  if (page == nullptr) return page_result::kSkipped;
  if (to_detach_ != nullptr) binding_.Detach(*to_detach_);
  to_detach_ = nullptr;
  binding_.Prepare(*page);
  // -1 keeps a modal Show waiting until a handler of the binding sets the page's result.
  page->result_code = modal ? -1 : page_result::kNotModal;
  page->custom_name.clear();
  page->not_modal = !modal;
  Page* previous = on_screen_;
  on_screen_ = page;
  // The effect from the page on screen to this one, as the script set it.
  const script::VariableStore& variables = context_.variables;
  toolkit_.SetTransition(PageTransition{variables.GetVariable("FX"), variables.GetVariable("FXTIME"),
                                        variables.GetVariable("FXGROUND"), variables.GetVariable("WIZARD")});
  toolkit_.Show(*page, modal);
  // The previous page is hidden only after the new one is shown, and showing the same page twice
  // leaves it on screen.
  if (previous != nullptr && previous != page) toolkit_.Hide(*previous);
  if (!modal) return page_result::kNotModal;
  // Only a modal page is queued for detaching here; a non-modal page is queued when HidePage takes
  // it off screen.
  to_detach_ = page;
  const int code = page->result_code;
  if (code == page_result::kCustom) *custom = base::AsciiUpper(page->custom_name);
  return code;
}

void Wizard::HidePage() {
  if (on_screen_ == nullptr) return;
  toolkit_.Hide(*on_screen_);
  to_detach_ = on_screen_;
  on_screen_ = nullptr;
}

void Wizard::RefreshProgress(const std::string& text, int64_t min, int64_t max, int64_t position) {
  if (on_screen_ != nullptr) binding_.RefreshProgress(*on_screen_, ProgressShown{text, min, max, position});
}

uint64_t Wizard::WindowHandle() const {
  return on_screen_ != nullptr && on_screen_->not_modal ? toolkit_.WindowHandle(*on_screen_) : 0;
}

}  // namespace kestrawl::ui::wizard
