// The change-log readers on a throw-away machine. Input: the elements, data,
// weight and bitness files, separated by NUL. The log reads whole or not at
// all, its data lines unwrap, and what is written back reads the same.
#include <cstdlib>

#include "engine/native/change_log.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

namespace native = kestrawl::engine::native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      kestrawl::fuzz::SplitInput(kestrawl::fuzz::AsText(data, size), std::string_view("\0", 1), 4);
  kestrawl::platform::FileSystem& files = kestrawl::fuzz::Machine().Files();
  const std::string prefix = "C:\\fuzz\\log\\instance";
  const char* suffixes[] = {native::kElementsSuffix, native::kDataSuffix, native::kWeightSuffix,
                            native::kBitnessSuffix};
  if (files.CreateFolderTree("C:\\fuzz\\log") != 0) std::abort();
  for (size_t i = 0; i < 4; ++i) {
    if (files.WriteWholeFile(prefix + suffixes[i], parts[i]) != 0) std::abort();
  }
  (void)native::LogDamage(files, prefix);
  native::PendingUndo entries;
  if (!native::ReadLog(files, prefix, &entries)) return 0;
  for (size_t i = 0; i < entries.size() && i < entries.data.size(); ++i) {
    (void)native::UnwrapUndoData(entries.elements[i], entries.data[i]);
  }
  if (native::WriteLog(files, prefix, entries) != 0) std::abort();
  native::PendingUndo again;
  if (!native::ReadLog(files, prefix, &again) || again.elements != entries.elements ||
      again.data != entries.data || again.weights != entries.weights || again.bitness != entries.bitness) {
    std::abort();
  }
  if (!native::LogDamage(files, prefix).empty()) std::abort();
  return 0;
}
