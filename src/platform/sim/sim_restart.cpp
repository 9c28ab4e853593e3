/*
 * Keeps the restart request as a store fact and carries out a simulated restart. It ends the
 * processes started on the machine, applies the pending renames and deletes the request fact. It
 * then hands each Run and RunOnce key to PlayKey, which turns every string value into a LogonRun
 * and passes it to RunEntry to start and wait for. The whole sequence is synchronous, so a
 * long-running entry holds up every entry after it.
 */
#include "platform/sim/sim_restart.h"

#include <time.h>

#include "base/command_line.h"
#include "base/text.h"
#include "base/win_path.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/store.h"

namespace kestrawl::platform::sim {

namespace {

constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// WaitProcess is polled in one-second steps; a timeout only loops again, so an entry's program is
// waited for with no overall limit.
constexpr uint32_t kWaitStepMs = 1000;

// Formats the current time as UTC "YYYY-MM-DD HH:MM:SS"; the 32-byte buffer holds those 19
// characters and the terminator.
std::string NowUtc() {
  const time_t now = time(nullptr);
  tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Starts one entry's program in its own folder and waits for it to end.
void RunEntry(SimMachine& machine, LogonRun* run) {
  // The first item is the program path, and its folder becomes the working folder; an empty line
  // or empty first item starts nothing and is reported as kFileNotFound.
  const std::vector<std::string> items = base::SplitCommandLine(run->command_line);
  if (items.empty() || items[0].empty()) {
    run->start_error = err::kFileNotFound;
    return;
  }
  uint32_t pid = 0;
  run->start_error =
      machine.Processes().StartProcess(run->command_line, base::ExtractFilePath(items[0]), nullptr, &pid);
  if (run->start_error != err::kSuccess) return;
  // kWaitTimeout means the program still runs; kSuccess means it ended with exit_code passed to be
  // filled; any other error lands in start_error even though the process did start.
  for (;;) {
    const Win32Error e = machine.Processes().WaitProcess(pid, kWaitStepMs, &run->exit_code);
    if (e == err::kSuccess) return;
    if (e != err::kWaitTimeout) {
      run->start_error = e;
      return;
    }
  }
}

void PlayKey(SimMachine& machine, RegRoot root, const char* key, RegView view, bool once,
             std::vector<LogonRun>* runs) {
  Registry& reg = machine.Registry();
  std::vector<RegNamedValue> values;
  if (reg.EnumValues(root, key, view, &values) != err::kSuccess) return;  // no such key: nothing to run
  // A label for the caller, for example "HKLM\SOFTWARE\...\Run (32-bit view)" on a 64-bit system;
  // HKCU labels never carry a view.
  std::string shown = (root == RegRoot::kLocalMachine ? "HKLM\\" : "HKCU\\") + std::string(key);
  if (root == RegRoot::kLocalMachine && machine.SimReg().layout().os64)
    shown += view == RegView::k32 ? " (32-bit view)" : " (64-bit view)";
  for (const RegNamedValue& entry : values) {
    if (entry.name.empty()) continue;  // the default value is not an entry
    // Only REG_SZ and REG_EXPAND_SZ entries run, and both kinds have environment references
    // expanded.
    if (entry.value.type != regtype::kSz && entry.value.type != regtype::kExpandSz) continue;
    LogonRun run;
    run.key = shown;
    run.name = entry.name;
    run.command_line = machine.System().ExpandEnvironment(entry.value.AsString());
    // For example, RunOnce entry "!setup" is deleted only after its program ends, so an
    // interrupted run leaves it to run again; "setup" is deleted before starting, so it cannot run
    // twice. Deletion errors are ignored.
    const bool remove_after = once && entry.name[0] == '!';
    if (once && !remove_after) IgnoreError(reg.DeleteValue(root, key, entry.name, view));
    RunEntry(machine, &run);
    if (remove_after) IgnoreError(reg.DeleteValue(root, key, entry.name, view));
    runs->push_back(std::move(run));
  }
}

}  // namespace

void RecordRestartRequest(SimStore& store, const std::string& by) {
  store.SetFact(kRestartRequestFact, NowUtc() + " (UTC) by " + by);
}

std::optional<std::string> PendingRestartRequest(SimStore& store) { return store.GetFact(kRestartRequestFact); }

RestartResult RestartMachine(SimMachine& machine) {
  RestartResult result;
  // A restart ends every program the machine runs, so none of their images
  // stays in use for the renames.
  std::vector<Processes::ProcessInfo> running;
  // When listing fails, nothing is terminated and the restart goes on; each terminated process
  // gets exit code 1.
  if (machine.Processes().ListProcesses(Processes::ProcessScope::kStartedOnMachine, &running) == err::kSuccess)
    for (const auto& p : running) IgnoreError(machine.Processes().TerminateProcess(p.id, 1));
  result.renames = machine.SimFiles().ProcessPendingRenames();
  // The fact name is a fixed constant, so the statement is built by plain concatenation.
  machine.Store().Exec(std::string("DELETE FROM facts WHERE name = '") + kRestartRequestFact + "'");

  // The 64-bit view is always played first, and the 32-bit view only on a 64-bit system; HKCU is
  // played in the 64-bit view only.
  std::vector<RegView> machine_views = {RegView::k64};
  if (machine.SimReg().layout().os64) machine_views.push_back(RegView::k32);
  for (RegView view : machine_views) PlayKey(machine, RegRoot::kLocalMachine, kRunOnceKey, view, true, &result.runs);
  for (RegView view : machine_views) PlayKey(machine, RegRoot::kLocalMachine, kRunKey, view, false, &result.runs);
  PlayKey(machine, RegRoot::kCurrentUser, kRunOnceKey, RegView::k64, true, &result.runs);
  PlayKey(machine, RegRoot::kCurrentUser, kRunKey, RegView::k64, false, &result.runs);
  return result;
}

}  // namespace kestrawl::platform::sim
