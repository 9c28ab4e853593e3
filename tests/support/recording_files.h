// A file system that records the calls which put content or a marker on
// the disk, in order: "copy TARGET", "move TARGET", "flush PATH",
// "write PATH" (an open for anything but reading). Tests of durability
// check their order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

namespace kestrawl::testing {

class RecordingFiles : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::vector<std::string> events;

  platform::Win32Error CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
                                const platform::CopyProgress& progress) override {
    events.push_back("copy " + to);
    return target_.CopyFile(from, to, fail_if_exists, progress);
  }
  platform::Win32Error MoveFile(const std::string& from, const std::string& to, uint32_t flags) override {
    events.push_back("move " + to);
    return target_.MoveFile(from, to, flags);
  }
  platform::Win32Error FlushToDisk(const std::string& path) override {
    events.push_back("flush " + path);
    return target_.FlushToDisk(path);
  }
  platform::Win32Error Open(const std::string& path, platform::OpenMode mode, platform::ShareMode share,
                            std::unique_ptr<platform::File>* file) override {
    if (mode != platform::OpenMode::kRead) events.push_back("write " + path);
    return target_.Open(path, mode, share, file);
  }
};

}  // namespace kestrawl::testing
