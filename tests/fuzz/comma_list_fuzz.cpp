// Comma text: reading any text, and writing then reading items.
#include <cstdlib>

#include "base/comma_list.h"
#include "fuzz_input.h"

using kestrawl::base::JoinCommaText;
using kestrawl::base::SplitCommaText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = kestrawl::fuzz::AsText(data, size);
  // Reading what was written gives back the same items: for the items of
  // any text, and for items cut from the input at NUL bytes.
  const std::vector<std::string> items = SplitCommaText(text);
  if (SplitCommaText(JoinCommaText(items)) != items) std::abort();
  std::vector<std::string> raw;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      raw.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (SplitCommaText(JoinCommaText(raw)) != raw) std::abort();
  return 0;
}
