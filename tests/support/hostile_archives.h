// Archives with one hostile item each, made with the real 7-Zip program at
// run time: item names that would lead out of the destination folder, and
// link items. Each archive also holds a harmless "good.txt" first, so that a
// partial extraction would show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrawl::testing {

struct HostileItem {
  const char* label;
  // Shell commands run in an empty scratch folder that add the item to the
  // archive "$A" (created when missing); "$OUT" is a host folder outside
  // any destination, where links point.
  const char* commands;
  bool tar = false;  // the commands write a whole tar archive themselves
};

// The hostile items every extracting path must refuse.
inline const std::vector<HostileItem>& HostileItems() {
  static const std::vector<HostileItem> items = {
      {"backslash parent ..\\..\\evil.txt",
       "printf evil > '..\\..\\evil.txt' && 7zz a -bb0 \"$A\" '..\\..\\evil.txt'"},
      {"slash parent ../evil.txt",
       "mkdir in && cd in && printf evil > ../evil.txt && 7zz a -bb0 -spf \"$A\" ../evil.txt"},
      {"absolute /tmp/.../evil.txt", "printf evil > evil.txt && 7zz a -bb0 -spf \"$A\" \"$PWD/evil.txt\""},
      {"drive C:\\evil.txt", "printf evil > 'C:\\evil.txt' && 7zz a -bb0 \"$A\" 'C:\\evil.txt'"},
      {"UNC \\\\server\\share\\evil.txt",
       "printf evil > '\\\\server\\share\\evil.txt' && 7zz a -bb0 \"$A\" '\\\\server\\share\\evil.txt'"},
      {"symbolic link", "ln -s \"$OUT/evil.txt\" link.txt && 7zz a -bb0 -snl \"$A\" link.txt"},
      {"item below a linked folder",
       "ln -s \"$OUT\" d && 7zz a -bb0 -snl \"$A\" d && rm d && mkdir d && printf evil > d/evil.txt && "
       "7zz a -bb0 \"$A\" d/evil.txt"},
      {"symbolic link in a tar archive",
       "ln -s \"$OUT/evil.txt\" link.txt && printf good > good.txt && tar cf \"$A\" good.txt link.txt", true},
  };
  return items;
}

// Runs the item's commands with "$A" = archive and "$OUT" = outside in a
// fresh scratch folder: adds the item to the archive (a tar item writes a
// whole new archive).
inline void AddHostileItem(const HostileItem& item, const std::string& archive, const std::string& outside,
                           const std::string& scratch, const std::string& first_commands = "") {
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  const std::string script = "set -e; cd '" + scratch + "'; A='" + archive + "'; OUT='" + outside + "'; " +
                             first_commands + item.commands + " >/dev/null";
  const RunResult r = Run({"/bin/sh", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << script << "\n" << r.out << r.err;
  std::filesystem::remove_all(scratch);
}

// A new archive with the item; 7z archives hold a "good.txt" before it.
inline void MakeHostileArchive(const HostileItem& item, const std::string& archive, const std::string& outside,
                               const std::string& scratch) {
  std::filesystem::remove(archive);
  AddHostileItem(item, archive, outside, scratch,
                 item.tar ? "" : "printf good > good.txt && 7zz a -bb0 \"$A\" good.txt >/dev/null && rm good.txt && ");
}

// Every entry below `folder` (files, folders and links), relative, sorted;
// empty when the folder is missing.
inline std::vector<std::string> EntriesBelow(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kestrawl::testing
