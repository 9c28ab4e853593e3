// "Evaluate Expression": the result variable it creates and fills.
#include "script/commands/expression_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/script_error.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::ScriptFixture;

// Source label passed to DeclareVariable for the test's variables.
constexpr const char* kSource = "Set Variable Action";

TEST(EvaluateExpressionCommandTest, StoresTheResultInTheNamedVariable) {
  ScriptFixture f;
  VariableStore& v = f.vars();
  v.DeclareVariable("A", "1", kSource);
  v.DeclareVariable("OUT", "old", kSource);
  // The first three commands all write OUT, the second naming it as $OUT$. The fourth creates
  // FRESH before expanding $fresh$, so the empty comparison is TRUE. The last compares a value one
  // above the largest 32-bit unsigned number.
  f.SetScript({
      {"Evaluate Expression", {"$A$ = \"1\"", "OUT"}},
      {"Evaluate Expression", {"$A$ = \"2\"", "$OUT$"}},
      {"Evaluate Expression", {"$A$ AND \"1\"", "OUT"}},
      // The missing result variable exists (empty) before the expansion.
      {"Evaluate Expression", {"$fresh$ = \"\"", "fresh"}},
      {"Evaluate Expression", {"\"4294967296\" > \"1\"", "OUT"}},
  });
  // A non-boolean AND operand yields ERROR rather than FALSE.
  const char* expected[] = {"TRUE", "FALSE", "ERROR"};
  for (size_t i = 0; i < 3; ++i) {
    CommandContext ctx = f.At(i);
    EvaluateExpressionCommand(ctx);
    EXPECT_EQ(v.GetVariable("OUT"), expected[i]) << i;
  }
  CommandContext fresh = f.At(3);
  EvaluateExpressionCommand(fresh);
  EXPECT_EQ(v.GetVariable("FRESH"), "TRUE");
  std::vector<std::string> names;
  v.Manager().Names(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "FRESH"), names.end());

  CommandContext overflow = f.At(4);
  // The overflowing comparison throws, and OUT keeps the ERROR stored by the third command.
  EXPECT_THROW(EvaluateExpressionCommand(overflow), EScriptError);
  EXPECT_EQ(v.GetVariable("OUT"), "ERROR");
}

}  // namespace
}  // namespace kestrawl::script
