/*
 * Rewrites Windows path texts purely as strings: it splits off name and extension, joins paths,
 * and normalizes and classifies them. NameStart and ExtDot locate the last component and its dot
 * for the extract and change functions. StripPrefix removes the long-path prefix before
 * NormalizeWindowsPath picks a root (drive, UNC, rooted or none). The components after the root
 * are then resolved with a stack, and a fixed count protects the UNC server and share.
 */
#include "base/win_path.h"

#include <vector>

namespace kestrawl::base {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only an ASCII letter followed by ':' counts, so "1:x" has no drive.
bool HasDrive(std::string_view p) { return p.size() >= 2 && p[1] == ':' && IsAsciiAlpha(p[0]); }

// Index just past the last separator or drive colon; 0 when none.
size_t NameStart(std::string_view path) {
  // The scan runs backwards: "C:\d.x\file" gives the index after the last '\', and "C:a.txt" gives
  // the index after ':'.
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (IsSep(c) || c == ':') return i;
  }
  return 0;
}

// Position of the extension's dot inside path, or npos.
size_t ExtDot(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // A dot before the name's start belongs to a folder, so there is no extension; a leading dot
  // counts, so ".cfg" is its own extension.
  if (dot == std::string_view::npos || dot < start) return std::string_view::npos;
  return dot;
}

// Drops "\\?\" / "\??\" (either separator) and turns "UNC\" after it into "\\".
std::string_view StripPrefix(std::string_view p, bool* was_unc) {
  *was_unc = false;
  if (!HasLongPathPrefix(p)) return p;
  std::string_view rest = p.substr(4);
  if (rest.size() >= 4 && AsciiUpperChar(rest[0]) == 'U' && AsciiUpperChar(rest[1]) == 'N' &&
      AsciiUpperChar(rest[2]) == 'C' && IsSep(rest[3])) {
    *was_unc = true;
    return rest.substr(4);
  }
  return rest;
}

}  // namespace

bool HasLongPathPrefix(std::string_view p) {
  return p.size() >= 4 && IsSep(p[0]) && IsSep(p[3]) &&
         ((IsSep(p[1]) && p[2] == '?') || (p[1] == '?' && p[2] == '?'));
}

std::string IncludeTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || !IsSep(out.back())) out.push_back('\\');
  return out;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && IsSep(out.back())) out.pop_back();
  return out;
}

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFileExt(std::string_view path) {
  size_t dot = ExtDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t dot = ExtDot(path);
  std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  out.append(ext);
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // An absolute name wins over the folder; otherwise the name's leading separators are dropped so
  // that exactly one separator joins the two.
  if (folder.empty() || IsAbsolutePath(name)) return std::string(name);
  while (!name.empty() && IsSep(name.front())) name.remove_prefix(1);
  // A bare drive gets a backslash: "C:" and "a" give "C:\a", not the drive-relative "C:a".
  if (folder.size() == 2 && HasDrive(folder)) return std::string(folder) + "\\" + std::string(name);
  return IncludeTrailingBackslash(folder) + std::string(name);
}

std::string NormalizeWindowsPath(std::string_view input) {
  if (input.empty()) return {};
  bool unc_prefix = false;
  std::string_view p = StripPrefix(input, &unc_prefix);

  std::string root;
  std::string_view rest;
  size_t fixed = 0;  // leading components ".." may not remove (UNC server and share)
  if (unc_prefix) {
    root = "\\\\";
    rest = p;
    // fixed = 2 keeps the server and share: "\\srv\share\..\x" gives "\\srv\share\x".
    fixed = 2;
  } else if (HasDrive(p)) {
    // The root always carries a backslash, which is how "C:x" becomes "C:\x".
    root = std::string(1, AsciiUpperChar(p[0])) + ":\\";
    rest = p.substr(2);
  } else if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    root = "\\\\";
    rest = p.substr(2);
    fixed = 2;
  } else if (!p.empty() && IsSep(p[0])) {
    root = "\\";
    rest = p.substr(1);
  } else {
    rest = p;
  }
  const bool relative = root.empty();

  std::vector<std::string_view> parts;
  size_t i = 0;
  // The condition i <= size also visits a trailing empty component; empty and "." components are
  // skipped, which collapses doubled separators.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::string_view comp = rest.substr(i, j - i);
    if (comp.empty() || comp == ".") {
      // skipped
    } else if (comp == "..") {
      // In a relative path, a ".." that has no real component to pop is kept ("../a/../../b" gives
      // "..\..\b"); in a rooted one it is dropped at the root.
      if (parts.size() > fixed && !(relative && parts.back() == "..")) {
        parts.pop_back();
      } else if (relative) {
        parts.push_back(comp);
      }
    } else {
      parts.push_back(comp);
    }
    i = j + 1;
  }

  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('\\');
    out.append(parts[k]);
  }
  // The trailing separator is tested on the prefix-stripped input; a path reduced to its root gets
  // nothing extra, so "C:\" stays "C:\".
  if (!parts.empty() && IsSep(p.back())) out.push_back('\\');
  return out;
}

bool IsAbsolutePath(std::string_view path) {
  if (HasLongPathPrefix(path)) return true;
  // "C:x" has no separator after the colon, so it is drive-relative rather than absolute.
  if (path.size() >= 3 && HasDrive(path) && IsSep(path[2])) return true;
  return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]);
}

char DriveLetterOf(std::string_view path) {
  bool unc = false;
  std::string_view p = StripPrefix(path, &unc);
  // A UNC long path gives 0 before any drive letter is looked for.
  if (unc || !HasDrive(p)) return 0;
  return AsciiUpperChar(p[0]);
}

std::string CollapseBackslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // The second backslash of a pair is skipped: "a\\b" gives "a\b".
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  // Collapsing turned a leading "\\" into a single backslash, so one is put back.
  if (text.starts_with("\\\\")) out.insert(out.begin(), '\\');
  return out;
}

}  // namespace kestrawl::base
