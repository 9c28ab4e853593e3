/*
 * Adapts the native engine's host interface to the interpreter's engine context and runs native
 * engine threads on the worker protocol. ScriptNativeHost reads settings from the run's variables.
 * It sends progress to the worker's reporter when one is set, or to the progress variables
 * otherwise, and routes questions through on_ui to the message host. RecordOrApply either records
 * a change into the plan or hands a copy of the run's native state to a worker thread. It takes
 * the whole state back when the thread finishes, but only the undo entries the thread logged when
 * the wait abandons it. The remaining functions wrap change log operations with the log prefix in
 * force.
 */
#include "script/native_host.h"

#include <future>
#include <memory>

#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_log.h"
#include "engine/native/native_engine.h"
#include "engine/native/native_run.h"
#include "engine/native/removal.h"
#include "maintenance/engine_cache_location.h"
#include "script/installation_lock.h"
#include "script/maintenance_host.h"
#include "script/script_error.h"
#include "script/variable_store.h"

namespace kestrawl::script {

namespace native = engine::native;
namespace fs = platform;

namespace {

// Source recorded with the temporary VELK_IsCancelled changes made around a rollback.
constexpr const char* kSpoolerSource = "Native Spooler";

// Fails the build if the engine's keep-progress marker and the interpreter's ever differ.
static_assert(native::kKeepProgressText == kKeepProgressText);

}  // namespace

// The default on_ui runs a question on the calling thread; RecordOrApply replaces it on non-silent
// workers.
ScriptNativeHost::ScriptNativeHost(EngineContext& engine)
    : on_ui([](const std::function<void()>& fn) { fn(); }), engine_(engine) {}

std::string ScriptNativeHost::Setting(std::string_view name) const {
  return engine_.variables.GetVariable(std::string(name));
}

void ScriptNativeHost::ChangeSetting(std::string_view name, const std::string& value, const char* source) {
  engine_.variables.AssignVariable(std::string(name), value, source);
}

// With a reporter, its answer decides whether the engine goes on; without one, progress only
// updates the variables and the engine always continues.
bool ScriptNativeHost::Progress(std::string_view text, int64_t min, int64_t max, int64_t position) {
  if (reporter != nullptr) return reporter->Report(text, min, max, position);
  ForwardProgress(engine_.variables, engine_.platform.System(), text, min, max, position);
  return true;
}

bool ScriptNativeHost::StopRequested() const { return reporter != nullptr && reporter->StopRequested(); }

bool ScriptNativeHost::Silent() const { return IsSilent(engine_); }

// answer starts as kNo, so a question that on_ui skips (abandoned thread) or a box result not
// listed below counts as No.
native::Answer ScriptNativeHost::Ask(const std::string& caption, const std::string& text, native::AskIcon icon) {
  int answer = ui::answer::kNo;
  const ui::MessageIcon shown = icon == native::AskIcon::kError ? ui::MessageIcon::kError : ui::MessageIcon::kQuestion;
  on_ui([&] { answer = engine_.messages.ShowMessage(caption, text, shown, ui::MessageButtons::kYesNoCancelToAll); });
  switch (answer) {
    case ui::answer::kYes: return native::Answer::kYes;
    case ui::answer::kYesToAll: return native::Answer::kYesToAll;
    case ui::answer::kNoToAll: return native::Answer::kNoToAll;
    case ui::answer::kCancel: return native::Answer::kCancel;
    default: return native::Answer::kNo;
  }
}

void ScriptNativeHost::Trace(const std::string& line) { engine_.log.Write(line); }

std::string ScriptNativeHost::CacheFolder() const {
  return CurrentEngineCacheFolder(engine_);
}

std::string ScriptNativeHost::InstanceCode() const {
  return maintenance::CurrentInstanceCode(
      [this](const std::string& name) { return engine_.variables.GetVariable(name); }, engine_.script.product_code);
}

std::string ScriptNativeHost::DataFolder() const { return engine_.paths.data_folder; }

std::vector<native::GroupFile> ScriptNativeHost::FileGroup(const std::string& key) const {
  return WalkFileGroup(engine_.script, key);
}

// file_headers is read as line pairs. A group starts with the key line followed by "NEWHEADER",
// and its files run until a pair whose second line is "NEWHEADER", which is the next group's
// header. Example: {"A","NEWHEADER","f1","d1","B","NEWHEADER"} with key "A" moves i from 0 to 2,
// adds {f1,d1}, then at i=4 sees "NEWHEADER" and stops. A lone trailing line gets an empty second
// part; an empty key yields nothing.
std::vector<native::GroupFile> WalkFileGroup(const CompiledScript& script, const std::string& key) {
  const std::vector<std::string>& lines = script.file_headers;
  std::vector<native::GroupFile> files;
  size_t i = 0;
  while (i < lines.size() && !base::EqualsNoCase(lines[i], key)) ++i;
  if (i == lines.size() || key.empty()) return files;
  i += 2;  // the key and "NEWHEADER"
  while (i < lines.size()) {
    const std::string second = i + 1 < lines.size() ? lines[i + 1] : "";
    if (second == "NEWHEADER") break;
    files.push_back({lines[i], second});
    i += 2;
  }
  return files;
}

bool RecordOrApply(EngineContext& engine, RunState& run, const std::string& kind,
                   size_t position, const std::string& record, bool record_flag) {
  native::NativeState& state = run.native;
  VariableStore& vars = engine.variables;
  state.error_message.clear();
  // Recording only appends to the plan: no lock, no thread, always true.
  if (record_flag) {
    native::RecordChange(engine.platform.Files(), state, kind, position, record, run.bitness);
    return true;
  }
  // The thread changes the machine: one engine at a time.
  if (!HoldInstallationLock(engine, run)) {
    // Without the lock nothing is applied and the result is 0.
    state.result = 0;
    return false;
  }

  // A rollback must run even when the run was cancelled.
  bool restore_cancel = false;
  // The flag is cleared so the rollback thread is not treated as cancelled, and it is set back
  // after the thread.
  if (kind == "ROLLBACK" && ToBoolean(vars.GetVariable("VELK_IsCancelled"))) {
    vars.AssignVariable("VELK_IsCancelled", "FALSE", kSpoolerSource);
    restore_cancel = true;
  }
  // DELAYEDINSTALL keeps the progress total already in the state.
  if (kind != "DELAYEDINSTALL") state.progress_total = engine.script.total_size;

  WorkerSpec job_spec;
  job_spec.watchdog_timer = watchdog::kNativeInstall;
  job_spec.cancel_source = "Cancel at Native Engine Time";
  job_spec.show_cancelled_message = kind != "ROLLBACK";
  const bool silent = IsSilent(engine);
  ui::UiLoop& loop = engine.loop;

  // The thread works on a state of its own (the pending entries move in, the
  // rest is copied) and reaches the run only through the link. Both stay
  // alive as long as the thread does, even when the wait abandons it.
  struct Job {
    native::NativeState state;
    std::string bitness;
  };
  auto job = std::make_shared<Job>();
  // The pending entries move to the thread's copy, so the run's state holds an empty list until
  // the thread's state comes back.
  native::PendingUndo pending = std::move(state.pending);
  state.pending = native::PendingUndo{};
  job->state = state;
  job->state.pending = std::move(pending);
  job->bitness = run.bitness;
  auto link = std::make_shared<native::RunLink>();
  // What the run keeps of an abandoned (or failed) thread: the undo entries
  // it logged while it still belonged to the run; nothing it does later.
  const auto take_back = [&] {
    // Copies rather than moves, because an abandoned thread still owns job and may keep using it.
    link->Cut([&] {
      state.pending = job->state.pending;
      state.log_marks = job->state.log_marks;
      state.journal = job->state.journal;
    });
  };

  WorkerResult outcome;
  try {
    outcome = RunWorker(
        engine, run, job_spec, [&engine, &loop, silent, kind, position, record, job, link](
                                   std::stop_token, ProgressReporter& reporter) {
          ScriptNativeHost host(engine);
          host.reporter = &reporter;
          if (!silent) {
            // Questions run on the UI thread, which turns its loop while it
            // waits; a question of an abandoned thread is never shown.
            host.on_ui = [&loop, link](const std::function<void()>& fn) {
              // An abandoned thread's question is dropped, leaving Ask's answer at No.
              if (link->IsCut()) return;
              auto done = std::make_shared<std::promise<void>>();
              std::future<void> finished = done->get_future();
              // The worker blocks until the UI thread has run the posted task. done is set even
              // when the link was cut in between, so the wait always ends.
              loop.Post([fn, done, link] {
                if (!link->IsCut()) fn();
                done->set_value();
              });
              finished.wait();
            };
          }
          native::NativeRun nr(host, engine.platform, job->state, job->bitness, link);
          native::RunThreadWork(nr, kind, position, record);
        });
  } catch (...) {
    // On an exception the run keeps the thread's undo entries before the error propagates.
    take_back();
    throw;
  }
  if (outcome.outcome == WorkerOutcome::kAbandoned) {
    take_back();
    state.result = 0;
  } else {
    // Cutting the link before taking the state back drops any question the thread posts
    // afterwards.
    link->Cut();
    state = std::move(job->state);
    run.bitness = job->bitness;
  }
  // A run-ending outcome is the only case that makes this return false.
  bool result = !outcome.end_run;
  if (restore_cancel) vars.AssignVariable("VELK_IsCancelled", "TRUE", kSpoolerSource);
  return result;
}

bool RecordOrApply(EngineContext& engine, RunState& run, const native::Change& change, size_t position,
                   bool record_flag) {
  return RecordOrApply(engine, run, std::string(native::KindOf(change)), position, native::RecordOf(change),
                       record_flag);
}

bool RollbackEnabled(EngineContext& engine, RunState& run) {
  // NATIVE_ROLLBACK is compared without regard to case.
  return !base::EqualsNoCase(engine.variables.GetVariable("NATIVE_ROLLBACK"), "FALSE") &&
         !run.native.install_completed;
}

std::string DefaultLogPrefix(EngineContext& engine) { return native::DefaultLogPrefix(ScriptNativeHost(engine)); }

std::string ResolveLogPrefix(EngineContext& engine) {
  return native::ResolveLogPrefix(ScriptNativeHost(engine), engine.platform.Files());
}

// Missing or uncreatable log files end the check at once.
bool InstanceLogsExist(EngineContext& engine) {
  if (!native::CheckOrCreateLogFiles(engine.platform.Files(), ResolveLogPrefix(engine), false)) return false;
  const std::string key = std::string(maintenance::kIdentityCacheKey) + ScriptNativeHost(engine).InstanceCode();
  fs::Registry& reg = engine.platform.Registry();
  fs::FileSystem& files = engine.platform.Files();
  auto read = [&](fs::RegRoot root, std::string* value) {
    fs::RegValue v;
    if (reg.GetValue(root, key, "", fs::RegView::kDefault, &v) != fs::err::kSuccess) return false;
    *value = v.AsString();
    return true;
  };
  std::string value;
  const bool machine = read(fs::RegRoot::kLocalMachine, &value);
  // The machine registration counts only when its folder holds zel.lib and each of the four
  // suffixed files (value + suffix, with no backslash added). Otherwise a current-user value, if
  // one can be read, replaces it.
  bool stands = machine && files.FolderExists(value) &&
                files.FileExists(base::IncludeTrailingBackslash(value) + "zel.lib");
  for (const char* suffix : {native::kElementsSuffix, native::kDataSuffix, native::kWeightSuffix, native::kBitnessSuffix})
    if (stands && !files.FileExists(value + suffix)) stands = false;
  if (!stands) {
    std::string user;
    if (read(fs::RegRoot::kCurrentUser, &user)) value = user;
  }
  std::string cache_name = engine.variables.GetVariable("REVISIONCODE");
  if (cache_name.empty()) cache_name = engine.script.revision_code;
  // Compares the registered folder's last name with REVISIONCODE, or the script's revision code.
  // Example: "C:\Cache\Rev1\" gives "Rev1".
  return !value.empty() &&
         base::EqualsNoCase(base::ExtractFileName(base::ExcludeTrailingBackslash(value)), cache_name);
}

bool LoadInstanceLogs(EngineContext& engine, RunState& run) {
  return native::LoadInstanceLogs(engine.platform.Files(), run.native, ResolveLogPrefix(engine));
}

fs::Win32Error SaveInstanceLogs(EngineContext& engine, RunState& run) {
  return native::SaveInstanceLogs(engine.platform.Files(), run.native);
}

std::string SwitchLogLocation(EngineContext& engine, RunState& run,
                              const std::string& new_value) {
  // An unchanged value returns at once, with no flush.
  if (new_value == engine.variables.GetVariable("NATIVE_LOGGING")) return new_value;
  const std::string before = ResolveLogPrefix(engine);
  std::string value = new_value;
  auto flush_before = [&] {
    if (run.native.pending.empty()) return;
    if (native::Flush(engine.platform.Files(), run.native, before) != fs::err::kSuccess)
      throw EScriptError("Unable to write the change log at " + before);
  };
  // A non-empty value other than "FALSE" is kept only when log files can be created at that
  // prefix, and then the pending entries are flushed to the old location first. Otherwise it
  // becomes empty. "FALSE" itself is returned without a flush.
  if (!value.empty() && !base::EqualsNoCase(value, "FALSE")) {
    if (native::CheckOrCreateLogFiles(engine.platform.Files(), value, true))
      flush_before();
    else
      value.clear();
  }
  // An empty value, given or cleared above, also flushes to the old prefix. A failed flush throws,
  // so the variable keeps its old value.
  if (value.empty()) flush_before();
  return value;
}

void CleanUpForeignLog(EngineContext& engine) { native::CleanUpForeignLog(ScriptNativeHost(engine), engine.platform); }

}  // namespace kestrawl::script
