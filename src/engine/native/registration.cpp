/*
 * Picks the system folder whose registrar matches a file's image bitness, falling back to the
 * plain system folder.
 */
#include "engine/native/registration.h"

#include "base/win_path.h"
#include "platform/file_version.h"

namespace kestrawl::engine::native {

namespace fs = platform;

std::string RegistrarFolder(NativeRun& run, const std::string& file) {
  fs::System& system = run.platform().System();
  std::string folder;
  const bool image64 = fs::IsPe64File(run.platform().Files(), file);
  // A 64-bit system whose 32-bit system folder lookup fails falls through to the plain system
  // folder.
  if (system.Facts().os64 && !image64 && system.SpecialFolder(fs::csidl::kSystemX86, &folder) == fs::err::kSuccess)
    return base::IncludeTrailingBackslash(folder);
  // Every machine has a system folder.
  platform::IgnoreError(system.SpecialFolder(fs::csidl::kSystem, &folder));
  return base::IncludeTrailingBackslash(folder);
}

}  // namespace kestrawl::engine::native
