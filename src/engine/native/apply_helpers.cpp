#include "engine/native/apply_helpers.h"

#include "base/number_text.h"

namespace kestrawl::engine::native {

std::optional<int32_t> ParseInt32(std::string_view text) {
  return base::ParseInteger<int32_t>(text, {.plus = true, .blanks = base::Blanks::kAround});
}

bool RejectRecord(NativeRun& run, const std::string& subject) {
  bool retry = false;
  const bool abort =
      run.ErrorPrompt(FailureMessage(platform::err::kInvalidParameter, subject), platform::err::kInvalidParameter, &retry);
  return !abort;
}

}  // namespace kestrawl::engine::native
