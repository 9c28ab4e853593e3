/*
 * Records a run failure in the trace log, on stderr when silent, and in the engine's state.
 */
#include "script/run_failure.h"

#include <cstdio>

namespace kestrawl::script {

void FailRun(EngineContext& engine, const std::string& message) {
  std::string line = message;
  // Line breaks become spaces, so a message stays one log line.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  engine.log.Write("    <Error> " + line);
  if (engine.settings.silent) std::fprintf(stderr, "%s\n", line.c_str());
  engine.failed = true;
  if (!engine.exit_code_chosen) engine.exit_code = kExitFatalError;
}

}  // namespace kestrawl::script
