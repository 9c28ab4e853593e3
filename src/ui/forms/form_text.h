// The text form of a page definition: "object Name: TClass" ... "end" blocks
// with "Name = Value" lines, two blanks of indentation per level. Values
// keep their kind through the notations described in docs/forms.md (a kind
// word such as "int32" or "wide" in front of a value whose plain form would
// read back as another kind), so text -> binary -> text and binary -> text ->
// binary give back the same bytes. Errors name the line and column.
#pragma once

#include <string>
#include <string_view>

#include "ui/forms/form_definition.h"
#include "ui/forms/form_error.h"

namespace kestrawl::ui::forms {

// Reads a whole text definition (UTF-8; a leading byte-order mark is
// skipped). Without a "resource" line the definition gets the default
// resource header of its root.
bool ReadTextForm(std::string_view text, FormDefinition* form, FormError* error);

// The text form of a definition read by either reader: ASCII only, every
// line ended by LF. Trees made by other code must keep the rules the readers
// check (see WriteBinaryForm).
std::string WriteTextForm(const FormDefinition& form);

// The string kind a string literal without a kind word reads as: a short
// string for up to 255 ASCII characters, a long string for more, a wide
// string as soon as one character is not ASCII.
ValueKind PlainStringKind(std::u32string_view chars);

}  // namespace kestrawl::ui::forms
