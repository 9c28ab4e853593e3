// Strict integer parsing of change record fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace kestrawl::engine::native {

// A decimal 32-bit integer with an optional sign, blanks around it allowed.
// nullopt for anything else (empty, trailing letters, out of range).
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace kestrawl::engine::native
