// The native engine's spine: a change is either recorded in the change plan
// (delayed mode) or applied at once by a native engine thread; the same
// thread runs a recorded plan ("DELAYEDINSTALL"), a rollback ("ROLLBACK")
// and the removal of an installed instance ("UNINSTALL"). The host starts
// the thread (on its own worker) and hands it a NativeRun; RunThreadWork is
// what the thread does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/native/native_run.h"
#include "engine/native/native_state.h"
#include "platform/file_system.h"

namespace kestrawl::engine::native {

// The weight a recorded change adds to the plan total. "Copy/Move Local
// Files" weighs the sizes of the files its record matches now.
int64_t RecordingWeight(platform::FileSystem& files, const std::string& kind, const std::string& record);

// Appends a change to the plan, made in engine bitness `bitness`, and adds
// its weight to the plan total.
void RecordChange(platform::FileSystem& files, NativeState& state, const std::string& kind, size_t position,
                  const std::string& record, const std::string& bitness);

// The native engine thread's work for one run of kind (a change kind with
// its record, or "DELAYEDINSTALL", "ROLLBACK", "UNINSTALL"); sets the native
// engine result in run.state.
void RunThreadWork(NativeRun& run, const std::string& kind, size_t position, const std::string& record);

}  // namespace kestrawl::engine::native
