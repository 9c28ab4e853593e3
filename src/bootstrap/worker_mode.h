// The out-of-process extractor: an engine process started with the
// parameters "OutOfProcessExtract" and a job file extracts one archive for
// another engine process and writes the library's error text back into the
// job file (its first line; empty on success). The job file's archive and
// destination lines are paths as the archive library takes them (what the
// engine writes) or machine paths. Exit codes: 0 done (see the job file for
// the result), 1 job file missing or unreadable, 2 archive missing (the job
// file says so).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrawl::bootstrap {

inline constexpr const char* kWorkerModeParameter = "OutOfProcessExtract";

// `parameters` as the engine reads them (program first).
int RunWorkerMode(platform::Platform& platform, const std::vector<std::string>& parameters);

}  // namespace kestrawl::bootstrap
