// The text file that "Read from Text File" keeps open between commands (one
// per run; see text_file_commands.h for when it is closed).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kestrawl::script {

struct OpenTextFile {
  std::string path_lower;              // Windows path in lower case; empty when none is open
  std::unique_ptr<platform::File> file;
  std::string buffer;                  // bytes read from the file and not consumed yet
  size_t pos = 0;                      // first unconsumed byte of buffer
  bool drained = false;                // the file has no more bytes to read into buffer

  bool IsOpen() const { return file != nullptr; }
  void Close();
};

}  // namespace kestrawl::script
