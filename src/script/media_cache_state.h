// What the media cache keeps during a run (see media_cache.h).
#pragma once

#include <string>
#include <vector>

namespace kestrawl::script {

struct MediaCacheState {
  // The media root of this run (empty before the first grab).
  std::string media_root;
  // The local web block archives found unusable in this run.
  std::vector<std::string> bad_local_archives;
};

}  // namespace kestrawl::script
