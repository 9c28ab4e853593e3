/*
 * Rejects paths that could reach outside the folder they are joined to: it checks the first
 * character, any colon, and each component between '\' or '/' for being exactly "..".
 */
#include "base/relative_path.h"

namespace kestrawl::base {

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
  if (path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kestrawl::base
