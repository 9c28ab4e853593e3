/*
 * Finds the data appended after an executable image by taking ComputeStubSize's end offset, either
 * from bytes already in memory or by opening the file, seeking there and reading the rest.
 */
#include "bootstrap/appended_data.h"

#include <memory>

#include "bootstrap/stub_size.h"

namespace kestrawl::bootstrap {

namespace err = platform::err;

std::optional<std::string_view> AppendedBytes(std::string_view file) {
  const std::optional<uint64_t> end = ComputeStubSize(file);
  if (!end) return std::nullopt;
  // Everything from the image's end to the end of the file is the appended data; it is empty when
  // the two offsets coincide.
  return file.substr(static_cast<size_t>(*end));
}

platform::Win32Error ReadAppendedBytesOfFile(platform::FileSystem& file_system, const std::string& path,
                                             std::string* bytes) {
  uint64_t end = 0;
  platform::Win32Error error = ComputeStubSizeOfFile(file_system, path, &end);
  if (error != err::kSuccess) return error;
  std::unique_ptr<platform::File> file;
  error = file_system.Open(path, platform::OpenMode::kRead, platform::ShareMode::kShared, &file);
  if (error != err::kSuccess) return error;
  uint64_t size = 0;
  if ((error = file->Size(&size)) != err::kSuccess) return error;
  bytes->clear();
  // A file no longer than its image has nothing appended: the result is success with *bytes empty.
  if (size <= end) return err::kSuccess;
  if ((error = file->Seek(end)) != err::kSuccess) return error;
  std::string data(static_cast<size_t>(size - end), '\0');
  size_t got = 0;
  if ((error = file->Read(data.data(), data.size(), &got)) != err::kSuccess) return error;
  // A short read shrinks the result instead of failing.
  data.resize(got);
  *bytes = std::move(data);
  return err::kSuccess;
}

}  // namespace kestrawl::bootstrap
