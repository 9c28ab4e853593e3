// What a change sees while the native engine applies it: the host, the
// machine, the native state and engine bitness it works on, the change
// being applied, progress reporting in weight units, the error prompt and
// the overwrite decision, nested changes, undo logging and trace lines.
//
// A NativeRun lives on the native engine thread for one thread run. Tests
// may build one directly over a host of their own and apply changes on
// their own thread.
//
// The thread works on native state and an engine bitness of its own; what
// it shares with the run (the host's settings, trace log and prompts, the
// undo entries the run takes back) it reaches only through its RunLink.
// When the wait abandons the thread the link is cut: from then on the
// thread changes nothing the run sees, and whatever it still computes is
// dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/native_host.h"
#include "engine/native/native_state.h"
#include "platform/platform.h"

namespace kestrawl::engine::native {

// Outcome of an operation run through the error prompt.
enum class OpOutcome {
  kSucceeded,  // the operation worked (maybe after retries)
  kIgnored,    // it failed and the user (or NATIVE_ERROR) chose to go on without it
  kAborted,    // it failed and the run must stop
};

// The native engine thread's hold on the run. Shared by the thread and the
// command that waits for it.
class RunLink {
 public:
  // Runs fn under the link's lock unless the link is cut; false when cut.
  bool Use(const std::function<void()>& fn);
  // Cuts the link; `last` runs under the lock, after which no Use runs.
  void Cut(const std::function<void()>& last = {});
  bool IsCut() const;

 private:
  mutable std::recursive_mutex mu_;
  bool cut_ = false;
};

class NativeRun {
 public:
  // Works on state and bitness of the caller; link may be null (a run that
  // cannot be abandoned).
  NativeRun(NativeHost& host, platform::Platform& platform, NativeState& state, std::string& bitness,
            std::shared_ptr<RunLink> link = nullptr);

  NativeHost& host;
  NativeState& state;
  // The engine bitness the changes run in ("Win32", "ia64", "x64").
  std::string& engine_bitness;

  platform::Platform& platform() const { return platform_; }

  // The change being applied.
  std::string kind;
  std::string record;
  size_t position = 0;    // 1-based command position
  bool plan_mode = false;     // running a change plan
  bool byte_progress = false; // an install kind is copying files
  bool rollback = false;      // a rollback: the bar runs back

  // Adds weight to NATIVE_PROGRESS and reports text (kKeepProgressText keeps
  // the shown text) with max = progress total. False when the thread has been
  // asked to terminate: the caller stops the change and returns false.
  bool Report(const std::string& text, int64_t weight);
  bool TerminateRequested() const;

  // The error prompt. Returns abort; *retry tells whether to try again.
  bool ErrorPrompt(const std::string& message, int64_t error_code, bool* retry);
  // A record field that makes the change impossible (unknown type, bad
  // number, empty name): shown once through the error prompt with "The
  // parameter is incorrect." and the subject. Retrying cannot help, so a
  // retry answer goes on without the change. Returns the change's result
  // (false on abort).
  bool RejectRecord(const std::string& subject);
  // The overwrite decision for placing source over an existing destination.
  // Returns abort; *copy tells whether to overwrite.
  bool OverwriteDecision(const std::string& source, const std::string& destination, bool* copy);

  // Runs op until it returns 0, or the error prompt says to stop. message
  // builds the prompt text for an error code.
  OpOutcome Attempt(const std::function<uint32_t()>& op,
                    const std::function<std::string(uint32_t)>& message);

  // Applies a nested change through the same dispatch (its own trace lines),
  // then restores kind and record. Returns the change's result.
  bool ApplyNested(const std::string& nested_kind, const std::string& nested_record);

  // Undo logging of the change log unit, for this run.
  bool LogUndo(std::string_view change, const std::string& data_text);
  void DropLastUndo();

  // A line of the setup trace log.
  void Trace(const std::string& line);

  // Runs fn while the thread still belongs to the run (under the link's
  // lock); false, without running it, once the thread was abandoned.
  bool WithRun(const std::function<void()>& fn);
  bool Abandoned() const { return link_ != nullptr && link_->IsCut(); }
  // Changes a setting of the run unless the thread was abandoned.
  void ChangeSetting(const char* name, const std::string& value, const char* source);
  // A setting as text ("" when unset).
  std::string SettingText(std::string_view name) const { return host.Setting(name); }

  // Registry view of the engine bitness.
  platform::RegView RegistryView() const;
  // The engine bitness ("Win32", "ia64", "x64").
  const std::string& bitness() const;
  // ALLUSERS true.
  bool AllUsers() const;
  // A setting read as a boolean ("TRUE" any case or "-1").
  bool Setting(const char* name) const;

 private:
  platform::Platform& platform_;
  std::shared_ptr<RunLink> link_;
};

// Sets the run's byte-progress flag while an install kind copies its files
// (copies then report their bytes), and restores it when the kind ends.
class ByteProgressScope {
 public:
  explicit ByteProgressScope(NativeRun& run) : run_(run), before_(run.byte_progress) { run.byte_progress = true; }
  ~ByteProgressScope() { run_.byte_progress = before_; }
  ByteProgressScope(const ByteProgressScope&) = delete;
  ByteProgressScope& operator=(const ByteProgressScope&) = delete;

 private:
  NativeRun& run_;
  bool before_;
};

// The prompt text of a failed operation: the system message of code, two
// CRs, then the subject.
std::string FailureMessage(uint32_t code, const std::string& subject);

// Applies one change (dispatch on run.kind with run.record). True when the
// change was made, skipped or ignored; false when the run must stop.
bool ApplyChange(NativeRun& run);

}  // namespace kestrawl::engine::native
