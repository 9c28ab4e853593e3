// The pre-pass over any loaded script: it answers with success or the first
// error, and never faults.
#include "fuzz_input.h"
#include "script/compiled_script_reader.h"
#include "script/prepass.h"

using namespace kestrawl::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CompiledScript script = ParseCompiledScript(kestrawl::fuzz::AsText(data, size));
  (void)Compile(script);
  return 0;
}
