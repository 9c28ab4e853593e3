/*
 * SimFile's methods map each File call onto one descriptor with read, write, lseek and fstat,
 * retrying calls cut short by a signal and turning errno into a Win32 error; only Write touches
 * the drive's space counter, taking the clusters a write adds before any byte is written.
 */
#include "platform/sim/sim_fs_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/sim/sim_fs_errno.h"

namespace kestrawl::platform::sim {

SimFile::~SimFile() { close(fd_); }

Win32Error SimFile::Read(void* buffer, size_t size, size_t* read_count) {
  *read_count = 0;
  // EINTR restarts the read; zero bytes at end of file is a success with a count of 0.
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      *read_count = static_cast<size_t>(n);
      return err::kSuccess;
    }
    if (errno != EINTR) return Win32FromErrno(errno);
  }
}

Win32Error SimFile::Write(const void* data, size_t size) {
  uint64_t end = 0;  // the file's size after the write, as accounted
  if (space_ && size > 0) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return Win32FromErrno(errno);
    const uint64_t before = static_cast<uint64_t>(st.st_size);
    uint64_t position = before;
    // Under O_APPEND the write lands at the current size, whatever the file offset.
    if (!append_) {
      const off_t at = lseek(fd_, 0, SEEK_CUR);
      if (at < 0) return Win32FromErrno(errno);
      position = static_cast<uint64_t>(at);
    }
    // Only growth past the last allocated cluster is taken: with size 5000, offset 4000 and 3000
    // bytes, end is 7000 and both round to 8192, so nothing is taken.
    end = std::max(before, position + size);
    if (Win32Error e = space_->Take(letter_, root_, ClusterBytes(end) - ClusterBytes(before))) return e;
  }
  // A write that fails part way gives back the clusters it did not fill.
  auto give_back = [&](Win32Error e) {
    struct stat st;
    if (space_ && end && fstat(fd_, &st) == 0 && ClusterBytes(end) > ClusterBytes(static_cast<uint64_t>(st.st_size)))
      space_->Give(letter_, ClusterBytes(end) - ClusterBytes(static_cast<uint64_t>(st.st_size)));
    return e;
  };
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_back(Win32FromErrno(errno));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return err::kSuccess;
}

Win32Error SimFile::Seek(uint64_t offset) {
  // off_t is signed, so larger offsets are refused before the cast.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return err::kInvalidParameter;
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Win32FromErrno(errno);
  return err::kSuccess;
}

Win32Error SimFile::Size(uint64_t* size) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return Win32FromErrno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return err::kSuccess;
}

}  // namespace kestrawl::platform::sim
