/*
 * Evaluates script conditions in three forms. The first is a single variable compared by an
 * operator code, the second is a dotted version comparison, and the third is a boolean expression
 * of quoted comparisons joined by "and" and "or". Expressions are evaluated while a
 * recursive-descent parser reads them, with no operator precedence, so connectives apply left to
 * right. Text compares ordinally in UTF-16 code units, and sides that both look like integers
 * compare as numbers. A syntax error yields "ERROR", while an integer-looking side that ParseInt32
 * rejects throws a script error.
 */
#include "script/conditions.h"

#include <array>
#include <cstdint>

#include "base/text.h"
#include "script/command_context.h"
#include "script/script_error.h"
#include "script/substitution.h"

namespace kestrawl::script {
namespace {

// Nesting of parentheses beyond this is a syntax error rather than a stack
// overflow.
constexpr int kMaxNesting = 256;

int CompareOrdinal(std::string_view a, std::string_view b) {
  // Orders by UTF-16 code units, so characters outside the Basic Multilingual Plane sort by their
  // surrogates rather than their code points.
  std::u16string ua = base::Utf8ToUtf16(a), ub = base::Utf8ToUtf16(b);
  int c = ua.compare(ub);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t VersionPart(const std::string& text) {
  int32_t value = 0;
  if (!ParseInt32(text, &value)) throw EScriptError("'" + text + "' is not a valid integer value");
  return value;
}

// Reads up to four dot-separated parts and ignores anything after the fourth dot. A part before a
// dot that is not an integer throws, while an unparsable last part reads 0. For example, "1.2"
// gives {1,2,0,0}, "1.2.3.4.5" gives {1,2,3,4}, and "1.x.3" throws.
std::array<int32_t, 4> VersionNumbers(std::string_view text) {
  std::array<int32_t, 4> numbers{};
  std::string rest(text);
  for (int32_t& n : numbers) {
    size_t dot = rest.find('.');
    if (dot != std::string::npos) {
      n = VersionPart(rest.substr(0, dot));
      rest.erase(0, dot + 1);
    } else {
      if (!ParseInt32(rest, &n)) n = 0;
      rest.clear();
    }
  }
  return numbers;
}

// An optional "+" or "-" followed by one or more decimal digits.
bool LooksLikeInteger(std::string_view s) {
  // A lone sign, like an empty string, is not an integer.
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int32_t ToInt32(const std::string& s) {
  int32_t value = 0;
  // Text that LooksLikeInteger accepts but ParseInt32 rejects throws here rather than falling back
  // to a text comparison.
  if (!ParseInt32(s, &value)) throw EScriptError("'" + s + "' is not a valid integer value");
  return value;
}

// Recursive-descent reader of the expression grammar. Every Parse* returns
// false on a syntax error; `pos_` then no longer matters.
class ExpressionParser {
 public:
  explicit ExpressionParser(std::string_view text) : text_(text) {}

  bool ParseExpression(bool& value) {
    // No precedence, so ("a"="a" or "b"="c" and "x"="y") is evaluated as (true or false) and
    // false, which is false. Both operands are always parsed, so a syntax error is never skipped.
    if (!ParsePrimary(value)) return false;
    while (pos_ < text_.size()) {
      SkipBlanks();
      // A closing parenthesis is left for the enclosing ParsePrimary to consume.
      if (pos_ == text_.size() || text_[pos_] == ')') break;
      std::string_view connective = ReadWord();
      bool next = false;
      if (!ParsePrimary(next)) return false;
      if (connective == "and") value = value && next;
      else if (connective == "or") value = value || next;
      else return false;
    }
    return true;
  }

  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // The characters up to the next double quote or blank (a connective or an
  // operator).
  std::string_view ReadWord() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != ' ') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  bool ParsePrimary(bool& value) {
    SkipBlanks();
    if (pos_ == text_.size()) return false;
    if (text_[pos_] == '(') {
      // Refuses to go deeper than kMaxNesting, so deep nesting cannot exhaust the stack.
      if (depth_ == kMaxNesting) return false;
      ++pos_;
      ++depth_;
      bool ok = ParseExpression(value);
      --depth_;
      if (!ok) return false;
      SkipBlanks();
      if (pos_ == text_.size() || text_[pos_] != ')') return false;
      ++pos_;
      return true;
    }
    // Only an opening parenthesis or a quoted comparison may start a primary.
    if (text_[pos_] == '"') return ParseComparison(value);
    return false;
  }

  bool ReadQuoted(std::string& out) {
    if (pos_ == text_.size() || text_[pos_] != '"') return false;
    for (size_t i = pos_ + 1; i < text_.size(); ++i) {
      if (text_[i] != '"') {
        out.push_back(text_[i]);
      } else if (i + 1 < text_.size() && text_[i + 1] == '"') {
        out.push_back('"');
        ++i;
      } else {
        pos_ = i + 1;
        return true;
      }
    }
    return false;  // no closing quote
  }

  bool ParseComparison(bool& value) {
    std::string left, right;
    if (!ReadQuoted(left)) return false;
    SkipBlanks();
    // The operator runs up to the next blank or quote, so "a"="b" without blanks still reads "=".
    std::string_view op = ReadWord();
    SkipBlanks();
    if (!ReadQuoted(right)) return false;
    SkipBlanks();
    int c = 0;
    bool known = op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=";
    if (!known) return false;
    // Both sides must look like integers to compare numerically. "10" > "9" is true, but "10"
    // against "9x" compares as text, and there "10" sorts first.
    if (LooksLikeInteger(left) && LooksLikeInteger(right)) {
      int32_t a = ToInt32(left), b = ToInt32(right);
      c = a < b ? -1 : (a > b ? 1 : 0);
    } else {
      c = CompareOrdinal(left, right);
    }
    if (op == "=") value = c == 0;
    else if (op == "<>") value = c != 0;
    else if (op == "<") value = c < 0;
    else if (op == "<=") value = c <= 0;
    else if (op == ">") value = c > 0;
    else value = c >= 0;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

bool VersionGreater(std::string_view value, std::string_view comparison) {
  // std::array compares part by part, so "1.10" is greater than "1.9" because 10 > 9.
  return VersionNumbers(value) > VersionNumbers(comparison);
}

bool CompareCondition(std::string_view code, const std::string& value, const std::string& comparison) {
  // Code "6" compares versions. When both sides parse as int32, codes "0", "1", "3" and "4" test
  // equality and "2" tests greater-than. Otherwise "1" and "3" test containment (case-sensitive
  // and not) and are false for an empty comparison, and "4" tests equality ignoring case. Unknown
  // codes are false.
  if (code == "6") return VersionGreater(value, comparison);
  int32_t a = 0, b = 0;
  bool numbers = ParseInt32(value, &a) && ParseInt32(comparison, &b);
  if (code == "0") return numbers ? a == b : value == comparison;
  if (code == "1") return numbers ? a == b : (!comparison.empty() && value.find(comparison) != std::string::npos);
  if (code == "2") return numbers ? a > b : CompareOrdinal(value, comparison) > 0;
  if (code == "3") {
    if (numbers) return a == b;
    return !comparison.empty() && base::ToUpper(value).find(base::ToUpper(comparison)) != std::string::npos;
  }
  if (code == "4") return numbers ? a == b : base::AsciiUpper(value) == base::AsciiUpper(comparison);
  return false;
}

bool EvaluateCondition(CommandContext& ctx) {
  const VariableStore& variables = ctx.engine.variables;
  std::string subject = ctx.Raw("variable");
  std::string code = ctx.Raw("operator");
  bool result = false;
  // Code "5" only tests whether the raw subject names an existing variable, and no value is
  // compared.
  if (code == "5") {
    result = variables.VariableExists(subject);
  } else {
    std::string name = VariableNameOf(subject);
    // When VariableNameOf yields nothing, the subject itself is taken as the variable name. The
    // stored value is then expanded before comparing.
    if (name.empty()) name = subject;
    std::string value = Expand(variables, variables.GetVariable(name));
    result = CompareCondition(code, value, ctx.Text("value"));
  }
  // Inequality with the negate flag flips the result when it is set.
  return result != ToBoolean(ctx.Raw("negate"));
}

std::string EvaluateExpandedExpression(std::string_view expression) {
  // Wrapping the text in parentheses makes the whole expression one primary. Any text left after
  // its closing parenthesis then fails AtEnd.
  std::string text = "(" + std::string(expression) + ")";
  ExpressionParser parser(text);
  bool value = false;
  if (!parser.ParseExpression(value) || !parser.AtEnd()) return "ERROR";
  return FromBoolean(value);
}

std::string EvaluateExpression(const VariableStore& variables, std::string_view expression) {
  return EvaluateExpandedExpression(ExpandQuoted(variables, expression));
}

bool ExpressionSyntaxOk(std::string_view expression) {
  std::string text(expression);
  // Each dollar sign becomes a double quote, so the unexpanded text can be checked as quoted
  // comparisons.
  for (char& c : text)
    if (c == '$') c = '"';
  try {
    return EvaluateExpandedExpression(text) != "ERROR";
  } catch (const EScriptError&) {
    return true;  // well-formed; the number is a run-time matter
  }
}

}  // namespace kestrawl::script
