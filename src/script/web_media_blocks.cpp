/*
 * Keeps the run's recorded web media blocks by name and reads block passwords from the compiled
 * script's table. Names are normalised by WebBlockName and compared without regard to case in
 * Record, Find and WebBlockPassword alike, so "Data\" and "data" name the same block. A password
 * passes through two hexadecimal layers around a position-keyed XOR, and ScramblePassword applies
 * the same steps in reverse order.
 */
#include "script/web_media_blocks.h"

#include <utility>

#include "base/number_text.h"
#include "base/text.h"
#include "script/compiled_script.h"

namespace kestrawl::script {

namespace {

// Reads hexadecimal pairs; with `swapped` the second digit of a pair is the
// high one.
std::optional<std::string> FromHexPairs(std::string_view text, bool swapped) {
  if (!swapped) return base::HexToBytes(text);
  std::string pairs(text);
  // The two characters of each pair are swapped, so "1A2B" becomes "A1B2"; a lone last character
  // stays where it is.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) std::swap(pairs[i], pairs[i + 1]);
  return base::HexToBytes(pairs);
}

// Writes hexadecimal pairs (upper case); with `swapped` the low digit first.
std::string ToHexPairs(std::string_view bytes, bool swapped) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    char high = kDigits[b >> 4], low = kDigits[b & 0xF];
    // Byte 0x3C gives "3C", or "C3" when swapped.
    out.push_back(swapped ? low : high);
    out.push_back(swapped ? high : low);
  }
  return out;
}

}  // namespace

std::string WebBlockName(std::string_view name) {
  while (!name.empty() && name.back() == '\\') name.remove_suffix(1);
  return std::string(name);
}

void WebMediaState::Record(WebMediaBlock block) {
  block.name = WebBlockName(block.name);
  for (WebMediaBlock& existing : blocks) {
    if (base::EqualsNoCase(existing.name, block.name)) {
      // The replacement keeps the earlier block's position in the list.
      existing = std::move(block);
      return;
    }
  }
  blocks.push_back(std::move(block));
}

const WebMediaBlock* WebMediaState::Find(std::string_view name) const {
  const std::string wanted = WebBlockName(name);
  for (const WebMediaBlock& block : blocks)
    if (base::EqualsNoCase(block.name, wanted)) return &block;
  return nullptr;
}

std::optional<std::string> DescramblePassword(std::string_view scrambled) {
  std::optional<std::string> step = FromHexPairs(scrambled, false);
  if (!step) return std::nullopt;
  // Position k is masked to one byte, so from position 256 on the keys start again at 0.
  for (size_t k = 0; k < step->size(); ++k)
    (*step)[k] = static_cast<char>(static_cast<unsigned char>((*step)[k]) ^ static_cast<unsigned char>(k & 0xFF));
  // If the XOR result is not valid hexadecimal, the whole result is nullopt.
  return FromHexPairs(*step, true);
}

std::string ScramblePassword(std::string_view password) {
  std::string step = ToHexPairs(password, true);
  for (size_t k = 0; k < step.size(); ++k)
    step[k] = static_cast<char>(static_cast<unsigned char>(step[k]) ^ static_cast<unsigned char>(k & 0xFF));
  return ToHexPairs(step, false);
}

std::string WebBlockPassword(const CompiledScript& script, std::string_view name) {
  const std::vector<std::string>& table = script.web_media_blocks;
  const std::string wanted = WebBlockName(name);
  const std::string* found = nullptr;
  const std::string* offline = nullptr;
  // Entries are name, password pairs; a last entry without a partner is ignored, and the first
  // match of a name wins.
  for (size_t i = 0; i + 1 < table.size(); i += 2) {
    const std::string entry = WebBlockName(table[i]);
    // The scan goes on after a match so that the "offline" entry is found as well.
    if (!found && base::EqualsNoCase(entry, wanted)) found = &table[i + 1];
    if (!offline && base::EqualsNoCase(entry, kOfflineBlockName)) offline = &table[i + 1];
  }
  const std::string* chosen = found ? found : offline;
  if (!chosen) return {};
  // A malformed entry gives the same empty password as a missing one.
  return DescramblePassword(*chosen).value_or(std::string());
}

}  // namespace kestrawl::script
