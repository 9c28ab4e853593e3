// Reads the binary form. Every length is checked against the bytes that are
// left before anything is allocated, so damaged input costs no more memory
// than its own size.
#include <cstring>
#include <string>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_chars.h"
#include "ui/forms/form_number.h"

namespace kestrawl::ui::forms {

namespace {

// Marks a 16-bit resource header in front of the stream; ReadBinaryForm checks it to choose
// between a header and a bare stream.
constexpr unsigned char kResourceMark = 0xFF;
// The only resource type accepted; any other value is refused at offset 1, where the type starts.
constexpr uint16_t kFormResourceType = 10;
constexpr std::string_view kSignature = "TPF0";

// Walks one component stream with the single cursor pos_. Every read helper checks the bytes left
// before it advances. On a shortfall it records the error through Fail and returns false, so each
// caller only passes false up. Messages add base_ to the stream offset, so they point into the
// whole file.
class BinaryReader {
 public:
  // `data` is the stream; `base` its offset in the file, for the messages.
  BinaryReader(std::string_view data, uint64_t base, FormError* error) : data_(data), base_(base), error_(error) {}

  // A short input that is a prefix of "TPF0" is reported as cut off at its end: "TP" fails at
  // offset 2. Any other mismatch is reported at offset 0. After the root object the stream must
  // end exactly, so trailing bytes are refused rather than ignored.
  bool ReadStream(Object* root) {
    if (data_.substr(0, kSignature.size()) != kSignature) {
      if (data_.size() < kSignature.size() && kSignature.starts_with(data_))
        return Fail(data_.size(), "the data ends inside the signature \"TPF0\"");
      return Fail(0, "the component stream does not start with the signature \"TPF0\"");
    }
    pos_ = kSignature.size();
    // The root object counts as level 1, the same count kMaxNesting uses.
    if (!ReadObject(root, 1)) return false;
    if (pos_ != data_.size())
      return Fail(pos_, std::to_string(data_.size() - pos_) + " bytes follow the root object");
    return true;
  }

 private:
  // Overwrites *error_, so the last failure wins; it always returns false so callers can write
  // return Fail(...).
  bool Fail(size_t at, std::string message) {
    *error_ = FormError::AtOffset(base_ + at, std::move(message));
    return false;
  }

  // Cannot underflow, because pos_ only moves forward after Need or an explicit bounds check.
  size_t Left() const { return data_.size() - pos_; }

  bool Need(size_t count, const char* what) {
    if (Left() >= count) return true;
    return Fail(pos_, std::string("the data ends inside ") + what + " (" + std::to_string(count) +
                          " bytes needed, " + std::to_string(Left()) + " left)");
  }

  bool Byte(uint8_t* out, const char* what) {
    if (!Need(1, what)) return false;
    *out = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }

  bool Bytes(size_t count, std::string* out, const char* what) {
    if (!Need(count, what)) return false;
    out->assign(data_.substr(pos_, count));
    pos_ += count;
    return true;
  }

  // Assembles count bytes starting at at, least significant first, walking from the last byte
  // back: bytes 34 12 give 0x1234. The caller must have checked the bounds.
  uint64_t Little(size_t at, size_t count) const {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data_[at + i]);
    return value;
  }

  bool Unsigned32(uint32_t* out, const char* what) {
    if (!Need(4, what)) return false;
    *out = static_cast<uint32_t>(Little(pos_, 4));
    pos_ += 4;
    return true;
  }

  // One length byte (0 to 255), then that many bytes; both reads report the same description on
  // failure.
  bool ShortString(std::string* out, const char* what) {
    uint8_t length;
    if (!Byte(&length, what)) return false;
    return Bytes(length, out, what);
  }

  // A 32-bit count of `unit`-byte units, then the units.
  bool LongBytes(size_t unit, std::string* out, const char* what) {
    // Saved before the count is read, so an oversized length is reported where the length is
    // stored.
    const size_t at = pos_;
    uint32_t count;
    if (!Unsigned32(&count, what)) return false;
    // Computed in 64 bits so a count near 2^32 times a unit of 2 cannot wrap. It is compared with
    // Left() before Bytes copies anything.
    const uint64_t size = uint64_t{count} * unit;
    if (size > Left())
      return Fail(at, std::string("the length of ") + what + " (" + std::to_string(size) +
                          " bytes) runs past the end of the data (" + std::to_string(Left()) + " bytes left)");
    return Bytes(static_cast<size_t>(size), out, what);
  }

  // Errors are reported at the length byte. An empty name passes only with may_be_empty, which
  // object names use. The dotted flag admits property paths such as a.b.
  bool Identifier(std::string* out, const char* what, bool dotted = false, bool may_be_empty = false) {
    const size_t at = pos_;
    if (!ShortString(out, what)) return false;
    if (out->empty() && may_be_empty) return true;
    if (!IsFormIdentifier(*out, dotted)) return Fail(at, std::string(what) + " is not an identifier");
    return true;
  }

  // An integer value of kind 2, 3 or 4 (child positions and item orders).
  bool SmallInteger(ValueKind* kind, int64_t* number, const char* what) {
    const size_t at = pos_;
    uint8_t byte;
    if (!Byte(&byte, what)) return false;
    // Only kInt8, kInt16 and kInt32 pass here; kInt64 is refused even though Integer could read
    // it.
    const auto k = static_cast<ValueKind>(byte);
    if (k != ValueKind::kInt8 && k != ValueKind::kInt16 && k != ValueKind::kInt32)
      return Fail(at, std::string(what) + " is not an integer value (kind " + std::to_string(byte) + ")");
    *kind = k;
    return Integer(k, number);
  }

  bool Integer(ValueKind kind, int64_t* number) {
    // kInt64, kCurrency and any other kind take 8 bytes.
    const size_t size = kind == ValueKind::kInt8    ? 1
                        : kind == ValueKind::kInt16 ? 2
                        : kind == ValueKind::kInt32 ? 4
                                                    : 8;
    if (!Need(size, "an integer")) return false;
    const uint64_t bits = Little(pos_, size);
    pos_ += size;
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    // Sign-extend from the stored width.
    *number = static_cast<int64_t>(bits << shift) >> shift;
    return true;
  }

  bool Deeper(size_t at, int depth) {
    if (depth <= kMaxNesting) return true;
    return Fail(at, "objects, lists and collections nest deeper than " + std::to_string(kMaxNesting) + " levels");
  }

  bool ReadObject(Object* object, int depth) {
    const size_t start = pos_;
    if (!Deeper(start, depth)) return false;
    uint8_t first;
    if (!Need(1, "an object")) return false;
    // The byte is only peeked: a high nibble of F makes it a flags byte, otherwise it is the class
    // name's length byte and is left for Identifier.
    first = static_cast<uint8_t>(data_[pos_]);
    if ((first & 0xF0) == 0xF0) {
      ++pos_;
      object->flags = first & 0x0F;
      // The flags nibble must be nonzero with bit 3 clear: 0xF1 gives flags 1, while 0xF0 and 0xF8
      // are refused.
      if (object->flags == 0 || (object->flags & 0x08) != 0)
        return Fail(start, "unknown object flags " + std::to_string(first & 0x0F));
      if (object->flags & object_flag::kChildPosition) {
        if (!SmallInteger(&object->child_position_kind, &object->child_position, "the child position")) return false;
      }
    }
    if (!Identifier(&object->class_name, "the class name")) return false;
    if (!Identifier(&object->name, "the object name", false, true)) return false;
    // Properties are read at the object's own depth; a list or collection among them goes one
    // level deeper.
    if (!ReadProperties(&object->properties, depth, "the property list")) return false;
    // Child objects follow until a 0 byte, each one level deeper than its parent.
    while (true) {
      if (!Need(1, "the child list")) return false;
      if (data_[pos_] == 0) {
        ++pos_;
        break;
      }
      object->children.emplace_back();
      if (!ReadObject(&object->children.back(), depth + 1)) return false;
    }
    return true;
  }

  // Properties until a 0 byte; their values nest at `depth`.
  bool ReadProperties(std::vector<Property>* properties, int depth, const char* what) {
    while (true) {
      if (!Need(1, what)) return false;
      if (data_[pos_] == 0) {
        ++pos_;
        return true;
      }
      Property property;
      // Property names may be dotted paths.
      if (!Identifier(&property.name, "the property name", true)) return false;
      if (!ReadValue(&property.value, depth)) return false;
      properties->push_back(std::move(property));
    }
  }

  bool ReadValue(Value* value, int depth) {
    const size_t at = pos_;
    uint8_t byte;
    if (!Byte(&byte, "a value")) return false;
    const auto kind = static_cast<ValueKind>(byte);
    // The kind is stored before it is validated, so after a failure value->kind may hold an
    // unknown byte.
    value->kind = kind;
    switch (kind) {
      case ValueKind::kNull:
        // Kind 0 only ends lists, sets and collections; standing where a value is expected, it
        // means the input is malformed.
        return Fail(at, "an end-of-list mark stands where a value belongs");
      case ValueKind::kList:
        // A list adds a level, so a list in a root property sits at level 2.
        if (!Deeper(at, depth + 1)) return false;
        while (true) {
          if (!Need(1, "a list")) return false;
          if (data_[pos_] == 0) {
            ++pos_;
            return true;
          }
          value->list.emplace_back();
          if (!ReadValue(&value->list.back(), depth + 1)) return false;
        }
      case ValueKind::kInt8:
      case ValueKind::kInt16:
      case ValueKind::kInt32:
      case ValueKind::kInt64:
      case ValueKind::kCurrency:
        return Integer(kind, &value->integer);
      case ValueKind::kExtended:
      case ValueKind::kSingle:
      case ValueKind::kDate:
      case ValueKind::kDouble:
        // Floating point values keep their raw bytes (10, 4, 8 or 8 from FloatSize), so they write
        // back unchanged.
        return Bytes(FloatSize(kind), &value->raw, "a floating point value");
      case ValueKind::kString:
        return ShortString(&value->text, "a string");
      case ValueKind::kIdent:
        return Identifier(&value->text, "the identifier value");
      case ValueKind::kFalse:
      case ValueKind::kTrue:
      case ValueKind::kNil:
        return true;
      case ValueKind::kBinary:
        return LongBytes(1, &value->raw, "binary data");
      case ValueKind::kSet:
        // Short strings follow until an empty one; each must be a plain, undotted identifier.
        while (true) {
          std::string item;
          const size_t item_at = pos_;
          if (!ShortString(&item, "a set")) return false;
          if (item.empty()) return true;
          if (!IsFormIdentifier(item)) return Fail(item_at, "a set element is not an identifier");
          value->items.push_back(std::move(item));
        }
      case ValueKind::kLString:
        return LongBytes(1, &value->text, "a long string");
      case ValueKind::kWString: {
        std::string bytes;
        // The count is in 2-byte units, so a count of 3 takes 6 bytes.
        if (!LongBytes(2, &bytes, "a wide string")) return false;
        SetWideString(bytes, value);
        return true;
      }
      case ValueKind::kUtf8String: {
        if (!LongBytes(1, &value->text, "a UTF-8 string")) return false;
        // Decoded only to check validity; value->text keeps the original bytes.
        std::u32string chars;
        if (!DecodeUtf8(value->text, &chars)) return Fail(at, "the UTF-8 string is not valid UTF-8");
        return true;
      }
      case ValueKind::kCollection:
        if (!Deeper(at, depth + 1)) return false;
        while (true) {
          uint8_t mark;
          if (!Byte(&mark, "a collection")) return false;
          if (mark == 0) return true;
          CollectionItem item;
          // An item starts either with the list mark 1 or with an order. For an order, pos_ steps
          // back so SmallInteger rereads the byte as a kind: 02 05 01 gives order 5 stored as
          // kInt8, then the list mark.
          if (mark != static_cast<uint8_t>(ValueKind::kList)) {
            --pos_;
            Value order;
            if (!SmallInteger(&order.kind, &order.integer, "a collection item's order")) return false;
            item.order = std::move(order);
            if (!Byte(&mark, "a collection item")) return false;
            if (mark != static_cast<uint8_t>(ValueKind::kList))
              return Fail(pos_ - 1, "a collection item's order is not followed by the list mark 1");
          }
          // Item properties nest at the collection's level, one deeper than the property that
          // holds the collection.
          if (!ReadProperties(&item.properties, depth + 1, "a collection item")) return false;
          value->collection.push_back(std::move(item));
        }
    }
    // Reached only for kind bytes that no case handles.
    return Fail(at, "unknown value kind " + std::to_string(byte));
  }

  // Only a view: the caller's buffer must outlive the reader.
  std::string_view data_;
  uint64_t base_;
  FormError* error_;
  size_t pos_ = 0;
};

}  // namespace

bool LooksLikeBinaryForm(std::string_view data) {
  return (!data.empty() && static_cast<unsigned char>(data[0]) == kResourceMark) || data.starts_with(kSignature);
}

// Resets *form first, so a failure leaves only what was read. Input that does not start with 0xFF,
// empty input included, is read as a bare stream at base 0; empty data fails at offset 0 as ending
// inside the signature.
bool ReadBinaryForm(std::string_view data, FormDefinition* form, FormError* error) {
  *form = FormDefinition();
  if (data.empty() || static_cast<unsigned char>(data[0]) != kResourceMark) {
    BinaryReader reader(data, 0, error);
    return reader.ReadStream(&form->root);
  }
  // Header errors use offsets in the whole data directly, since the header is parsed outside
  // BinaryReader.
  auto fail = [&](size_t at, std::string message) {
    *error = FormError::AtOffset(at, std::move(message));
    return false;
  };
  auto little = [&](size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
  };
  // Needs the mark plus the 2 type bytes.
  if (data.size() < 3) return fail(data.size(), "the data ends inside the resource type");
  const auto type = static_cast<uint16_t>(little(1, 2));
  if (type != kFormResourceType)
    return fail(1, "the resource type is " + std::to_string(type) + ", not 10 (form data)");
  // The name runs from offset 3 up to the first NUL: FF 0A 00 41 42 00 gives the name "AB" and pos
  // 6.
  const size_t name_end = data.find('\0', 3);
  if (name_end == std::string_view::npos) return fail(data.size(), "the data ends inside the resource name");
  ResourceHeader header;
  header.name.assign(data.substr(3, name_end - 3));
  size_t pos = name_end + 1;
  if (data.size() - pos < 2) return fail(data.size(), "the data ends inside the resource memory flags");
  header.memory_flags = static_cast<uint16_t>(little(pos, 2));
  pos += 2;
  if (data.size() - pos < 4) return fail(data.size(), "the data ends inside the resource data size");
  const uint64_t size = little(pos, 4);
  const size_t size_at = pos;
  pos += 4;
  // The declared size must equal exactly what follows it, so the file ends where the stream ends.
  const size_t left = data.size() - pos;
  if (size > left)
    return fail(size_at, "the resource data size " + std::to_string(size) + " runs past the end of the file (" +
                             std::to_string(left) + " bytes left)");
  if (size < left)
    return fail(pos + size, std::to_string(left - size) + " bytes follow the resource data of " +
                                std::to_string(size) + " bytes");
  // Stored before the stream is read, so the header survives a failure inside the stream.
  form->resource = std::move(header);
  // base is pos, so stream errors report offsets in the file.
  BinaryReader reader(data.substr(pos), pos, error);
  return reader.ReadStream(&form->root);
}

}  // namespace kestrawl::ui::forms
