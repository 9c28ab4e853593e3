/*
 * Registers two commands that end the run by setting its end request; "Terminate with Exit Code"
 * also fixes the engine's exit code and marks it as chosen.
 */
#include "script/commands/terminate_commands.h"

#include "script/command_context.h"
#include "script/run_state.h"

namespace kestrawl::script {

namespace {

void TerminateInstall(CommandContext& ctx) { ctx.run.end_requested = true; }

void TerminateWithExitCode(CommandContext& ctx) {
  int32_t code = 0;
  // Text that does not parse as a 32-bit integer yields exit code 0.
  if (!ParseInt32(ctx.Text("exit_code"), &code)) code = 0;
  ctx.engine.exit_code = code;
  ctx.engine.exit_code_chosen = true;
  ctx.run.end_requested = true;
}

}  // namespace

std::vector<HandlerEntry> TerminateCommandHandlers() {
  return {{"Terminate Install", TerminateInstall}, {"Terminate with Exit Code", TerminateWithExitCode}};
}

}  // namespace kestrawl::script
