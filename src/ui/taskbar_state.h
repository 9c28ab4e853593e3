// The taskbar progress of the setup's window: its state (normal,
// indeterminate, error, paused), its value and an overlay icon. Every
// message box, question and folder picker the engine shows brackets itself
// with SetState(true, ...) before and SetState(false) after, so the taskbar
// shows "paused" (or "error") while the engine waits for the user.
//
// The state follows PROGRESSMODE ("MARQUEE" indeterminate, "ERROR" error,
// "PAUSE" paused, anything else normal); a bracket saves the script's mode,
// sets "PAUSE" or "ERROR" and puts the saved mode back when it ends. What
// shows the result is a TaskbarSink: this platform has no taskbar button to
// decorate, so the run's sink writes trace lines and tests use a double.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrawl::ui {

enum class TaskbarProgress { kNormal, kIndeterminate, kError, kPaused };

// "normal", "indeterminate", "error", "paused".
std::string_view TaskbarProgressName(TaskbarProgress state);
// The state PROGRESSMODE asks for (exact, case-sensitive comparisons).
TaskbarProgress TaskbarProgressOf(std::string_view progress_mode);

class TaskbarSink {
 public:
  virtual ~TaskbarSink() = default;
  virtual void ShowState(TaskbarProgress state) = 0;
  virtual void ShowValue(int64_t value, int64_t max) = 0;
  // The overlay icon on (with its description, the setup's title) or off.
  virtual void ShowOverlay(bool on, const std::string& description) = 0;
};

class TaskbarState {
 public:
  // `read_mode` and `write_mode` read and write PROGRESSMODE.
  TaskbarState(std::function<std::string()> read_mode, std::function<void(const std::string&)> write_mode)
      : read_mode_(std::move(read_mode)), write_mode_(std::move(write_mode)) {}

  // Null: nothing is shown (the state is still kept).
  void SetSink(TaskbarSink* sink);

  // on: the first time saves PROGRESSMODE, then sets it to "ERROR" (error)
  // or "PAUSE"; off: puts the saved mode back. reapply: repeats the last
  // call's on and error. Then shows the state PROGRESSMODE asks for.
  void SetState(bool on, bool error = false, bool reapply = false);
  // The overlay icon with `description`; reapply repeats the last call.
  void SetOverlay(bool on, const std::string& description, bool reapply = false);
  // The progress refresh: the state from `progress_mode` (normal with the
  // value, or indeterminate for "MARQUEE"; then "ERROR" and "PAUSE").
  // Without a value the one shown stays.
  struct Value {
    int64_t value = 0, max = 100;
  };
  void ShowProgress(std::string_view progress_mode, std::optional<Value> value);

  TaskbarProgress state() const;
  bool overlay() const;

  // SetState(true, error) for as long as it lives, then SetState(false).
  class Bracket {
   public:
    Bracket(TaskbarState* taskbar, bool error) : taskbar_(taskbar) {
      if (taskbar_ != nullptr) taskbar_->SetState(true, error);
    }
    ~Bracket() {
      if (taskbar_ != nullptr) taskbar_->SetState(false);
    }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

   private:
    TaskbarState* taskbar_;
  };

 private:
  void Show(TaskbarProgress state);

  std::function<std::string()> read_mode_;
  std::function<void(const std::string&)> write_mode_;
  mutable std::mutex mu_;  // the sink and the fields below
  TaskbarSink* sink_ = nullptr;
  std::optional<std::string> saved_mode_;  // while a bracket is on
  bool last_on_ = false, last_error_ = false;
  bool overlay_ = false;
  std::string overlay_description_;
  TaskbarProgress state_ = TaskbarProgress::kNormal;
};

}  // namespace kestrawl::ui
