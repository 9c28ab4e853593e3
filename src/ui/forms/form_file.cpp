/*
 * Chooses a reader from the first bytes: binary when LooksLikeBinaryForm agrees, text for anything
 * else, empty data included. ParseFormDefinition keeps only the root and drops the header.
 */
#include "ui/forms/form_file.h"

#include <utility>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {

bool ReadFormDefinition(std::string_view data, FormDefinition* form, FormError* error) {
  if (LooksLikeBinaryForm(data)) return ReadBinaryForm(data, form, error);
  return ReadTextForm(data, form, error);
}

bool ParseFormDefinition(std::string_view data, Object* form, FormError* error) {
  FormDefinition definition;
  if (!ReadFormDefinition(data, &definition, error)) return false;
  *form = std::move(definition.root);
  return true;
}

}  // namespace kestrawl::ui::forms
