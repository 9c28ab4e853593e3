// Comma-separated lists held in one INI entry: removing a value added to the
// list by "Edit INI File", for the change kind and for its undo.
#pragma once

#include <optional>
#include <string>

namespace kestrawl::engine::native {

// The INI entry with `value` removed from its comma-separated list, or
// nullopt when the entry does not hold it (nothing to do). Looks (ignoring
// case) for value + ", ", value + ",", ", " + value, "," + value in that
// order, each standing on list-item boundaries, and removes the first form
// found; when none occurs but the trimmed entry is the value, the result is
// empty (the key is to be deleted).
std::optional<std::string> RemoveFromIniList(const std::string& entry, const std::string& value);

}  // namespace kestrawl::engine::native
