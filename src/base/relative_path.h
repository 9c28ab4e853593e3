// Paths that must stay below the folder they are joined to: archive item
// names, media file table entries, plug-in library names.
#pragma once

#include <string_view>

namespace kestrawl::base {

// True for a non-empty relative path with no ".." component, no leading
// separator (absolute or UNC) and no colon (drive letters, streams). Both
// "\" and "/" count as separators: a name made on one system is read as a
// path on the other.
bool IsPlainRelativePath(std::string_view path);

}  // namespace kestrawl::base
