// The script side of maintenance's host (maintenance/maintenance_host.h):
// variables, substitution, the setup's facts and files, the feature
// selections, change logs and rollback all come from the engine context and
// the run. The entries below run maintenance's work for the interpreter and
// the commands, raising its MaintenanceError again as EScriptError.
#pragma once

#include <string>
#include <string_view>

#include "maintenance/maintenance_host.h"
#include "script/engine_context.h"
#include "script/run_state.h"

namespace kestrawl::script {

class ScriptMaintenanceHost : public maintenance::MaintenanceHost {
 public:
  ScriptMaintenanceHost(EngineContext& engine, RunState& run) : engine_(engine), run_(run) {}

  platform::Platform& Machine() override { return engine_.platform; }
  std::string Setting(const std::string& name) override;
  bool HasSetting(const std::string& name) override;
  void DeclareSetting(const std::string& name, const std::string& value, const std::string& source) override;
  void AssignSetting(const std::string& name, const std::string& value, const std::string& source) override;
  std::string Substitute(std::string_view text) override;
  std::string SubstituteCompilerVariables(std::string_view text) override;
  void Trace(const std::string& line) override;

  maintenance::SetupFacts Setup() override;
  maintenance::SetupFiles RunningSetup() override;
  std::string SourceFolderOption() override { return engine_.settings.source_folder; }
  std::string DataFolder() override { return engine_.paths.data_folder; }
  void SetDataFolder(const std::string& folder) override { engine_.paths.data_folder = folder; }

  maintenance::MaintenanceState& State() override { return run_.maintenance; }
  engine::native::NativeState& Native() override { return run_.native; }
  void ResetComponents() override;
  void MarkSelectionInstalled() override;
  bool RestoreFeatureSelections(const std::string& path) override;
  void SaveFeatureSelections(const std::string& path) override;

  std::string LogPrefix() override;
  std::string DefaultLogPrefix() override;
  bool InstanceLogsExist() override;
  bool LoadInstanceLogs() override;
  void SaveInstanceLogs() override;
  bool RollbackEnabled() override;
  void RollBackChanges() override;
  bool LockMachine() override;
  bool RollBackInterruptedRun(const std::string& prefix, const engine::native::InterruptedRun& journal) override;

 private:
  EngineContext& engine_;
  RunState& run_;
};

// The bootstrap (maintenance/bootstrap.h).
void RunBootstrap(EngineContext& engine, RunState& run);
void RefreshEngineCacheVariables(EngineContext& engine, RunState& run);
// Rolls back this run's changes (maintenance::RollBack).
void RollBack(EngineContext& engine, RunState& run);
// maintenance::UpdateEngineCache.
bool UpdateEngineCache(EngineContext& engine, RunState& run, bool removing, std::string* error);
// maintenance::CheckSources.
bool CheckSources(EngineContext& engine, RunState& run, bool for_apply_changes);
// The identification tags; writing raises EScriptError on a failure.
void WriteIdentificationTags(EngineContext& engine, RunState& run);
void RemoveIdentificationTags(EngineContext& engine, RunState& run);
// The cache folder of the running instance as the variables stand now.
std::string CurrentEngineCacheFolder(const EngineContext& engine);

}  // namespace kestrawl::script
