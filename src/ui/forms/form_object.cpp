/*
 * Finds an object's property by name, ignoring letter case; the first match in order wins.
 */
#include "ui/forms/form_object.h"

#include "base/text.h"

namespace kestrawl::ui::forms {

const Property* Object::Find(const std::string& property) const {
  for (const Property& p : properties)
    if (base::EqualsNoCase(p.name, property)) return &p;
  return nullptr;
}

}  // namespace kestrawl::ui::forms
