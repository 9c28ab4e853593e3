#include "script/commands/change_commands.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/comma_list.h"
#include "base/engine_messages.h"
#include "base/text.h"
#include "base/win_path.h"
#include "maintenance/pin_processor.h"
#include "script/command_context.h"
#include "script/command_table.h"
#include "script/installation_lock.h"
#include "script/maintenance_host.h"
#include "script/native_host.h"
#include "script/run_failure.h"
#include "script/run_state.h"
#include "script/substitution.h"

namespace kestrawl::script {

namespace {

constexpr const char* kHeadersMissing = "Unable to obtain command headers. Please rebuild your project.";

// The part of a parameter before its first "|", and the flag after it.
std::string BeforeBar(const std::string& text) { return text.substr(0, text.find('|')); }
std::string AfterBar(const std::string& text) {
  const size_t bar = text.find('|');
  return bar == std::string::npos ? "" : text.substr(bar + 1);
}

// Attribute lines whose "[NAME]" read variables: brackets become dollars
// before substitution.
std::string BracketText(CommandContext& ctx, std::string_view param) {
  std::string raw = ctx.Raw(param);
  for (char& c : raw)
    if (c == '[' || c == ']') c = '$';
  return Expand(ctx.engine.variables, raw);
}

// The change kind a command records ("Advertised Shortcut" makes an ordinary
// shortcut: the native engine has no advertising).
std::string KindOf(const std::string& name) {
  return name == "Advertised Shortcut" ? "Create Shortcut" : name;
}

void AddPins(CommandContext& ctx) {
  const std::string shortcut = base::IncludeTrailingBackslash(BeforeBar(ctx.Path("folder"))) + ctx.Text("name") + ".lnk";
  // The parameters carrying pin flags 1 to 5, in flag order.
  constexpr std::string_view flagged[] = {"target", "folder", "working_folder", "icon_file", "icon_index"};
  for (size_t i = 0; i < std::size(flagged); ++i) {
    const std::string flag = AfterBar(ctx.Raw(flagged[i]));
    if (ToBoolean(flag)) ctx.run.maintenance.pin_lists[i].push_back(shortcut);
  }
  const std::string pin_text = AfterBar(ctx.Text("show_mode"));
  if (!pin_text.empty()) ctx.run.maintenance.pin_lists[5].push_back(shortcut + "|" + pin_text);
}

// Windows Installer mode: the command switches on its rows through run
// properties "A<header>" and "P<header>_<k>".
void CollectRunProperties(CommandContext& ctx) {
  const std::string header = CommandHeaderOf(ctx.engine.script, ctx.index);
  if (header.empty()) throw EScriptError(kHeadersMissing);
  ctx.run.change.executed_positions.insert(ctx.index + 1);
  auto add = [&](const std::string& name, std::string value) {
    for (size_t at; (at = value.find("\r\n")) != std::string::npos;) value.replace(at, 2, "$NEWLINE$");
    ctx.run.maintenance.run_properties.emplace_back(name, value);
  };
  add("A" + header, "TRUE");
  std::vector<std::string_view> props;  // the parameter of property 1, 2, ...
  const std::string& name = ctx.name;
  if (name == "Write Registry") {
    constexpr std::string_view kReferencing[] = {"key", "value_name", "data"};
    for (size_t k = 0; k < std::size(kReferencing); ++k)
      if (ctx.Raw(kReferencing[k]).find('$') != std::string::npos)
        add("P" + header + "_" + std::to_string(k + 1), ctx.Path(kReferencing[k]));
    return;
  }
  if (name == "Create Folder" || name == "Delete Files") props = {"folder"};
  else if (name == "Install Files" || name == "Install Assembly") props = {"destination"};
  else if (name == "Copy/Move Local Files") props = {"source", "destination"};
  else if (name == "Edit INI File") props = {"folder", "section", "key", "value"};
  else if (name == "Set Environment") props = {"value"};
  else if (name == "Install ODBC Driver") props = {"destination"};
  else if (name == "Control Service") props = {"service", "arguments"};
  else if (name == "Install Service")
    props = {"service", "display_name", "description", "load_order_group", "dependencies",
             "account", "password", "arguments", "arguments"};
  else if (name == "Create Shortcut" || name == "Advertised Shortcut")
    props = {"name", "description", "folder", "target", "arguments", "working_folder"};
  else if (name == "Create File Type" || name == "Advertised File Type")
    props = {"prog_id", "program", "description", "icon_file", "icon_index"};
  else if (name == "Create ODBC DSN") props = {"name", "driver", "attributes"};
  for (size_t k = 0; k < props.size(); ++k)
    add("P" + header + "_" + std::to_string(k + 1), BeforeBar(ctx.Path(props[k])));
}

void ChangeCommand(CommandContext& ctx) {
  EngineContext& engine = ctx.engine;
  VariableStore& vars = engine.variables;
  if (ctx.name == "Create Shortcut" || ctx.name == "Advertised Shortcut") AddPins(ctx);
  if (!ToBoolean(vars.GetVariable("NATIVE_ENGINE"))) {
    CollectRunProperties(ctx);
    return;
  }
  if (ctx.name == "Advertised File Type") return;
  const std::string kind = KindOf(ctx.name);
  const bool delayed = ToBoolean(vars.GetVariable("DELAYUNTIL_APPLYCHANGES"));
  // A change made at once changes the machine, and so may the search for the
  // setup's data (the copy kept for maintenance): one engine at a time. A
  // refused run ends here (HoldInstallationLock says why).
  if (!delayed && !HoldInstallationLock(engine, ctx.run)) return;
  // The setup's data must be reachable before files are placed at once.
  if (!delayed && PlacesFileGroup(kind) && !CheckSources(engine, ctx.run, false)) {
    FailRun(engine, vars.GetVariable("LASTERROR"));
    ctx.run.end_requested = true;
    return;
  }
  const std::optional<engine::native::Change> change = BuildChange(ctx);
  if (!change) return;  // every change command has a kind; nothing to do otherwise
  const bool ok = RecordOrApply(engine, ctx.run, *change, ctx.index + 1, delayed);
  // A run the installation lock refused has ended already.
  if (ctx.run.change.installation_lock == InstallationLockState::kRefused) return;
  // A change applied at once that stopped on a fault (an error message, not
  // a declined prompt) ends the run as a cancellation does.
  const std::string why = ctx.run.native.error_message;
  if (ok && (delayed || why.empty())) return;
  const bool roll_back = RollbackEnabled(engine, ctx.run);
  if (roll_back) RollBack(engine, ctx.run);
  FailRun(engine, "The installation stopped at \"" + ctx.name + "\"" + (why.empty() ? "" : ": " + why) +
                      (roll_back ? "; its changes were rolled back" : ""));
  ctx.run.end_requested = true;
}

constexpr const char* kSavedSettings[] = {"NATIVE_ERROR", "NATIVE_OVERWRITE", "NATIVE_OVERWRITE_OLDER",
                                         "NATIVE_OVERRIDE_PERMISSIONS",
                                         "NATIVE_OVERRIDE_NON_RESTORABLE_PERMISSIONS"};

bool IsLogPrefix(const std::string& value) { return !value.empty() && !base::EqualsNoCase(value, "FALSE"); }

// Pins or unpins the shortcuts of the run's pin lists.
void ProcessPinLists(CommandContext& ctx, maintenance::PinAction action) {
  maintenance::ProcessPins(ctx.engine.platform, ctx.run.maintenance.pin_lists, action,
                           [&ctx](const std::string& line) { ctx.engine.log.Write(line); });
}

void ApplyChangesCommand(CommandContext& ctx) {
  EngineContext& engine = ctx.engine;
  VariableStore& vars = engine.variables;
  engine::native::NativeState& state = ctx.run.native;
  const bool patch = ctx.name == "Apply Patch";
  const std::string source = ctx.Source();
  const std::string result_name = ctx.ResultName("result");
  const bool native = ToBoolean(vars.GetVariable("NATIVE_ENGINE"));

  // 1. Patches exist only for Windows Installer.
  if (native && patch) {
    ctx.SetResult(result_name, "ERROR");
    return;
  }
  const bool removing = !patch && ctx.Flag("remove");
  const bool delayed = ToBoolean(vars.GetVariable("DELAYUNTIL_APPLYCHANGES"));
  int result = 1;
  std::string error;
  // The source search (it may copy the setup's data into the engine cache),
  // the removal's tags, the thread and the cache change the machine: one
  // engine at a time. A refused run ends here, the machine untouched.
  if (native && !HoldInstallationLock(engine, ctx.run)) {
    ctx.SetResult(result_name, "ERROR");
    return;
  }
  // 2. The sources must be reachable before a plan places files.
  if (!native || delayed) {
    if (!CheckSources(engine, ctx.run, true)) {
      ctx.SetResult(result_name, "CANCEL");
      vars.AssignVariable("LASTERROR", base::EngineMessage(base::msg::kSourcesNotFound), source);
      return;
    }
  }
  // The settings a removal's prompt answers may change; a foreign log's
  // clean-up (step 8) puts them back.
  std::vector<std::string> saved;
  for (const char* name : kSavedSettings) saved.push_back(vars.GetVariable(name));
  bool plan_fault = false;
  bool removal_fault = false;
  if (!native) {
    // 3. Windows Installer mode needs the installer engine, which this
    // build does not have yet: report the failure instead of success.
    result = -1;
    error = "Windows Installer mode is not available in this engine; set NATIVE_ENGINE to TRUE";
  } else {
    // 4.
    if (removing) {
      // The running product's tags go first: one in the product folder would
      // keep the folders the installation created from being removed. They
      // come back when the removal fails, as the product stays registered.
      const bool own_instance = !IsLogPrefix(vars.GetVariable("NATIVE_LOGGING"));
      if (own_instance) RemoveIdentificationTags(engine, ctx.run);
      if (own_instance) ProcessPinLists(ctx, maintenance::PinAction::kUnpin);
      const bool ok = RecordOrApply(engine, ctx.run, "UNINSTALL", 0, "", false);
      result = ok ? state.result : 0;
      // A removal that could not even begin (its log cannot be read whole)
      // leaves the product installed: the run must not end as a success,
      // though the script may still act on RESULT.
      removal_fault = result == -1 || (result == 0 && !state.error_message.empty());
      if (own_instance && result != 1 && result != 2) {
        ProcessPinLists(ctx, maintenance::PinAction::kPin);
        try {
          WriteIdentificationTags(engine, ctx.run);
        } catch (const std::exception& e) {
          engine.log.Write(std::string("    <Error> ") + e.what());
        }
      }
    }
    if (!patch && ctx.Flag("apply_plan") && delayed) {
      state.result = 1;
      bool ok = RecordOrApply(engine, ctx.run, "DELAYEDINSTALL", 0, "", false);
      result = ok ? state.result : 0;
      error = state.error_message;
      // A plan that stopped on a fault of its own (not a cancellation) fails
      // the run: the script cannot finish an installation without it.
      plan_fault = (result == 0 && !error.empty()) || result == -1;
      // A plan that did not complete is taken back even when the script goes
      // on after a cancellation: its changes would otherwise stay on the
      // machine with no log and no uninstall entry to remove them.
      if (result != 1 && RollbackEnabled(engine, ctx.run)) RollBack(engine, ctx.run);
    } else {
      error = state.error_message;
    }
    if (error.empty() && result == 0) error = "Setup cancelled";
    if (result == 1 && state.reboot_pending) result = 2;
  }
  // 5-7.
  if (!error.empty()) vars.AssignVariable("LASTERROR", error, source);
  const char* words[] = {"ERROR", "CANCEL", "COMPLETE", "REBOOT"};
  ctx.SetResult(result_name, words[std::clamp(result, -1, 2) + 1]);
  if (result == 2) vars.AssignVariable("REBOOTCOMPUTER", "TRUE", source);
  if (plan_fault) {
    FailRun(engine, error);
    ctx.run.end_requested = true;
    return;
  }
  if (removal_fault) FailRun(engine, error);

  // 8. A foreign change log removed: its clean-up replaces the cache work.
  if (native && removing && IsLogPrefix(vars.GetVariable("NATIVE_LOGGING")) && (result == 1 || result == 2)) {
    CleanUpForeignLog(engine);
    for (size_t i = 0; i < saved.size(); ++i)
      vars.AssignVariable(kSavedSettings[i], saved[i], "Native Foreign Log Processor");
    return;
  }
  // 9. A cache or registration that cannot be written fails the command
  // (the installation was rolled back).
  if ((result != 1 && result != 2) || patch) return;
  std::string cache_error;
  if (!UpdateEngineCache(engine, ctx.run, removing, &cache_error)) {
    vars.AssignVariable("LASTERROR", cache_error, source);
    ctx.SetResult(result_name, "ERROR");
    // The installation was rolled back: the run cannot end as a success,
    // though the script may still act on RESULT.
    FailRun(engine, cache_error);
  } else if (native && !removing) {
    ProcessPinLists(ctx, maintenance::PinAction::kPin);
  }
}

}  // namespace

std::string CommandHeaderOf(const CompiledScript& script, size_t command_index) {
  const std::vector<std::string>& lines = script.command_headers;
  const std::string index = std::to_string(command_index);
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    if (lines[i + 1] == index) return lines[i];
  return "";
}

std::optional<engine::native::Change> BuildChange(CommandContext& ctx) {
  namespace native = engine::native;
  const std::string& name = ctx.name;
  if (name == native::WriteRegistryChange::kKind) {
    native::WriteRegistryChange c;
    const std::string root_param = ctx.Text("root");
    std::string root = BeforeBar(root_param);
    if (root == "4") root = ToBoolean(ctx.engine.variables.GetVariable("ALLUSERS")) ? "2" : "1";
    c.permanent = ctx.Raw("permanence") == "10";
    c.root = root + "|" + AfterBar(root_param);
    c.key = ctx.Path("key");
    c.value_name = ctx.Path("value_name");
    c.data = ctx.Path("data");
    c.type = ctx.Flag("string_type")    ? "STRING"
             : ctx.Flag("integer_type") ? "INTEGER"
                                        : base::AsciiUpper(ctx.Text("integer_type"));
    return c;
  }
  if (name == native::InstallFilesChange::kKind) {
    native::InstallFilesChange c;
    c.group = CommandHeaderOf(ctx.engine.script, ctx.index);
    c.destination = ctx.Path("destination");
    c.read_only = ctx.Flag("read_only");
    c.hidden = ctx.Flag("hidden");
    c.system = ctx.Flag("system");
    c.stop_on_failure = ctx.Flag("stop_on_failure");
    c.self_register = ctx.Flag("self_register");
    c.shared = ctx.Flag("shared");
    c.permanent = ctx.Flag("permanent");
    c.skip_existing = ctx.Flag("skip_existing");
    return c;
  }
  if (name == native::InstallAssemblyChange::kKind) {
    native::InstallAssemblyChange c;
    c.group = CommandHeaderOf(ctx.engine.script, ctx.index);
    c.destination = ctx.Path("destination");
    c.global_cache = ctx.Flag("global_cache");
    return c;
  }
  if (name == native::CreateFolderChange::kKind) return native::CreateFolderChange{ctx.Path("folder")};
  if (name == native::DeleteFilesChange::kKind)
    return native::DeleteFilesChange{ctx.Path("folder"), ctx.Text("pattern")};
  if (name == native::SetEnvironmentChange::kKind) {
    native::SetEnvironmentChange c;
    c.name = ctx.Text("name");
    c.value = ctx.Text("value");
    c.mode = ctx.Text("mode");
    c.position = ctx.Text("position");
    c.log = ctx.Flag("log");
    c.system_wide = ctx.Flag("system_wide");
    return c;
  }
  if (name == native::EditIniFileChange::kKind) {
    native::EditIniFileChange c;
    c.file = base::IncludeTrailingBackslash(ctx.Path("folder")) + ctx.Text("file");
    c.section = ctx.Text("section");
    c.key = ctx.Text("key");
    c.value = ctx.Text("value");
    c.mode = ctx.Text("mode");
    return c;
  }
  if (name == native::CopyMoveLocalFilesChange::kKind) {
    native::CopyMoveLocalFilesChange c;
    c.source_folder = ctx.Path("source");
    c.pattern = ctx.Text("pattern");
    c.destination = ctx.Path("destination");
    c.copy = ctx.Flag("copy");
    c.recurse = AfterBar(ctx.Raw("recurse"));
    if (c.recurse.empty()) c.recurse = "FALSE";
    c.new_name = ctx.Path("new_name");
    return c;
  }
  if (name == native::CreateOdbcDsnChange::kKind) {
    native::CreateOdbcDsnChange c;
    c.name = ctx.Text("name");
    c.driver = ctx.Text("driver");
    c.system = ctx.Raw("system");
    c.attributes = BracketText(ctx, "attributes");
    return c;
  }
  if (KindOf(name) == native::CreateShortcutChange::kKind) {
    native::CreateShortcutChange c;
    c.name = ctx.Text("name");
    c.description = ctx.Text("description");
    c.folder = BeforeBar(ctx.Path("folder"));
    c.target = BeforeBar(ctx.Path("target"));
    c.arguments = ctx.Text("arguments");
    c.working_folder = BeforeBar(ctx.Path("working_folder"));
    c.icon_file = BeforeBar(ctx.Path("icon_file"));
    c.icon_index = BeforeBar(ctx.Text("icon_index"));
    c.show_mode = BeforeBar(ctx.Text("show_mode"));
    return c;
  }
  if (name == native::ControlServiceChange::kKind) {
    native::ControlServiceChange c;
    int32_t action = 0;
    ParseInt32(ctx.Text("action"), &action);
    c.service = ctx.Text("service");
    c.arguments = ctx.Path("arguments");
    c.action = std::to_string(((action % 3) + 3) % 3);
    c.wait = ctx.Flag("wait");
    c.start_type = ctx.Text("start_type");
    return c;
  }
  if (name == native::CreateFileTypeChange::kKind) {
    native::CreateFileTypeChange c;
    c.prog_id = ctx.Text("prog_id");
    c.program = ctx.Path("program");
    c.description = ctx.Text("description");
    c.icon_file = ctx.Path("icon_file");
    c.icon_index = ctx.Text("icon_index");
    c.extensions = ctx.Text("extensions");
    c.verbs = ctx.Text("verbs");
    return c;
  }
  if (name == native::InstallOdbcDriverChange::kKind) {
    native::InstallOdbcDriverChange c;
    c.group = CommandHeaderOf(ctx.engine.script, ctx.index);
    c.driver = ctx.Text("driver");
    c.destination = ctx.Path("destination");
    c.attributes = BracketText(ctx, "attributes");
    return c;
  }
  if (name == native::InstallServiceChange::kKind) {
    const auto text_or_null = [&](std::string_view param) {
      std::string value = ctx.Text(param);
      return value.empty() ? std::string("$NULL$") : value;
    };
    native::InstallServiceChange c;
    c.group = CommandHeaderOf(ctx.engine.script, ctx.index);
    c.service = ctx.Text("service");
    c.display_name = text_or_null("display_name");
    c.description = text_or_null("description");
    c.load_order_group = text_or_null("load_order_group");
    c.dependencies = text_or_null("dependencies");
    c.destination = ctx.Path("destination");
    c.shares_process = ctx.Raw("shares_process") != "0";
    c.interactive = ctx.Flag("interactive");
    c.start_type = ctx.Text("start_type");
    c.error_control = ctx.Text("error_control");
    c.account = ctx.Text("account");
    c.password = ctx.Text("password");
    c.arguments = ctx.Text("arguments");
    return c;
  }
  return std::nullopt;
}

std::string BuildChangeRecord(CommandContext& ctx) {
  const std::optional<engine::native::Change> change = BuildChange(ctx);
  return change ? engine::native::RecordOf(*change) : std::string();
}

std::vector<HandlerEntry> ChangeCommandHandlers() {
  // The change commands are the command table's install commands.
  std::vector<HandlerEntry> entries;
  for (const CommandSpec& command : AllCommands())
    if (command.install_command) entries.push_back({command.name, ChangeCommand});
  entries.push_back({"Apply Changes", ApplyChangesCommand});
  entries.push_back({"Apply Patch", ApplyChangesCommand});
  return entries;
}

}  // namespace kestrawl::script
