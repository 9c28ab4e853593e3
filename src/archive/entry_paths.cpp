/*
 * Applies the header's rule to one entry, then to a list in order: no link and a plain relative
 * path.
 */
#include "archive/entry_paths.h"

#include "base/relative_path.h"

namespace kestrawl::zel {

bool IsExtractableEntry(const ArchiveEntry& entry) {
  return !entry.link && base::IsPlainRelativePath(entry.path);
}

const ArchiveEntry* FindUnsafeEntry(const std::vector<ArchiveEntry>& entries) {
  for (const ArchiveEntry& e : entries)
    if (!IsExtractableEntry(e)) return &e;
  return nullptr;
}

}  // namespace kestrawl::zel
