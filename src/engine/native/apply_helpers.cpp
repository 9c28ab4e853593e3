/*
 * Strict 32-bit integer parsing for record fields: an optional plus sign, blanks allowed around.
 */
#include "engine/native/apply_helpers.h"

#include "base/number_text.h"

namespace kestrawl::engine::native {

std::optional<int32_t> ParseInt32(std::string_view text) {
  return base::ParseInteger<int32_t>(text, {.plus = true, .blanks = base::Blanks::kAround});
}

}  // namespace kestrawl::engine::native
