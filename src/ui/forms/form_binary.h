// The binary form of a page definition: a 16-bit resource header (0xFF,
// type 10, a NUL-terminated name, memory flags, the data size) followed by
// the component stream ("TPF0", then the root object), or the bare stream.
// All numbers are little-endian. The reader refuses anything it could not
// write back byte for byte, naming the byte offset (see docs/forms.md).
#pragma once

#include <string>
#include <string_view>

#include "ui/forms/form_definition.h"
#include "ui/forms/form_error.h"

namespace kestrawl::ui::forms {

// True when the bytes start like a binary definition (0xFF or "TPF0").
bool LooksLikeBinaryForm(std::string_view data);

// Reads a whole binary definition. On failure `form` holds what was read
// so far and `error` names the offset.
bool ReadBinaryForm(std::string_view data, FormDefinition* form, FormError* error);

// The binary form of a definition read by either reader: the resource header
// when form.resource holds one, then the stream. Trees made by other code
// must keep the rules the readers check (identifier names, values that fit
// their kinds, no deeper than kMaxNesting).
std::string WriteBinaryForm(const FormDefinition& form);

}  // namespace kestrawl::ui::forms
