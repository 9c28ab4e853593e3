// INI reading and writing on a throw-away machine. Input: the file's bytes,
// then section, key and value, each introduced by the bytes 01 02 03 (a
// UTF-16 file holds NUL bytes, so NUL cannot part them).
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "platform/private_profile.h"

namespace profile = kestrawl::platform::profile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      kestrawl::fuzz::SplitInput(kestrawl::fuzz::AsText(data, size), "\x01\x02\x03", 4);
  kestrawl::platform::FileSystem& files = kestrawl::fuzz::Machine().Files();
  const std::string file = "C:\\fuzz\\profile.ini";
  if (files.CreateFolderTree("C:\\fuzz") != 0 || files.WriteWholeFile(file, parts[0]) != 0) std::abort();
  const std::string& section = parts[1];
  const std::string& key = parts[2];
  (void)profile::GetString(files, file, section, key, " fallback ", 4096);
  (void)profile::GetString(files, file, section, key, "", 3);
  if (profile::WriteString(files, file, section, key, parts[3]) == 0) {
    (void)profile::GetString(files, file, section, key, "", 1 << 16);
  }
  (void)profile::WriteString(files, file, section, key, std::nullopt);
  (void)profile::DeleteSection(files, file, section);
  return 0;
}
