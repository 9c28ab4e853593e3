// The interpreter's side of the native engine: the engine's host over an
// engine context (settings are the run's variables, progress goes to the
// progress variables or the worker's reporter, questions to the message
// host, trace lines to the trace log), the native engine thread run on the
// worker protocol, and the change log operations the commands and the
// maintenance steps need in terms of the engine context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/native/change_values.h"
#include "engine/native/native_host.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/engine_context.h"
#include "script/run_state.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

class ScriptNativeHost : public engine::native::NativeHost {
 public:
  explicit ScriptNativeHost(EngineContext& engine);

  // On a worker: reports and stop requests go through the reporter (null:
  // reports only update the variables and never ask to stop).
  const ProgressReporter* reporter = nullptr;
  // Runs a question on the UI thread and waits for it (default: runs it here).
  std::function<void(const std::function<void()>&)> on_ui;

  std::string Setting(std::string_view name) const override;
  void ChangeSetting(std::string_view name, const std::string& value, const char* source) override;
  bool Progress(std::string_view text, int64_t min, int64_t max, int64_t position) override;
  bool StopRequested() const override;
  bool Silent() const override;
  engine::native::Answer Ask(const std::string& caption, const std::string& text,
                             engine::native::AskIcon icon) override;
  void Trace(const std::string& line) override;
  std::string CacheFolder() const override;
  std::string InstanceCode() const override;
  std::string DataFolder() const override;
  std::vector<engine::native::GroupFile> FileGroup(const std::string& key) const override;

 private:
  EngineContext& engine_;
};

// The files of the group `key` in the compiled script's file table.
std::vector<engine::native::GroupFile> WalkFileGroup(const CompiledScript& script, const std::string& key);

// Record flag set: appends the change to the plan (true). Otherwise runs a
// native engine thread for kind (a change kind with its record, or
// "DELAYEDINSTALL", "ROLLBACK", "UNINSTALL") on the worker protocol and
// waits for it. Returns false only when the run must stop (a cancellation
// with ABORTONERROR); the outcome of the change is in the native engine
// result.
bool RecordOrApply(EngineContext& engine, RunState& run, const std::string& kind, size_t position,
                   const std::string& record, bool record_flag);
// The same for a typed change: its record is written out where the plan
// stores it or the thread receives it.
bool RecordOrApply(EngineContext& engine, RunState& run, const engine::native::Change& change, size_t position,
                   bool record_flag);

// NATIVE_ROLLBACK is not "FALSE" and the installation has not completed in
// this run.
bool RollbackEnabled(EngineContext& engine, RunState& run);

// The change log prefix in force, and this instance's default one.
std::string ResolveLogPrefix(EngineContext& engine);
std::string DefaultLogPrefix(EngineContext& engine);

// The change log of this instance exists at the resolved prefix and the
// instance's engine cache registration names this instance's cache folder.
bool InstanceLogsExist(EngineContext& engine);

// Load / save the instance logs across the deletion of the cache folder.
bool LoadInstanceLogs(EngineContext& engine, RunState& run);
platform::Win32Error SaveInstanceLogs(EngineContext& engine, RunState& run);

// "Set Variable" of NATIVE_LOGGING: returns the value to store (the empty
// text when the new prefix is unusable) after flushing pending entries to the
// location in force before the change when the rules ask for it.
std::string SwitchLogLocation(EngineContext& engine, RunState& run, const std::string& new_value);

// Removes the foreign change log named by NATIVE_LOGGING (see removal.h).
void CleanUpForeignLog(EngineContext& engine);

}  // namespace kestrawl::script
