/*
 * Runs the script's "Mathematics" command. ComputeMathematics parses the operation code and its
 * operands, does 64-bit integer arithmetic with two's-complement wrap-around, converts characters
 * to and from UTF-16 units, and steps a 32-bit pseudo-random generator kept in RunState::math
 * between calls. Any nullopt from it reaches the result variable as an empty string.
 */
#include "script/commands/math_commands.h"

#include <cstdint>
#include <limits>

#include "base/number_text.h"
#include "base/text.h"
#include "script/run_state.h"

namespace kestrawl::script {
namespace {

// Operands are signed decimal 64-bit integers with an optional sign, nothing else.
constexpr base::IntegerSyntax kOperand{.plus = true};

// Wrap-around arithmetic, as the processor does it.
int64_t Wrap(uint64_t bits) { return static_cast<int64_t>(bits); }
int32_t Wrap32(uint32_t bits) { return static_cast<int32_t>(bits); }

}  // namespace

std::optional<std::string> ComputeMathematics(RunState& run, const std::string& operation,
                                              const std::string& a_text, const std::string& b_text) {
  const std::optional<int64_t> op = base::ParseInteger<int64_t>(operation, kOperand);
  if (!op) return std::nullopt;

  // Character code needs no numeric operand: it gives the first UTF-16 unit of a_text in decimal,
  // so a character beyond the BMP gives its high surrogate; empty text fails.
  if (*op == static_cast<int64_t>(MathOperation::kCharCode)) {
    const std::u16string units = base::Utf8ToUtf16(a_text);
    if (units.empty()) return std::nullopt;
    return std::to_string(static_cast<int>(units[0]));
  }
  const std::optional<int64_t> a_value = base::ParseInteger<int64_t>(a_text, kOperand);
  if (!a_value) return std::nullopt;
  const int64_t a = *a_value;
  int64_t b = 0;
  // Operand b is parsed only for codes below 10 and for seeding; other operations ignore b_text
  // even when it is not a number.
  if (*op < 10 || *op == static_cast<int64_t>(MathOperation::kSeedRandom)) {
    const std::optional<int64_t> b_value = base::ParseInteger<int64_t>(b_text, kOperand);
    if (!b_value) return std::nullopt;
    b = *b_value;
  }
  // Add, subtract, multiply and the shifts work on unsigned copies, where overflow wraps modulo
  // 2^64: INT64_MAX + 1 gives INT64_MIN.
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

  int64_t result = 0;
  switch (static_cast<MathOperation>(*op)) {
    case MathOperation::kAdd: result = Wrap(ua + ub); break;
    case MathOperation::kSubtract: result = Wrap(ua - ub); break;
    case MathOperation::kMultiply: result = Wrap(ua * ub); break;
    case MathOperation::kDivide:
      // The one quotient that does not fit fails like a division by zero.
      if (b == 0 || (a == kMin && b == -1)) return std::nullopt;
      result = a / b;
      break;
    case MathOperation::kRemainder:
      if (b == 0) return std::nullopt;
      // Any remainder by -1 is 0; answering it directly keeps INT64_MIN % -1, which overflows,
      // from being evaluated.
      result = b == -1 ? 0 : a % b;
      break;
    case MathOperation::kAnd: result = a & b; break;
    case MathOperation::kOr: result = a | b; break;
    case MathOperation::kXor: result = a ^ b; break;
    // Shifting by 64 bits or more moves every bit out; a negative count too.
    case MathOperation::kShiftLeft: result = (b < 0 || b > 63) ? 0 : Wrap(ua << b); break;
    case MathOperation::kShiftRight: result = (b < 0 || b > 63) ? 0 : Wrap(ua >> b); break;
    case MathOperation::kNot: result = ~a; break;
    case MathOperation::kCharacter: {
      if (a < 0 || a > 0xFFFF) return std::nullopt;
      return base::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(a)));
    }
    case MathOperation::kSeedRandom:
      run.math.random_multiplier = Wrap32(static_cast<uint32_t>(ua));
      run.math.random_increment = Wrap32(static_cast<uint32_t>(ub));
      result = Wrap(ua + ub);
      break;
    case MathOperation::kSetRandomState:
      run.math.random_state = Wrap32(static_cast<uint32_t>(ua));
      result = run.math.random_state;
      break;
    case MathOperation::kNextRandom: {
      // One step: r = multiplier * state + increment modulo 2^32, read as signed, and the new
      // state is r % 0x7FFF, keeping r's sign. Multiplier 3, state 5, increment 7 give r 22 and
      // state 22; with a 10 the result is 2. The state advances even when a is 0 and the call
      // fails.
      const int32_t r = Wrap32(static_cast<uint32_t>(run.math.random_multiplier) *
                                   static_cast<uint32_t>(run.math.random_state) +
                               static_cast<uint32_t>(run.math.random_increment));
      run.math.random_state = r % 0x7FFF;
      if (a == 0) return std::nullopt;
      result = static_cast<int64_t>(r) % a;
      break;
    }
    default:
      return std::nullopt;
  }
  return std::to_string(result);
}

void MathematicsCommand(CommandContext& ctx) {
  const std::string target = ctx.Raw("result");
  VariableStore& vars = ctx.engine.variables;
  if (!target.empty() && !vars.VariableExists(target))
    vars.DeclareVariable(base::ToUpper(target), "", ctx.Source());
  // The operation is read as stored; only the operands are substituted.
  const std::optional<std::string> result = ComputeMathematics(ctx.run, ctx.Raw("operation"), ctx.Text("operand_a"), ctx.Text("operand_b"));
  ctx.SetResult(target, result.value_or(""));
}

std::vector<HandlerEntry> MathCommandHandlers() { return {{"Mathematics", MathematicsCommand}}; }

}  // namespace kestrawl::script
