// The text form of a page definition: whatever the reader takes must go to
// binary and back to the same tree, and the writer's text of it must read
// back to the same text and bytes.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "ui/forms/form_binary.h"
#include "ui/forms/form_text.h"

namespace forms = kestrawl::ui::forms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = kestrawl::fuzz::AsText(data, size);
  forms::FormDefinition form;
  forms::FormError error;
  if (!forms::ReadTextForm(input, &form, &error)) {
    if (error.place != forms::FormError::Place::kLineColumn || error.line < 1 || error.column < 1) std::abort();
    return 0;
  }
  const std::string binary = forms::WriteBinaryForm(form);
  forms::FormDefinition from_binary;
  if (!forms::ReadBinaryForm(binary, &from_binary, &error)) std::abort();
  const std::string text = forms::WriteTextForm(form);
  if (forms::WriteTextForm(from_binary) != text) std::abort();
  forms::FormDefinition from_text;
  if (!forms::ReadTextForm(text, &from_text, &error)) std::abort();
  if (forms::WriteTextForm(from_text) != text || forms::WriteBinaryForm(from_text) != binary) std::abort();
  return 0;
}
