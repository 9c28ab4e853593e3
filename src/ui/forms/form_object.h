// A page definition in memory: the tree of objects of one form with their
// properties, as both the binary component stream and its text form carry
// it. The readers and writers (form_binary.h, form_text.h) convert between
// this tree and the two file forms without losing anything, so every value
// keeps the kind it was stored with (a 32-bit integer stays one even when
// its value would fit in 8 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl::ui::forms {

// The value kinds of the component stream, with their byte in the stream.
enum class ValueKind : uint8_t {
  kNull = 0,  // end of a list; never a property's value
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,  // 10-byte floating point
  kString = 6,    // short string: 8-bit length, single-byte text
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,   // 32-bit length, raw bytes
  kSet = 11,
  kLString = 12,  // 32-bit length, single-byte text
  kNil = 13,
  kCollection = 14,
  kSingle = 15,    // 4-byte floating point
  kCurrency = 16,  // 8-byte integer scaled by 10,000
  kDate = 17,      // 8-byte floating point
  kWString = 18,   // 32-bit length in UTF-16 code units, UTF-16LE
  kInt64 = 19,
  kUtf8String = 20,  // 32-bit length in bytes, UTF-8
  kDouble = 21,      // 8-byte floating point
};

struct CollectionItem;

// One value. Which members are used depends on the kind:
//   integers (kInt8..kInt32, kInt64, kCurrency): `integer` (currency as the
//     raw scaled 64-bit number);
//   floating point (kExtended, kSingle, kDate, kDouble): `raw`, the value's
//     bytes as stored (little-endian), so that no bit pattern is lost;
//   strings: `text` as UTF-8 (single-byte kinds hold their bytes as they
//     are, Latin-1 for the text form; a wide string holding a lone
//     surrogate keeps its UTF-16LE bytes in `raw`, which the writers use,
//     and shows U+FFFD for each lone surrogate in `text`);
//   kIdent: `text`; kBinary: `raw`; kSet: `items` (identifiers);
//   kList: `list`; kCollection: `collection`.
struct Value {
  ValueKind kind = ValueKind::kNil;
  int64_t integer = 0;
  std::string text;
  std::string raw;
  std::vector<std::string> items;
  std::vector<Value> list;
  std::vector<CollectionItem> collection;
};

struct Property {
  std::string name;  // may be dotted: "Font.Name"
  Value value;
};

// An item of a collection: its optional order value and its properties.
struct CollectionItem {
  std::optional<Value> order;  // an integer value when the item carries one
  std::vector<Property> properties;
};

// Object flags of the stream's prefix byte (0xF0 | flags).
namespace object_flag {
inline constexpr uint8_t kInherited = 1;  // "inherited" in the text form
inline constexpr uint8_t kChildPosition = 2;
inline constexpr uint8_t kInline = 4;  // "inline" in the text form
}  // namespace object_flag
// An object's first byte from this value up is its flags prefix, so a class
// name (whose length byte comes first otherwise) is shorter.
inline constexpr size_t kObjectFlagsMark = 0xF0;

struct Object {
  uint8_t flags = 0;  // object_flag bits; 0 = no prefix byte
  int64_t child_position = 0;  // with kChildPosition
  // The width child_position was stored with (kInt8, kInt16 or kInt32);
  // kNull lets the writers pick the smallest that holds the number.
  ValueKind child_position_kind = ValueKind::kNull;
  std::string class_name;  // "TLabel"
  std::string name;        // "Label1"; may be empty
  std::vector<Property> properties;
  std::vector<Object> children;

  // The property of that name (letter case ignored), or null.
  const Property* Find(const std::string& property) const;
};

}  // namespace kestrawl::ui::forms
