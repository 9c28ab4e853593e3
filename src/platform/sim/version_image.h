// System DLLs of a simulated machine are resource-only PE images: enough for
// the version resource Windows code reads from them (VS_FIXEDFILEINFO with
// the file version, a U.S. English translation), nothing to run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrawl::platform::sim {

// A DLL image (PE32, or PE32+ when pe64) whose only section holds an
// RT_VERSION resource, language `language`, with this file and product version.
std::string VersionOnlyImage(std::array<uint16_t, 4> version, bool pe64, uint16_t language = 0x0409);

}  // namespace kestrawl::platform::sim
