// Data appended to an executable image (ELF or PE): the bytes of its file
// after the image's end, found by the same rule as the stub size
// (stub_size.h). The engine's own file carries its compiled script there;
// the archive library `zel.lib` carries an engine message file there, put
// there by `kestrawl build`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace kestrawl::bootstrap {

// The bytes after the image inside `file` (the whole file): empty when
// nothing follows it; no result when `file` is not a sound image.
std::optional<std::string_view> AppendedBytes(std::string_view file);

// The same for the file at the Windows path. Returns the platform's error
// when the file cannot be read and kBadExeFormat (193) when it is not a
// sound executable image.
platform::Win32Error ReadAppendedBytesOfFile(platform::FileSystem& file_system, const std::string& path,
                                             std::string* bytes);

}  // namespace kestrawl::bootstrap
