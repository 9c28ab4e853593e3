// The process-wide state of one engine: created by the entry, passed by
// reference to everything that runs in it. Several engines may live in one
// process (tests), each with its own context.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/engine_messages.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/startup_settings.h"
#include "script/taskbar_trace.h"
#include "script/trace_log.h"
#include "script/variable_store.h"
#include "ui/language_window.h"
#include "ui/message_host.h"
#include "ui/page_host.h"
#include "ui/taskbar_state.h"
#include "ui/tray_host.h"
#include "ui/ui_loop.h"

namespace kestrawl::media {
class ArchiveLibrary;
}

namespace kestrawl::script {

// Folders and files the engine works with (Windows paths; folders end in "\").
struct WorkingPaths {
  std::string executable;        // the running setup
  std::string executable_folder;
  std::string base_name;         // file name without extension
  std::string temp_folder;       // long form
  std::string support_folder;    // temp folder + "zel<n>\"
  std::string resource_archive;  // executable folder + base name + ".res"
  std::string data_folder;       // executable folder + "data\"
};

// Exit code of a run that ends on an error (a run-time error, an installation
// rolled back and ended, a setup that cannot get its payload) unless the
// script chose its own with "Terminate with Exit Code". Deployment tools know
// it as "fatal error during installation".
inline constexpr int kExitFatalError = 1603;


class EngineContext {
 public:
  EngineContext(platform::Platform& platform, ui::MessageHost& shown)
      : platform(platform), message_host(shown), log(platform.Files()) {
    taskbar.SetSink(&taskbar_trace);
    message_host.SetTaskbar(&taskbar);
  }

  platform::Platform& platform;
  // Every box goes through message_host: it shows it through `shown` until
  // the wizard's windows provide their host (Use) and brackets it with the
  // taskbar.
  ui::EngineMessageHost message_host;
  ui::MessageHost& messages = message_host;
  StartupSettings settings;
  TraceLog log;
  WorkingPaths paths;
  VariableStore variables;
  CompiledScript script;
  // The archive library loaded from the executable folder (null until loaded).
  media::ArchiveLibrary* archive = nullptr;
  // Pre-loaded page definitions: command index -> definition file.
  std::map<size_t, std::string> dialogs;
  // The process exit code the run leaves behind.
  int exit_code = 0;
  // Set by "Terminate with Exit Code": the script's code wins over
  // kExitFatalError.
  bool exit_code_chosen = false;
  // Set by FailRun: the run ended on an error (see run_failure.h).
  bool failed = false;
  // Set by the run when the process must end at once with exit code 0 (a
  // second instance was found).
  bool terminate_immediately = false;
  // Set by the run when the process must end at once with exit_code and
  // without the shutdown tags (the pre-pass found an error).
  bool end_process_now = false;
  // The wizard pages; null shows no page (every page ends as "Next").
  ui::PageHost* pages = nullptr;
  // The UI thread's loop: tasks posted by workers and the watchdog timers.
  ui::UiLoop loop;
  // The taskbar progress of the setup's window (PROGRESSMODE is its mode);
  // shown as trace lines unless a test gives it another sink.
  TaskbarTrace taskbar_trace{log};
  ui::TaskbarState taskbar{[this] { return variables.GetVariable("PROGRESSMODE"); },
                           [this](const std::string& mode) { variables.AssignVariable("PROGRESSMODE", mode, "Taskbar"); }};
  // The tray icon and the setup's window hidden into the tray: the page
  // toolkit's when it has one (RunWizard), else one without icon or window.
  ui::WindowlessTray windowless_tray;
  ui::TrayHost* tray = &windowless_tray;
  // Shows the language window of an interactive run (set by the wizard:
  // real windows, or an answer file's choice); null where no window can be
  // shown, and then the pre-selected language is taken.
  ui::LanguageWindow* language_window = nullptr;
};

}  // namespace kestrawl::script
