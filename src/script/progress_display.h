// The engine's side of the progress shown on the page on screen: values
// read from the progress variables (or given), the taskbar, then the page.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/engine_context.h"
#include "script/run_state.h"

namespace kestrawl::script {

// Refreshes the progress display: the cancel mirror and the values (as
// RefreshProgressValues: with the text "$VELK$" from the progress
// variables), then, unless silent and when a page is on screen, the taskbar
// (PROGRESSMODE; CUSTOM_TASKBAR_PROGRESS_* when enabled) and the page's
// controls. Returns VELK_IsCancelled.
bool RefreshProgress(EngineContext& engine, std::string_view text, bool mirror_cancel, int64_t min, int64_t max,
                     int64_t position);

// Refreshes the progress display with the script's own values: the text
// PROGRESSTEXT, the range 0 to 100 and the position PROGRESS, which must be
// an integer (else a script error).
bool RefreshScriptProgress(EngineContext& engine, bool mirror_cancel);

// Before a command, while a non-modal page is on screen: forwards PROGRESSTEXT
// and PROGRESS (range 0 to 100) into the progress variables when either
// changed since the last forwarding, and lets the page handle its events.
void ForwardScriptProgress(EngineContext& engine, RunState& run);

}  // namespace kestrawl::script
