/*
 * Tracks the progress state and overlay of the taskbar button and forwards changes to the sink set
 * by SetSink. Progress mode strings are mapped to TaskbarProgress. SetState overrides the mode
 * with ERROR or PAUSE through write_mode_, keeping the mode read before the override so it can be
 * restored when the override is turned off.
 */
#include "ui/taskbar_state.h"

namespace kestrawl::ui {

std::string_view TaskbarProgressName(TaskbarProgress state) {
  switch (state) {
    case TaskbarProgress::kNormal: return "normal";
    case TaskbarProgress::kIndeterminate: return "indeterminate";
    case TaskbarProgress::kError: return "error";
    case TaskbarProgress::kPaused: return "paused";
  }
  // Reached only for a value outside the four listed states.
  return "normal";
}

TaskbarProgress TaskbarProgressOf(std::string_view progress_mode) {
  if (progress_mode == "MARQUEE") return TaskbarProgress::kIndeterminate;
  if (progress_mode == "ERROR") return TaskbarProgress::kError;
  if (progress_mode == "PAUSE") return TaskbarProgress::kPaused;
  return TaskbarProgress::kNormal;
}

void TaskbarState::SetSink(TaskbarSink* sink) {
  std::lock_guard lock(mu_);
  sink_ = sink;
}

// reapply ignores the arguments and replays the last call's values. The saved mode is taken only
// on the first override, so going from PAUSE to ERROR and then off restores the mode from before
// the pause.
void TaskbarState::SetState(bool on, bool error, bool reapply) {
  if (reapply) {
    on = last_on_;
    error = last_error_;
  }
  last_on_ = on;
  last_error_ = error;
  if (on) {
    if (!saved_mode_) saved_mode_ = read_mode_();
    write_mode_(error ? "ERROR" : "PAUSE");
  } else if (saved_mode_) {
    write_mode_(*saved_mode_);
    saved_mode_.reset();
  }
  Show(TaskbarProgressOf(read_mode_()));
}

void TaskbarState::SetOverlay(bool on, const std::string& description, bool reapply) {
  std::lock_guard lock(mu_);
  // When reapply is set, the stored overlay is sent again without being changed.
  if (!reapply) {
    overlay_ = on;
    overlay_description_ = description;
  }
  if (sink_ != nullptr) sink_->ShowOverlay(overlay_, overlay_description_);
}

void TaskbarState::ShowProgress(std::string_view progress_mode, std::optional<Value> value) {
  {
    std::lock_guard lock(mu_);
    // A marquee has no value, so only non-marquee modes send one. Show takes mu_ itself, which is
    // why it is called after this scope ends.
    if (progress_mode != "MARQUEE" && value && sink_ != nullptr) sink_->ShowValue(value->value, value->max);
  }
  Show(TaskbarProgressOf(progress_mode));
}

void TaskbarState::Show(TaskbarProgress state) {
  std::lock_guard lock(mu_);
  // The sink hears only about changes, so repeated calls with the same state send nothing.
  const bool changed = state != state_;
  state_ = state;
  if (changed && sink_ != nullptr) sink_->ShowState(state);
}

TaskbarProgress TaskbarState::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool TaskbarState::overlay() const {
  std::lock_guard lock(mu_);
  return overlay_;
}

}  // namespace kestrawl::ui
