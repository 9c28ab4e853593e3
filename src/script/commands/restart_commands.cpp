/*
 * Serves the reboot commands. Each asks the machine to restart and marks the run to end. The
 * resume variants first write a registry entry that starts this setup again after the restart:
 * under RunOnce for a single start, or under Run for every logon.
 */
#include "script/commands/restart_commands.h"

#include "base/text.h"
#include "platform/registry.h"
#include "script/command_context.h"
#include "script/predefined_variables.h"
#include "script/run_state.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegView;

constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("Restart", what); }

void Restart(CommandContext& ctx) {
  const platform::Win32Error e = ctx.engine.platform.System().RequestRestart(ctx.engine.paths.executable);
  Trace(ctx, e == platform::err::kSuccess ? "restart requested"
                                          : "the machine refused to restart: " + platform::SystemMessage(e));
  // This is set even when the restart was refused, so the script stops either way and the refusal
  // shows only in the trace.
  ctx.run.end_requested = true;
}

void WriteResumeEntry(CommandContext& ctx, const char* key) {
  const std::string name = ResumeEntryName(ctx.engine.script.product_code);
  // With an empty name no entry is written, but the caller still goes on to restart.
  if (name.empty()) {
    Trace(ctx, "no resume entry: the product code has no braces");
    return;
  }
  const StartupSettings& settings = ctx.engine.settings;
  // A configured self-extractor is preferred over the engine's own executable as the program to
  // start again.
  const std::string program = settings.self_extractor.empty() ? ctx.engine.paths.executable : settings.self_extractor;
  const std::string line = ResumeCommandLine(program, settings.tail);
  // A per-machine install (ALLUSERS true) writes under HKLM and any other under HKCU. The default
  // view is used whatever the run's bitness.
  const RegRoot root = ToBoolean(ctx.engine.variables.GetVariable("ALLUSERS")) ? RegRoot::kLocalMachine
                                                                                : RegRoot::kCurrentUser;
  const platform::Win32Error e = ctx.engine.platform.Registry().WriteValue(
      root, key, name, RegView::kDefault, platform::RegValue::String(line));
  const std::string where = platform::RegRootName(root) + "\\" + key + " " + name;
  Trace(ctx, e == platform::err::kSuccess ? where + " = " + line
                                          : "cannot write " + where + ": " + platform::SystemMessage(e));
}

void RebootComputer(CommandContext& ctx) { Restart(ctx); }

void RebootAndResume(CommandContext& ctx) {
  WriteResumeEntry(ctx, kRunOnceKey);
  Restart(ctx);
}

void RebootAndLogin(CommandContext& ctx) {
  WriteResumeEntry(ctx, kRunKey);
  Restart(ctx);
}

}  // namespace

std::string ResumeCommandLine(const std::string& program, const std::string& arguments) {
  // Only a program path containing a space is quoted. "C:\My Setup\s.exe" with arguments " /q "
  // gives "\"C:\My Setup\s.exe\" /q", and empty or blank arguments add nothing.
  std::string line = program.find(' ') == std::string::npos ? program : "\"" + program + "\"";
  const std::string args(base::Trim(arguments));
  if (!args.empty()) line += " " + args;
  return line;
}

std::vector<HandlerEntry> RestartCommandHandlers() {
  return {{"Reboot Computer", RebootComputer},
          {"Reboot and Resume", RebootAndResume},
          {"Reboot and Login", RebootAndLogin}};
}

}  // namespace kestrawl::script
