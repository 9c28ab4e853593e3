// The capacity of the simulated drives. A drive with a size (fact
// "drive.<letter>.total") and no fixed free space (no "drive.<letter>.free")
// is accounted: the bytes its files occupy, in whole 4 KiB clusters and once
// per file whatever its number of names, are kept as a counter in the
// machine database (table drive_space), so every process using the machine
// sees the same figure and a write that does not fit fails with
// ERROR_DISK_FULL without walking the drive. The machine's own writes and
// deletions move the counter; a walk of the drive's folder recounts it when
// the counter is missing or stale. It goes stale when a host path of the
// drive is handed out (GetNativePath: the archive program, started programs
// and tests write there behind the machine's back).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/sim/store.h"

namespace kestrawl::platform::sim {

inline constexpr uint64_t kClusterBytes = 4096;

// Bytes a file of `size` bytes occupies.
inline uint64_t ClusterBytes(uint64_t size) { return (size + kClusterBytes - 1) / kClusterBytes * kClusterBytes; }

class SimFsSpace {
 public:
  explicit SimFsSpace(SimStore& store) : store_(store) {}

  // The size of an accounted drive; nullopt when its space is not accounted.
  std::optional<uint64_t> Capacity(char letter);
  // Takes `bytes` more on the drive rooted at host folder `root`:
  // kDiskFull (nothing taken) when they do not fit. Unaccounted drives
  // always have room.
  Win32Error Take(char letter, const std::string& root, uint64_t bytes);
  // Gives `bytes` back (never below zero).
  void Give(char letter, uint64_t bytes);
  // What the drive's files occupy, from the counter (recounted first when
  // missing or stale).
  uint64_t Used(char letter, const std::string& root);
  // Walks the drive now and stores what it finds.
  uint64_t Recount(char letter, const std::string& root);
  // The counter cannot be trusted any more: the next use recounts.
  void MarkStale(char letter);

  // Bytes the files below a host folder occupy (links not followed).
  static uint64_t Walk(const std::string& host_root);

 private:
  // The counter, or nullopt when missing or stale.
  std::optional<uint64_t> Stored(const std::string& key);
  void Store(const std::string& key, uint64_t used);

  SimStore& store_;
};

}  // namespace kestrawl::platform::sim
