// Small PE images for tests: the simulated machine's version images (see
// platform/sim/version_image.h) under the names the tests use.
#pragma once

#include "platform/sim/version_image.h"

namespace kestrawl::testing {

using PeImageLayout = platform::sim::VersionImageLayout;

inline std::string BuildPeImage(std::array<uint16_t, 4> version, bool pe64, bool with_version_resource = true) {
  return platform::sim::VersionImage(version, pe64, with_version_resource);
}
inline PeImageLayout LayoutOfPeImage(bool pe64) { return platform::sim::LayoutOfVersionImage(pe64); }

}  // namespace kestrawl::testing
