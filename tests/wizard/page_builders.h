// Page definitions written in a test: objects and values in a line each.
#pragma once

#include <string>
#include <vector>

#include "ui/forms/form_object.h"

namespace kestrawl::testing::pages {

using ui::forms::Object;
using ui::forms::Property;
using ui::forms::Value;
using ui::forms::ValueKind;

inline Value Str(std::string text) {
  Value v;
  v.kind = ValueKind::kString;
  v.text = std::move(text);
  return v;
}
// Every number is tagged kInt32, whatever its size; the 64-bit integer field keeps the full value
// as passed.
inline Value Int(int64_t number) {
  Value v;
  v.kind = ValueKind::kInt32;
  v.integer = number;
  return v;
}
// No payload is stored: true and false are separate kinds, so the value lives only in kind.
inline Value Bool(bool b) {
  Value v;
  v.kind = b ? ValueKind::kTrue : ValueKind::kFalse;
  return v;
}
inline Value Ident(std::string text) {
  Value v;
  v.kind = ValueKind::kIdent;
  v.text = std::move(text);
  return v;
}
// Each line becomes its own string item, in order; an empty vector gives an empty list.
inline Value Lines(const std::vector<std::string>& lines) {
  Value v;
  v.kind = ValueKind::kList;
  for (const std::string& line : lines) v.list.push_back(Str(line));
  return v;
}

// Children default to none, so a leaf object needs only class, name and properties.
inline Object Obj(std::string class_name, std::string name, std::vector<Property> properties,
                  std::vector<Object> children = {}) {
  Object o;
  o.class_name = std::move(class_name);
  o.name = std::move(name);
  o.properties = std::move(properties);
  o.children = std::move(children);
  return o;
}

}  // namespace kestrawl::testing::pages
