/*
 * Shows the script's dialog pages through the engine's page host. The page's answer becomes a
 * script variable and, inside a wizard, the wizard's direction; hiding a page clears the window
 * handle variable.
 */
#include "script/commands/dialog_commands.h"

#include "script/command_context.h"
#include "script/run_state.h"
#include "script/substitution.h"

namespace kestrawl::script {

void DisplayDialogCommand(CommandContext& ctx) {
  EngineContext& e = ctx.engine;
  // The page shows unless the condition variable's flag equals
  // condition_value.
  const std::string condition = ctx.Raw("condition_variable");
  if (!condition.empty()) {
    // The condition may be a variable reference or a bare name; when VariableNameOf finds no name
    // in it, the text itself is used as the name.
    std::string name = VariableNameOf(condition);
    if (name.empty()) name = condition;
    if (ToBoolean(e.variables.GetVariable(name)) == ctx.Flag("condition_value")) return;
  }
  const bool in_wizard = ctx.run.wizard.wizard_active;
  // Inside a wizard every page is modal, whatever the command's own flag says.
  const bool modal = in_wizard || ctx.Flag("modal");
  // When no page is shown (a silent run or no page host), the page counts as answered with Next,
  // so a wizard moves on.
  int code = ui::page_result::kNext;
  std::string custom;
  const bool silent = e.settings.silent || ToBoolean(e.variables.GetVariable("SILENT"));
  // Reset before every showing, so a cancel from an earlier page does not carry over.
  e.variables.AssignVariable("VELK_IsCancelled", "FALSE", ctx.Source());
  if (!silent && e.pages) {
    auto it = e.dialogs.find(ctx.index);
    code = e.pages->ShowPage(ctx.index, it == e.dialogs.end() ? std::string() : it->second, modal, &custom);
  }
  // A page whose definition could not be loaded is skipped.
  if (code == ui::page_result::kSkipped) return;
  if (!in_wizard) {
    // Only a modeless page that was actually shown has a window handle; every other case stores 0.
    const uint64_t handle = !modal && !silent && e.pages ? e.pages->WindowHandle() : 0;
    e.variables.AssignVariable("WINDOWHANDLE", std::to_string(handle), "Display Dialog");
  }

  const std::string result = ctx.ResultName("result");
  if (!result.empty()) {
    // The variable is created empty first, so it exists even when the code maps to no text or a
    // custom answer is empty.
    if (!e.variables.VariableExists(result)) ctx.SetResult(result, "");
    std::string text;
    switch (code) {
      case ui::page_result::kNotModal: text = "NOTMODAL"; break;
      case ui::page_result::kCancel: text = "CANCEL"; break;
      case ui::page_result::kNext: text = "NEXT"; break;
      case ui::page_result::kBack: text = "BACK"; break;
      case ui::page_result::kCustom: text = custom; break;
      default: break;
    }
    if (!text.empty()) ctx.SetResult(result, text);
  }
  if (in_wizard) {
    // Not-modal and custom answers leave the direction as it was.
    if (code == ui::page_result::kNext) ctx.run.wizard.wizard_direction = 1;
    else if (code == ui::page_result::kBack) ctx.run.wizard.wizard_direction = -1;
    else if (code == ui::page_result::kCancel) ctx.run.wizard.wizard_direction = 0;
  }
}

void HideDialogCommand(CommandContext& ctx) {
  if (ctx.engine.pages) ctx.engine.pages->HidePage();
  // Reset even when there is no page host.
  ctx.engine.variables.AssignVariable("WINDOWHANDLE", "0", "Hide Dialog");
}

std::vector<HandlerEntry> DialogCommandHandlers() {
  return {{"Display Dialog", DisplayDialogCommand}, {"Hide Dialog", HideDialogCommand}};
}

}  // namespace kestrawl::script
