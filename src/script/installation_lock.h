// One engine at a time changes a machine. A run takes the machine's
// installation lock (platform::System::TryLockInstallation) before its first
// change and keeps it to its end; reading the machine needs no lock.
//
// While another engine holds the lock the run waits: the progress text says
// so and the wizard stays responsive. The wait is bounded by INSTALLWAIT
// (seconds; default kDefaultInstallWaitSilent in a silent run,
// kDefaultInstallWaitInteractive otherwise; 0 does not wait). A run that
// does not get the lock in time fails with kExitInstallBusy, leaving the
// machine untouched. So does a run that gets it only after the other engine
// installed or removed this very instance: what the run decided at its start
// (a first installation or maintenance) no longer holds, and a new start
// sees the machine as it is now.
#pragma once

#include "script/engine_context.h"
#include "script/run_state.h"

namespace kestrawl::script {

// Exit code of a run that could not change the machine because another
// installation was in progress; deployment tools retry it later. Linux keeps
// its low 8 bits (82).
inline constexpr int kExitInstallBusy = 1618;

inline constexpr int kDefaultInstallWaitSilent = 60;
inline constexpr int kDefaultInstallWaitInteractive = 600;

// Progress text while the run waits for the lock.
inline constexpr const char* kWaitingForInstallationText = "Waiting for another installation to finish...";

// Takes the lock unless the run holds it already. false when the run must
// end without changing anything: FailRun has traced the reason, set the exit
// code and requested the end of the run. A run refused once stays refused.
bool HoldInstallationLock(EngineContext& engine, RunState& run);


}  // namespace kestrawl::script
