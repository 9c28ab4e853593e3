// The out-of-process extractor's job file on a throw-away machine. Input: the
// job file, NUL, the item list file. The fuzz program has no archive library
// next to it, so the job ends with an error answer written into the job file.
#include <cstdlib>

#include "bootstrap/worker_mode.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      kestrawl::fuzz::SplitInput(kestrawl::fuzz::AsText(data, size), std::string_view("\0", 1), 2);
  kestrawl::platform::sim::SimMachine& machine = kestrawl::fuzz::Machine();
  kestrawl::platform::FileSystem& files = machine.Files();
  const std::string job = "C:\\fuzz\\job.tmp";
  if (files.CreateFolderTree("C:\\fuzz") != 0 || files.WriteWholeFile(job, parts[0]) != 0 ||
      files.WriteWholeFile(job + "items", parts[1]) != 0) {
    std::abort();
  }
  const int code = kestrawl::bootstrap::RunWorkerMode(
      machine, {"kestrawl-engine", kestrawl::bootstrap::kWorkerModeParameter, job});
  if (code != 0 && code != 2) std::abort();  // the job file was there to answer in
  return 0;
}
