// Text substitution. Input: "NAME=VALUE" lines declaring variables, NUL,
// compiler variable lines (name, value, ...), NUL, the text to expand.
#include "base/text.h"
#include "fuzz_input.h"
#include "script/substitution.h"
#include "script/variable_store.h"

using namespace kestrawl::script;

// SplitInput always returns exactly three parts, with missing ones empty, so parts[0] to parts[2]
// can be indexed for any input, even one with no NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      kestrawl::fuzz::SplitInput(kestrawl::fuzz::AsText(data, size), std::string_view("\0", 1), 3);
  VariableStore variables;
  // Each line is split at its first '=', so "A=b=c" declares A with value "b=c"; lines with no '='
  // at all are skipped rather than declared.
  for (const std::string& line : kestrawl::base::TextLines(parts[0])) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    variables.DeclareVariable(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1), "fuzz");
  }
  const std::vector<std::string> compiler_variables = kestrawl::base::TextLines(parts[1]);
  const std::string& text = parts[2];
  (void)Expand(variables, text);
  (void)ExpandQuoted(variables, text);
  (void)ExpandCompilerVariables(compiler_variables, text);
  (void)VariableNameOf(text);
  (void)MarkerToLines(LinesToMarker(text));
  return 0;
}
