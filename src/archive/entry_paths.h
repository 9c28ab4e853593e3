// Which archive items may be extracted: only plain relative paths that stay
// below the destination folder, and no links. 7-Zip on this host writes a
// name such as "..\x" or "C:\x" as one file name, which the machine's
// Windows paths then read as a way out of the destination; a link entry can
// point anywhere or let later entries write through it.
#pragma once

#include <vector>

#include "archive/listing_parser.h"

namespace kestrawl::zel {

// False for an empty path, one with a ".." component, a leading separator
// (absolute or UNC) or a colon (drive letters, streams), and for a link of
// any kind.
bool IsExtractableEntry(const ArchiveEntry& entry);

// The first item that IsExtractableEntry refuses, or nullptr.
const ArchiveEntry* FindUnsafeEntry(const std::vector<ArchiveEntry>& entries);

}  // namespace kestrawl::zel
