// The run's taskbar sink: this platform has no taskbar button to decorate,
// so state and overlay changes become trace-log lines ("<Taskbar> paused",
// "<Taskbar> overlay on: Orbit"). Values are not logged: they change every
// second while a page shows progress.
#pragma once

#include <string>

#include "script/trace_log.h"
#include "ui/taskbar_state.h"

namespace kestrawl::script {

class TaskbarTrace : public ui::TaskbarSink {
 public:
  explicit TaskbarTrace(TraceLog& log) : log_(log) {}
  void ShowState(ui::TaskbarProgress state) override {
    log_.Write("      <Taskbar> " + std::string(ui::TaskbarProgressName(state)));
  }
  void ShowValue(int64_t, int64_t) override {}
  void ShowOverlay(bool on, const std::string& description) override {
    log_.Write(on ? "      <Taskbar> overlay on: " + description : "      <Taskbar> overlay off");
  }

 private:
  TraceLog& log_;
};

}  // namespace kestrawl::script
