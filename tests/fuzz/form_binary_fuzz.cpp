// The binary form of a page definition: whatever the reader takes must go to
// text and back to the very same bytes, and its text must read back as the
// same text (so the writers never produce something the readers refuse).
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
  if (!forms::ReadBinaryForm(input, &form, &error)) {
    if (error.place != forms::FormError::Place::kOffset || error.offset > size) std::abort();
    return 0;
  }
  const std::string text = forms::WriteTextForm(form);
  forms::FormDefinition again;
  if (!forms::ReadTextForm(text, &again, &error)) std::abort();
  if (forms::WriteBinaryForm(again) != input) std::abort();
  if (forms::WriteTextForm(again) != text) std::abort();
  return 0;
}
