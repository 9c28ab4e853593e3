/*
 * Checks condition evaluation on already expanded expressions and on the parameters of If and
 * While. EvaluateExpandedExpression returns "TRUE", "FALSE" or "ERROR"; EvaluateExpression first
 * puts variable values into the expression as quoted operands. ExpressionSyntaxOk only checks
 * form, treating $NAME$ as an operand. CompareCondition and VersionGreater are tested on their
 * own, and then EvaluateCondition on a scripted command. Syntax faults come back as "ERROR", while
 * out-of-range integers and bad version parts throw EScriptError when the expression is evaluated.
 */
#include "script/conditions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "script/script_error.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::ScriptFixture;

// kSource is the source name every test variable is declared under.
constexpr const char* kSource = "Set Variable Action";

struct ExpressionCase {
  const char* expression;
  const char* expected;
};

// Two integers are compared as numbers: "10" > "9", "007" = "7", "+5" = "5". Otherwise texts are
// compared case-sensitively. A doubled quote inside quotes is one literal quote. Only lowercase
// and and or are connectives, read left to right: a=a or a=b gives TRUE, then and x=y gives FALSE.
TEST(ExpressionTest, EvaluatesComparisonsConnectivesAndSyntaxErrors) {
  const ExpressionCase cases[] = {
      {R"(("1" = "1") and ("a" < "b"))", "TRUE"},
      {R"("10" > "9")", "TRUE"},    // numbers
      {R"("10" > "9a")", "FALSE"},  // texts: "1" sorts before "9"
      {R"("007" = "7")", "TRUE"},
      {R"("+5" = "5")", "TRUE"},
      {R"("-5" < "-3")", "TRUE"},
      {R"("2147483647" > "-2147483648")", "TRUE"},
      {R"("+" = "+")", "TRUE"},  // a lone sign is text
      {R"("a" = "A")", "FALSE"},
      {R"("a" <> "A")", "TRUE"},
      {R"("b" >= "b")", "TRUE"},
      {R"("b" <= "a")", "FALSE"},
      {R"("a"="a")", "TRUE"},
      {R"("" = "")", "TRUE"},
      {R"("a""b" = "a""b")", "TRUE"},
      {R"("say ""hi""" > "say ")", "TRUE"},
      // UTF-16 order: a surrogate pair sorts before U+FF61.
      {"\"\xF0\x9F\x98\x80\" < \"\xEF\xBD\xA1\"", "TRUE"},
      // Left to right, no precedence.
      {R"("a" = "a" or "a" = "b" and "x" = "y")", "FALSE"},
      {R"("a" = "b" and "x" = "x" or "c" = "c")", "TRUE"},
      {R"("a" = "a" and ("b" = "c" or "d" = "d"))", "TRUE"},
      {R"(  ( "a" = "a" )   )", "TRUE"},
      {R"("a" = "a"   )", "TRUE"},
      // Syntax errors.
      {R"("a" AND "b")", "ERROR"},
      {R"("a" = "a" AND "b" = "b")", "ERROR"},
      {R"("a" = "b" xor "c" = "d")", "ERROR"},
      {R"("a" = "a" and("b" = "b"))", "ERROR"},  // a connective ends at a blank or quote
      {R"("a" = "a" "b")", "ERROR"},
      {R"("a" = "a" and)", "ERROR"},
      {R"(("a" = "a")", "ERROR"},
      {R"("a" = "a"))", "ERROR"},
      {R"("a" = "b)", "ERROR"},
      {R"("a" == "a")", "ERROR"},
      {R"("1" => "1")", "ERROR"},
      {R"("a" "a")", "ERROR"},
      {"\"a\"\t=\"a\"", "ERROR"},  // only spaces are blanks
      {R"($A$ = "1")", "ERROR"},
      {R"(a = "a")", "ERROR"},
      {"", "ERROR"},
      {"   ", "ERROR"},
      {"()", "ERROR"},
  };
  for (const ExpressionCase& c : cases)
    EXPECT_EQ(EvaluateExpandedExpression(c.expression), c.expected) << c.expression;
}

// 100 nested levels still evaluate. 100000 levels, balanced or not, must return "ERROR" rather
// than run out of stack.
TEST(ExpressionTest, DeepNestingIsASyntaxErrorNotACrash) {
  std::string nested = std::string(100, '(') + R"("a" = "a")" + std::string(100, ')');
  EXPECT_EQ(EvaluateExpandedExpression(nested), "TRUE");
  std::string deep = std::string(100000, '(') + R"("a" = "a")" + std::string(100000, ')');
  EXPECT_EQ(EvaluateExpandedExpression(deep), "ERROR");
  EXPECT_EQ(EvaluateExpandedExpression(std::string(100000, '(')), "ERROR");
}

// An out-of-range integer throws only when both sides are integers, and a malformed operator is
// reported as "ERROR" before any number is checked.
TEST(ExpressionTest, IntegersOutside32BitsAreRunTimeErrors) {
  EXPECT_THROW(EvaluateExpandedExpression(R"("2147483648" = "1")"), EScriptError);
  EXPECT_THROW(EvaluateExpandedExpression(R"("1" = "-99999999999")"), EScriptError);
  // Only when both sides are integers; otherwise the texts are compared.
  EXPECT_EQ(EvaluateExpandedExpression(R"("99999999999" = "x")"), "FALSE");
  // An unknown operator is a syntax error first.
  EXPECT_EQ(EvaluateExpandedExpression(R"("99999999999" =! "1")"), "ERROR");
}

// Variable names match without regard to case, and values with spaces compare as one operand. An
// undeclared variable makes the expression "ERROR".
TEST(ExpressionTest, ExpandsVariablesQuoted) {
  VariableStore v;
  v.DeclareVariable("A", "1", kSource);
  v.DeclareVariable("B", "2", kSource);
  v.DeclareVariable("NAME", "x y", kSource);
  EXPECT_EQ(EvaluateExpression(v, "$A$ < $B$"), "TRUE");
  EXPECT_EQ(EvaluateExpression(v, "$a$ = \"1\" and $NAME$ = \"x y\""), "TRUE");
  EXPECT_EQ(EvaluateExpression(v, "$MISSING$ = \"\""), "ERROR");
}

TEST(ExpressionTest, SyntaxCheckReadsDollarsAsQuotes) {
  EXPECT_TRUE(ExpressionSyntaxOk(R"($A$ = "x")"));
  EXPECT_TRUE(ExpressionSyntaxOk("($A$ <> $B$) or $C$ = $D$"));
  EXPECT_FALSE(ExpressionSyntaxOk("$A$ AND $B$"));
  EXPECT_FALSE(ExpressionSyntaxOk("$A$ = $B"));
  EXPECT_FALSE(ExpressionSyntaxOk(""));
  // Well-formed: the number is only a fault when the command runs.
  EXPECT_TRUE(ExpressionSyntaxOk(R"("99999999999" = "1")"));
}

struct CompareCase {
  const char* code;
  const char* value;
  const char* comparison;
  bool expected;
};

// Codes: 0 equals, 1 contains case-sensitively, 2 greater, 3 contains ignoring case even for Ä, 4
// equals ignoring only ASCII case, 6 version greater. With two integers, 1 and 3 test equality. 5,
// 7, "" and "00" give false here.
TEST(ConditionTest, OperatorCodes) {
  const CompareCase cases[] = {
      {"0", "abc", "abc", true},      {"0", "abc", "ABC", false},   {"0", "007", "7", true},
      {"0", "", "", true},
      {"1", "abcdef", "cd", true},    {"1", "abcdef", "CD", false}, {"1", "abc", "", false},
      {"1", "10", "1", false},        // both numbers: equality
      {"2", "10", "9", true},         {"2", "9", "10", false},      {"2", "b", "a", true},
      {"2", "10", "9a", false},       {"2", "a", "a", false},
      {"2", "\xF0\x9F\x98\x80", "\xEF\xBD\xA1", false},  // UTF-16 order
      {"3", "Program Files", "FILES", true}, {"3", "abc", "", false},
      {"3", "ÄBC", "äb", true},      {"3", "10", "1", false},
      {"4", "a", "A", true},          {"4", "Ä", "ä", false},       {"4", "+7", "7", true},
      {"6", "1.2.10", "1.2.9", true}, {"6", "1.2", "1.2.0.0", false},
      {"7", "a", "a", false},         {"", "a", "a", false},        {"00", "a", "a", false},
      {"5", "a", "a", false},
  };
  for (const CompareCase& c : cases)
    EXPECT_EQ(CompareCondition(c.code, c.value, c.comparison), c.expected)
        << c.code << " '" << c.value << "' '" << c.comparison << "'";
}

// Parts are compared as numbers, up to four, and missing parts count as 0. A fifth part is ignored
// and a non-numeric last part is 0. A non-numeric middle part, an empty part or a part too large
// throws.
TEST(ConditionTest, VersionComparison) {
  const CompareCase cases[] = {
      {"6", "1.2.10", "1.2.9", true},  {"6", "1.2", "1.2.0.0", false}, {"6", "2", "1.9.9.9", true},
      {"6", "1.2.3.4", "1.2.3.4", false}, {"6", "1.2.3.5", "1.2.3.4", true},
      {"6", "1.2.3.4.9", "1.2.3.4", false},  // a fifth part is ignored
      {"6", "1.2.x", "1.2", false},           // a last part that is no number is 0
      {"6", "1.2.1", "1.2.x", true},
      {"6", "", "0", false},                  {"6", "0.1", "", true},
      {"6", "10", "9", true},
  };
  for (const CompareCase& c : cases)
    EXPECT_EQ(VersionGreater(c.value, c.comparison), c.expected) << c.value << " > " << c.comparison;
  EXPECT_THROW(VersionGreater("1.x.3", "1"), EScriptError);
  EXPECT_THROW(VersionGreater("1", "1..2"), EScriptError);
  EXPECT_THROW(VersionGreater("99999999999.1", "1"), EScriptError);
}

struct ConditionCase {
  std::vector<std::string> params;
  bool expected;
};

// The parameters are the variable name (bare or $-wrapped), the code, the comparison (expanded)
// and a negation flag. "TRUE", "true" and "-1" negate, while "1", "FALSE" and "" do not. Code 5
// tests whether the literal name exists.
TEST(ConditionTest, EvaluatesTheCommandsParameters) {
  ScriptFixture f;
  VariableStore& v = f.vars();
  v.DeclareVariable("A", "abc", kSource);
  v.DeclareVariable("B", "ABC", kSource);
  v.DeclareVariable("REF", "x$A$", kSource);
  v.DeclareVariable("VER", "1.2.10", kSource);
  v.DeclareVariable("EMPTY", "", kSource);
  const ConditionCase cases[] = {
      {{"A", "0", "abc", "FALSE"}, true},
      {{"$A$", "0", "abc", "FALSE"}, true},
      {{"a", "0", "$A$", ""}, true},
      {{"A", "0", "$B$", "FALSE"}, false},
      {{"A", "4", "$B$", "FALSE"}, true},
      {{"REF", "0", "xabc", "FALSE"}, true},  // the value is expanded too
      {{"MISSING", "0", "", "FALSE"}, true},  // a missing variable reads empty
      {{"EMPTY", "1", "", "FALSE"}, false},
      {{"VER", "6", "1.2.9", "FALSE"}, true},
      {{"A", "0", "abc", "TRUE"}, false},
      {{"A", "0", "abc", "-1"}, false},
      {{"A", "0", "abc", "1"}, true},
      {{"A", "9", "abc", "FALSE"}, false},
      {{"A", "9", "abc", "true"}, true},
      // Code 5 takes parameter 1 literally and ignores parameter 3.
      {{"A", "5", "whatever", "FALSE"}, true},
      {{"a", "5", "", "FALSE"}, true},
      {{"$A$", "5", "", "FALSE"}, false},
      {{"MISSING", "5", "", "FALSE"}, false},
      {{"A", "5", "", "TRUE"}, false},
      {{"MISSING", "5", "", "TRUE"}, true},
  };
  std::vector<testing::ScriptCommand> script;
  for (const ConditionCase& c : cases) script.push_back({"If", c.params});
  f.SetScript(script);
  // f.At(i) gives the context of the i-th If command, so each case is read from its own
  // parameters.
  for (size_t i = 0; i < std::size(cases); ++i) {
    CommandContext ctx = f.At(i);
    EXPECT_EQ(EvaluateCondition(ctx), cases[i].expected) << "case " << i << ": " << cases[i].params[0];
  }
}

// A non-numeric middle version part throws from a While condition as well.
TEST(ConditionTest, BadVersionPartIsARunTimeError) {
  ScriptFixture f;
  f.vars().DeclareVariable("VER", "1.beta.3", kSource);
  f.SetScript({{"While", {"VER", "6", "1.0", "FALSE"}}});
  CommandContext ctx = f.At(0);
  EXPECT_THROW(EvaluateCondition(ctx), EScriptError);
}

}  // namespace
}  // namespace kestrawl::script
