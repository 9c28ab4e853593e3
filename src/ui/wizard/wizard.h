// The wizard: the registry of a setup's pages (one per "Display Dialog"
// command, keyed by the command's index), loaded at start-up, prepared from
// the variables and shown through a toolkit when the script reaches them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ui/page_host.h"
#include "ui/wizard/page.h"
#include "ui/wizard/page_binding.h"
#include "ui/wizard/page_toolkit.h"

namespace kestrawl::ui::wizard {

// Reads a page definition (either form) from bytes; false with a message.
using DefinitionReader = bool (*)(std::string_view data, forms::Object* form, std::string* error);

class Wizard : public PageHost {
 public:
  Wizard(BindingContext& context, PageToolkit& toolkit, DefinitionReader read_definition)
      : context_(context), toolkit_(toolkit), read_definition_(read_definition), binding_(context) {}

  // Loads the page of the "Display Dialog" command at `key` from its
  // definition file and the rule file beside it (definition + ".zelf").
  // False, with the reason, when the definition cannot be read or built: the
  // page is then not registered.
  bool LoadDialog(size_t key, const std::string& definition_path, std::string* error);
  bool Loaded(size_t key) const { return pages_.contains(key); }
  Page* Find(size_t key) const;

  int ShowPage(size_t command_index, const std::string& definition, bool modal, std::string* custom) override;
  void HidePage() override;
  uint64_t WindowHandle() const override;
  bool NonModalPageOnScreen() const override { return on_screen_ != nullptr && on_screen_->not_modal; }
  void RefreshProgress(const std::string& text, int64_t min, int64_t max, int64_t position) override;
  void ProcessEvents() override { toolkit_.ProcessEvents(); }

  PageBinding& binding() { return binding_; }

 private:
  BindingContext& context_;
  PageToolkit& toolkit_;
  DefinitionReader read_definition_;
  PageBinding binding_;
  std::map<size_t, std::unique_ptr<Page>> pages_;
  // The modal page shown last, detached before the next page is prepared.
  Page* to_detach_ = nullptr;
  // The page on screen (a non-modal page stays there while the script goes on).
  Page* on_screen_ = nullptr;
};

}  // namespace kestrawl::ui::wizard
