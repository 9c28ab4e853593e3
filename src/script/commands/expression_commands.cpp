/*
 * Evaluates the raw expression text against the variable store and stores the result in the named
 * variable, first declaring that variable in upper case with an empty value when it does not yet
 * exist.
 */
#include "script/commands/expression_commands.h"

#include "base/text.h"
#include "script/command_context.h"
#include "script/conditions.h"

namespace kestrawl::script {

void EvaluateExpressionCommand(CommandContext& ctx) {
  VariableStore& variables = ctx.engine.variables;
  std::string result = ctx.ResultName("result");
  if (!result.empty() && !variables.VariableExists(result))
    variables.DeclareVariable(base::ToUpper(result), "", ctx.Source());
  ctx.SetResult(result, EvaluateExpression(variables, ctx.Raw("expression")));
}

std::vector<HandlerEntry> ExpressionCommandHandlers() {
  return {{"Evaluate Expression", &EvaluateExpressionCommand}};
}

}  // namespace kestrawl::script
