// The compiled-script loader: any text loads (a truncated or damaged script
// gives shorter lists, never a fault), and the per-command lookups of the
// loaded script either answer or throw EScriptFault. A loaded script that the
// writer accepts reads back the same.
#include <cstdlib>

#include "fuzz_input.h"
#include "script/compiled_script.h"
#include "script/compiled_script_reader.h"
#include "script/compiled_script_writer.h"

using namespace kestrawl::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kestrawl::fuzz::AsText(data, size);
  (void)IsEmptyCompiledScript(text);
  CompiledScript script = ParseCompiledScript(text);
  for (size_t i = 0; i < script.command_names.size() && i < 64; ++i) {
    try {
      (void)script.GetParameter(i, 1);
    } catch (const EScriptFault&) {
    }
  }
  std::string written;
  try {
    written = WriteCompiledScript(script);
  } catch (const ECompiledScriptWrite&) {
    return 0;
  }
  if (!(ParseCompiledScript(written) == script)) std::abort();
  return 0;
}
