#include "script/commands/program_commands.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "base/text.h"
#include "base/win_path.h"
#include "platform/file_version.h"
#include "platform/processes.h"
#include "script/command_context.h"
#include "script/commands/wow64_file_view.h"
#include "script/progress_display.h"
#include "script/run_state.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

using platform::Processes;
using platform::Win32Error;
namespace err = platform::err;

constexpr int32_t kCannotRun = -1;
constexpr int32_t kStillActive = 259;
constexpr int32_t kCancelledRun = -314;
constexpr int32_t kLogonFailed = -11;
constexpr uint32_t kWaitStepMs = 1000;
constexpr std::chrono::milliseconds kTerminateWait{3141};

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("Programs", what); }

std::string Quoted(const std::string& program, const std::string& arguments) {
  return "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
}

// One program run on a worker. The job reaches the machine only through
// `processes`; it ends within one wait step after a stop request, so it does
// not outlive the wait by more than that.
struct ProgramJob {
  Processes* processes = nullptr;
  std::string command_line, folder;
  std::optional<std::vector<std::string>> environment;
  bool wait = false;
  int32_t exit_code = kCannotRun;
  Win32Error error = err::kSuccess;
};

void RunJob(ProgramJob& job, std::stop_token stop) {
  uint32_t pid = 0;
  job.error = job.processes->StartProcess(job.command_line, job.folder,
                                          job.environment ? &*job.environment : nullptr, &pid);
  if (job.error != err::kSuccess) return;
  if (!job.wait) {
    job.exit_code = kStillActive;
    return;
  }
  for (;;) {
    uint32_t code = 0;
    const Win32Error e = job.processes->WaitProcess(pid, kWaitStepMs, &code);
    if (e == err::kSuccess) {
      job.exit_code = static_cast<int32_t>(code);
      return;
    }
    if (e != err::kWaitTimeout) {
      job.error = e;
      return;
    }
    if (stop.stop_requested()) return;  // the program goes on; the command reports -314
  }
}

// Runs the job on a worker and waits for it, refreshing the progress from
// PROGRESSTEXT and PROGRESS at every turn. Returns the exit code, or
// nullopt when a cancellation ended the run.
std::optional<int32_t> RunAndWait(CommandContext& ctx, std::shared_ptr<ProgramJob> job, const char* timer,
                                  const std::string& cancel_source) {
  EngineContext& engine = ctx.engine;
  WorkerSpec waiting;
  waiting.watchdog_timer = timer;
  waiting.watch_progress = false;
  waiting.cancel_source = cancel_source;
  waiting.on_turn = [&engine] { RefreshScriptProgress(engine, true); };
  const WorkerResult waited =
      RunWorker(engine, ctx.run, waiting, [job](std::stop_token stop, ProgressReporter&) { RunJob(*job, stop); });
  if (waited.end_run) {
    Trace(ctx, job->command_line + ": cancelled; the setup ends");
    return std::nullopt;
  }
  if (waited.outcome != WorkerOutcome::kCompleted || ToBoolean(engine.variables.GetVariable("VELK_IsCancelled"))) {
    Trace(ctx, job->command_line + ": cancelled while waiting");
    return kCancelledRun;
  }
  if (job->error != err::kSuccess) {
    Trace(ctx, "cannot run " + job->command_line + ": " + platform::SystemMessage(job->error));
    return kCannotRun;
  }
  Trace(ctx, job->command_line + (job->wait ? ": exit code " + std::to_string(job->exit_code) : ": started"));
  return job->exit_code;
}

std::shared_ptr<ProgramJob> NewJob(CommandContext& ctx, const std::string& program, const std::string& arguments,
                                   bool wait) {
  auto job = std::make_shared<ProgramJob>();
  job->processes = &ctx.engine.platform.Processes();
  job->command_line = Quoted(program, arguments);
  job->wait = wait;
  return job;
}

// ---- Run Program ------------------------------------------------------------------------

void RunProgram(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string program = ctx.Path("program");
  auto job = NewJob(ctx, program, ctx.Path("arguments"), ctx.Flag("wait"));
  // The program's own folder is its working folder.
  job->folder = base::ExtractFilePath(program);
  const std::optional<int32_t> code = RunAndWait(ctx, job, watchdog::kRunProgram, "Cancel at Run-Program Time");
  if (code) ctx.SetResultParam("result", std::to_string(*code));
}

// ---- Run Program As ---------------------------------------------------------------------

// The machine has one account, the logged-on user: a logon as anyone else
// fails. The domain may be empty, ".", the computer or the user's domain.
bool CanLogOn(const platform::MachineFacts& facts, const std::string& user, const std::string& domain) {
  std::string name = user, where = domain;
  if (size_t slash = name.find('\\'); slash != std::string::npos) {
    where = name.substr(0, slash);
    name = name.substr(slash + 1);
  } else if (size_t at = name.find('@'); at != std::string::npos) {
    name = name.substr(0, at);
  }
  const bool domain_ok = where.empty() || where == "." || base::EqualsNoCase(where, facts.computer_name) ||
                         base::EqualsNoCase(where, facts.domain);
  return domain_ok && base::EqualsNoCase(name, facts.user_name);
}

void RunProgramAs(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string user = ctx.Path("user");
  auto job = NewJob(ctx, ctx.Path("program"), ctx.Path("arguments"), ctx.Flag("wait"));
  job->folder = ctx.Path("working_folder");
  // Windows have no meaning on this machine; the mode is read as a number all the same.
  (void)ctx.Number("window_mode");
  // Given lines are the whole environment of the program.
  std::vector<std::string> lines;
  for (std::string& line : base::Split(ctx.Path("environment"), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (!lines.empty()) job->environment = std::move(lines);
  // "$VELK_UAC$" is the logged-on user, who runs every program here.
  if (!user.empty() && user != "$VELK_UAC$" &&
      !CanLogOn(ctx.engine.platform.System().Facts(), user, ctx.Path("domain"))) {
    Trace(ctx, "cannot log on as " + user + ": the user name or password is incorrect");
    ctx.SetResultParam("result", std::to_string(kLogonFailed));
    return;
  }
  const std::optional<int32_t> code = RunAndWait(ctx, job, watchdog::kRunProgramAs, "Cancel at Run-As Time");
  if (code) ctx.SetResultParam("result", std::to_string(*code));
}

// ---- Remote Run Program -----------------------------------------------------------------

bool IsThisComputer(platform::System& system, const std::string& computer) {
  const std::string name = system.Facts().computer_name;
  const std::string dns_domain = system.GetEnv("USERDNSDOMAIN");
  return computer.empty() || computer == "." || base::EqualsNoCase(computer, name) ||
         (!dns_domain.empty() && base::EqualsNoCase(computer, name + "." + dns_domain));
}

void RemoteRunProgram(CommandContext& ctx) {
  std::string computer = ctx.Path("computer");
  for (size_t at; (at = computer.find("\\\\")) != std::string::npos;) computer.erase(at, 2);
  const std::string command_line = Quoted(ctx.Path("program"), ctx.Path("arguments"));
  std::string result;
  if (!IsThisComputer(ctx.engine.platform.System(), computer)) {
    // Only this computer answers: no other machine is reachable.
    result = platform::SystemMessage(err::kRpcServerUnavailable);
  } else {
    uint32_t pid = 0;
    if (Win32Error e = ctx.engine.platform.Processes().StartProcess(command_line, "", nullptr, &pid);
        e != err::kSuccess)
      result = platform::SystemMessage(e);
  }
  Trace(ctx, command_line + " on " + (computer.empty() ? "." : computer) + ": " +
                 (result.empty() ? "started" : result));
  ctx.SetResultParam("result", result);
}

// ---- Run Light Mode Setup ---------------------------------------------------------------

void RunLightModeSetup(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  platform::FileSystem& files = ctx.engine.platform.Files();
  const std::string folder = base::IncludeTrailingBackslash(ctx.Path("setup_folder"));
  std::string program = ctx.Path("program");
  if (!base::IsAbsolutePath(program)) program = folder + program;
  const bool wait = ctx.Flag("wait");

  // The setup folder, with the archive library its setup loads.
  const bool folder_existed = files.FolderExists(folder);
  if (Win32Error e = files.CreateFolderTree(folder); e != err::kSuccess) {
    Trace(ctx, "cannot create " + folder + ": " + platform::SystemMessage(e));
    ctx.SetResultParam("result", std::to_string(kCannotRun));
    return;
  }
  const std::string library = folder + "zel.lib";
  bool placed_library = false;
  if (!files.FileExists(library)) {
    const std::string own =
        base::IncludeTrailingBackslash(base::ExtractFilePath(ctx.engine.platform.Processes().ExecutablePath())) +
        "zel.lib";
    const Win32Error e = files.CopyFile(own, library, true);
    placed_library = e == err::kSuccess;
    if (!placed_library) Trace(ctx, "no archive library placed from " + own + ": " + platform::SystemMessage(e));
  }

  auto job = NewJob(ctx, program, ctx.Path("arguments"), wait);
  job->folder = base::ExtractFilePath(program);
  const std::optional<int32_t> code = RunAndWait(ctx, job, watchdog::kRunProgram, "Cancel at Light-Mode Time");

  // What was placed goes once the program has ended; a program still
  // running may yet load the library.
  if (wait || (code && *code == kCannotRun)) {
    if (placed_library) platform::IgnoreError(files.DeleteFile(library));  // left for the next clean-up
    if (!folder_existed) platform::IgnoreError(files.RemoveFolder(folder));  // only when empty
  }
  if (code) ctx.SetResultParam("result", std::to_string(*code));
}

// ---- Terminate Process ------------------------------------------------------------------

// The first process whose image has this file name (ASCII case ignored).
std::optional<Processes::ProcessInfo> FindProcess(CommandContext& ctx, const std::string& name) {
  std::vector<Processes::ProcessInfo> processes;
  if (Win32Error e = ctx.engine.platform.Processes().ListProcesses(Processes::ProcessScope::kAll, &processes);
      e != err::kSuccess)
    Trace(ctx, "no process snapshot: " + platform::SystemMessage(e));
  for (Processes::ProcessInfo& p : processes)
    if (base::AsciiLower(base::ExtractFileName(p.image)) == base::AsciiLower(name)) return p;
  return std::nullopt;
}

bool Running(CommandContext& ctx, uint32_t pid) {
  std::vector<Processes::ProcessInfo> processes;
  if (ctx.engine.platform.Processes().ListProcesses(Processes::ProcessScope::kAll, &processes) != err::kSuccess)
    return false;
  for (const Processes::ProcessInfo& p : processes)
    if (p.id == pid) return true;
  return false;
}

void TerminateProcess(CommandContext& ctx) {
  const std::string name = ctx.Text("program");
  bool gone = true;
  if (std::optional<Processes::ProcessInfo> found = FindProcess(ctx, name)) {
    if (Win32Error e = ctx.engine.platform.Processes().TerminateProcess(found->id, 0); e != err::kSuccess) {
      Trace(ctx, "cannot end " + found->image + " (" + std::to_string(found->id) + "): " + platform::SystemMessage(e));
      gone = false;
    } else {
      const auto deadline = std::chrono::steady_clock::now() + kTerminateWait;
      while (Running(ctx, found->id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gone = !FindProcess(ctx, name);
      Trace(ctx, "ended " + found->image + " (" + std::to_string(found->id) + ")" +
                     (gone ? "" : "; another process of that name still runs"));
    }
  }
  ctx.SetResultParam("result", gone ? "TRUE" : "FALSE");
}

// ---- Terminate Program ------------------------------------------------------------------

// The machine shows no top-level windows of other programs, so no window
// matches and nothing is asked to close.
void TerminateProgram(CommandContext& ctx) {
  Trace(ctx, "no window of class \"" + ctx.Path("window_class") + "\" titled \"" + ctx.Path("window_title") +
                 "\"");
}

// ---- Register Library -------------------------------------------------------------------

// The machine's registrar runs registration: regsvr32 of the library's
// bitness for libraries and type libraries, the program itself for servers.
bool Register(CommandContext& ctx, const std::string& file, bool install) {
  platform::Platform& machine = ctx.engine.platform;
  if (!machine.Files().FileExists(file)) {
    Trace(ctx, file + ": " + platform::SystemMessage(err::kFileNotFound));
    return false;
  }
  std::string command;
  if (base::EqualsNoCase(base::ExtractFileExt(file), ".exe")) {
    command = Quoted(file, install ? "/regserver" : "/unregserver");
  } else {
    platform::System& system = machine.System();
    std::string folder;
    const bool x86 = system.Facts().os64 && !platform::IsPe64File(machine.Files(), file);
    if (system.SpecialFolder(x86 ? platform::csidl::kSystemX86 : platform::csidl::kSystem, &folder) !=
        err::kSuccess)
      folder = system.WindowsFolder() + "\\System32";
    command = Quoted(base::IncludeTrailingBackslash(folder) + "regsvr32.exe",
                     std::string(install ? "" : "/u ") + "/s \"" + file + "\"");
  }
  uint32_t code = 0;
  if (Win32Error e = machine.Processes().Run(command, base::ExtractFilePath(file), true, &code); e != err::kSuccess) {
    Trace(ctx, "cannot run " + command + ": " + platform::SystemMessage(e));
    return false;
  }
  if (code != 0) Trace(ctx, command + ": exit code " + std::to_string(code));
  return code == 0;
}

void RegisterLibrary(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const bool ok = Register(ctx, ctx.Path("file"), ctx.Flag("register"));
  ctx.SetResultParam("result", ok ? "TRUE" : "FALSE");
}

}  // namespace

std::vector<HandlerEntry> ProgramCommandHandlers() {
  return {
      {"Run Program", RunProgram},
      {"Run Program As", RunProgramAs},
      {"Remote Run Program", RemoteRunProgram},
      {"Run Light Mode Setup", RunLightModeSetup},
      {"Terminate Process", TerminateProcess},
      {"Terminate Program", TerminateProgram},
      {"Register Library", RegisterLibrary},
  };
}

}  // namespace kestrawl::script
