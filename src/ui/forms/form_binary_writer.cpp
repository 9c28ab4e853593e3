// Writes the binary form: the exact bytes the reader took, since every value
// keeps its kind and the header its name and flags.
#include <string>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_chars.h"
#include "ui/forms/form_number.h"

namespace kestrawl::ui::forms {

namespace {

// Least significant byte first: value 0x1234 with count 2 appends 34 12, the order the reader's
// Little expects.
void Little(std::string* out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void ShortString(std::string* out, std::string_view text) {
  // The length byte holds size & 0xFF and at most 255 bytes follow, so the two agree only for
  // texts of up to 255 bytes.
  out->push_back(static_cast<char>(text.size() & 0xFF));
  out->append(text.substr(0, 255));
}

void LongBytes(std::string* out, std::string_view bytes, size_t unit) {
  // The count is in units: a 6-byte wide string is written as 3.
  Little(out, bytes.size() / unit, 4);
  out->append(bytes);
}

size_t IntegerSize(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt8: return 1;
    case ValueKind::kInt16: return 2;
    case ValueKind::kInt32: return 4;
    default: return 8;
  }
}

// Writes the kind byte, then the low bytes of the two's complement: -2 as kInt8 becomes 02 FE.
void Integer(std::string* out, ValueKind kind, int64_t number) {
  out->push_back(static_cast<char>(kind));
  Little(out, static_cast<uint64_t>(number), IntegerSize(kind));
}

void WriteValue(std::string* out, const Value& value);

void WriteProperties(std::string* out, const std::vector<Property>& properties) {
  for (const Property& property : properties) {
    ShortString(out, property.name);
    WriteValue(out, property.value);
  }
  out->push_back(0);
}

// Integer kinds write their own kind byte through Integer; every other kind gets it at the next
// step, followed by its payload.
void WriteValue(std::string* out, const Value& value) {
  const ValueKind kind = value.kind;
  switch (kind) {
    case ValueKind::kInt8:
    case ValueKind::kInt16:
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kCurrency:
      Integer(out, kind, value.integer);
      return;
    default:
      break;
  }
  out->push_back(static_cast<char>(kind));
  switch (kind) {
    case ValueKind::kList:
      for (const Value& item : value.list) WriteValue(out, item);
      out->push_back(0);
      return;
    case ValueKind::kExtended:
    case ValueKind::kSingle:
    case ValueKind::kDate:
    case ValueKind::kDouble: {
      std::string raw = value.raw;
      // Padded with zeros or cut to the kind's fixed width, because the reader takes exactly
      // FloatSize bytes.
      raw.resize(FloatSize(kind), '\0');
      out->append(raw);
      return;
    }
    case ValueKind::kString:
    case ValueKind::kIdent:
      ShortString(out, value.text);
      return;
    case ValueKind::kBinary:
      LongBytes(out, value.raw, 1);
      return;
    case ValueKind::kSet:
      for (const std::string& item : value.items) ShortString(out, item);
      out->push_back(0);
      return;
    case ValueKind::kLString:
    case ValueKind::kUtf8String:
      LongBytes(out, value.text, 1);
      return;
    case ValueKind::kWString:
      LongBytes(out, WideStringBytes(value), 2);
      return;
    case ValueKind::kCollection:
      for (const CollectionItem& item : value.collection) {
        // The order is written only when present, then the list mark 1; these are the two item
        // shapes the reader accepts.
        if (item.order) Integer(out, item.order->kind, item.order->integer);
        out->push_back(static_cast<char>(ValueKind::kList));
        WriteProperties(out, item.properties);
      }
      out->push_back(0);
      return;
    default:  // false, true, nil: the kind byte says it all
      return;
  }
}

void WriteObject(std::string* out, const Object& object) {
  // A flags byte is written only for nonzero flags, since the reader refuses a zero flags nibble.
  if (object.flags != 0) {
    out->push_back(static_cast<char>(0xF0 | (object.flags & 0x0F)));
    if (object.flags & object_flag::kChildPosition) {
      ValueKind kind = object.child_position_kind;
      // The reader's SmallInteger refuses kInt64 and any kind that is not an integer width, so
      // those, and values too wide for their kind, fall back to the smallest fitting kind: 300
      // becomes kInt16.
      if (!IntegerFits(kind, object.child_position) || kind == ValueKind::kInt64)
        kind = SmallestIntegerKind(object.child_position);
      Integer(out, kind, object.child_position);
    }
  }
  ShortString(out, object.class_name);
  ShortString(out, object.name);
  WriteProperties(out, object.properties);
  for (const Object& child : object.children) WriteObject(out, child);
  out->push_back(0);
}

}  // namespace

std::string WriteBinaryForm(const FormDefinition& form) {
  // The stream is built first because the header stores its size.
  std::string stream = "TPF0";
  WriteObject(&stream, form.root);
  if (!form.resource) return stream;
  std::string out;
  out.push_back(static_cast<char>(0xFF));
  Little(&out, 10, 2);
  const std::string& name = form.resource->name;
  // Cut at the first NUL, because a NUL ends the name in the header.
  out.append(name.substr(0, name.find('\0')));
  out.push_back(0);
  Little(&out, form.resource->memory_flags, 2);
  Little(&out, stream.size(), 4);
  return out + stream;
}

}  // namespace kestrawl::ui::forms
