// An open host file behind the File interface. It owns the descriptor (and
// with it the flock that stands for the share mode) and closes it when
// destroyed. On a drive whose space is accounted, a write that makes the
// file take more clusters takes them from the drive first (ERROR_DISK_FULL,
// nothing written, when they do not fit).
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/sim/sim_fs_space.h"

namespace kestrawl::platform::sim {

class SimFile : public File {
 public:
  explicit SimFile(int fd) : fd_(fd) {}
  // A file on an accounted drive (letter, host root); `append` for a
  // descriptor opened with O_APPEND, whose writes go to the end.
  SimFile(int fd, SimFsSpace* space, char letter, std::string root, bool append)
      : fd_(fd), space_(space), letter_(letter), root_(std::move(root)), append_(append) {}
  ~SimFile() override;
  SimFile(const SimFile&) = delete;
  SimFile& operator=(const SimFile&) = delete;

  Win32Error Read(void* buffer, size_t size, size_t* read) override;
  Win32Error Write(const void* data, size_t size) override;
  Win32Error Seek(uint64_t offset) override;
  Win32Error Size(uint64_t* size) override;

 private:
  int fd_;
  SimFsSpace* space_ = nullptr;
  char letter_ = 0;
  std::string root_;
  bool append_ = false;
};

}  // namespace kestrawl::platform::sim
