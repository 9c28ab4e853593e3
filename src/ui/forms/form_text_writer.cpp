// Writes the text form in one fixed layout, so that reading it back and
// writing it again gives the same text.
#include <string>

#include "ui/forms/form_chars.h"
#include "ui/forms/form_number.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {

namespace {

// Characters of literal text (quotes and #nnn codes included) after which a
// long string goes on with " +" on the next line.
constexpr size_t kStringLine = 64;
// Bytes of binary data per line.
constexpr size_t kBinaryLine = 32;

// The word written before a value whose kind its literal alone would not give; the string kinds
// use "short", "long", "wide" and "utf8", and any other kind gives an empty string.
const char* KindWord(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt8: return "int8";
    case ValueKind::kInt16: return "int16";
    case ValueKind::kInt32: return "int32";
    case ValueKind::kInt64: return "int64";
    case ValueKind::kExtended: return "extended";
    case ValueKind::kSingle: return "single";
    case ValueKind::kDouble: return "double";
    case ValueKind::kDate: return "date";
    case ValueKind::kCurrency: return "currency";
    case ValueKind::kString: return "short";
    case ValueKind::kLString: return "long";
    case ValueKind::kWString: return "wide";
    case ValueKind::kUtf8String: return "utf8";
    default: return "";
  }
}

// Two upper-case hex digits per byte, high half first: byte 0xA5 gives "A5"; empty input gives an
// empty string.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// An integer, with its kind word when it is not the smallest that fits.
std::string IntegerText(ValueKind kind, int64_t number) {
  std::string text = std::to_string(number);
  // The kind word is dropped only when SmallestIntegerKind names the same kind, so a value kept in
  // a wider kind than it needs carries its word, as in "int32 5".
  if (kind == SmallestIntegerKind(number)) return text;
  return std::string(KindWord(kind)) + " " + text;
}

// Lower-cases ASCII only, so "TRUE" and "Nil" match too; WriteValue prefixes such identifiers with
// "&".
bool IsKeyword(std::string_view word) {
  auto lower = std::string(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "true" || lower == "false" || lower == "nil";
}

// Everything goes into out_, and Take moves it out, so each writer serves a single WriteTextForm
// call.
class TextWriter {
 public:
  std::string Take() { return std::move(out_); }

  void Resource(const FormDefinition& form) {
    // A missing resource header is written as "resource none", while a header equal to the
    // defaults DefaultResourceHeader gives for the root writes nothing at all.
    if (!form.resource) {
      out_ += "resource none\n";
      return;
    }
    const ResourceHeader defaults = DefaultResourceHeader(form.root);
    if (form.resource->name == defaults.name && form.resource->memory_flags == defaults.memory_flags) return;
    std::u32string chars;
    // Each byte becomes the code point of the same number, so bytes above 0x7E go out as #nnn
    // codes.
    for (char c : form.resource->name) chars += static_cast<char32_t>(static_cast<unsigned char>(c));
    out_ += "resource ";
    Literal(chars, 2);
    // High byte first, always four digits: flags 0x30 give " $0030".
    const std::string flags = Hex(std::string{static_cast<char>(form.resource->memory_flags >> 8),
                                              static_cast<char>(form.resource->memory_flags & 0xFF)});
    out_ += " $" + flags + "\n";
  }

  void WriteObject(const Object& object, size_t indent) {
    Indent(indent);
    if (object.flags & object_flag::kInherited) {
      out_ += "inherited";
      if (object.flags & object_flag::kInline) out_ += " inline";
    } else if (object.flags & object_flag::kInline) {
      out_ += "inline";
    } else {
      out_ += "object";
    }
    out_ += " ";
    if (!object.name.empty()) out_ += object.name + ": ";
    out_ += object.class_name;
    if (object.flags & object_flag::kChildPosition) {
      ValueKind kind = object.child_position_kind;
      // A stored kind that cannot hold the position, or int64, gives way to the smallest kind,
      // which IntegerText writes bare: position 3 stored as int64 gives " [3]".
      if (!IntegerFits(kind, object.child_position) || kind == ValueKind::kInt64)
        kind = SmallestIntegerKind(object.child_position);
      out_ += " [" + IntegerText(kind, object.child_position) + "]";
    }
    out_ += "\n";
    Properties(object.properties, indent + 2);
    for (const Object& child : object.children) WriteObject(child, indent + 2);
    Indent(indent);
    out_ += "end\n";
  }

 private:
  void Indent(size_t indent) { out_.append(indent, ' '); }

  void Properties(const std::vector<Property>& properties, size_t indent) {
    for (const Property& property : properties) {
      Indent(indent);
      out_ += property.name + " = ";
      // The property's indent is passed on, so list items, binary lines and string continuations
      // sit two spaces deeper.
      WriteValue(property.value, indent);
      out_ += "\n";
    }
  }

  // A string literal: printable ASCII in quotes, everything else as #nnn.
  // A literal longer than a line goes on over several lines joined with
  // " +", each line ending after kStringLine characters or a line feed.
  void Literal(std::u32string_view chars, size_t continuation) {
    if (chars.empty()) {
      out_ += "''";
      return;
    }
    size_t used = 0;
    // First the whole literal with no limit; if it fits in kStringLine plus two characters it
    // stays on one line, line feeds and all.
    const std::string whole = LiteralLine(chars, std::string::npos, false, &used);
    if (whole.size() <= kStringLine + 2) {
      out_ += whole;
      return;
    }
    // Each piece takes at least one character, so `at` always advances and the loop ends.
    for (size_t at = 0; at < chars.size();) {
      const std::string line = LiteralLine(chars.substr(at), kStringLine, true, &used);
      if (at != 0) {
        out_ += " +\n";
        out_.append(continuation, ' ');
      }
      out_ += line;
      at += used;
    }
  }

  // The literal of the leading characters: until the literal text is longer
  // than `limit`, or (with `at_line_feed`) after a line feed; `used` tells
  // how many characters it holds.
  static std::string LiteralLine(std::u32string_view chars, size_t limit, bool at_line_feed, size_t* used) {
    std::string line;
    bool quoted = false;
    size_t i = 0;
    // Length is checked before each character, so a line can run past `limit` by one character's
    // text, at most a closing quote and a #nnn code.
    while (i < chars.size() && line.size() <= limit) {
      const char32_t c = chars[i++];
      if (c >= 0x20 && c < 0x7F) {
        if (!quoted) line += '\'';
        quoted = true;
        line += static_cast<char>(c);
        // A quote inside quotes is doubled: it's becomes 'it''s'.
        if (c == '\'') line += '\'';
      } else {
        if (quoted) line += '\'';
        quoted = false;
        line += "#" + std::to_string(static_cast<uint32_t>(c));
        // Breaks after a line feed only when no other follows, so "a\n\nb" gives 'a'#10#10, then
        // 'b' on the next line.
        if (at_line_feed && c == U'\n' && !(i < chars.size() && chars[i] == U'\n')) break;
      }
    }
    if (quoted) line += '\'';
    *used = i;
    return line;
  }

  void WriteValue(const Value& value, size_t indent) {
    switch (value.kind) {
      case ValueKind::kInt8:
      case ValueKind::kInt16:
      case ValueKind::kInt32:
      case ValueKind::kInt64:
        out_ += IntegerText(value.kind, value.integer);
        return;
      case ValueKind::kCurrency:
        out_ += "currency " + CurrencyToText(value.integer);
        return;
      case ValueKind::kExtended:
      case ValueKind::kSingle:
      case ValueKind::kDate:
      case ValueKind::kDouble: {
        std::string raw = value.raw;
        // Padded with zero bytes or cut to the kind's FloatSize, so FloatToText and the hex
        // fallback see exactly that many bytes.
        raw.resize(FloatSize(value.kind), '\0');
        const std::optional<std::string> text = FloatToText(value.kind, raw);
        if (!text) {
          out_ += std::string(KindWord(value.kind)) + " {" + Hex(raw) + "}";
        } else if (value.kind == ValueKind::kExtended) {
          // A plain number needs a point or an exponent to read as one.
          out_ += *text;
          // "3" becomes "3.0"; "2.5" and "1e5" stay as they are.
          if (text->find_first_of(".e") == std::string::npos) out_ += ".0";
        } else {
          out_ += std::string(KindWord(value.kind)) + " " + *text;
        }
        return;
      }
      case ValueKind::kString:
      case ValueKind::kLString:
      case ValueKind::kWString:
      case ValueKind::kUtf8String: {
        const std::u32string chars = StringChars(value);
        // The kind word appears only when PlainStringKind picks another kind: ten ASCII characters
        // stored as a long string give "long 'abcdefghij'".
        if (PlainStringKind(chars) != value.kind) out_ += std::string(KindWord(value.kind)) + " ";
        Literal(chars, indent + 2);
        return;
      }
      case ValueKind::kIdent:
        // An identifier spelt "True" is written "&True", apart from the kTrue value.
        if (IsKeyword(value.text)) out_ += "&";
        out_ += value.text;
        return;
      case ValueKind::kFalse: out_ += "False"; return;
      case ValueKind::kTrue: out_ += "True"; return;
      case ValueKind::kNil: out_ += "nil"; return;
      case ValueKind::kBinary:
        // Longer data goes kBinaryLine bytes per line at the indent plus 2: 70 bytes give lines of
        // 64, 64 and 12 hex digits, the brace right after the last.
        if (value.raw.size() <= kBinaryLine) {
          out_ += "{" + Hex(value.raw) + "}";
          return;
        }
        out_ += "{";
        for (size_t at = 0; at < value.raw.size(); at += kBinaryLine) {
          out_ += "\n";
          Indent(indent + 2);
          out_ += Hex(std::string_view(value.raw).substr(at, kBinaryLine));
        }
        out_ += "}";
        return;
      case ValueKind::kSet:
        out_ += "[";
        for (size_t i = 0; i < value.items.size(); ++i) out_ += (i ? ", " : "") + value.items[i];
        out_ += "]";
        return;
      case ValueKind::kList:
        // Each item on its own line two spaces deeper, nested values recursing; an empty list
        // gives "()".
        out_ += "(";
        for (const Value& item : value.list) {
          out_ += "\n";
          Indent(indent + 2);
          WriteValue(item, indent + 2);
        }
        out_ += ")";
        return;
      case ValueKind::kCollection:
        out_ += "<";
        for (const CollectionItem& item : value.collection) {
          out_ += "\n";
          Indent(indent + 2);
          out_ += "item";
          // Item properties sit four spaces deeper than the collection's indent; an empty
          // collection gives "<>".
          if (item.order) out_ += " [" + IntegerText(item.order->kind, item.order->integer) + "]";
          out_ += "\n";
          Properties(item.properties, indent + 4);
          Indent(indent + 2);
          out_ += "end";
        }
        out_ += ">";
        return;
      case ValueKind::kNull:
        out_ += "nil";
        return;
    }
  }

  std::string out_;
};

}  // namespace

ValueKind PlainStringKind(std::u32string_view chars) {
  // Any code point above 0x7F makes it wide; else up to 255 characters is short and more is long,
  // so 300 ASCII characters give kLString. kUtf8String is never returned.
  for (char32_t c : chars)
    if (c > 0x7F) return ValueKind::kWString;
  return chars.size() <= 255 ? ValueKind::kString : ValueKind::kLString;
}

std::string WriteTextForm(const FormDefinition& form) {
  TextWriter writer;
  writer.Resource(form);
  writer.WriteObject(form.root, 0);
  return writer.Take();
}

}  // namespace kestrawl::ui::forms
