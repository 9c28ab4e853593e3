/*
 * Builds the compression switch text of each preset level and recognises a given switch text as
 * one of those levels. CreateArchive calls FindPresetLevel to match its switches. It then calls
 * PresetRetryLevels and BuildPreset to produce the switches of each retry.
 */
#include "media/compression_presets.h"

#include "base/number_text.h"
#include "base/text.h"

namespace kestrawl::media {
namespace {

constexpr const char* kStrongBase =
    "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=26 -m1mf=bt4 -m1fb=64 -m2=LZMA2 -m2d=20 -m2mf=bt4 "
    "-m2fb=64 -m3=LZMA2 -m3d=20 -m3mf=bt4 -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 ";

// Any level other than "0" to "3", including "4" to "6", gets kStrongBase, so those levels build
// the same text.
std::string BaseSwitches(const std::string& level) {
  if (level == "0") return "-ms=off -mhc=off -m0=None -m0=Copy ";
  if (level == "1") return "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=23 -m1mf=hc4 -m1fb=64 ";
  if (level == "2") return "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=23 -m1mf=bt4 -m1fb=64 ";
  if (level == "3")
    return "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=25 -m1mf=bt4 -m1fb=64 -m2=LZMA2 -m2d=20 -m2mf=bt4 "
           "-m2fb=64 -m3=LZMA2 -m3d=20 -m3mf=bt4 -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 ";
  return kStrongBase;  // "4", "5", "6" and anything else
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Only the first dictionary switch of the base is examined. With 4 processors, level "3" (-m1d=25)
// gives "-mmt=3 " and level "2" gives "-mmt=4 ". A single processor always gives "-mmt=off ".
std::string ThreadSwitch(const std::string& base, unsigned processors) {
  if (processors < 2) return "-mmt=off ";
  if (Contains(base, "-m1d=26") || Contains(base, "-m1d=29") || Contains(base, "-m1d=30")) return "-mmt=2 ";
  if (Contains(base, "-m1d=25")) return processors == 2 ? "-mmt=2 " : "-mmt=3 ";
  return "-mmt=" + std::to_string(processors) + " ";
}

}  // namespace

// Example: level "1", no header encryption and one processor give "-ssw -mhe=off -mmt=off "
// followed by the level-1 base.
std::string BuildPreset(const std::string& level, bool header_encryption, unsigned processors) {
  const std::string base = BaseSwitches(level);
  return std::string("-ssw ") + (header_encryption ? "-mhe=on " : "-mhe=off ") +
         ThreadSwitch(base, processors) + base;
}

// Each level is tried with and without header encryption, using the given processor count. Levels
// "5" and "6" build the same text as "4", which is tried first, so such a match comes back as "4".
std::optional<PresetMatch> FindPresetLevel(const std::string& switches, unsigned processors) {
  for (const char* level : {"4", "3", "2", "5", "6"}) {
    for (bool encryption : {true, false}) {
      if (base::EqualsNoCase(switches, BuildPreset(level, encryption, processors)))
        return PresetMatch{level, encryption};
    }
  }
  return std::nullopt;
}

// A level that is not a single digit counts as 4. On 32-bit Windows level "5" gives "4", "3", "1".
// On 64-bit Windows level 6 gives "5", "4", "2", level 5 gives "4", "3", "2", and every other
// level gives "6", "5", "2".
std::vector<std::string> PresetRetryLevels(const std::string& level, bool windows_64bit) {
  const int d = level.size() == 1 ? base::ParseInteger<int32_t>(level).value_or(4) : 4;
  if (!windows_64bit) return {std::to_string(d - 1), std::to_string(d - 2), "1"};
  if (d == 6) return {"5", "4", "2"};
  if (d == 5) return {"4", "3", "2"};
  return {"6", "5", "2"};
}

}  // namespace kestrawl::media
