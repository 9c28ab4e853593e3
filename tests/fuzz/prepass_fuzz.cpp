// The pre-pass over any loaded script: it answers with success or the first
// error. A damaged script whose per-command lists are shorter than its command
// list throws EScriptFault, which the engine reports as a run-time error.
#include "fuzz_input.h"
#include "script/compiled_script_reader.h"
#include "script/prepass.h"

using namespace kestrawl::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CompiledScript script = ParseCompiledScript(kestrawl::fuzz::AsText(data, size));
  try {
    (void)Compile(script);
  } catch (const EScriptFault&) {
  }
  return 0;
}
