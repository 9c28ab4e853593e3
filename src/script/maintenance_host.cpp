/*
 * Adapts the script engine's context and run state to maintenance's host interface, so that
 * maintenance code reads and writes variables, setup facts, feature selections, logs and rollback
 * through one object. Each free function builds a short-lived host over the given engine and run
 * and calls the maintenance routine of the same name. Some wrap that call so a MaintenanceError
 * becomes an EScriptError, and others let it pass unchanged. The host holds only references, so
 * the engine and run must outlive it.
 */
#include "script/maintenance_host.h"

#include "engine/native/native_run.h"
#include "engine/native/removal.h"
#include "maintenance/bootstrap.h"
#include "maintenance/engine_cache.h"
#include "maintenance/engine_cache_location.h"
#include "maintenance/identification_tags.h"
#include "maintenance/source_check.h"
#include "script/feature_selections.h"
#include "script/installation_lock.h"
#include "script/native_host.h"
#include "script/script_error.h"
#include "script/substitution.h"

namespace kestrawl::script {

namespace {

// Runs maintenance's work, raising its failures as script errors.
template <typename Work>
auto AsScriptWork(Work work) {
  // Only MaintenanceError is converted; any other exception propagates as thrown. The return type
  // is deduced from `work`, so both void and bool work.
  try {
    return work();
  } catch (const maintenance::MaintenanceError& e) {
    throw EScriptError(e.what());
  }
}

}  // namespace

// Reads straight from the variable store, with no substitution applied to the value.
std::string ScriptMaintenanceHost::Setting(const std::string& name) { return engine_.variables.GetVariable(name); }

bool ScriptMaintenanceHost::HasSetting(const std::string& name) { return engine_.variables.VariableExists(name); }

void ScriptMaintenanceHost::DeclareSetting(const std::string& name, const std::string& value,
                                           const std::string& source) {
  engine_.variables.DeclareVariable(name, value, source);
}

void ScriptMaintenanceHost::AssignSetting(const std::string& name, const std::string& value,
                                          const std::string& source) {
  engine_.variables.AssignVariable(name, value, source);
}

std::string ScriptMaintenanceHost::Substitute(std::string_view text) { return Expand(engine_.variables, text); }

std::string ScriptMaintenanceHost::SubstituteCompilerVariables(std::string_view text) {
  return ExpandCompilerVariables(engine_.script.compiler_variables, text);
}

void ScriptMaintenanceHost::Trace(const std::string& line) { engine_.log.Write(line); }

// Copies the compiled script's identity fields into a fresh value, so later edits to the returned
// facts never reach the script.
maintenance::SetupFacts ScriptMaintenanceHost::Setup() {
  const CompiledScript& s = engine_.script;
  maintenance::SetupFacts facts;
  facts.product_code = s.product_code;
  facts.revision_code = s.revision_code;
  facts.product_title = s.product_title;
  facts.cache_mode = s.cache_mode;
  facts.publisher = s.publisher;
  facts.contact = s.contact;
  facts.help_link = s.help_link;
  facts.update_info_link = s.update_info_link;
  facts.comments = s.comments;
  return facts;
}

maintenance::SetupFiles ScriptMaintenanceHost::RunningSetup() {
  const WorkingPaths& p = engine_.paths;
  // Braced initialisation follows SetupFiles' field order: the executable, its folder, the base
  // name, the support folder, then the resource archive.
  return {p.executable, p.executable_folder, p.base_name, p.support_folder, p.resource_archive};
}

void ScriptMaintenanceHost::ResetComponents() { run_.components.Reset(engine_.script); }

void ScriptMaintenanceHost::MarkSelectionInstalled() {
  // Records the currently selected size as installed, so it must be called once the selection
  // matches what was actually installed.
  run_.components.installed_size = run_.components.SelectedSize();
}

bool ScriptMaintenanceHost::RestoreFeatureSelections(const std::string& path) {
  // The reverse of AsScriptWork: script code running under maintenance raises EScriptError, which
  // maintenance only sees as MaintenanceError.
  try {
    return script::RestoreFeatureSelections(engine_, run_, path);
  } catch (const EScriptError& e) {
    throw maintenance::MaintenanceError(e.what());
  }
}

void ScriptMaintenanceHost::SaveFeatureSelections(const std::string& path) {
  try {
    script::SaveFeatureSelections(engine_, run_, path);
  } catch (const EScriptError& e) {
    throw maintenance::MaintenanceError(e.what());
  }
}

std::string ScriptMaintenanceHost::LogPrefix() { return ResolveLogPrefix(engine_); }
std::string ScriptMaintenanceHost::DefaultLogPrefix() { return script::DefaultLogPrefix(engine_); }
bool ScriptMaintenanceHost::InstanceLogsExist() { return script::InstanceLogsExist(engine_); }
bool ScriptMaintenanceHost::LoadInstanceLogs() { return script::LoadInstanceLogs(engine_, run_); }
void ScriptMaintenanceHost::SaveInstanceLogs() { script::SaveInstanceLogs(engine_, run_); }
bool ScriptMaintenanceHost::RollbackEnabled() { return script::RollbackEnabled(engine_, run_); }
// Issued as a ROLLBACK command through RecordOrApply rather than through maintenance's own
// rollback routine.
void ScriptMaintenanceHost::RollBackChanges() { RecordOrApply(engine_, run_, "ROLLBACK", 0, "", false); }

bool ScriptMaintenanceHost::LockMachine() { return HoldInstallationLock(engine_, run_); }

bool ScriptMaintenanceHost::RollBackInterruptedRun(const std::string& prefix,
                                                   const engine::native::InterruptedRun& journal) {
  // On this thread, before the first command: nothing else runs yet, and the
  // state is the killed run's, not this run's.
  ScriptNativeHost host(engine_);
  // A fresh NativeState, not run_.native, so the killed run's journal is replayed without touching
  // this run's native state.
  engine::native::NativeState state;
  // A local copy, so whatever NativeRun does with it leaves run_.bitness as it is.
  std::string bitness = run_.bitness;
  engine::native::NativeRun native_run(host, engine_.platform, state, bitness);
  // Only a result of exactly 1 counts as a successful rollback.
  return engine::native::RollBackInterruptedRun(native_run, prefix, journal) == 1;
}

void RunBootstrap(EngineContext& engine, RunState& run) {
  ScriptMaintenanceHost host(engine, run);
  AsScriptWork([&] { maintenance::RunBootstrap(host); });
}

void RefreshEngineCacheVariables(EngineContext& engine, RunState& run) {
  ScriptMaintenanceHost host(engine, run);
  // Not wrapped, unlike RunBootstrap: a MaintenanceError reaches the caller unconverted.
  // CheckSources and RemoveIdentificationTags behave the same way.
  maintenance::RefreshEngineCacheVariables(host);
}

void RollBack(EngineContext& engine, RunState& run) {
  ScriptMaintenanceHost host(engine, run);
  AsScriptWork([&] { maintenance::RollBack(host); });
}

bool UpdateEngineCache(EngineContext& engine, RunState& run, bool removing, std::string* error) {
  ScriptMaintenanceHost host(engine, run);
  // Returns maintenance's result; `error` is passed through for maintenance to fill.
  return AsScriptWork([&] { return maintenance::UpdateEngineCache(host, removing, error); });
}

bool CheckSources(EngineContext& engine, RunState& run, bool for_apply_changes) {
  ScriptMaintenanceHost host(engine, run);
  return maintenance::CheckSources(host, for_apply_changes);
}

void WriteIdentificationTags(EngineContext& engine, RunState& run) {
  ScriptMaintenanceHost host(engine, run);
  AsScriptWork([&] { maintenance::WriteIdentificationTags(host); });
}

void RemoveIdentificationTags(EngineContext& engine, RunState& run) {
  ScriptMaintenanceHost host(engine, run);
  maintenance::RemoveIdentificationTags(host);
}

std::string CurrentEngineCacheFolder(const EngineContext& engine) {
  // Variables are read through the lambda during the call, so the folder reflects their current
  // values. Capturing `engine` by reference is fine because the lambda only lives for this call.
  return maintenance::CurrentEngineCacheFolder(
      engine.platform, [&engine](const std::string& name) { return engine.variables.GetVariable(name); },
      engine.script.product_code, engine.script.revision_code);
}

}  // namespace kestrawl::script
