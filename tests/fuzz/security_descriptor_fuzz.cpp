// Security descriptors in both forms. The input is read as a binary
// descriptor and as SDDL text; whatever either reader accepts must come
// back the same through the other form.
#include <cstdlib>

#include "fuzz_input.h"
#include "platform/security_descriptor.h"

namespace sec = kestrawl::platform::security;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = kestrawl::fuzz::AsText(data, size);
  if (auto binary = sec::FromBinary(input)) {
    if (sec::FromBinary(sec::ToBinary(*binary)) != binary) std::abort();
  }
  if (auto text = sec::ParseSddl(input)) {
    if (sec::ParseSddl(sec::FormatSddl(*text)) != text) std::abort();
    if (sec::FromBinary(sec::ToBinary(*text)) != text) std::abort();
  }
  return 0;
}
