// Self-registration of placed files: where the registrar program that
// registers (and unregisters) a file lives.
#pragma once

#include <string>

#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

// The system folder (with a trailing backslash) holding the regsvr32 that
// matches the bitness of the file's image: the 32-bit system folder for a
// 32-bit image on a 64-bit system, else the system folder.
std::string RegistrarFolder(NativeRun& run, const std::string& file);

}  // namespace kestrawl::engine::native
