// The state of one script run: run control (the package, the end request,
// the wait for a worker, the single-instance marker), the interpreter's
// block and wizard state, and what the command families keep between
// commands, each family's part in a named member. Owned by the interpreter;
// commands reach it through their CommandContext.
#pragma once

#include <string>

#include "engine/native/native_state.h"
#include "maintenance/maintenance_state.h"
#include "script/block_state.h"
#include "script/commands/archive_state.h"
#include "script/commands/change_state.h"
#include "script/commands/math_state.h"
#include "script/commands/text_file_state.h"
#include "script/component_store.h"
#include "script/media_cache_state.h"
#include "script/saved_variables.h"
#include "script/translations.h"
#include "script/web_media_blocks.h"

namespace kestrawl::script {

class RunState {
 public:
  // --- run control ---------------------------------------------------------
  std::string package_path;          // becomes MSIFILE
  // Set by a command to end the run after it ("Terminate Install", ...).
  bool end_requested = false;
  // True while a command waits for a worker thread (RunWorker); the status
  // timer of a page on screen then refreshes progress from the variables.
  bool waiting_for_worker = false;
  // PROGRESSTEXT and PROGRESS as last forwarded into the progress variables
  // while a non-modal page was on screen.
  std::string forwarded_progress_text, forwarded_progress;
  // The single-instance marker file, when one was created.
  std::string single_instance_marker;

  // --- the interpreter -----------------------------------------------------
  BlockState block;
  WizardLoop wizard;

  // --- values kept by the command families ---------------------------------
  // Engine bitness: "Win32", "ia64" or "x64".
  std::string bitness = "Win32";
  // Variables to save for maintenance runs and in feature selections.
  SavedVariables saved_variables;
  MathState math;
  ArchiveState archive;
  // Features of the product.
  ComponentStore components;
  // Blocks recorded by "Web Media Block", with the shared proxy settings,
  // resume flag and time-out of their downloads.
  WebMediaState web_media;
  MediaCacheState media_cache;
  // The native engine: change plan, pending undo entries, progress totals.
  engine::native::NativeState native;
  OpenTextFile open_text_file;
  // The loaded translation set and the selected language.
  TranslationState translations;
  ChangeCommandState change;
  // The codes and choices kept for the instance's maintenance.
  ::kestrawl::maintenance::MaintenanceState maintenance;
};

}  // namespace kestrawl::script
