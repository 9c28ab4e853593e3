// The wizard of one run: which toolkit shows its pages (none in a silent
// run; the answer file's player with /answers=FILE), the pages loaded at
// start-up, and /record=FILE.
#pragma once

#include <memory>
#include <string>

#include "script/engine_context.h"
#include "script/run_state.h"
#include "ui/folder_source.h"
#include "ui/wizard/answer_file.h"
#include "ui/wizard/wizard.h"

namespace kestrawl::bootstrap {

// Exit code of a run whose command line names an answer file that cannot be
// read (Windows' "invalid command line argument").
inline constexpr int kExitBadAnswerFile = 1639;
// Exit code of a run that must show pages but cannot (no display, no user
// interface module): a fatal error, ended before the first command.
inline constexpr int kExitCannotShowPages = 1603;

// Why the run's wizard could not be made: the message and the exit code.
struct WizardFailure {
  std::string message;
  int exit_code = 0;
};

// The machine's drives, folders and files, for the folder picker, the file
// and folder controls and the documents and pictures of the pages.
class MachineFolders : public ui::FolderSource {
 public:
  explicit MachineFolders(platform::FileSystem& files) : files_(files) {}
  bool List(const std::string& folder, std::vector<ui::FolderItem>* items) override;
  std::string Drives() override;
  bool ReadFile(const std::string& path, std::string* data) override;

 private:
  platform::FileSystem& files_;
};

class RunWizard {
 public:
  // The wizard the run's settings ask for: none for a silent run or a
  // script without pages, the answer file's player with /answers=FILE, else
  // the pages in windows. A script without pages whose compiled script asks
  // for the language window gets a wizard for that window alone (played
  // from the answer file, or loading the windows only when it is shown).
  // Throws WizardFailure when it cannot be made.
  static std::unique_ptr<RunWizard> Create(script::EngineContext& engine, script::RunState& run);

  // Loads the page of every "Display Dialog" command of ctx.dialogs; a page
  // that cannot be loaded is left out (its command skips it) and named in
  // the trace log.
  void LoadPages();
  ui::PageHost& host() { return wizard_; }

  // Sets the engine's language window to the toolkit's (recorded with
  // /record=FILE). With `pages` false the toolkit serves that window only:
  // the engine's boxes, tray and event handling stay as they were.
  RunWizard(script::EngineContext& engine, script::RunState& run, std::unique_ptr<ui::wizard::PageToolkit> shown,
            bool pages = true);
  // Gives the engine's message boxes back to the host it started with and
  // the run a tray without windows, stops handling window events while
  // the engine waits, and takes the language window back.
  ~RunWizard();
  RunWizard(const RunWizard&) = delete;
  RunWizard& operator=(const RunWizard&) = delete;

 private:
  // A link of an HTML page that the wizard handles.
  void OpenHotSpot(const ui::HotSpot& spot);

  script::EngineContext& engine_;
  MachineFolders folders_{engine_.platform.Files()};
  ui::wizard::BindingContext context_;
  std::unique_ptr<ui::wizard::PageToolkit> shown_;
  std::unique_ptr<ui::wizard::AnswerRecorder> recorder_;
  ui::wizard::Wizard wizard_;
  bool pages_ = false;
  ui::LanguageWindow* language_window_ = nullptr;  // the one set in the engine
  ui::LanguageWindow* previous_language_window_ = nullptr;
};

}  // namespace kestrawl::bootstrap
