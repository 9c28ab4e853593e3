// Page definitions built by hand for the toolkit tests: values of each kind
// and objects with their properties and children.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ui/forms/form_object.h"

namespace kestrawl::testing::page {

using ui::forms::Object;
using ui::forms::Property;
using ui::forms::Value;
using ui::forms::ValueKind;

// Each helper here starts from a default Value and sets only the kind plus the one field that kind
// uses; Int keeps the int64_t in integer as given while marking the kind kInt32.
inline Value Int(int64_t number) {
  Value value;
  value.kind = ValueKind::kInt32;
  value.integer = number;
  return value;
}
inline Value Str(std::string text) {
  Value value;
  value.kind = ValueKind::kUtf8String;
  value.text = std::move(text);
  return value;
}
inline Value Ident(std::string identifier) {
  Value value;
  value.kind = ValueKind::kIdent;
  value.text = std::move(identifier);
  return value;
}
// Bool carries no payload: the flag is the kind itself, kTrue or kFalse.
inline Value Bool(bool flag) {
  Value value;
  value.kind = flag ? ValueKind::kTrue : ValueKind::kFalse;
  return value;
}
// Set keeps bare names in items, whereas Strings below wraps each element as a Str Value in list,
// so the two build differently shaped values from similar input.
inline Value Set(std::vector<std::string> items) {
  Value value;
  value.kind = ValueKind::kSet;
  value.items = std::move(items);
  return value;
}
inline Value Strings(std::initializer_list<std::string> items) {
  Value value;
  value.kind = ValueKind::kList;
  for (const std::string& item : items) value.list.push_back(Str(item));
  return value;
}
// The bytes go into raw, not text, so they are kept apart from the string kinds.
inline Value Binary(std::string bytes) {
  Value value;
  value.kind = ValueKind::kBinary;
  value.raw = std::move(bytes);
  return value;
}

// Children default to none; all four arguments are moved into the new Object.
inline Object Control(std::string class_name, std::string name, std::vector<Property> properties,
                      std::vector<Object> children = {}) {
  Object object;
  object.class_name = std::move(class_name);
  object.name = std::move(name);
  object.properties = std::move(properties);
  object.children = std::move(children);
  return object;
}

// A control at a place: Left, Top, Width, Height, then the other properties.
inline Object Placed(std::string class_name, std::string name, int left, int top, int width, int height,
                     std::vector<Property> properties = {}, std::vector<Object> children = {}) {
  // The four placement properties always come first and the caller's follow in their order, so
  // Placed("TButton", "Ok", 5, 6, 7, 8, {{"Caption", Str("Ok")}}) yields Left=5, Top=6, Width=7,
  // Height=8, then Caption.
  std::vector<Property> all = {{"Left", Int(left)}, {"Top", Int(top)}, {"Width", Int(width)}, {"Height", Int(height)}};
  for (Property& property : properties) all.push_back(std::move(property));
  return Control(std::move(class_name), std::move(name), std::move(all), std::move(children));
}

// A page of the client size with the children.
inline Object Page(int width, int height, std::vector<Object> children, std::vector<Property> properties = {}) {
  // ClientWidth and ClientHeight are appended after the caller's properties; the class TForm and
  // the name Page1 are fixed.
  properties.push_back({"ClientWidth", Int(width)});
  properties.push_back({"ClientHeight", Int(height)});
  return Control("TForm", "Page1", std::move(properties), std::move(children));
}

}  // namespace kestrawl::testing::page
