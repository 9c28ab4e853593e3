#include "platform/sim/sim_fs_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "base/number_text.h"

namespace kestrawl::platform::sim {

namespace {

std::string KeyOf(char letter) { return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))); }

std::optional<uint64_t> NumberOf(const std::string& text) {
  return base::ParseInteger<uint64_t>(text, {.plus = true, .blanks = base::Blanks::kLeading});
}

}  // namespace

std::optional<uint64_t> SimFsSpace::Capacity(char letter) {
  const std::string prefix = "drive." + KeyOf(letter) + ".";
  std::optional<uint64_t> total, free_bytes;
  try {
    Statement st(store_.db(), "SELECT name, value FROM facts WHERE name IN (?, ?)");
    st.Bind(1, prefix + "total").Bind(2, prefix + "free");
    while (st.Step()) {
      (st.Text(0) == prefix + "total" ? total : free_bytes) = NumberOf(st.Text(1));
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A fixed free-space fact stands for a drive whose files do not matter.
  if (free_bytes) return std::nullopt;
  return total;
}

std::optional<uint64_t> SimFsSpace::Stored(const std::string& key) {
  Statement st(store_.db(), "SELECT used FROM drive_space WHERE drive = ? AND stale = 0");
  st.Bind(1, key);
  if (st.Step()) return static_cast<uint64_t>(st.Int(0));
  return std::nullopt;
}

void SimFsSpace::Store(const std::string& key, uint64_t used) {
  Statement st(store_.db(), "INSERT INTO drive_space(drive, used, stale) VALUES(?, ?, 0) "
                            "ON CONFLICT(drive) DO UPDATE SET used = excluded.used, stale = 0");
  st.Bind(1, key).Bind(2, static_cast<int64_t>(used));
  st.Step();
}

Win32Error SimFsSpace::Take(char letter, const std::string& root, uint64_t bytes) {
  if (bytes == 0) return err::kSuccess;
  std::optional<uint64_t> capacity = Capacity(letter);
  if (!capacity) return err::kSuccess;
  if (bytes > *capacity) return err::kDiskFull;
  const std::string key = KeyOf(letter);
  try {
    {
      // One statement, atomic for every process on the machine.
      Statement st(store_.db(),
                   "UPDATE drive_space SET used = used + ?1 WHERE drive = ?2 AND stale = 0 AND used + ?1 <= ?3 "
                   "RETURNING used");
      st.Bind(1, static_cast<int64_t>(bytes)).Bind(2, key).Bind(3, static_cast<int64_t>(*capacity));
      if (st.Step()) return err::kSuccess;
    }
    // Full, or the counter is missing or stale: decide under the write lock.
    Win32Error result = err::kSuccess;
    store_.Transaction([&] {
      std::optional<uint64_t> used = Stored(key);
      if (!used) used = Walk(root);
      if (*used + bytes > *capacity) {
        result = err::kDiskFull;
      } else {
        *used += bytes;
      }
      Store(key, *used);
      return true;
    });
    return result;
  } catch (const std::exception&) {
    // The database is unusable (locked too long, damaged): the write fails
    // as it would on a drive that cannot be written.
    return err::kNotReady;
  }
}

void SimFsSpace::Give(char letter, uint64_t bytes) {
  if (bytes == 0) return;
  try {
    Statement st(store_.db(),
                 "UPDATE drive_space SET used = CASE WHEN used > ?1 THEN used - ?1 ELSE 0 END "
                 "WHERE drive = ?2 AND stale = 0");
    st.Bind(1, static_cast<int64_t>(bytes)).Bind(2, KeyOf(letter));
    st.Step();
  } catch (const std::exception&) {
    // A counter that cannot be lowered would only overstate the used space;
    // make the next use recount instead.
    MarkStale(letter);
  }
}

uint64_t SimFsSpace::Used(char letter, const std::string& root) {
  const std::string key = KeyOf(letter);
  try {
    // A plain read first: the write lock only for a recount.
    if (std::optional<uint64_t> stored = Stored(key)) return *stored;
    uint64_t used = 0;
    store_.Transaction([&] {
      std::optional<uint64_t> stored = Stored(key);
      used = stored ? *stored : Walk(root);
      if (!stored) Store(key, used);
      return true;
    });
    return used;
  } catch (const std::exception&) {
    return Walk(root);
  }
}

uint64_t SimFsSpace::Recount(char letter, const std::string& root) {
  uint64_t used = 0;
  store_.Transaction([&] {
    used = Walk(root);
    Store(KeyOf(letter), used);
    return true;
  });
  return used;
}

void SimFsSpace::MarkStale(char letter) {
  try {
    Statement st(store_.db(), "UPDATE drive_space SET stale = 1 WHERE drive = ? AND stale = 0");
    st.Bind(1, KeyOf(letter));
    st.Step();
  } catch (const std::exception&) {
  }
}

uint64_t SimFsSpace::Walk(const std::string& host_root) {
  // Each file takes whole clusters; a file with several names counts once.
  // Links are not followed. One pass over the drive's folders: a few
  // milliseconds for thousands of files.
  uint64_t used = 0;
  std::set<std::pair<dev_t, ino_t>> linked;
  std::vector<std::string> pending = {host_root};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    const int dir_fd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct stat st {};
      if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(folder + "/" + name);
      } else if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second) continue;
        used += ClusterBytes(static_cast<uint64_t>(st.st_size));
      }
    }
    closedir(dir);
  }
  return used;
}

}  // namespace kestrawl::platform::sim
