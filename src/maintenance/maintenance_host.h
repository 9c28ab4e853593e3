// What maintenance needs from the run it serves, given by the script layer:
// run variables by name, the substitution of a text, the compiled setup's
// facts and files, trace lines, the feature selections and change logs the
// run keeps, and the rollback of this run's changes. Maintenance reports a
// failure as a MaintenanceError; the script side raises it again as its own
// script error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/native/change_journal.h"
#include "engine/native/native_state.h"
#include "maintenance/maintenance_state.h"
#include "platform/platform.h"

namespace kestrawl::maintenance {

class MaintenanceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The compiled setup's facts maintenance uses.
struct SetupFacts {
  std::string product_code;
  std::string revision_code;
  std::string product_title;
  int32_t cache_mode = 0;
  // Shown by the uninstall entry.
  std::string publisher, contact, help_link, update_info_link, comments;
};

// The running setup's files (Windows paths; folders end in "\").
struct SetupFiles {
  std::string executable;
  std::string executable_folder;
  std::string base_name;         // file name without extension
  std::string support_folder;    // the run's own temporary folder
  std::string resource_archive;
};

class MaintenanceHost {
 public:
  virtual ~MaintenanceHost() = default;

  virtual platform::Platform& Machine() = 0;

  // --- run variables -------------------------------------------------------
  // The value of a run variable; empty when it does not exist.
  virtual std::string Setting(const std::string& name) = 0;
  virtual bool HasSetting(const std::string& name) = 0;
  // Creates the variable when missing, then assigns it.
  virtual void DeclareSetting(const std::string& name, const std::string& value, const std::string& source) = 0;
  virtual void AssignSetting(const std::string& name, const std::string& value, const std::string& source) = 0;
  // The text with the run variables ($NAME$) substituted.
  virtual std::string Substitute(std::string_view text) = 0;
  // The text with the compiled setup's compiler variables (#NAME#) substituted.
  virtual std::string SubstituteCompilerVariables(std::string_view text) = 0;
  virtual void Trace(const std::string& line) = 0;

  // --- the setup -----------------------------------------------------------
  virtual SetupFacts Setup() = 0;
  virtual SetupFiles RunningSetup() = 0;
  // The source folder given on the command line (empty when none).
  virtual std::string SourceFolderOption() = 0;
  // The folder the setup's data comes from; the bootstrap and the source
  // check may move it.
  virtual std::string DataFolder() = 0;
  virtual void SetDataFolder(const std::string& folder) = 0;

  // --- what the run keeps --------------------------------------------------
  virtual MaintenanceState& State() = 0;
  virtual engine::native::NativeState& Native() = 0;
  // The component store of a first installation: the compiled defaults.
  virtual void ResetComponents() = 0;
  // What the selection holds now counts as installed (maintenance runs).
  virtual void MarkSelectionInstalled() = 0;
  // The feature selections file: false when it does not exist; a damaged
  // file or a read or write error raises MaintenanceError.
  virtual bool RestoreFeatureSelections(const std::string& path) = 0;
  virtual void SaveFeatureSelections(const std::string& path) = 0;

  // --- the change log ------------------------------------------------------
  // The change log prefix in force, and this instance's default one.
  virtual std::string LogPrefix() = 0;
  virtual std::string DefaultLogPrefix() = 0;
  // The instance's change log exists and its registration names this cache.
  virtual bool InstanceLogsExist() = 0;
  // Keep the instance logs across the deletion of the cache folder.
  virtual bool LoadInstanceLogs() = 0;
  virtual void SaveInstanceLogs() = 0;
  // Rollback is on and the installation has not completed in this run.
  virtual bool RollbackEnabled() = 0;
  // Undoes this run's changes.
  virtual void RollBackChanges() = 0;
  // Takes the machine's installation lock as a change does (waiting while
  // another engine holds it); false when the run must end, its reason
  // traced and its exit code set.
  virtual bool LockMachine() = 0;
  // Undoes what a killed run left in the journal of the log at prefix; false
  // when the rollback was stopped.
  virtual bool RollBackInterruptedRun(const std::string& prefix, const engine::native::InterruptedRun& journal) = 0;
};

}  // namespace kestrawl::maintenance
