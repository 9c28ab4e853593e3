/*
 * Drives the progress display from the engine. RefreshProgress always updates the progress values
 * and returns the cancel state, but only touches the taskbar and page when the run is not silent
 * and a non-modal page is on screen. RefreshScriptProgress feeds it PROGRESSTEXT and PROGRESS over
 * 0 to 100. ForwardScriptProgress instead pushes those variables on only when they changed, then
 * pumps page events.
 */
#include "script/progress_display.h"

#include <optional>
#include <string>

#include "base/number_text.h"
#include "base/text.h"
#include "script/command_context.h"
#include "script/script_error.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {
namespace {

// Surrounding whitespace is trimmed first, so " 42 " gives 42; text that still fails to parse
// gives nullopt.
std::optional<int64_t> Integer(const std::string& text) { return base::ParseInteger<int64_t>(base::Trim(text)); }

}  // namespace

bool RefreshProgress(EngineContext& engine, std::string_view text, bool mirror_cancel, int64_t min, int64_t max,
                     int64_t position) {
  VariableStore& vars = engine.variables;
  const ProgressView view = RefreshProgressValues(vars, text, mirror_cancel, min, max, position);
  // The values and the cancel result are already refreshed at this point, so a silent run or one
  // with no non-modal page still reports cancellation.
  if (IsSilent(engine) || engine.pages == nullptr || !engine.pages->NonModalPageOnScreen()) return view.cancelled;

  // The taskbar follows the worker, unless the script drives it itself; a
  // custom value that is not a number leaves the one shown.
  std::optional<ui::TaskbarState::Value> shown = ui::TaskbarState::Value{view.position, view.max};
  if (base::EqualsNoCase(vars.GetVariable("CUSTOM_TASKBAR_PROGRESS_ENABLED"), "TRUE")) {
    const std::optional<int64_t> percent = Integer(vars.GetVariable("CUSTOM_TASKBAR_PROGRESS_PERCENT"));
    const std::optional<int64_t> top = Integer(vars.GetVariable("CUSTOM_TASKBAR_PROGRESS_MAX"));
    // Both custom values must parse: percent "50" with max "abc" passes nullopt, so the worker's
    // position is dropped too, not kept.
    shown = percent && top ? std::optional(ui::TaskbarState::Value{*percent, *top}) : std::nullopt;
  }
  engine.taskbar.ShowProgress(vars.GetVariable("PROGRESSMODE"), shown);
  engine.pages->RefreshProgress(view.text, view.min, view.max, view.position);
  return view.cancelled;
}

bool RefreshScriptProgress(EngineContext& engine, bool mirror_cancel) {
  VariableStore& vars = engine.variables;
  const std::string position = vars.GetVariable("PROGRESS");
  int32_t value = 0;
  // A PROGRESS outside 32-bit integers or not numeric throws before anything is refreshed.
  if (!ParseInt32(position, &value)) throw EScriptError("'" + position + "' is not a valid integer value");
  return RefreshProgress(engine, vars.GetVariable("PROGRESSTEXT"), mirror_cancel, 0, 100, value);
}

void ForwardScriptProgress(EngineContext& engine, RunState& run) {
  if (engine.pages == nullptr || !engine.pages->NonModalPageOnScreen()) return;
  VariableStore& vars = engine.variables;
  std::string text = vars.GetVariable("PROGRESSTEXT");
  std::string position = vars.GetVariable("PROGRESS");
  // The raw strings are compared, so " 5" after "5" counts as a change and is forwarded again.
  if (text != run.forwarded_progress_text || position != run.forwarded_progress) {
    // A position that is not a number leaves the range and position alone.
    const int64_t value = Integer(position).value_or(kKeepProgressPosition);
    ForwardProgress(vars, engine.platform.System(), text, 0, 100, value);
    run.forwarded_progress_text = std::move(text);
    run.forwarded_progress = std::move(position);
  }
  // Events are processed on every call while a page is on screen, even when nothing was forwarded.
  engine.pages->ProcessEvents();
}

}  // namespace kestrawl::script
