// .reg import: any file is either applied whole or rejected with a reason,
// on a throw-away machine.
#include <cstdlib>

#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "platform/sim/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrawl::platform::Registry& registry = kestrawl::fuzz::Machine().Registry();
  std::string error;
  const bool ok = kestrawl::platform::sim::ImportReg(registry, std::string(kestrawl::fuzz::AsText(data, size)), &error);
  if (!ok && error.empty()) std::abort();  // a rejection always says why
  return 0;
}
