// Expressions and structured conditions. Input: the expression, or for the
// comparisons "code NUL value NUL comparison". A syntax error never throws;
// an operand out of range throws EScriptError, the documented run-time error.
#include "fuzz_input.h"
#include "script/conditions.h"
#include "script/script_error.h"

using namespace kestrawl::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kestrawl::fuzz::AsText(data, size);
  try {
    (void)EvaluateExpandedExpression(text);
  } catch (const EScriptError&) {
  }
  try {
    (void)ExpressionSyntaxOk(text);
  } catch (const EScriptError&) {
  }
  const std::vector<std::string> parts = kestrawl::fuzz::SplitInput(text, std::string_view("\0", 1), 3);
  try {
    (void)CompareCondition(parts[0], parts[1], parts[2]);
  } catch (const EScriptError&) {
  }
  try {
    (void)VersionGreater(parts[1], parts[2]);
  } catch (const EScriptError&) {
  }
  return 0;
}
