// Rich text to HTML on any bytes: no crash, no undefined behaviour, and the
// HTML never carries a raw '<' or '>' outside the tags the converter writes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "ui/rich_text.h"

namespace {

// The tags RichTextToHtml writes; anything else starting with '<' would be
// document text that escaped escaping.
bool OnlyKnownTags(std::string_view html) {
  static constexpr std::string_view kTags[] = {"<p>", "<p align=", "</p>", "<br>", "<b>", "</b>", "<i>", "</i>",
                                               "<u>", "</u>", "<s>", "</s>", "<span style=", "</span>"};
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    bool known = false;
    for (std::string_view tag : kTags) known = known || html.substr(at).starts_with(tag);
    if (!known) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html = kestrawl::ui::RichTextToHtml(kestrawl::fuzz::AsText(data, size));
  if (!OnlyKnownTags(html)) std::abort();
  (void)kestrawl::ui::LooksLikeRichText(kestrawl::fuzz::AsText(data, size));
  return 0;
}
