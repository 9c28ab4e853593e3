/*
 * Derives a root's default resource header, which is its class name with ASCII letters
 * upper-cased. It also checks identifiers, where a dot starts a new part that must again begin
 * with a letter or underscore.
 */
#include "ui/forms/form_definition.h"

namespace kestrawl::ui::forms {

ResourceHeader DefaultResourceHeader(const Object& root) {
  ResourceHeader header;
  header.name = root.class_name;
  for (char& c : header.name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return header;
}

// at_start rejects an empty text, an empty part and a leading digit: "a.1b", "a..b", "a." and ""
// all fail even when dotted.
bool IsFormIdentifier(std::string_view text, bool dotted) {
  bool at_start = true;
  for (char c : text) {
    if (c == '.' && dotted && !at_start) {
      at_start = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && !at_start)) return false;
    at_start = false;
  }
  return !at_start;
}

}  // namespace kestrawl::ui::forms
