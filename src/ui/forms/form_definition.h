// A whole page definition as a file holds it: the object tree and, for the
// binary form, the resource header in front of the component stream. Both
// readers fill it and both writers take it, so a file converts from one form
// to the other and back without losing its header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/forms/form_object.h"

namespace kestrawl::ui::forms {

// The 16-bit resource header of a binary definition.
struct ResourceHeader {
  std::string name;              // single-byte text, no NUL
  uint16_t memory_flags = 0x1030;  // moveable, pure, discardable
};

struct FormDefinition {
  // Absent for a bare component stream ("TPF0" at the first byte).
  std::optional<ResourceHeader> resource;
  Object root;
};

// The header a writer gives a definition of that root when none was read:
// the root's class name in upper case, memory flags 0x1030.
ResourceHeader DefaultResourceHeader(const Object& root);

// Objects, lists and collections may nest this many levels at most (the
// root object is level 1); both readers refuse deeper input.
inline constexpr int kMaxNesting = 64;

// True for a name of letters, digits and underscores that does not start
// with a digit (ASCII only); with `dotted`, several such names joined by dots.
bool IsFormIdentifier(std::string_view text, bool dotted = false);

}  // namespace kestrawl::ui::forms
