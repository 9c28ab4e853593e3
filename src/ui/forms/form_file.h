// Reading a page definition in whichever form it comes: the binary form
// (with or without its resource header) when the first byte is 0xFF or the
// data starts with "TPF0", the text form otherwise.
#pragma once

#include <string_view>

#include "ui/forms/form_definition.h"
#include "ui/forms/form_error.h"

namespace kestrawl::ui::forms {

// The whole definition, resource header included.
bool ReadFormDefinition(std::string_view data, FormDefinition* form, FormError* error);

// The object tree alone, for the code that builds pages from it.
bool ParseFormDefinition(std::string_view data, Object* form, FormError* error);

}  // namespace kestrawl::ui::forms
