/*
 * Finds the identity a run works on. It reads the codes and title from the instance file beside
 * the executable when that file parses, and otherwise uses the compiled built-in identity.
 */
#include "maintenance/instance_identity.h"

#include <vector>

#include "base/text.h"
#include "base/win_path.h"

namespace kestrawl::maintenance {

bool ParseInstanceFile(std::string_view data, InstanceIdentity* identity) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  std::vector<std::string> lines;
  for (const std::string& line : base::Split(data, '\n')) {
    lines.push_back(line);
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    // Only the first three lines matter, and anything after them is ignored.
    if (lines.size() == 3) break;
  }
  if (lines.size() < 2) return false;
  // Both codes are trimmed, but the title line is kept exactly as written.
  const std::string code(base::Trim(lines[0])), folder_name(base::Trim(lines[1]));
  if (code.empty() || folder_name.empty()) return false;
  // Nothing is assigned until both checks pass, so a failed parse leaves `identity` unchanged.
  identity->instance_code = code;
  identity->cache_folder_name = folder_name;
  identity->title = lines.size() > 2 ? lines[2] : std::string();
  identity->from_instance_file = true;
  return true;
}

InstanceIdentity ResolveInstanceIdentity(platform::FileSystem& files,
                                         const std::string& executable_folder,
                                         const InstanceIdentity& built_in) {
  InstanceIdentity identity;
  std::string data;
  const std::string path = base::JoinPath(executable_folder, kInstanceFileName);
  if (!executable_folder.empty() && files.FileExists(path) &&
      files.ReadWholeFile(path, &data) == platform::err::kSuccess &&
      ParseInstanceFile(data, &identity)) {
    if (identity.title.empty()) identity.title = built_in.title;
    return identity;
  }
  // This path covers a missing, unreadable or incomplete file. The flag is cleared even if
  // `built_in` had it set.
  identity = built_in;
  identity.from_instance_file = false;
  return identity;
}

}  // namespace kestrawl::maintenance
