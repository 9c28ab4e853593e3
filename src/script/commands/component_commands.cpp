/*
 * Each handler reads its named parameters from the command context and hands them to the run's
 * component store, or to the feature-selection save and load functions, with no checks of its own.
 * ComponentCommandHandlers pairs each script command name with its handler for dispatch.
 */
#include "script/commands/component_commands.h"

#include <string>

#include "script/command_context.h"
#include "script/component_store.h"
#include "script/feature_selections.h"
#include "script/run_state.h"
#include "script/variable_store.h"

namespace kestrawl::script {

// Component names and descriptions are read as text values; no translation
// layer exists yet, so the untranslated name is the name itself.

void DefineComponent(CommandContext& ctx) {
  const std::string name = ctx.Text("name");
  ctx.run.components.Define(name, name, ctx.Flag("selected"), ctx.Text("description"));
}

void GetComponentState(CommandContext& ctx) {
  // The selection is written to the result parameter in the script's boolean text form, through
  // FromBoolean.
  ctx.SetResultParam("result", FromBoolean(ctx.run.components.IsSelected(ctx.Text("name"))));
}

void SetComponentState(CommandContext& ctx) { ctx.run.components.SetState(ctx.Text("name"), ctx.Flag("selected")); }

void GetComponentSpace(CommandContext& ctx) {
  const ComponentStore& store = ctx.run.components;
  const std::string name = ctx.Text("name");
  // An empty name asks for the space the whole selection needs (NeededSize); any other name gives
  // that one component's size.
  ctx.SetResultParam("result", std::to_string(name.empty() ? store.NeededSize() : store.Size(name)));
}

void SetComponentSpace(CommandContext& ctx) {
  int64_t size = 0;
  // Size text that ParseComponentSize rejects leaves the stored size unchanged, and no trace is
  // written.
  if (ParseComponentSize(ctx.Text("size"), &size)) ctx.run.components.SetSize(ctx.Text("name"), size);
}

void SetComponentChoice(CommandContext& ctx) { ctx.run.components.SetChoice(ctx.Text("name"), ctx.Flag("user_may_change")); }

void SetComponentVisibility(CommandContext& ctx) {
  ctx.run.components.SetVisible(ctx.Text("name"), ctx.Flag("visible"));
}

void DeleteComponent(CommandContext& ctx) { ctx.run.components.Delete(ctx.Text("name")); }

void SaveFeatureSelectionsCommand(CommandContext& ctx) {
  SaveFeatureSelections(ctx.engine, ctx.run, ctx.Text("file"));
}

void LoadFeatureSelectionsCommand(CommandContext& ctx) {
  LoadFeatureSelections(ctx.engine, ctx.run, ctx.Text("file"));
}

std::vector<HandlerEntry> ComponentCommandHandlers() {
  return {
      {"Define Component", DefineComponent},
      {"Get Component State", GetComponentState},
      {"Set Component State", SetComponentState},
      {"Get Component Space", GetComponentSpace},
      {"Set Component Space", SetComponentSpace},
      {"Set Component Choice", SetComponentChoice},
      {"Set Component Visibility", SetComponentVisibility},
      {"Delete Component", DeleteComponent},
      {"Save Feature Selections", SaveFeatureSelectionsCommand},
      {"Load Feature Selections", LoadFeatureSelectionsCommand},
  };
}

}  // namespace kestrawl::script
