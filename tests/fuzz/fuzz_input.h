// Helpers that turn a fuzz input into the pieces a reader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawl::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input cut at each `separator` into at most `parts` pieces (the last
// piece keeps any further separators); missing pieces are empty.
inline std::vector<std::string> SplitInput(std::string_view text, std::string_view separator, size_t parts) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < parts) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  pieces.emplace_back(text);
  pieces.resize(parts);
  return pieces;
}

}  // namespace kestrawl::fuzz
