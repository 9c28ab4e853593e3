// Ending a run on an error. Every path that ends a run because something
// failed goes through FailRun, so that the failure is never reported as
// success: the message goes to the trace log (and to stderr in a silent run,
// where no box shows it), the run is marked failed and its exit code becomes
// kExitFatalError unless the script chose its own. The caller still ends the
// run its usual way (end_requested, an exception, a return).
#pragma once

#include <string>

#include "script/engine_context.h"

namespace kestrawl::script {

void FailRun(EngineContext& engine, const std::string& message);

}  // namespace kestrawl::script
