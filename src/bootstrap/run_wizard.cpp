#include "bootstrap/run_wizard.h"

#include <stdexcept>

#include "base/win_path.h"
#include "platform/errors.h"
#include "script/translations.h"
#include "script/variable_store.h"
#include "ui/wizard/page_toolkit_loader.h"
#include "ui/forms/form_file.h"

namespace kestrawl::bootstrap {
namespace {

bool ReadDefinition(std::string_view data, ui::forms::Object* form, std::string* error) {
  ui::forms::FormError failure;
  if (ui::forms::ParseFormDefinition(data, form, &failure)) return true;
  *error = failure.Text();
  return false;
}

// The toolkit of an interactive run that shows no pages but may show the
// language window: the user interface module is loaded only when the
// window is shown, so a run whose setup carries no translations needs no
// display. When it cannot be loaded, showing the window throws: the run
// ends on that error.
class LanguageOnlyToolkit : public ui::wizard::PageToolkit, public ui::LanguageWindow {
 public:
  ui::wizard::PageView* Build(ui::wizard::Page&, ui::wizard::PageEvents&, std::string* error) override {
    *error = "this run shows no pages";
    return nullptr;
  }
  void Show(ui::wizard::Page&, bool) override {}
  void Hide(ui::wizard::Page&) override {}
  uint64_t WindowHandle(const ui::wizard::Page&) override { return 0; }
  ui::LanguageWindow* Language() override { return this; }

  std::optional<size_t> Choose(const ui::LanguageChoice& choice) override {
    if (!windows_) {
      std::string error;
      windows_ = ui::wizard::LoadPageToolkit("", &error);
      if (!windows_) throw std::runtime_error("cannot show the language window: " + error);
    }
    ui::LanguageWindow* window = windows_->Language();
    if (window == nullptr) throw std::runtime_error("cannot show the language window: the user interface module has none");
    return window->Choose(choice);
  }

 private:
  std::unique_ptr<ui::wizard::PageToolkit> windows_;
};

}  // namespace

bool MachineFolders::List(const std::string& folder, std::vector<ui::FolderItem>* items) {
  std::vector<platform::FileEntry> entries;
  if (files_.List(base::JoinPath(folder, "*"), &entries) != platform::err::kSuccess) return false;
  items->clear();
  for (const platform::FileEntry& entry : entries)
    if (entry.name != "." && entry.name != "..") items->push_back({entry.name, entry.IsFolder()});
  return true;
}

std::string MachineFolders::Drives() {
  std::string drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (files_.FolderExists(std::string(1, letter) + ":\\")) drives += letter;
  return drives;
}

bool MachineFolders::ReadFile(const std::string& path, std::string* data) {
  return files_.ReadWholeFile(path, data) == platform::err::kSuccess;
}

std::unique_ptr<RunWizard> RunWizard::Create(script::EngineContext& engine, script::RunState& run) {
  const script::StartupSettings& settings = engine.settings;
  // A script without pages that asks which language to use may still need
  // the toolkit for the language window, and for nothing else.
  const bool pages = !engine.dialogs.empty();
  if (settings.silent || (!pages && !engine.script.language_prompt)) return nullptr;
  if (settings.answers_file.empty()) {
    if (!pages) return std::make_unique<RunWizard>(engine, run, std::make_unique<LanguageOnlyToolkit>(), false);
    std::string error;
    std::unique_ptr<ui::wizard::PageToolkit> windows = ui::wizard::LoadPageToolkit("", &error);
    if (!windows) throw WizardFailure{error, kExitCannotShowPages};
    auto wizard = std::make_unique<RunWizard>(engine, run, std::move(windows));
    wizard->shown_->SetFolders(&wizard->folders_);
    // While the engine waits for a worker the windows still paint and take
    // clicks (the progress page's Cancel).
    engine.loop.SetEventPump([shown = wizard->shown_.get()] { shown->ProcessEvents(); });
    return wizard;
  }
  std::string text;
  if (const platform::Win32Error e = engine.platform.Files().ReadWholeFile(settings.answers_file, &text);
      e != platform::err::kSuccess) {
    throw WizardFailure{"cannot read the answer file " + settings.answers_file + ": " + platform::SystemMessage(e),
                        kExitBadAnswerFile};
  }
  std::vector<ui::wizard::AnswerSection> sections;
  std::string error;
  if (!ui::wizard::ReadAnswers(text, &sections, &error))
    throw WizardFailure{"the answer file " + settings.answers_file + " cannot be read: " + error, kExitBadAnswerFile};
  // Answers that do not fit the setup end the run as a run-time error: it
  // must not go on with pages nobody answered.
  auto player = std::make_unique<ui::wizard::AnswerPlayer>(
      std::move(sections), [](const std::string& reason) { throw std::runtime_error("Answer file: " + reason); },
      [&engine](const std::string& reason) { engine.log.Write("      <AnswerFile> " + reason + ": not answered"); });
  return std::make_unique<RunWizard>(engine, run, std::move(player), pages);
}

RunWizard::RunWizard(script::EngineContext& engine, script::RunState& run,
                     std::unique_ptr<ui::wizard::PageToolkit> shown, bool pages)
    : engine_(engine),
      context_(engine.variables, run.components, engine.platform.Files(), engine.paths.support_folder),
      shown_(std::move(shown)),
      recorder_(engine.settings.record_file.empty()
                    ? nullptr
                    : std::make_unique<ui::wizard::AnswerRecorder>(
                          *shown_,
                          [&engine](const std::string& text) {
                            // Written after every page, so a run that ends
                            // early leaves what it recorded.
                            if (engine.platform.Files().WriteWholeFile(engine.settings.record_file, text) !=
                                platform::err::kSuccess)
                              engine.log.Write("    <Error> cannot write the answer file " + engine.settings.record_file);
                          })),
      wizard_(context_, recorder_ ? static_cast<ui::wizard::PageToolkit&>(*recorder_) : *shown_, ReadDefinition) {
  context_.open_hot_spot = [this](const ui::HotSpot& spot) { OpenHotSpot(spot); };
  // Captions in the run's language, while one is selected.
  context_.translate = [&run](const std::string& file, const std::string& control) {
    return script::TranslateCaption(run, file, control);
  };
  context_.free_space = [&files = engine.platform.Files()](const std::string& folder) -> std::optional<int64_t> {
    uint64_t free = 0, total = 0;
    if (files.GetVolumeSpace(folder, &free, &total) != platform::err::kSuccess) return std::nullopt;
    return static_cast<int64_t>(free);
  };
  // The language window shows with the pages' toolkit (or is recorded, or
  // played from the answer file).
  ui::wizard::PageToolkit& toolkit = recorder_ ? static_cast<ui::wizard::PageToolkit&>(*recorder_) : *shown_;
  if (ui::LanguageWindow* window = toolkit.Language()) {
    previous_language_window_ = engine.language_window;
    engine.language_window = window;
    language_window_ = window;
  }
  if (!pages) return;
  pages_ = true;
  // From now on the engine's boxes and "MessageBox" show with the pages (or
  // are recorded, or played from the answer file).
  engine_.message_host.Use(recorder_ ? recorder_->Messages() : shown_->Messages());
  // The toolkit's tray icon and window hiding serve the tray commands.
  if (ui::TrayHost* tray = shown_->Tray()) {
    tray->SetTrace([&engine](const std::string& line) { engine.log.Write("      <Tray> " + line); });
    engine.tray = tray;
  }
}

RunWizard::~RunWizard() {
  if (language_window_ != nullptr && engine_.language_window == language_window_)
    engine_.language_window = previous_language_window_;
  if (!pages_) return;
  engine_.message_host.Use(nullptr);
  engine_.loop.SetEventPump({});
  if (shown_->Tray() != nullptr && engine_.tray == shown_->Tray()) engine_.tray = &engine_.windowless_tray;
}

void RunWizard::OpenHotSpot(const ui::HotSpot& spot) {
  using Kind = ui::HotSpot::Kind;
  switch (spot.kind) {
    case Kind::kShell:
      engine_.log.Write("      <OpenLink> " + spot.target);
      shown_->OpenLink(spot.target);
      break;
    case Kind::kSound:
      // The machine has no sound device: the click is noted and handled.
      engine_.log.Write("      <PlaySound> " + spot.target);
      break;
    case Kind::kProgram: {
      // Started in its own folder and left to run; the page stays.
      const std::string line = "\"" + spot.target + "\"" + (spot.parameters.empty() ? "" : " " + spot.parameters);
      uint32_t pid = 0;
      const platform::Win32Error e = engine_.platform.Processes().StartProcess(
          line, base::ExtractFilePath(spot.target), nullptr, &pid);
      engine_.log.Write("      <OpenProgram> " + line +
                        (e == platform::err::kSuccess ? "" : " (cannot run: " + platform::SystemMessage(e) + ")"));
      break;
    }
    case Kind::kViewer:
      break;
  }
}

void RunWizard::LoadPages() {
  for (const auto& [index, path] : engine_.dialogs) {
    std::string error;
    if (!wizard_.LoadDialog(index, path, &error)) engine_.log.Write("      <DialogNotLoaded> " + error);
  }
}

}  // namespace kestrawl::bootstrap
