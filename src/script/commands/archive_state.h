// What the archive commands keep between commands.
#pragma once

#include <cstdint>

namespace kestrawl::script {

struct ArchiveState {
  // Update mode of the last "Compress 7Zip Archive" (0 at start); a later
  // compression without an update flag keeps it.
  uint32_t compress_update_mode = 0;
};

}  // namespace kestrawl::script
