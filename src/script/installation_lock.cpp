#include "script/installation_lock.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "base/number_text.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "maintenance/engine_cache.h"
#include "script/maintenance_host.h"
#include "script/native_host.h"
#include "script/run_failure.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

namespace err = platform::err;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollPeriod{100};
constexpr const char* kWaitCancelSource = "Cancel at Installation Lock Time";

int WaitSeconds(const EngineContext& engine) {
  const std::string text = engine.variables.GetVariable("INSTALLWAIT");
  if (const auto seconds = base::ParseInteger<int32_t>(base::Trim(text)); seconds && *seconds >= 0) return *seconds;
  return IsSilent(engine) ? kDefaultInstallWaitSilent : kDefaultInstallWaitInteractive;
}

// Polls for the lock on a worker thread (the wizard keeps turning) until it
// is had, the time is up or the user cancels. The machine's last answer.
platform::Win32Error WaitForLock(EngineContext& engine, RunState& run, int seconds, bool* cancelled) {
  platform::System& system = engine.platform.System();
  auto answer = std::make_shared<std::atomic<platform::Win32Error>>(err::kInstallAlreadyRunning);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  WorkerSpec worker;
  worker.watchdog_timer = watchdog::kNativeInstall;
  worker.cancel_source = kWaitCancelSource;
  const WorkerResult waited =
      RunWorker(engine, run, worker, [&system, answer, deadline](std::stop_token, ProgressReporter& reporter) {
        for (;;) {
          const platform::Win32Error e = system.TryLockInstallation();
          answer->store(e);
          if (e != err::kInstallAlreadyRunning || Clock::now() >= deadline) return;
          if (!reporter.Report(kWaitingForInstallationText, 0, 0, kKeepProgressPosition)) return;
          std::this_thread::sleep_for(kPollPeriod);
        }
      });
  *cancelled = waited.outcome != WorkerOutcome::kCompleted;
  return answer->load();
}

// Whether the installed state of this instance is still what the run's
// start found (MAINTENANCE, declared by the bootstrap).
bool InstanceStateAsAtStart(EngineContext& engine) {
  if (!engine.variables.VariableExists("MAINTENANCE")) return true;
  const bool installed_at_start = base::ToBoolean(engine.variables.GetVariable("MAINTENANCE"));
  try {
    return InstanceLogsExist(engine) == installed_at_start;
  } catch (const std::exception&) {
    return false;
  }
}

bool Refuse(EngineContext& engine, RunState& run, const std::string& message, bool busy) {
  run.change.installation_lock = InstallationLockState::kRefused;
  // The host application mark every run sets at its start belongs to an
  // installed instance only; a refused run leaves no other trace.
  try {
    if (!InstanceLogsExist(engine)) {
      ScriptMaintenanceHost host(engine, run);
      platform::IgnoreError(maintenance::RemoveHostApplicationMark(host));
    }
  } catch (const std::exception&) {
    // The mark stays: the shell shows the setup as a host application.
  }
  FailRun(engine, message);
  if (busy && !engine.exit_code_chosen) engine.exit_code = kExitInstallBusy;
  run.end_requested = true;
  return false;
}

}  // namespace

bool HoldInstallationLock(EngineContext& engine, RunState& run) {
  InstallationLockState& state = run.change.installation_lock;
  if (state == InstallationLockState::kHeld) return true;
  if (state == InstallationLockState::kRefused) return false;

  platform::System& system = engine.platform.System();
  platform::Win32Error e = system.TryLockInstallation();
  const int seconds = WaitSeconds(engine);
  if (e == err::kInstallAlreadyRunning && seconds > 0) {
    engine.log.Write("    <InstallationLock> waiting for another installation to finish");
    bool cancelled = false;
    e = WaitForLock(engine, run, seconds, &cancelled);
    engine.log.Write("    </InstallationLock>");
    if (cancelled) {
      // The worker may have had the lock just before the cancellation.
      system.ReleaseInstallationLock();
      return Refuse(engine, run, "Setup cancelled while waiting for another installation to finish", false);
    }
  }
  if (e == err::kInstallAlreadyRunning)
    return Refuse(engine, run,
                  platform::SystemMessage(e) + " (waited " + std::to_string(seconds) + " seconds)", true);
  if (e != err::kSuccess)
    return Refuse(engine, run, "Cannot take the installation lock: " + platform::SystemMessage(e), false);
  if (!InstanceStateAsAtStart(engine)) {
    system.ReleaseInstallationLock();
    return Refuse(engine, run,
                  "Another installation installed or removed this product while this setup was running; "
                  "start the setup again",
                  true);
  }
  state = InstallationLockState::kHeld;
  return true;
}

}  // namespace kestrawl::script
