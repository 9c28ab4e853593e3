/*
 * Carries out Windows-style file operations on a host folder tree. Each drive letter is a link
 * under the machine's dosdevices folder, and every operation first resolves its Windows path one
 * component at a time against the host. Names match without regard to case, or through a short
 * alias. Resolved then tells the caller how much of the path exists, which decides between
 * file-not-found, path-not-found and going ahead. Attribute bits the host cannot hold, and short
 * aliases, live in book_, so creates, deletes and renames tell book_ to forget or move a record.
 * Drives with a capacity are charged through space_ in cluster sizes. Delayed renames are queued
 * in the Session Manager registry key and replayed by ProcessPendingRenames.
 */
#include "platform/sim/sim_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "base/number_text.h"
#include "base/text.h"
#include "base/wildcard.h"
#include "base/win_path.h"
#include "platform/sim/sim_fs_errno.h"
#include "platform/sim/sim_fs_file.h"
#include "platform/sim/sim_fs_pending.h"
#include "platform/sim/sim_fs_short_names.h"
#include "platform/sim/sim_processes.h"

namespace kestrawl::platform::sim {

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Delayed operations are stored in this value as pairs of paths in NT form. An empty second item
// means delete, and a '!' before the second item means replace an existing target.
constexpr const char* kPendingValue = "PendingFileRenameOperations";
constexpr const char* kNtPrefix = "\\??\\";
// These attribute bits have no host equivalent, so they are recorded in book_; a file's read-only
// bit comes from the owner write bit of its mode instead.
constexpr uint32_t kStoredBits = attr::kHidden | attr::kSystem | attr::kArchive;
// Access rights the file system asks of files with a descriptor of their own.
constexpr uint32_t kDeleteRight = 0x00010000;     // DELETE
constexpr uint32_t kWriteDataRight = 0x00000002;  // FILE_WRITE_DATA
// Recorded too, but changed only through SetCompression (as on Windows,
// where setting attributes leaves compression alone).
constexpr uint32_t kRecordedBits = kStoredBits | attr::kCompressed;
// Host symbolic links show as reparse points, as links and junctions do on
// Windows, so tree walks can leave their targets alone.
constexpr uint32_t kReparsePoint = 0x400;
// Resolve and CheckComponent compare these limits with base::Utf16Length of the text, not with its
// byte count.
constexpr size_t kMaxPath = 259;       // characters, without the terminating NUL
constexpr size_t kMaxComponent = 255;  // characters of one name
// FILETIME of the Unix epoch.
constexpr int64_t kEpochFileTime = 116444736000000000LL;

// A FILETIME counts 100 ns ticks: seconds times 10^7 plus nanoseconds / 100, shifted by the epoch
// offset. For example, tv_sec 1 and tv_nsec 500 give 10000005 + kEpochFileTime. A result below
// zero is clamped to 0, so it cannot wrap in the unsigned FileTime.
FileTime FileTimeOf(const timespec& ts) {
  int64_t t = static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kEpochFileTime;
  return t < 0 ? 0 : static_cast<FileTime>(t);
}

// The inverse of FileTimeOf. The cap to INT64_MAX keeps the signed subtraction from overflowing.
// Division truncates toward zero, so before 1970 the remainder is negative and is folded back. For
// example, t = -1 tick gives sec -1, rest 9999999 and tv_nsec 999999900, keeping tv_nsec in [0,
// 1e9).
timespec TimespecOf(FileTime ft) {
  int64_t t = static_cast<int64_t>(std::min<FileTime>(ft, INT64_MAX)) - kEpochFileTime;
  int64_t sec = t / 10000000LL;
  int64_t rest = t % 10000000LL;
  if (rest < 0) {
    rest += 10000000LL;
    --sec;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

// Avoids a doubled slash when the folder is the host root, so JoinHost("/", "a") gives "/a".
std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// 0, kInvalidName or kFilenameExcedRange for one path component.
Win32Error CheckComponent(const std::string& name, bool wildcards_allowed) {
  // Any byte below 0x20 and any of < > : " | make the name invalid, while ? and * are invalid only
  // where patterns are not allowed. Bytes of 0x80 and above pass.
  for (unsigned char c : name) {
    if (c < 0x20) return err::kInvalidName;
    if (std::strchr("<>:\"|", c)) return err::kInvalidName;
    if (!wildcards_allowed && (c == '?' || c == '*')) return err::kInvalidName;
  }
  // Callers never pass an empty name (Resolve skips empty components and List rejects an empty
  // mask), so back() always has a character to read.
  if (name.back() == '.' || name.back() == ' ') {
    // "*." is a pattern, not a name ending in a dot.
    if (!wildcards_allowed || !base::HasWildcards(name)) return err::kInvalidName;
  }
  // The length is checked after the characters, so a name that is both too long and holds a bad
  // character reports kInvalidName.
  if (base::Utf16Length(name) > kMaxComponent) return err::kFilenameExcedRange;
  return err::kSuccess;
}

// Following links first makes a link report its target's type and size. Only when that fails is
// the link itself described.
bool StatPath(const std::string& path, struct stat* st) {
  if (stat(path.c_str(), st) == 0) return true;
  return lstat(path.c_str(), st) == 0;  // a dangling link still is an entry
}

// Follows links, so a link to a folder counts as a folder; a missing path is not a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// kSharingViolation when another open description holds a flock on the file.
Win32Error ProbeInUse(const std::string& host) {
  // Opens a fresh description and tries an exclusive lock without waiting. flock locks belong to
  // open descriptions, so the attempt fails only when another description holds a lock of either
  // kind. Non-regular files, and files that cannot be opened, count as not in use. errno is saved
  // before close can change it.
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return err::kSuccess;
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return err::kSuccess;
  int rc = flock(fd, LOCK_EX | LOCK_NB);
  int e = errno;
  close(fd);
  return (rc != 0 && e == EWOULDBLOCK) ? err::kSharingViolation : err::kSuccess;
}

// Takes a flock without waiting; kSharingViolation when someone else holds
// a conflicting one. File systems without flock support count as unlocked.
Win32Error LockOrFail(int fd, bool exclusive) {
  // Every error other than EWOULDBLOCK is treated as success, not only the ones a missing flock
  // support gives.
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return err::kSuccess;
  return errno == EWOULDBLOCK ? err::kSharingViolation : err::kSuccess;
}

// Only the owner write bit decides this. Folders never count here; their read-only bit is kept in
// book_.
bool IsReadOnlyFile(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

}  // namespace

// A Windows path resolved against the host, as far as it exists.
struct SimFileSystem::Resolved {
  // Set from base::DriveLetterOf only after the drive root is found, so it stays 0 when Resolve
  // fails earlier.
  char drive = 0;
  std::string root;                // host folder of the drive
  std::vector<std::string> given;  // components as written
  std::vector<std::string> names;  // stored names where they exist, given names after
  size_t existing = 0;             // leading components that exist
  bool blocked = false;            // a file stands where a folder is needed

  // The drive root itself has no components.
  bool IsRoot() const { return names.empty(); }
  // This is also true for the root, where both counts are 0.
  bool Exists() const { return existing == names.size(); }
  // Built from the stored names so it reaches the real host entry. HostOf(0) is the drive root,
  // and HostOf(k) is the parent folder of component k.
  std::string HostOf(size_t count) const {
    std::string h = root;
    for (size_t k = 0; k < count; ++k) h = JoinHost(h, names[k]);
    return h;
  }
  std::string Host() const { return HostOf(names.size()); }
  // For the root this gives the root itself.
  std::string ParentHost() const { return HostOf(names.empty() ? 0 : names.size() - 1); }
  // Stored names, except that a stored name which cannot be a Windows name
  // keeps the alias it was reached by.
  std::string WindowsPath() const {
    std::string out = std::string(1, drive) + ":\\";
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& name = CheckComponent(names[k], false) == err::kSuccess ? names[k] : given[k];
      out += (k ? "\\" : "") + name;
    }
    return out;
  }
  // Only a missing last component means file-not-found. For C:\a\b\c with a and b found, existing
  // is 2 of 3, so the result is kFileNotFound. With only a found, or with a file standing at a,
  // the result is kPathNotFound.
  Win32Error NeedExisting() const {
    if (Exists()) return err::kSuccess;
    return (!blocked && existing + 1 == names.size()) ? err::kFileNotFound : err::kPathNotFound;
  }
  // Succeeds when the parent folder exists, that is, when everything exists or only the last
  // component is missing. It is used before creating that last component.
  Win32Error NeedParent() const {
    return (!blocked && existing + 1 >= names.size()) ? err::kSuccess : err::kPathNotFound;
  }
};

// book_ and space_ are built on the same store_, which lets CopyResolved put changes to both in
// one store_ transaction.
SimFileSystem::SimFileSystem(std::string machine_dir, SimStore& store, Registry& registry)
    : machine_dir_(std::move(machine_dir)), store_(store), registry_(registry), book_(store), space_(store) {}

// A regular file's clusters go back to the drive only when the removed name was its last link,
// because other links keep the data on the drive. st must be read before the unlink, so that
// st_nlink is the count before removal.
void SimFileSystem::GiveIfLast(char letter, const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_nlink == 1) space_.Give(letter, ClusterBytes(static_cast<uint64_t>(st.st_size)));
}

std::optional<std::string> SimFileSystem::DriveRoot(char letter) {
  // Letters are kept lowercase, so 'C' and 'c' name the same link and share one cache entry.
  if (!std::isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string link = machine_dir_ + "/dosdevices/" + lower + ":";
  // Every path resolution starts here: remember the resolved root and only
  // re-read the drive's link, resolving it again when it changed.
  char target[PATH_MAX];
  // readlink does not add a terminator, and the -1 leaves room for one. An empty link_text, from a
  // path that is not a link or cannot be read, bypasses the cache.
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  const std::string link_text = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
  {
    std::lock_guard<std::mutex> lock(drive_roots_mu_);
    auto it = drive_roots_.find(lower);
    if (!link_text.empty() && it != drive_roots_.end() && it->second.first == link_text) return it->second.second;
  }
  char buffer[PATH_MAX];
  // realpath follows the whole chain, so a drive link that points to another link still yields the
  // final folder. A dangling link, or a target that is not a folder, means no drive.
  if (!realpath(link.c_str(), buffer)) return std::nullopt;
  if (!IsFolder(buffer)) return std::nullopt;
  // Only roots reached through a readable link are cached, keyed by the link text, so a link
  // pointed elsewhere is noticed on the next call.
  if (!link_text.empty()) {
    std::lock_guard<std::mutex> lock(drive_roots_mu_);
    drive_roots_[lower] = {link_text, std::string(buffer)};
  }
  return std::string(buffer);
}

// Names come back in readdir order, without . and ... A folder that cannot be opened gives an
// empty list, which callers treat like an empty folder.
std::vector<std::string> SimFileSystem::ReadFolder(const std::string& host) {
  std::vector<std::string> names;
  DIR* dir = opendir(host.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  return names;
}

Win32Error SimFileSystem::Resolve(const std::string& path, Resolved* out) {
  *out = Resolved();
  // Returning here leaves out empty, with drive still 0.
  if (path.empty()) return err::kPathNotFound;
  if (path.find('\0') != std::string::npos) return err::kInvalidName;
  // The long-path prefix is checked on the raw text before normalizing, because it lifts the
  // kMaxPath limit below.
  const bool long_form = base::HasLongPathPrefix(path);
  std::string norm = base::NormalizeWindowsPath(path);
  // UNC paths, which begin with two backslashes after normalizing, are not served.
  if (norm.size() >= 2 && norm[0] == '\\' && norm[1] == '\\') return err::kBadNetPath;
  char letter = base::DriveLetterOf(norm);
  if (!letter || !base::IsAbsolutePath(norm)) return err::kPathNotFound;
  if (!long_form && base::Utf16Length(norm) > kMaxPath) return err::kFilenameExcedRange;
  // substr(3) skips "X:\", and empty components from doubled separators are dropped. Every
  // component is checked before any host access, so a bad name fails even inside a folder that
  // does not exist.
  for (const std::string& comp : base::Split(std::string_view(norm).substr(3), '\\')) {
    if (comp.empty()) continue;
    if (Win32Error e = CheckComponent(comp, false)) return e;
    out->given.push_back(comp);
  }
  std::optional<std::string> root = DriveRoot(letter);
  if (!root) return err::kPathNotFound;
  out->drive = letter;
  out->root = *root;
  // names starts as a copy of given, so components past the existing part keep their written
  // spelling.
  out->names = out->given;

  std::string current = out->root;
  for (size_t i = 0; i < out->given.size(); ++i) {
    const std::string& comp = out->given[i];
    std::optional<std::string> found;
    struct stat st;
    bool known_folder = false;
    // The exact spelling is tried first with lstat, which does not follow links, so a dangling
    // link still counts as found.
    if (lstat(JoinHost(current, comp).c_str(), &st) == 0) {
      found = comp;
      known_folder = S_ISDIR(st.st_mode);
    } else {
      // Otherwise the folder is scanned without regard to case. When several host names match, the
      // byte-wise smallest wins, so the choice stays the same between calls. With "Readme" and
      // "README" present and "readme" given, "README" is chosen, because 'E' sorts before 'e'.
      std::vector<std::string> entries = ReadFolder(current);
      for (const std::string& name : entries) {
        if (base::EqualsNoCase(name, comp) && (!found || name < *found)) found = name;
      }
      // Only a name with a tilde that is also a valid short name is looked up as an alias. The
      // long name it maps to must still be a current entry, so an alias whose entry has gone is
      // ignored.
      if (!found && comp.find('~') != std::string::npos && IsValidShortName(comp)) {
        auto lookup = [&]() -> std::optional<std::string> {
          std::optional<std::string> name = book_.LongNameOf(current, comp);
          if (name && std::find(entries.begin(), entries.end(), *name) == entries.end()) return std::nullopt;
          return name;
        };
        found = lookup();
        if (!found) {
          // The folder's entries may not have aliases yet (or only stale ones).
          book_.Aliases(current, entries, entries);
          found = lookup();
        }
      }
    }
    // A missing component ends the walk. existing stays at the number found, and the rest keep the
    // given spelling.
    if (!found) break;
    out->names[i] = *found;
    out->existing = i + 1;
    current = JoinHost(current, *found);
    // When more components follow, the one just found must be a folder, following links; otherwise
    // blocked is set and callers report path-not-found. known_folder saves a second stat when
    // lstat has already seen a real folder.
    if (i + 1 < out->given.size() && !known_folder && !IsFolder(current)) {
      out->blocked = true;
      break;
    }
  }
  // Success only means the path is well formed and its drive exists. Callers check existence with
  // NeedExisting or NeedParent.
  return err::kSuccess;
}

Win32Error SimFileSystem::ResolveHostPath(const std::string& windows_path, std::string* host) {
  Resolved r;
  if (Win32Error e = Resolve(windows_path, &r)) return e;
  *host = r.Host();
  // Only drives with a capacity are accounted, so only they are marked stale once a host path to
  // them has been handed out.
  if (space_.Capacity(r.drive)) space_.MarkStale(r.drive);
  return err::kSuccess;
}

// An empty string stands for every resolution failure. A path that does not exist still yields the
// host path it would have.
std::string SimFileSystem::HostPath(const std::string& windows_path) {
  std::string host;
  return ResolveHostPath(windows_path, &host) == err::kSuccess ? host : std::string();
}

std::string SimFileSystem::WindowsPathOf(const std::string& host_path) {
  std::string path = host_path;
  // A relative host path is taken against the process's current folder.
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    path = JoinHost(cwd, path);
  }
  // Canonical form of the longest existing prefix, the rest as written.
  std::vector<std::string> parts;
  // '.' and '..' are folded as text, before any link is followed, and a '..' at the top stays at
  // the root.
  for (const std::string& p : base::Split(path, '/')) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(p);
    }
  }
  std::string canonical = "/";
  size_t used = 0;
  // Tries prefixes from longest to shortest, as k runs down from parts.size() to 0, and the first
  // prefix that realpath accepts becomes the canonical base. For /x/y/new/f where only /x/y
  // exists, the result is realpath("/x/y") followed by new/f.
  for (size_t k = parts.size() + 1; k-- > 0;) {
    std::string prefix = "/";
    for (size_t j = 0; j < k; ++j) prefix = JoinHost(prefix, parts[j]);
    char buffer[PATH_MAX];
    if (realpath(prefix.c_str(), buffer)) {
      canonical = buffer;
      used = k;
      break;
    }
  }
  for (size_t j = used; j < parts.size(); ++j) canonical = JoinHost(canonical, parts[j]);

  char best = 0;
  size_t best_len = 0;
  // The drive whose root is the longest prefix wins, so a drive mapped inside another drive's
  // folder claims its own files. A root only matches at a '/' boundary, so /data2 does not lie
  // inside /data. A root of "/" matches everything, with length 1.
  for (char letter : LogicalDrives()) {
    std::optional<std::string> root = DriveRoot(letter);
    if (!root) continue;
    bool inside = *root == "/" || canonical == *root ||
                  (canonical.size() > root->size() && canonical.compare(0, root->size(), *root) == 0 &&
                   canonical[root->size()] == '/');
    if (inside && (!best || root->size() > best_len)) {
      best = letter;
      best_len = root->size();
    }
  }
  if (!best) return {};
  // With a root of "/", the rest starts after the leading slash. Otherwise it starts after the
  // root and its slash, clamped so that a path equal to the root gives an empty rest, which is
  // "X:\".
  std::string rest = best_len == 1 ? canonical.substr(1) : canonical.substr(std::min(best_len + 1, canonical.size()));
  // A host name that cannot be a Windows name (it holds ":", say) is named
  // by its short alias, which Resolve maps back to it.
  std::string folder = best_len == 1 ? std::string("/") : canonical.substr(0, best_len);
  std::string out = std::string(1, best) + ":\\";
  bool first = true;
  for (const std::string& name : base::Split(rest, '/')) {
    if (name.empty()) continue;
    const std::string host = JoinHost(folder, name);
    std::string shown = name;
    struct stat st;
    // Only names Windows cannot spell, and that exist on the host, are replaced. A name for which
    // no alias can be found is shown as it is.
    if (CheckComponent(name, false) != err::kSuccess && lstat(host.c_str(), &st) == 0) {
      std::string alias = ShortNameOf(folder, name);
      if (!alias.empty()) shown = alias;
    }
    out += (first ? "" : "\\") + shown;
    first = false;
    folder = host;
  }
  return out;
}

std::string SimFileSystem::ShortNameOf(const std::string& folder, const std::string& name) {
  // A name that already has valid short-name shape needs no alias, so the result is empty.
  if (IsValidShortName(name)) return {};
  // A recorded alias is reused, so a name keeps the same alias from call to call.
  if (std::optional<std::string> alias = book_.AliasOf(folder, name)) return *alias;
  // Every entry of the folder gets its alias at once, so numbers follow name
  // order rather than the order of the requests.
  std::vector<std::string> entries = ReadFolder(folder);
  auto aliases = book_.Aliases(folder, entries, entries);
  auto it = aliases.find(name);
  return it == aliases.end() ? std::string() : it->second;
}

// Folders take read-only, hidden, system, archive and compressed from book_. Files take the
// recorded bits from book_ and read-only from the mode, and a file with no record reads as
// archive. A symlink adds kReparsePoint, found with lstat because st may describe the target. A
// file with no bits at all reads as kNormal.
uint32_t SimFileSystem::AttributesOf(const std::string& host, const struct stat& st) {
  std::optional<uint32_t> stored = book_.GetBits(host, st.st_dev, st.st_ino, st.st_nlink > 1);
  uint32_t bits;
  if (S_ISDIR(st.st_mode)) {
    bits = attr::kDirectory | (stored ? *stored & (kRecordedBits | attr::kReadOnly) : 0);
  } else {
    bits = stored ? *stored & kRecordedBits : attr::kArchive;
    if (IsReadOnlyFile(st)) bits |= attr::kReadOnly;
  }
  struct stat own;
  if (lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) bits |= kReparsePoint;
  return bits ? bits : attr::kNormal;
}

void SimFileSystem::FillEntry(const std::string& host, const std::string& name,
                              const std::string& short_name, const struct stat& st, FileEntry* entry) {
  entry->name = name;
  entry->short_name = short_name;
  entry->attributes = AttributesOf(host, st);
  // Folders report size 0, and the time is the host modification time converted to a FILETIME.
  entry->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  entry->last_write = FileTimeOf(st.st_mtim);
}

Win32Error SimFileSystem::GetEntry(const std::string& path, FileEntry* entry) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  std::string host = r.Host();
  struct stat st;
  // StatPath lets a dangling link still be described, by the link itself.
  if (!StatPath(host, &st)) return Win32FromErrno(errno);
  *entry = FileEntry();
  // The drive root has no name, so its name and short name stay empty.
  if (r.IsRoot()) {
    FillEntry(host, "", "", st, entry);
    return err::kSuccess;
  }
  FillEntry(host, r.names.back(), ShortNameOf(r.ParentHost(), r.names.back()), st, entry);
  return err::kSuccess;
}

// Unlike GetEntry this uses plain stat, so a dangling link fails with the errno of stat.
Win32Error SimFileSystem::StatExisting(const std::string& path, std::string* host, struct stat* st) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  *host = r.Host();
  if (stat(host->c_str(), st) != 0) return Win32FromErrno(errno);
  return err::kSuccess;
}

Win32Error SimFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
  std::string host;
  struct stat st;
  if (Win32Error e = StatExisting(path, &host, &st)) return e;
  // Compression is carried over from the current bits, because only SetCompression changes it; the
  // compressed bit in attributes is ignored.
  uint32_t keep = (attributes & kStoredBits) | (AttributesOf(host, st) & attr::kCompressed);
  // A folder's read-only bit is only recorded, while a file's goes into the mode. Setting it
  // clears every write bit, turning 0644 into 0444. Clearing it adds back only the owner's,
  // turning 0444 into 0644. chmod runs only when the mode actually changes.
  if (S_ISDIR(st.st_mode)) {
    keep |= attributes & attr::kReadOnly;
  } else {
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & attr::kReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (wanted != mode && chmod(host.c_str(), wanted) != 0) return Win32FromErrno(errno);
  }
  // A write that book_ refuses is reported as access denied.
  return book_.SetBits(host, st.st_dev, st.st_ino, keep) ? err::kSuccess : err::kAccessDenied;
}

Win32Error SimFileSystem::SetCompression(const std::string& path, bool compressed) {
  std::string host;
  struct stat st;
  if (Win32Error e = StatExisting(path, &host, &st)) return e;
  // Starting from the current bits keeps hidden, system, archive and a folder's read-only bit
  // through the change.
  uint32_t bits = AttributesOf(host, st) & (kStoredBits | attr::kReadOnly | attr::kCompressed);
  if (!S_ISDIR(st.st_mode)) bits &= ~attr::kReadOnly;  // read-only of files lives in the mode bits
  bits = compressed ? (bits | attr::kCompressed) : (bits & ~attr::kCompressed);
  return book_.SetBits(host, st.st_dev, st.st_ino, bits) ? err::kSuccess : err::kAccessDenied;
}

Win32Error SimFileSystem::FlushToDisk(const std::string& path) {
  std::string host;
  struct stat st;
  if (Win32Error e = StatExisting(path, &host, &st)) return e;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Win32FromErrno(errno);
  // A folder is flushed by syncing its whole host file system, and a file with fsync. errno is
  // saved before close can change it.
  const int rc = S_ISDIR(st.st_mode) ? syncfs(fd) : fsync(fd);
  const int saved = errno;
  close(fd);
  return rc == 0 ? err::kSuccess : Win32FromErrno(saved);
}

Win32Error SimFileSystem::SetLastWriteTime(const std::string& path, FileTime time) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time alone. Flag 0 follows links, so a link's target gets the new
  // time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecOf(time);
  if (utimensat(AT_FDCWD, r.Host().c_str(), times, 0) != 0) return Win32FromErrno(errno);
  return err::kSuccess;
}

Win32Error SimFileSystem::List(const std::string& pattern, std::vector<FileEntry>* entries) {
  entries->clear();
  std::string norm = base::NormalizeWindowsPath(pattern);
  // Splits at the last backslash. The folder part keeps its trailing backslash, so "C:\*" resolves
  // its folder to the drive root.
  size_t slash = norm.rfind('\\');
  if (slash == std::string::npos) return err::kPathNotFound;
  std::string mask = norm.substr(slash + 1);
  if (mask.empty()) return err::kFileNotFound;
  if (Win32Error e = CheckComponent(mask, true)) return e;
  std::string folder_path = norm.substr(0, slash + 1);
  // The long-path prefix is put back on the folder part so that Resolve sees it and lifts the
  // kMaxPath limit, as it would for the whole pattern.
  if (base::HasLongPathPrefix(pattern)) folder_path = "\\\\?\\" + folder_path;

  Resolved r;
  if (Win32Error e = Resolve(folder_path, &r)) return e;
  if (!r.Exists()) return err::kPathNotFound;
  std::string folder = r.Host();
  if (!IsFolder(folder)) return err::kPathNotFound;

  std::vector<std::string> names = ReadFolder(folder);
  // Aliases are made for every entry at once, so the mask can match either the long name or its
  // short alias.
  std::map<std::string, std::string> aliases = book_.Aliases(folder, names, names);
  for (const std::string& name : names) {
    auto it = aliases.find(name);
    std::string short_name = it == aliases.end() ? std::string() : it->second;
    if (!base::WildcardMatch(mask, name) && (short_name.empty() || !base::WildcardMatch(mask, short_name))) {
      continue;
    }
    std::string host = JoinHost(folder, name);
    struct stat st;
    // An entry that vanished between readdir and stat is skipped.
    if (!StatPath(host, &st)) continue;
    FileEntry entry;
    FillEntry(host, name, short_name, st, &entry);
    entries->push_back(std::move(entry));
  }
  // No match gives kFileNotFound, even when the folder exists.
  if (entries->empty()) return err::kFileNotFound;
  // Sorts without regard to case, and byte order breaks ties between names that differ only in
  // case, so the order is total and the same on every call.
  std::sort(entries->begin(), entries->end(), [](const FileEntry& a, const FileEntry& b) {
    int c = base::CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return err::kSuccess;
}

Win32Error SimFileSystem::CreateFolder(const std::string& path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  // The drive root always exists and cannot be created, so this is access denied.
  if (r.IsRoot()) return err::kAccessDenied;
  if (r.Exists()) return err::kAlreadyExists;
  if (Win32Error e = r.NeedParent()) return e;
  std::string host = r.Host();
  // Mode 0777 leaves the final permissions to the process umask.
  if (mkdir(host.c_str(), 0777) != 0) return Win32FromErrno(errno);
  // Clears any record that an earlier entry at this host path left behind, so the new folder
  // starts with no stored bits and no alias.
  book_.Forget(host);
  return err::kSuccess;
}

Win32Error SimFileSystem::CreateFolderTree(const std::string& path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  // An existing folder is success, while an existing file at the path is kAlreadyExists.
  if (r.Exists()) return IsFolder(r.Host()) ? err::kSuccess : err::kAlreadyExists;
  if (r.blocked) return err::kPathNotFound;
  // Creates the missing components in order, starting at the first one missing. EEXIST for
  // something that is now a folder is accepted. A not-found error becomes kPathNotFound, because
  // the missing piece is a folder.
  for (size_t k = r.existing; k < r.names.size(); ++k) {
    std::string host = r.HostOf(k + 1);
    if (mkdir(host.c_str(), 0777) != 0) {
      if (errno == EEXIST && IsFolder(host)) continue;
      Win32Error e = Win32FromErrno(errno);
      return e == err::kFileNotFound ? err::kPathNotFound : e;
    }
    book_.Forget(host);
  }
  return err::kSuccess;
}

Win32Error SimFileSystem::RemoveFolder(const std::string& path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  // A drive root cannot be removed.
  if (r.IsRoot()) return err::kAccessDenied;
  std::string host = r.Host();
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Win32FromErrno(errno);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes away by itself; its target is not touched.
    if (!IsFolder(host)) return err::kDirectory;
    if (unlink(host.c_str()) != 0) return Win32FromErrno(errno);
    book_.Forget(host);
    return err::kSuccess;
  }
  if (!S_ISDIR(st.st_mode)) return err::kDirectory;
  // A folder whose record in book_ says read-only is refused before the descriptor check.
  if (AttributesOf(host, st) & attr::kReadOnly) return err::kAccessDenied;
  if (Win32Error e = Guard(st, kDeleteRight)) return e;
  if (rmdir(host.c_str()) != 0) {
    // Some systems report a non-empty folder as EEXIST rather than ENOTEMPTY, and both map to
    // kDirNotEmpty.
    if (errno == ENOTEMPTY || errno == EEXIST) return err::kDirNotEmpty;
    return Win32FromErrno(errno);
  }
  book_.Forget(host);
  return err::kSuccess;
}

// The image of a program running on the machine is in use: it can be
// read and renamed, not written or deleted.
bool SimFileSystem::RunsAsProgram(const struct stat& st) {
  return S_ISREG(st.st_mode) && IsRunningProgramImage(machine_dir_, st.st_dev, st.st_ino);
}

Win32Error SimFileSystem::DeleteFile(const std::string& path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  if (r.IsRoot()) return err::kAccessDenied;
  std::string host = r.Host();
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Win32FromErrno(errno);
  // Folders are removed with RemoveFolder; here they are access denied.
  if (S_ISDIR(st.st_mode)) return err::kAccessDenied;
  // A link is removed without looking at its target's write bit. Only the link itself is unlinked.
  if (!S_ISLNK(st.st_mode) && IsReadOnlyFile(st)) return err::kAccessDenied;
  if (Win32Error e = Guard(st, kDeleteRight)) return e;
  // A file locked with flock by another description, or running as a program, cannot be deleted.
  if (Win32Error e = ProbeInUse(host)) return e;
  if (RunsAsProgram(st)) return err::kSharingViolation;
  if (unlink(host.c_str()) != 0) return Win32FromErrno(errno);
  ForgetMarked(st);
  book_.Forget(host);
  // st was read before the unlink, so its link count still tells whether the data is now gone.
  GiveIfLast(r.drive, st);
  return err::kSuccess;
}

Win32Error SimFileSystem::RecordPending(const std::string& from, const std::string& to, uint32_t flags) {
  std::string full_from, full_to;
  // Both paths only need to be absolute. They are stored normalized and are not resolved, so the
  // files need not exist yet.
  if (Win32Error e = GetFullPath(from, &full_from)) return e;
  if (!to.empty()) {
    if (Win32Error e = GetFullPath(to, &full_to)) return e;
  }
  std::vector<std::string> items;
  RegValue current;
  Win32Error e = registry_.GetValue(RegRoot::kLocalMachine, kSessionManager, kPendingValue, RegView::k64,
                                    &current);
  if (e == err::kSuccess) {
    items = DecodePendingList(current.data);
    // An odd count from a damaged value drops the unpaired last item, keeping the pairs aligned.
    if (items.size() % 2) items.pop_back();
  } else if (e != err::kFileNotFound) {
    return e;
  }
  items.push_back(kNtPrefix + full_from);
  if (to.empty()) {
    // An empty second item records a deletion.
    items.emplace_back();
  } else {
    // ProcessPendingRenames reads the '!' back as kReplaceExisting.
    items.push_back(((flags & move::kReplaceExisting) ? "!" : "") + std::string(kNtPrefix) + full_to);
  }
  // The key is created first, in case it does not exist yet.
  if (Win32Error c = registry_.CreateKey(RegRoot::kLocalMachine, kSessionManager, RegView::k64)) return c;
  RegValue value;
  value.type = regtype::kMultiSz;
  value.data = EncodePendingList(items);
  return registry_.SetValue(RegRoot::kLocalMachine, kSessionManager, kPendingValue, RegView::k64, value);
}

Win32Error SimFileSystem::MoveFile(const std::string& from, const std::string& to, uint32_t flags) {
  if (flags & move::kDelayUntilReboot) {
    // Delay together with copy-allowed is refused as an invalid parameter.
    if (flags & move::kCopyAllowed) return err::kInvalidParameter;
    return RecordPending(from, to, flags);
  }
  Resolved src, dst;
  if (Win32Error e = Resolve(from, &src)) return e;
  if (Win32Error e = src.NeedExisting()) return e;
  // An empty target is accepted only on the delayed path, where it means delete.
  if (to.empty()) return err::kPathNotFound;
  if (Win32Error e = Resolve(to, &dst)) return e;
  if (Win32Error e = dst.NeedParent()) return e;
  if (src.IsRoot() || dst.IsRoot()) return err::kAccessDenied;

  std::string src_host = src.Host();
  struct stat sst;
  if (lstat(src_host.c_str(), &sst) != 0) return Win32FromErrno(errno);
  const bool src_is_folder = S_ISDIR(sst.st_mode);
  if (Win32Error e = Guard(sst, kDeleteRight)) return e;
  // An existing target is spelled with its stored name, and a missing one as it was given. If the
  // target resolves to the source's own entry, the two names match without regard to case.
  std::string target = dst.Exists() ? dst.Host() : JoinHost(dst.ParentHost(), dst.given.back());
  const bool same_entry = dst.Exists() && target == src_host;
  if (same_entry) {
    // A change of letter case only.
    target = JoinHost(dst.ParentHost(), dst.given.back());
    // The same spelling means there is nothing to do.
    if (target == src_host) return err::kSuccess;
  }
  // A file in use may be renamed on its own volume (as a loaded program
  // can), but not moved to another one, which copies and deletes it.
  if (!src_is_folder && src.drive != dst.drive) {
    if (Win32Error e = ProbeInUse(src_host)) return e;
    if (RunsAsProgram(sst)) return err::kSharingViolation;
  }
  // Filled before the rename, so that its link count from before the replacement is known
  // afterwards for GiveIfLast.
  struct stat replaced {};  // the target a same-drive rename replaces
  if (dst.Exists() && !same_entry) {
    if (!(flags & move::kReplaceExisting)) return err::kAlreadyExists;
    struct stat& tst = replaced;
    if (stat(target.c_str(), &tst) != 0) return Win32FromErrno(errno);
    // Only a file may replace a file. A folder on either side, or a read-only target, is refused.
    if (S_ISDIR(tst.st_mode) || src_is_folder || IsReadOnlyFile(tst)) return err::kAccessDenied;
    if (Win32Error e = Guard(tst, kDeleteRight)) return e;
    // A target locked with flock, or running as a program, cannot be replaced.
    if (ProbeInUse(target) || RunsAsProgram(tst)) return err::kAccessDenied;
  }

  if (src.drive == dst.drive) {
    struct stat tst;
    if (dst.Exists() && !same_entry && stat(target.c_str(), &tst) == 0 && tst.st_dev == sst.st_dev &&
        tst.st_ino == sst.st_ino) {
      // Two names of one file: rename(2) would keep both, Windows keeps one.
      if (unlink(src_host.c_str()) != 0) return Win32FromErrno(errno);
      book_.Forget(src_host);
      return err::kSuccess;
    }
    // rename(2) replaces an existing file target in one step, and book_ moves the source's record
    // to the new path.
    if (rename(src_host.c_str(), target.c_str()) == 0) {
      book_.Moved(src_host, target);
      if (dst.Exists() && !same_entry) GiveIfLast(dst.drive, replaced);
      return err::kSuccess;
    }
    // EXDEV means the two paths lie on different host file systems, so the move falls through to
    // copy and delete.
    if (errno != EXDEV) {
      Win32Error e = Win32FromErrno(errno);
      return e == err::kFileNotFound ? err::kPathNotFound : e;
    }
  }
  // Only files move across drives, and only with kCopyAllowed. The copy passes fail_if_exists as
  // false, because replacing an existing target was already checked above.
  if (!(flags & move::kCopyAllowed) || src_is_folder) return err::kNotSameDevice;
  if (Win32Error e = CopyResolved(src, dst, false, {})) return e;
  // The source is unlinked only after a complete copy, and its clusters come back if that was its
  // last link.
  if (unlink(src_host.c_str()) != 0) return Win32FromErrno(errno);
  book_.Forget(src_host);
  GiveIfLast(src.drive, sst);
  return err::kSuccess;
}

Win32Error SimFileSystem::CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
                                   const CopyProgress& progress) {
  Resolved src, dst;
  if (Win32Error e = Resolve(from, &src)) return e;
  if (Win32Error e = src.NeedExisting()) return e;
  if (Win32Error e = Resolve(to, &dst)) return e;
  if (Win32Error e = dst.NeedParent()) return e;
  if (dst.IsRoot()) return err::kAccessDenied;
  // A drive root given as the source is a folder, so CopyResolved refuses it.
  return CopyResolved(src, dst, fail_if_exists, progress);
}

Win32Error SimFileSystem::CopyResolved(const Resolved& src, const Resolved& dst, bool fail_if_exists,
                                       const CopyProgress& progress) {
  std::string src_host = src.Host();
  std::string target = dst.Exists() ? dst.Host() : JoinHost(dst.ParentHost(), dst.given.back());
  struct stat sst;
  if (stat(src_host.c_str(), &sst) != 0) return Win32FromErrno(errno);
  // Folders are not copied.
  if (S_ISDIR(sst.st_mode)) return err::kAccessDenied;
  uint64_t old_clusters = 0;  // what the target occupied before
  bool target_marked = false;  // the replaced file keeps its own descriptor
  if (dst.Exists()) {
    // Copying a file onto itself would truncate the source before reading it.
    if (target == src_host) return err::kSharingViolation;
    if (fail_if_exists) return err::kFileExists;
    struct stat tst;
    if (stat(target.c_str(), &tst) != 0) return Win32FromErrno(errno);
    // The target's old size is kept so that only the difference is charged.
    old_clusters = ClusterBytes(static_cast<uint64_t>(tst.st_size));
    // Another name of the source itself: truncating it would lose the data.
    if (tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) return err::kSharingViolation;
    if (S_ISDIR(tst.st_mode) || IsReadOnlyFile(tst)) return err::kAccessDenied;
    if (Win32Error e = Guard(tst, kWriteDataRight)) return e;
    if (RunsAsProgram(tst)) return err::kSharingViolation;
    // The copy keeps the target's own S_ISVTX mark instead of taking the source's.
    target_marked = (tst.st_mode & S_ISVTX) != 0;
  }

  int in = open(src_host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return Win32FromErrno(errno);
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } close_in{in};
  // The source takes a shared lock and the target an exclusive one. A copy therefore fails if
  // another description holds an exclusive lock on the source, or any lock on the target.
  if (Win32Error e = LockOrFail(in, false)) return e;

  // No O_TRUNC here: the target is emptied only after both locks and the space charge succeed, so
  // a refused copy leaves an existing target's data untouched.
  int out = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (out < 0) return Win32FromErrno(errno);
  Closer close_out{out};
  if (Win32Error e = LockOrFail(out, true)) return e;
  // The drive is charged for the whole copy before the target changes; a
  // copy that does not fit leaves an existing target as it was.
  // The target's old bookkeeping goes in the same transaction (one commit
  // per copy).
  const uint64_t new_clusters = ClusterBytes(static_cast<uint64_t>(sst.st_size));
  Win32Error charged = err::kSuccess;
  try {
    store_.Transaction([&] {
      // Only the difference between the rounded sizes is charged or given back. A 10-cluster
      // source over a 4-cluster target takes 6 clusters' worth; over a 12-cluster target, 2 go
      // back.
      if (new_clusters > old_clusters) {
        charged = space_.Take(dst.drive, dst.root, new_clusters - old_clusters);
      } else {
        space_.Give(dst.drive, old_clusters - new_clusters);
      }
      if (charged) return false;
      book_.Forget(target);
      return true;
    });
  } catch (const std::exception&) {
    // A store failure during the charge is reported as kNotReady.
    charged = err::kNotReady;
  }
  if (charged) {
    // A target this call created is removed again, while an existing one is left as it was.
    if (!dst.Exists()) {
      close(out);
      out = -1;
      unlink(target.c_str());
      book_.Forget(target);
    }
    return charged;
  }
  auto fail = [&](Win32Error e) {
    // The target goes; the charge follows what is left of its file.
    struct stat left {};
    const bool counted = fstat(out, &left) == 0;
    close(out);
    out = -1;
    unlink(target.c_str());
    book_.Forget(target);
    // A target with other links keeps its data after the unlink, and that data stays charged, so
    // only the rest is given back. When it was the only link, the whole new charge returns.
    const uint64_t kept = counted && left.st_nlink > 1 ? ClusterBytes(static_cast<uint64_t>(left.st_size)) : 0;
    if (new_clusters > kept) space_.Give(dst.drive, new_clusters - kept);
    return e;
  };
  // Emptying waits until here, after the charge and the locks.
  if (ftruncate(out, 0) != 0) return fail(Win32FromErrno(errno));

  const uint64_t total = static_cast<uint64_t>(sst.st_size);
  uint64_t done = 0;
  // The callback sees 0 first, then the running total after each 64 KiB chunk; returning false
  // aborts and removes the target.
  if (progress && !progress(done, total)) return fail(err::kRequestAborted);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) {
      // Interrupted reads and writes are retried, and the inner loop moves off forward to finish
      // short writes.
      if (errno == EINTR) continue;
      return fail(Win32FromErrno(errno));
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buffer.data() + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(Win32FromErrno(errno));
      }
      off += w;
    }
    done += static_cast<uint64_t>(n);
    if (progress && !progress(done, total)) return fail(err::kRequestAborted);
  }
  // The copy keeps the source's last-write time and read-only bit.
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = sst.st_mtim;
  futimens(out, times);
  // The source's mode is used with its sticky bit cleared, then the target's own mark is applied
  // again, so a read-only source gives a read-only copy.
  fchmod(out, (sst.st_mode & 07777 & ~mode_t{S_ISVTX}) | (target_marked ? S_ISVTX : 0));
  struct stat tst;
  if (fstat(out, &tst) != 0) return fail(Win32FromErrno(errno));

  // Hidden and system come from the source's record, and archive is always set. A source without a
  // record leaves the target with none, which reads as archive anyway.
  std::optional<uint32_t> bits = book_.GetBits(src_host, sst.st_dev, sst.st_ino, sst.st_nlink > 1);
  if (bits) book_.SetBits(target, tst.st_dev, tst.st_ino, (*bits & kStoredBits) | attr::kArchive);
  return err::kSuccess;
}

Win32Error SimFileSystem::CreateHardLink(const std::string& link, const std::string& existing) {
  Resolved src, dst;
  if (Win32Error e = Resolve(existing, &src)) return e;
  if (Win32Error e = src.NeedExisting()) return e;
  if (Win32Error e = Resolve(link, &dst)) return e;
  if (dst.Exists()) return err::kAlreadyExists;
  if (Win32Error e = dst.NeedParent()) return e;
  // Both names must be on the same drive letter. link(2) still fails with its own errno if the two
  // lie on different host file systems.
  if (src.drive != dst.drive) return err::kNotSameDevice;
  std::string src_host = src.Host();
  struct stat sst;
  if (stat(src_host.c_str(), &sst) != 0) return Win32FromErrno(errno);
  if (S_ISDIR(sst.st_mode)) return err::kAccessDenied;
  std::string target = dst.Host();
  if (::link(src_host.c_str(), target.c_str()) != 0) return Win32FromErrno(errno);
  // The new name starts with no record of its own in book_.
  book_.Forget(target);
  return err::kSuccess;
}

Win32Error SimFileSystem::GetLinkCount(const std::string& path, uint32_t* count) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  struct stat st;
  if (stat(r.Host().c_str(), &st) != 0) return Win32FromErrno(errno);
  *count = static_cast<uint32_t>(st.st_nlink);
  return err::kSuccess;
}

Win32Error SimFileSystem::Open(const std::string& path, OpenMode mode, ShareMode share,
                               std::unique_ptr<File>* file) {
  file->reset();
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  // Read and read-write need an existing file, while write and append may create one in an
  // existing folder.
  const bool must_exist = mode == OpenMode::kRead || mode == OpenMode::kReadWrite;
  if (Win32Error e = must_exist ? r.NeedExisting() : r.NeedParent()) return e;
  if (r.IsRoot()) return err::kAccessDenied;
  const bool writes = mode != OpenMode::kRead;
  std::string host = r.Exists() ? r.Host() : JoinHost(r.ParentHost(), r.given.back());
  const bool existed = r.Exists();
  if (existed) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return Win32FromErrno(errno);
    // Folders, FIFOs and sockets are refused; writes are further refused for read-only files and
    // running programs.
    if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return err::kAccessDenied;
    if (writes && IsReadOnlyFile(st)) return err::kAccessDenied;
    if (writes)
      if (Win32Error e = Guard(st, kWriteDataRight)) return e;
    if (writes && RunsAsProgram(st)) return err::kSharingViolation;
  }
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) return Win32FromErrno(errno);
  // Exclusive share takes LOCK_EX and any other share LOCK_SH, so shared opens coexist and an
  // exclusive one conflicts with all others.
  if (Win32Error e = LockOrFail(fd, share == ShareMode::kExclusive)) {
    close(fd);
    return e;
  }
  // Truncation waits for the lock, so a file in use keeps its content.
  const bool accounted = writes && space_.Capacity(r.drive).has_value();
  if (mode == OpenMode::kWrite) {
    struct stat before {};
    const bool sized = existed && accounted && fstat(fd, &before) == 0;
    if (ftruncate(fd, 0) != 0) {
      Win32Error e = Win32FromErrno(errno);
      close(fd);
      return e;
    }
    // The old size is given back only after truncation has succeeded.
    if (sized) space_.Give(r.drive, ClusterBytes(static_cast<uint64_t>(before.st_size)));
  }
  // A new file starts with no record in book_. An existing file opened for writing gains the
  // archive bit when its record lacks it; a file without a record already reads as archive.
  if (!existed) {
    book_.Forget(host);
  } else if (writes) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      std::optional<uint32_t> bits = book_.GetBits(host, st.st_dev, st.st_ino, st.st_nlink > 1);
      if (bits && !(*bits & attr::kArchive)) book_.SetBits(host, st.st_dev, st.st_ino, *bits | attr::kArchive);
    }
  }
  if (accounted) {
    *file = std::make_unique<SimFile>(fd, &space_, r.drive, r.root, mode == OpenMode::kAppend);
  } else {
    *file = std::make_unique<SimFile>(fd);
  }
  return err::kSuccess;
}

Win32Error SimFileSystem::GetFullPath(const std::string& path, std::string* full) {
  // Only normalizes the text. A relative path is refused rather than resolved against a current
  // folder, and the path need not exist.
  if (path.empty()) return err::kInvalidName;
  std::string norm = base::NormalizeWindowsPath(path);
  if (!base::IsAbsolutePath(norm)) return err::kPathNotFound;
  *full = norm;
  return err::kSuccess;
}

Win32Error SimFileSystem::GetShortPath(const std::string& path, std::string* short_path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  std::string out = std::string(1, r.drive) + ":\\";
  // Each component is replaced by its alias within its parent, HostOf(k). Components that are
  // already short, or have no alias, stay as they are.
  for (size_t k = 0; k < r.names.size(); ++k) {
    std::string alias = ShortNameOf(r.HostOf(k), r.names[k]);
    out += (k ? "\\" : "") + (alias.empty() ? r.names[k] : alias);
  }
  *short_path = out;
  return err::kSuccess;
}

Win32Error SimFileSystem::GetLongPath(const std::string& path, std::string* long_path) {
  Resolved r;
  if (Win32Error e = Resolve(path, &r)) return e;
  if (Win32Error e = r.NeedExisting()) return e;
  *long_path = r.WindowsPath();
  return err::kSuccess;
}

std::optional<uint64_t> SimFileSystem::FactNumber(const std::string& name) {
  try {
    std::optional<std::string> text = store_.GetFact(name);
    if (!text) return std::nullopt;
    // A missing fact or a store error gives nullopt. The text may start with blanks and a plus
    // sign.
    return base::ParseInteger<uint64_t>(*text, {.plus = true, .blanks = base::Blanks::kLeading});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Win32Error SimFileSystem::GetVolumeSpace(const std::string& path, uint64_t* free_bytes,
                                         uint64_t* total_bytes) {
  char letter = base::DriveLetterOf(base::NormalizeWindowsPath(path));
  if (!letter) return err::kPathNotFound;
  std::optional<std::string> root = DriveRoot(letter);
  if (!root) return err::kPathNotFound;
  if (std::optional<uint64_t> capacity = space_.Capacity(letter)) {
    // A drive of a given size: what its files do not occupy is free.
    const uint64_t used = space_.Used(letter, *root);
    *total_bytes = *capacity;
    *free_bytes = used < *capacity ? *capacity - used : 0;
    return err::kSuccess;
  }
  // Otherwise facts such as drive.c.free and drive.c.total override the host's numbers, and
  // statvfs runs only when one of them is missing. f_bavail counts the blocks open to unprivileged
  // users.
  std::string prefix = std::string("drive.") + static_cast<char>(std::tolower(letter)) + ".";
  std::optional<uint64_t> free_fact = FactNumber(prefix + "free");
  std::optional<uint64_t> total_fact = FactNumber(prefix + "total");
  struct statvfs vfs {};
  if ((!free_fact || !total_fact) && statvfs(root->c_str(), &vfs) != 0) return Win32FromErrno(errno);
  *free_bytes = free_fact ? *free_fact : static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *total_bytes = total_fact ? *total_fact : static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return err::kSuccess;
}

Win32Error SimFileSystem::RecountSpace(char letter, uint64_t* used) {
  std::optional<std::string> root = DriveRoot(letter);
  if (!root) return err::kPathNotFound;
  // Only drives with a capacity can be recounted, and store errors become kNotReady.
  if (!space_.Capacity(letter)) return err::kNotSupported;
  try {
    *used = space_.Recount(letter, *root);
  } catch (const std::exception&) {
    return err::kNotReady;
  }
  return err::kSuccess;
}

DriveType SimFileSystem::GetDriveType(const std::string& root) {
  std::string_view p = root;
  // Removes the four characters of the long-path prefix.
  if (base::HasLongPathPrefix(p)) p.remove_prefix(4);
  // Accepts only "X:", "X:\" or "X:/". Anything longer, such as a folder path, is kNoRootDir.
  bool shape = (p.size() == 2 || (p.size() == 3 && (p[2] == '\\' || p[2] == '/'))) && p[1] == ':';
  if (!shape) return DriveType::kNoRootDir;
  char letter = base::DriveLetterOf(p);
  if (!letter || !DriveRoot(letter)) return DriveType::kNoRootDir;
  std::optional<uint64_t> type =
      FactNumber(std::string("drive.") + static_cast<char>(std::tolower(letter)) + ".type");
  // A type fact is used when it is no larger than kRamDisk's value; otherwise, or when there is no
  // fact, the drive is fixed.
  if (type && *type <= static_cast<uint64_t>(DriveType::kRamDisk)) return static_cast<DriveType>(*type);
  return DriveType::kFixed;
}

void SimFileSystem::SetDriveType(char letter, DriveType type) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return;
  // A store failure leaves the type as it was and is not reported.
  try {
    store_.SetFact(std::string("drive.") + static_cast<char>(std::tolower(letter)) + ".type",
                   std::to_string(static_cast<uint32_t>(type)));
  } catch (const std::exception&) {
  }
}

// Lists the dosdevices entries shaped like "c:" whose links reach a folder, uppercased and sorted.
// An entry present in both cases counts once.
std::string SimFileSystem::LogicalDrives() {
  std::string letters;
  for (const std::string& name : ReadFolder(machine_dir_ + "/dosdevices")) {
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letters.find(letter) == std::string::npos && DriveRoot(letter)) letters.push_back(letter);
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

Win32Error SimFileSystem::ProcessPendingRenames() {
  RegValue value;
  Win32Error e = registry_.GetValue(RegRoot::kLocalMachine, kSessionManager, kPendingValue, RegView::k64,
                                    &value);
  // No value means nothing is pending.
  if (e == err::kFileNotFound) return err::kSuccess;
  if (e != err::kSuccess) return e;
  std::vector<std::string> items = DecodePendingList(value.data);
  auto strip = [](std::string s) {
    if (s.compare(0, 4, kNtPrefix) == 0) s.erase(0, 4);
    return s;
  };
  Win32Error first = err::kSuccess;
  // Pairs run in their stored order, and an unpaired last item is ignored.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    std::string from = strip(items[i]);
    std::string to = items[i + 1];
    Win32Error r;
    if (to.empty()) {
      // Nothing runs during a restart, so read-only is no obstacle.
      Resolved src;
      r = Resolve(from, &src);
      if (!r) r = src.NeedExisting();
      if (!r) {
        std::string host = src.Host();
        if (IsFolder(host)) {
          r = RemoveFolder(from);
        } else {
          struct stat st {};
          const bool known = lstat(host.c_str(), &st) == 0;
          r = unlink(host.c_str()) == 0 ? err::kSuccess : Win32FromErrno(errno);
          if (!r) book_.Forget(host);
          // st was read before the unlink, so GiveIfLast sees the link count from before removal.
          if (!r && known) GiveIfLast(src.drive, st);
        }
      }
      // A deletion whose file is already gone has nothing left to do.
      if (r == err::kFileNotFound || r == err::kPathNotFound) r = err::kSuccess;
    } else {
      uint32_t flags = 0;
      // to[0] is read only when to is not empty.
      if (to[0] == '!') {
        flags |= move::kReplaceExisting;
        to.erase(0, 1);
      }
      r = MoveFile(from, strip(to), flags);
    }
    // Every pair is attempted, and the first error is the one returned.
    if (r && !first) first = r;
  }
  // The value is deleted even when some operations failed, so those are not retried on the next
  // run. A deletion error is reported only when nothing else failed.
  Win32Error d = registry_.DeleteValue(RegRoot::kLocalMachine, kSessionManager, kPendingValue, RegView::k64);
  if (!first && d && d != err::kFileNotFound) first = d;
  return first;
}

}  // namespace kestrawl::platform::sim
