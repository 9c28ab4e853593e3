/*
 * Runs a compiled setup script one command at a time. Interpreter keeps its program counter and
 * block state in the RunState, so that state stays with the run. Run prepares the run (compile,
 * bootstrap, label table, single-instance marker) and then enters MainLoop. Each step of MainLoop
 * does any pending branch scan, then fetches the next command or takes a wizard step. It then
 * passes the command to the plug-in runner, the block rules, the control commands or a registered
 * handler, in that order. EndOfRun unwinds from any depth back to Run, which then runs ExitStep.
 */
#include "script/interpreter.h"

#include "base/comma_list.h"
#include "base/engine_messages.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_journal.h"
#include "script/command_context.h"
#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "script/conditions.h"
#include "script/installation_lock.h"
#include "script/maintenance_host.h"
#include "script/media_cache.h"
#include "script/native_host.h"
#include "script/plugin_runner.h"
#include "script/predefined_variables.h"
#include "script/prepass.h"
#include "script/progress_display.h"
#include "script/run_failure.h"
#include "script/script_error.h"
#include "script/substitution.h"
#include "script/translations.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

// Ends the main loop from deep inside a command or a scan.
struct EndOfRun {};

// Built fresh for each RunScript call; it holds references only, so the engine, run, script and
// hook must outlive it.
class Interpreter {
 public:
  Interpreter(EngineContext& e, RunState& r, const StepHook& hook)
      : engine_(e), run_(r), script_(e.script), hook_(hook), command_count_(e.script.command_count()) {}

  void Run();

 private:
  // --- command facts --------------------------------------------------------
  const std::string& Name(size_t i) const { return script_.command_names[i]; }
  bool Disabled(size_t i) const { return script_.IsDisabled(i); }
  // Fetch, BranchScan and the main loop pass over both disabled commands and "Ignore". FindLoopEnd
  // and FindLoopHead pass over disabled ones only, so an "Ignore" never counts as a loop head or
  // end.
  bool Skipped(size_t i) const { return Disabled(i) || Name(i) == "Ignore"; }
  // An include marker reads "<result>*<depth>". For example, "X*2" gives depth 2; a marker with no
  // '*' or with an unparsable depth gives 0.
  int DepthOf(size_t i) const {
    const std::string& marker = script_.IncludeMarker(i);
    size_t star = marker.find('*');
    if (star == std::string::npos) return 0;
    int32_t depth = 0;
    return ParseInt32(marker.substr(star + 1), &depth) ? depth : 0;
  }

  bool Prepare();
  void MainLoop();
  void ExitStep();
  void TrackInclude();
  void Fetch();
  bool BlockStateBeforeDispatch(const std::string& name);
  bool ControlCommand(CommandContext& ctx);
  void ReportRuntimeError(const std::string& message);
  void GrabMediaFor(CommandContext& ctx, bool plugin);

  // Scans.
  void BranchScan(bool stop_at_else);
  size_t FindLoopEnd(size_t from, const std::string& head);
  size_t FindLoopHead(size_t from, const std::string& end);
  void WizardStep();
  void LeaveWizard(size_t from);

  // Loops.
  void ForEach(CommandContext& ctx);
  void Break();
  void Continue();

  std::string SaveBlockState() const;
  void RestoreBlockState(const std::string& text);

  EngineContext& engine_;
  RunState& run_;
  const CompiledScript& script_;
  const StepHook& hook_;
  const size_t command_count_;
  // Set only when Prepare wrote the marker, so ExitStep deletes only a marker this run created.
  bool single_instance_ = false;
  // "<velk>" was written: the run got past its preparation.
  bool started_ = false;
  // The branch scan stopped at an "Else If": it is evaluated, not skipped.
  bool evaluate_else_if_ = false;
};

// Returns nullptr for any name that is not a loop end; FindLoopHead uses this to spot nested
// loops. EndOf is the reverse map, used the same way by FindLoopEnd.
const char* HeadOf(const std::string& end) {
  if (end == "Wend") return "While";
  if (end == "Until") return "Repeat";
  if (end == "Next") return "For Each";
  return nullptr;
}
const char* EndOf(const std::string& head) {
  if (head == "While") return "Wend";
  if (head == "Repeat") return "Until";
  if (head == "For Each") return "Next";
  return nullptr;
}

void Interpreter::Run() {
  // The exit step runs on every way out of a run that got past its checks (a
  // fault outside any command included), so the single-instance marker
  // never outlives the run.
  try {
    // A false Prepare returns at once, so ExitStep is skipped. This happens on a compile failure,
    // a bootstrap that ended the run, or a single-instance marker that is already present.
    if (!Prepare()) return;
    started_ = true;
    engine_.log.Write("    <velk>");
    // pc is 1-based: the command being run is pc-1. Fetch increments before it looks, so pc 0
    // makes index 0 the first candidate.
    run_.block.pc = 0;
    SetRunStartVariables(engine_, run_);
    if (!SetUpLanguage(engine_, run_)) {
      // Cancelled in the language window: no command runs, and the run
      // ends without its closing tags and with the exit code unchanged.
      started_ = false;
      ExitStep();
      return;
    }
    ApplyCommandLineOverrides(engine_);
    MainLoop();
  } catch (const EndOfRun&) {
  } catch (const std::exception& ex) {
    // A fault outside any command (a damaged script's tables).
    ReportRuntimeError(ex.what());
  }
  ExitStep();
}

bool Interpreter::Prepare() {
  run_.block.loop_stack.clear();
  run_.block.for_each.clear();
  run_.block.include_saves.clear();
  engine_.log.Write("    <Variables>");
  engine_.log.Write("    </Variables>");

  engine_.log.Write("    <CompileScript>");
  CompileResult compiled = Compile(engine_, run_);
  if (!compiled.ok()) {
    FailRun(engine_, "The script's structure is broken: " + compiled.message);
    // Set after FailRun, so it replaces whatever exit code FailRun chose; the process then ends at
    // once.
    engine_.exit_code = 314;
    engine_.end_process_now = true;
    return false;
  }
  engine_.log.Write("    </CompileScript>");

  // Variables are cleared only after a good compile, then predefined, and only then does the
  // bootstrap run, so the bootstrap sees the predefined values.
  engine_.variables.ClearAllVariables();
  run_.components.Reset(script_);
  SetPredefinedVariables(engine_, run_);
  engine_.log.Write("    <BootStrap>");
  RunBootstrap(engine_, run_);
  engine_.log.Write("    </BootStrap>");
  // The bootstrap waited for another installation in vain.
  if (run_.end_requested) return false;

  // Labels are stored upper-cased with their command index, and GoTo upper-cases its name too, so
  // matching ignores case. With duplicate labels the first one wins, because GoTo stops at the
  // first match.
  run_.block.labels.clear();
  for (size_t i = 0; i < command_count_; ++i)
    if (Name(i) == "Label") run_.block.labels.emplace_back(base::ToUpper(script_.GetParameter(i, 1)), i);

  if (base::EqualsNoCase(ExpandCompilerVariables(script_.compiler_variables, "#SINGLEINSTANCE#"), "TRUE")) {
    // The marker's path is the temp folder plus REVISIONCODE plus ".zel". If it already exists,
    // the run stops before anything is logged as started. A failed write is ignored, but the path
    // is still recorded.
    const std::string marker = engine_.paths.temp_folder + engine_.variables.GetVariable("REVISIONCODE") + ".zel";
    if (engine_.platform.Files().Exists(marker)) {
      engine_.terminate_immediately = true;
      return false;
    }
    platform::IgnoreError(engine_.platform.Files().WriteWholeFile(marker, ""));
    run_.single_instance_marker = marker;
    single_instance_ = true;
  }
  return true;
}

// Closes the "<velk>" tag only if the run started, then removes the marker, hides the page, closes
// journals and cleans the media cache. A cache failure is swallowed so the closing tag is still
// written.
void Interpreter::ExitStep() {
  if (started_) engine_.log.Write("    </velk>");
  engine_.log.Write("    <ExitScript>");
  if (single_instance_ && !run_.single_instance_marker.empty())
    platform::IgnoreError(engine_.platform.Files().DeleteFile(run_.single_instance_marker));
  if (engine_.pages) engine_.pages->HidePage();
  // What the run left unsettled stays as it is; its journal must not make
  // a later run undo it.
  engine::native::CloseJournals(engine_.platform.Files(), run_.native);
  try {
    CleanUpMediaCache(engine_, run_);
  } catch (const std::exception&) {
    // A cache that cannot be cleaned stays for the next run.
  }
  engine_.log.Write("    </ExitScript>");
}

void Interpreter::MainLoop() {
  while (run_.block.pc < command_count_) {
    TrackInclude();
    RefreshBeforeCommand(engine_, run_);
    RefreshTranslations(engine_, run_);
    ForwardScriptProgress(engine_, run_);

    // These flags are set by the previous command: a false "If"/"Else If" sets skip_to_branch, and
    // an "Else" sets skip_to_end. Each scan clears its own flag.
    if (run_.block.skip_to_branch) BranchScan(true);
    if (run_.block.skip_to_end) BranchScan(false);
    // A wizard step replaces Fetch: it leaves pc one past the command to run.
    if (run_.wizard.wizard_active) WizardStep();
    else Fetch();
    // pc past the end means Fetch ran off the script, so the loop ends normally.
    if (run_.block.pc > command_count_ || run_.block.pc == 0) return;
    const size_t current = run_.block.pc - 1;
    if (Skipped(current)) continue;

    // ABORT is re-derived from VELK_IsCancelled before every command, so scripts see the current
    // cancel state.
    engine_.variables.AssignVariable("ABORT", FromBoolean(ToBoolean(engine_.variables.GetVariable("VELK_IsCancelled"))),
                                "Cancel State");

    // A false from the step hook ends the run before command current runs.
    if (hook_ && !hook_(current)) throw EndOfRun{};

    CommandContext ctx(engine_, run_, current);
    try {
      bool plugin = false;
      // Matches the plug-in command names case-insensitively against the whole list.
      for (const auto& p : script_.plugin_commands) plugin = plugin || base::EqualsNoCase(p, ctx.name);
      GrabMediaFor(ctx, plugin);
      if (plugin) {
        RunPluginCommand(ctx);
      } else if (!BlockStateBeforeDispatch(ctx.name) && !ControlCommand(ctx)) {
        CommandHandler handler = FindHandler(ctx.name);
        // A command this engine knows but does not carry out must not pass
        // as done; a name it does not know at all does nothing.
        if (!handler && FindCommand(ctx.name))
          throw EScriptError("The command \"" + ctx.name + "\" is not available in this engine");
        if (handler) handler(ctx);
        if (IsInstallCommand(ctx.name) && current < run_.block.install_state.size())
          run_.block.install_state[current] = "TRUE";
      }
    } catch (const EndOfRun&) {
      // EndOfRun passes through untouched. Any other exception is reported once as a runtime error
      // and then turned into EndOfRun, so Run does not report it again.
      throw;
    } catch (const std::exception& ex) {
      ReportRuntimeError(ex.what());
      throw EndOfRun{};
    }
    if (run_.end_requested) throw EndOfRun{};
  }
}

// With cached media (cache kind 2), the commands that take files from a
// medium (install commands and plug-in commands) get it into the media cache
// first; "Apply Changes" and "Apply Patch" need the offline media of an
// installation.
void Interpreter::GrabMediaFor(CommandContext& ctx, bool plugin) {
  // Media are grabbed only in cache mode 2. Once ABORTEDONERROR is set, later install and plug-in
  // commands grab nothing. A plug-in command never takes the installation lock here; an install
  // command does.
  if (script_.cache_mode != 2) return;
  const std::string& name = ctx.name;
  const std::string& folder = script_.MediaFolder(ctx.index);
  const bool install_kind = PlacesFileGroup(name);
  if (!folder.empty() && (plugin || install_kind)) {
    VariableStore& vars = engine_.variables;
    // If this returns, the command itself still runs, as it also does when recording the failure
    // without ABORTONERROR.
    if (ToBoolean(vars.GetVariable("ABORTEDONERROR"))) return;
    // The media cache lives in the engine cache: an installation's change.
    if (install_kind && !HoldInstallationLock(engine_, run_)) throw EndOfRun{};
    try {
      GrabMedium(engine_, run_, folder);
    } catch (const std::exception& ex) {
      // The files of this command cannot be had: either the whole run ends
      // (rolled back), or it goes on with the failure recorded.
      if (!IsSilent(engine_))
        engine_.messages.ShowMessage(MessageBoxTitle(vars), ex.what(), ui::MessageIcon::kError,
                                     ui::MessageButtons::kOk);
      if (ToBoolean(vars.GetVariable("ABORTONERROR"))) {
        // Rollback runs only for the native engine with rollback enabled, and always before
        // FailRun.
        if (ToBoolean(vars.GetVariable("NATIVE_ENGINE")) && RollbackEnabled(engine_, run_))
          RollBack(engine_, run_);
        FailRun(engine_, ex.what());
        throw EndOfRun{};
      }
      vars.AssignVariable("ABORTEDONERROR", "TRUE", "Weblock Abort");
    }
  } else if ((name == "Apply Changes" || name == "Apply Patch") &&
             !ToBoolean(engine_.variables.GetVariable("ABORTEDONERROR")) &&
             !ToBoolean(engine_.variables.GetVariable("REMOVE"))) {
    if (!HoldInstallationLock(engine_, run_)) throw EndOfRun{};
    GrabMedium(engine_, run_, "OFFLINE\\");
  }
}

// The run-time error: its box (unless silent) names the source file and line
// of the current command; the trace log gets the same on one line.
void Interpreter::ReportRuntimeError(const std::string& message) {
  std::string file, line = "0";
  // The source location reads "<path>*<0-based line>". For example, "C:\s\main.txt*9" gives file
  // "main" and line "10". With pc out of range, file stays empty, line stays "0", and the trace
  // line has no location part.
  if (run_.block.pc >= 1 && run_.block.pc - 1 < script_.source_locations.size()) {
    const std::string& loc = script_.source_locations[run_.block.pc - 1];
    size_t star = loc.rfind('*');
    std::string path = loc.substr(0, star);
    std::string name = base::ExtractFileName(path);
    std::string ext = base::ExtractFileExt(name);
    file = name.substr(0, name.size() - ext.size());
    int32_t number = 0;
    if (star != std::string::npos && ParseInt32(loc.substr(star + 1), &number)) line = std::to_string(number + 1);
  }
  // The box is suppressed by either the SILENT variable or the silent setting.
  if (!ToBoolean(engine_.variables.GetVariable("SILENT")) && !engine_.settings.silent) {
    engine_.messages.ShowMessage(MessageBoxTitle(engine_.variables),
                            base::EngineMessage(base::msg::kRuntimeErrorInScript) + "\r\n\r\nSource File: " + file + "\r\nLine Number: " + line +
                                "\r\n\r\n" + message,
                            ui::MessageIcon::kError, ui::MessageButtons::kOk);
  }
  const std::string where = file.empty() ? "" : " (source file " + file + ", line " + line + ")";
  FailRun(engine_, "Runtime error in setup script" + where + ": " + message);
}

// Compares the include depth of the command at index pc, the next one Fetch will try, with the
// current depth. Going deeper saves the block state; going shallower restores one saved level
// only, even when the depth drops by two.
void Interpreter::TrackInclude() {
  const int depth = DepthOf(run_.block.pc);
  if (depth != run_.block.include_depth) {
    if (depth < run_.block.include_depth) {
      if (!run_.block.include_saves.empty()) {
        RestoreBlockState(run_.block.include_saves.back());
        run_.block.include_saves.pop_back();
      }
    } else {
      run_.block.include_saves.push_back(SaveBlockState());
    }
    run_.block.include_depth = depth;
  }
  const std::string& marker = script_.IncludeMarker(run_.block.pc);
  // include_result is the marker's text before '*', or the whole marker if it has no '*'. "Return
  // from Include Script" reads it.
  run_.block.include_result = marker.substr(0, marker.find('*'));
}

// Eight comma-joined fields: loop stack, For Each triples (variable, rest, delimiter), taken_if,
// three block flags and two wizard flags. RestoreBlockState must read them in the same order.
std::string Interpreter::SaveBlockState() const {
  std::vector<std::string> for_each;
  for (const auto& f : run_.block.for_each) {
    for_each.push_back(f.variable);
    for_each.push_back(f.rest);
    for_each.push_back(f.delimiter);
  }
  return base::JoinCommaText({base::JoinCommaText(run_.block.loop_stack), base::JoinCommaText(for_each),
                              std::to_string(run_.block.taken_if), FromBoolean(run_.block.skip_to_end),
                              FromBoolean(run_.block.skip_to_branch), FromBoolean(run_.block.end_pending),
                              FromBoolean(run_.wizard.wizard_active), FromBoolean(run_.wizard.just_left_wizard)});
}

void Interpreter::RestoreBlockState(const std::string& text) {
  std::vector<std::string> items = base::SplitCommaText(text);
  // Padding to eight fields lets shorter text still index safely; missing fields come back empty.
  items.resize(8);
  run_.block.loop_stack = items[0].empty() ? std::vector<std::string>() : base::SplitCommaText(items[0]);
  std::vector<std::string> fe = items[1].empty() ? std::vector<std::string>() : base::SplitCommaText(items[1]);
  run_.block.for_each.clear();
  // Only whole triples are rebuilt; a trailing partial one is dropped.
  for (size_t i = 0; i + 2 < fe.size(); i += 3) run_.block.for_each.push_back({fe[i], fe[i + 1], fe[i + 2]});
  int32_t taken = 0;
  ParseInt32(items[2], &taken);
  run_.block.taken_if = taken;
  run_.block.skip_to_end = ToBoolean(items[3]);
  run_.block.skip_to_branch = ToBoolean(items[4]);
  run_.block.end_pending = ToBoolean(items[5]);
  run_.wizard.wizard_active = ToBoolean(items[6]);
  run_.wizard.just_left_wizard = ToBoolean(items[7]);
}

// For example, with three commands, index 1 disabled and pc 1: pc becomes 2, index 1 is skipped,
// pc becomes 3, and index 2 runs. Fetch stops past the end with pc = command_count_+1.
void Interpreter::Fetch() {
  do {
    ++run_.block.pc;
  } while (run_.block.pc <= command_count_ && Skipped(run_.block.pc - 1));
}

// The branch scan (stop at "Else If", "Else" or "End") or the End scan.
// Leaves pc so that the next fetch takes the right command.
void Interpreter::BranchScan(bool stop_at_else) {
  // "If" and "Wizard Loop" open a nesting level, and "End" closes one. The End that drives depth
  // to -1 closes the block being scanned. For "If A / If B / End / Else / End", scanning from
  // after If A passes If B and its End and stops at Else.
  int depth = 0;
  for (;;) {
    ++run_.block.pc;
    if (run_.block.pc > command_count_) throw EndOfRun{};
    const size_t c = run_.block.pc - 1;
    if (Skipped(c)) continue;
    const std::string& name = Name(c);
    bool nested = false;
    if (name == "If" || name == "Wizard Loop") {
      ++depth;
      nested = true;
    } else if (name == "End") {
      --depth;
      nested = depth >= 0;
    }
    if (nested || depth > 0) continue;
    if (name == "End") {
      // pc is stepped back so that Fetch lands on this End. end_pending then makes
      // BlockStateBeforeDispatch consume it and drop taken_if.
      run_.block.pc -= 1;
      run_.block.end_pending = true;
      break;
    }
    if (!stop_at_else) continue;
    if (name == "Else") break;  // the Else branch runs from the next command
    if (name == "Else If") {
      run_.block.pc -= 1;
      // Stepped back so the "Else If" is fetched again. Its later evaluation adds one to taken_if,
      // which this decrement offsets. evaluate_else_if_ keeps the taken_if rule from skipping it.
      run_.block.taken_if -= 1;
      evaluate_else_if_ = true;
      break;
    }
  }
  if (stop_at_else) run_.block.skip_to_branch = false;
  else run_.block.skip_to_end = false;
}

// Searches forward from the head. A nested loop head recurses and resumes after its end. For
// "While(0) While(1) Wend(2) Wend(3)", searching from 0 jumps over 1..2 and returns 3. An end of
// another kind is passed over. With no end found, the run ends.
size_t Interpreter::FindLoopEnd(size_t from, const std::string& head) {
  const char* end = EndOf(head);
  for (size_t j = from + 1; j < command_count_; ++j) {
    if (Disabled(j)) continue;
    const std::string& name = Name(j);
    if (EndOf(name)) {
      j = FindLoopEnd(j, name);
      continue;
    }
    if (name == end) return j;
  }
  throw EndOfRun{};
}

size_t Interpreter::FindLoopHead(size_t from, const std::string& end) {
  const char* head = HeadOf(end);
  // Searches backward, skipping nested loops the same way. Setting pc to the returned index makes
  // the next Fetch run the head itself, so a "While" is tested again.
  for (size_t j = from; j-- > 0;) {
    if (Disabled(j)) continue;
    const std::string& name = Name(j);
    if (HeadOf(name)) {
      j = FindLoopHead(j, name);
      continue;
    }
    if (name == head) return j;
  }
  throw EndOfRun{};
}

void Interpreter::LeaveWizard(size_t from) {
  size_t j = from;
  while (j < command_count_ && (Skipped(j) || Name(j) != "End")) ++j;
  run_.wizard.wizard_active = false;
  run_.wizard.just_left_wizard = true;
  // Set directly because WizardStep replaces Fetch: the End at index j runs as the current
  // command. just_left_wizard keeps the taken_if rule from consuming it.
  run_.block.pc = j + 1;  // the End runs next
}

// Direction 0 leaves the wizard from the next command. A positive direction moves forward to the
// next "Display Dialog" and leaves at an End; a negative one moves back to the previous "Display
// Dialog". Reaching "Wizard Loop" leaves the wizard. Running off either end of the script ends the
// run.
void Interpreter::WizardStep() {
  const size_t current = run_.block.pc - 1;
  if (run_.wizard.wizard_direction == 0) {
    LeaveWizard(current + 1);
    return;
  }
  size_t j = current;
  for (;;) {
    if (run_.wizard.wizard_direction > 0) {
      ++j;
      if (j >= command_count_) throw EndOfRun{};
    } else {
      if (j == 0) throw EndOfRun{};
      --j;
    }
    if (Disabled(j)) continue;
    const std::string& name = Name(j);
    if (name == "Display Dialog") {
      run_.block.pc = j + 1;
      return;
    }
    if (name == "End" && run_.wizard.wizard_direction > 0) {
      LeaveWizard(j);
      return;
    }
    if (name == "Wizard Loop") {
      LeaveWizard(j + 1);
      return;
    }
  }
}

// The block rules for "End", "Else" and "Else If" reached by normal flow.
// True when the command was consumed here.
bool Interpreter::BlockStateBeforeDispatch(const std::string& name) {
  if (evaluate_else_if_) {
    evaluate_else_if_ = false;
    if (name == "Else If") return false;
  }
  // Each rule is checked in this order. An "Else" reached by normal flow always means its branch
  // was taken, so the rest of the block is skipped. just_left_wizard shields one command from the
  // taken_if rules and is then cleared.
  if (run_.block.end_pending && name == "End") {
    run_.block.taken_if -= 1;
    run_.block.end_pending = false;
    return true;
  }
  if (name == "Else") {
    run_.block.skip_to_end = true;
    return true;
  }
  if (run_.block.taken_if >= 1 && !run_.wizard.just_left_wizard) {
    if (name == "Else If" || name == "Else") {
      run_.block.skip_to_end = true;
      return true;
    }
    if (name == "End") {
      run_.block.taken_if -= 1;
      return true;
    }
  }
  run_.wizard.just_left_wizard = false;
  return false;
}

bool Interpreter::ControlCommand(CommandContext& ctx) {
  const std::string& name = ctx.name;
  const size_t i = ctx.index;
  if (name == "If" || name == "Else If") {
    // Every "If" or "Else If" raises taken_if; the matching End, or the scan's decrement, lowers
    // it again.
    run_.block.taken_if += 1;
    if (!EvaluateCondition(ctx)) run_.block.skip_to_branch = true;
  } else if (name == "While") {
    if (EvaluateCondition(ctx)) run_.block.loop_stack.push_back("While");
    else run_.block.pc = FindLoopEnd(i, "While") + 1;
  } else if (name == "Wend") {
    if (!run_.block.loop_stack.empty()) run_.block.loop_stack.pop_back();
    // The loop entry is popped here because the head pushes a new one each time its condition
    // holds.
    run_.block.pc = FindLoopHead(i, "Wend");
  } else if (name == "Repeat") {
    // Pushed on every pass; "Until" pops it on every pass, so the stack stays balanced.
    run_.block.loop_stack.push_back("Repeat");
  } else if (name == "Until") {
    bool leave = EvaluateCondition(ctx);
    if (!run_.block.loop_stack.empty()) run_.block.loop_stack.pop_back();
    if (!leave) run_.block.pc = FindLoopHead(i, "Until");
  } else if (name == "For Each") {
    ForEach(ctx);
  } else if (name == "Next") {
    run_.block.pc = FindLoopHead(i, "Next");
  } else if (name == "Break") {
    Break();
  } else if (name == "Continue") {
    Continue();
  } else if (name == "Wizard Loop") {
    run_.wizard.wizard_active = true;
    run_.wizard.wizard_direction = 1;
  } else if (name == "Label" || name == "End") {
    // nothing to do
  } else if (name == "GoTo Label") {
    const std::string label = base::ToUpper(ctx.Raw("name"));
    for (const auto& [l, index] : run_.block.labels) {
      if (l == label) {
        // pc set to the Label's index makes the next Fetch run the command after the Label. An
        // unknown label leaves pc as it is, but the If and wizard state is still reset; the loop
        // stacks are not.
        run_.block.pc = index;
        break;
      }
    }
    run_.block.taken_if = 0;
    run_.block.skip_to_branch = run_.block.skip_to_end = run_.block.end_pending = false;
    run_.wizard.wizard_active = run_.wizard.just_left_wizard = false;
  } else if (name == "Return from Include Script") {
    if (run_.block.include_result == "0") return true;
    const std::string result = run_.block.include_result;
    const int depth = DepthOf(i);
    size_t j = i + 1;
    while (j < command_count_ && DepthOf(j) != depth - 1) ++j;
    run_.block.pc = j;
    // Passes include_result and the command's "value" text to SetResult; an empty result sets
    // nothing.
    if (!result.empty()) ctx.SetResult(result, ctx.Text("value"));
  } else {
    // A name that is not a control command falls through to handler dispatch.
    return false;
  }
  return true;
}

// The first run of the head creates the state from the expanded list and delimiter and pushes "For
// Each". Later runs, reached from "Next", find the state by variable name (case-insensitive) and
// take the next item.
void Interpreter::ForEach(CommandContext& ctx) {
  std::string name = VariableNameOf(ctx.Raw("variable"));
  if (name.empty()) name = ctx.Raw("variable");
  ForEachState* state = nullptr;
  for (auto& f : run_.block.for_each)
    if (base::EqualsNoCase(f.variable, name)) state = &f;
  if (!state) {
    run_.block.loop_stack.push_back("For Each");
    run_.block.for_each.push_back(
        {name, Expand(engine_.variables, ctx.Raw("list")), Expand(engine_.variables, ctx.Raw("delimiter"))});
    state = &run_.block.for_each.back();
  }
  std::string rest = state->rest;
  const std::string delimiter = state->delimiter;
  std::string item;
  if (delimiter.empty()) {
    item = rest;
    rest.clear();
  } else {
    while (rest.compare(0, delimiter.size(), delimiter) == 0 && !rest.empty()) rest.erase(0, delimiter.size());
    size_t at = rest.find(delimiter);
    if (at != std::string::npos) {
      item = rest.substr(0, at);
      rest = rest.substr(at + delimiter.size());
    } else {
      item = rest;
      // After the last item, rest is left as one delimiter, which the next pass strips to empty.
      // An empty delimiter makes the whole list a single item.
      rest = delimiter;
    }
  }
  state->rest = rest;
  if (!item.empty()) {
    engine_.variables.AssignVariable(name, item, "For Each Action");
    return;
  }
  // pc lands one past "Next", so the command after it runs next. The loop variable is deleted.
  run_.block.pc = FindLoopEnd(ctx.index, "For Each") + 1;
  if (!run_.block.loop_stack.empty()) run_.block.loop_stack.pop_back();
  if (!run_.block.for_each.empty()) run_.block.for_each.pop_back();
  engine_.variables.DeleteVariable(name);
}

void Interpreter::Break() {
  if (run_.block.loop_stack.empty()) return;
  const std::string kind = run_.block.loop_stack.back();
  // The end is searched from the current command using the innermost loop kind, and pc = end+1
  // resumes after it. A "For Each" also loses its variable and its state.
  run_.block.pc = FindLoopEnd(run_.block.pc - 1, kind) + 1;
  if (kind == "For Each" && !run_.block.for_each.empty()) {
    engine_.variables.DeleteVariable(run_.block.for_each.back().variable);
    run_.block.for_each.pop_back();
  }
  run_.block.loop_stack.pop_back();
}

void Interpreter::Continue() {
  if (run_.block.loop_stack.empty()) return;
  const std::string kind = run_.block.loop_stack.back();
  // "For Each" stays on the stack because its head finds its existing state rather than pushing
  // again.
  if (kind == "While" || kind == "Repeat") run_.block.loop_stack.pop_back();
  run_.block.pc = FindLoopHead(run_.block.pc - 1, EndOf(kind));
  // A "Repeat" head runs its body again without testing "Until"; it pushes
  // its entry when it runs.
}

}  // namespace

// The outer catch handles faults that escape Run's own handling. Here only the silent setting
// suppresses the box.
void RunScript(EngineContext& context, RunState& run, const StepHook& step_hook) {
  try {
    Interpreter(context, run, step_hook).Run();
  } catch (const std::exception& e) {
    // A fault that escaped the run's own handling (its exit step).
    if (!context.settings.silent)
      context.messages.ShowMessage(MessageBoxTitle(context.variables),
                                   base::EngineMessage(base::msg::kRuntimeErrorInScript) + "\r\n\r\n" + e.what(),
                                   ui::MessageIcon::kError, ui::MessageButtons::kOk);
    FailRun(context, base::EngineMessage(base::msg::kRuntimeErrorInScript) + " " + e.what());
  }
}

void RunScript(EngineContext& context, const std::string& package_path, const StepHook& step_hook) {
  // Each call gets a fresh RunState that carries only the package path.
  RunState run;
  run.package_path = package_path;
  RunScript(context, run, step_hook);
}

}  // namespace kestrawl::script
