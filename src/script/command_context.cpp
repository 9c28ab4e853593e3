/*
 * Gives a running command handler its parameter readings, each built on the one below it. Raw
 * fetches the stored line and, while a language is selected, swaps in its translation. Text
 * expands variables over Raw, and Path collapses backslashes over Text. Flag, Number and
 * ResultName parse Raw directly. Named reads find a parameter's 1-based position through the
 * command's table entry, which is looked up on first use and kept in spec_. SetResult declares a
 * missing variable before assigning to it.
 */
#include "script/command_context.h"

#include "base/win_path.h"

#include <optional>
#include <stdexcept>

#include "base/number_text.h"
#include "base/text.h"
#include "script/command_table.h"
#include "script/run_state.h"
#include "script/substitution.h"
#include "script/translations.h"

namespace kestrawl::script {

CommandContext::CommandContext(EngineContext& engine, RunState& run, size_t index)
    : engine(engine), run(run), index(index), name(engine.script.CommandName(index)) {}

std::string CommandContext::Raw(size_t k) const {
  std::string raw = engine.script.GetParameter(index, k);
  // While a language is selected, a translatable parameter is replaced by
  // its translation before anything reads it. "Localization Variable"
  // translates under its variable's key instead of the command's.
  if (run.translations.selected.empty()) return raw;
  // spec_ is mutable so that const readers can keep the lookup. An unknown command name leaves it
  // null, so the lookup runs again on every later read.
  if (spec_ == nullptr) spec_ = FindCommand(name);
  if (spec_ == nullptr || k == 0 || k > spec_->params.size()) return raw;
  const int ordinal = spec_->params[k - 1].translation;
  if (ordinal == 0 || name == "Localization Variable") return raw;
  return TranslateParameter(engine, run, raw, engine.script.CommandGuid(index), ordinal);
}

std::string CommandContext::Text(size_t k) const { return Expand(engine.variables, Raw(k)); }

std::string CommandContext::Path(size_t k) const { return CollapseBackslashes(Text(k)); }

// Flag, Number and ResultName parse Raw rather than Text, so a $NAME$ reference in such a line is
// not expanded.
bool CommandContext::Flag(size_t k) const { return ToBoolean(Raw(k)); }

int32_t CommandContext::Number(size_t k) const {
  std::string raw = Raw(k);
  int32_t value = 0;
  if (!ParseInt32(raw, &value)) throw EScriptError("'" + raw + "' is not a valid integer value");
  return value;
}

size_t CommandContext::Position(std::string_view param) const {
  if (spec_ == nullptr) spec_ = FindCommand(name);
  const size_t k = spec_ == nullptr ? 0 : ParamPosition(*spec_, param);
  if (k == 0) throw std::logic_error("'" + name + "' has no parameter '" + std::string(param) + "'");
  return k;
}

std::string CommandContext::ResultName(size_t k) const { return StripDollarPair(Raw(k)); }

void CommandContext::SetResult(const std::string& variable, const std::string& value) const {
  if (variable.empty()) return;
  VariableStore& v = engine.variables;
  if (!v.VariableExists(variable)) v.DeclareVariable(base::ToUpper(variable), "", Source());
  v.AssignVariable(variable, value, Source());
}

void CommandContext::SetLastError(const std::string& message) const {
  engine.variables.AssignVariable("LASTERROR", message, Source());
}

std::string CollapseBackslashes(const std::string& text) { return base::CollapseBackslashes(text); }

std::string StripDollarPair(const std::string& raw) {
  // Example: "$A$" gives "A". "$A$B$" stays as it is, because the next $ after the first is not
  // the last character. "$$" gives the empty name.
  if (raw.size() >= 2 && raw.front() == '$' && raw.find('$', 1) == raw.size() - 1)
    return raw.substr(1, raw.size() - 2);
  return raw;
}

bool ParseInt32(const std::string& text, int32_t* value) {
  // The text is read up to its first NUL, as a C string.
  const std::optional<int32_t> n = base::ParseInteger<int32_t>(text.c_str(), {.plus = true});
  if (!n) return false;
  *value = *n;
  return true;
}

}  // namespace kestrawl::script
