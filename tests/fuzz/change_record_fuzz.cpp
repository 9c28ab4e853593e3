// Change record decoding. Input: the change kind, a line end, the record (a
// comma list). A decoded change encodes to a record that decodes to the
// same change.
#include <cstdlib>

#include "base/comma_list.h"
#include "engine/native/change_values.h"
#include "fuzz_input.h"

namespace native = kestrawl::engine::native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      kestrawl::fuzz::SplitInput(kestrawl::fuzz::AsText(data, size), "\n", 2);
  const std::optional<native::Change> change =
      native::DecodeChange(parts[0], kestrawl::base::SplitCommaText(parts[1]));
  if (!change) return 0;
  const std::string record = native::RecordOf(*change);
  const std::optional<native::Change> again =
      native::DecodeChange(native::KindOf(*change), kestrawl::base::SplitCommaText(record));
  if (!again || native::RecordOf(*again) != record) std::abort();
  (void)native::WeightOf(*change);
  return 0;
}
