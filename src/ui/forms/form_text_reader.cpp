// Reads the text form by recursive descent over the bytes, keeping only the
// offset; the line and column are worked out when an error is reported.
#include <charconv>
#include <string>
#include <system_error>

#include "ui/forms/form_chars.h"
#include "ui/forms/form_number.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {

namespace {

// Carriage return counts as a blank, so CRLF lines read like LF lines; LF is not blank because
// line ends separate entries.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
// Gives -1 for anything but a hex digit, which stops the memory flags loop and fails Hex on a
// stray character.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view word) {
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The kind a kind word in front of a value stands for (kNull: not one).
ValueKind KindOfWord(std::string_view word) {
  // Matched after lowering, so "Int32" names kInt32 too; kNull, which no word stands for, is the
  // not-found answer.
  static const struct {
    const char* word;
    ValueKind kind;
  } kWords[] = {
      {"int8", ValueKind::kInt8},         {"int16", ValueKind::kInt16},       {"int32", ValueKind::kInt32},
      {"int64", ValueKind::kInt64},       {"extended", ValueKind::kExtended}, {"single", ValueKind::kSingle},
      {"double", ValueKind::kDouble},     {"date", ValueKind::kDate},         {"currency", ValueKind::kCurrency},
      {"short", ValueKind::kString},      {"long", ValueKind::kLString},      {"wide", ValueKind::kWString},
      {"utf8", ValueKind::kUtf8String},
  };
  const std::string lower = Lower(word);
  for (const auto& entry : kWords)
    if (lower == entry.word) return entry.kind;
  return ValueKind::kNull;
}

// Only for error messages; every kind not listed falls to "double precision", which fits kDouble
// and kDate, the remaining floating point kinds.
std::string KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt8: return "8 bits";
    case ValueKind::kInt16: return "16 bits";
    case ValueKind::kInt32: return "32 bits";
    case ValueKind::kInt64: return "64 bits";
    case ValueKind::kSingle: return "single precision";
    case ValueKind::kExtended: return "extended precision";
    default: return "double precision";
  }
}

bool IsIntegerKind(ValueKind kind) {
  return kind == ValueKind::kInt8 || kind == ValueKind::kInt16 || kind == ValueKind::kInt32 ||
         kind == ValueKind::kInt64;
}

// Holds the text and one byte offset; each method advances pos_ and on an error reports through
// Fail and returns false, which callers pass straight up.
class TextReader {
 public:
  TextReader(std::string_view text, FormError* error) : text_(text), error_(error) {}

  bool Read(FormDefinition* form) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    SkipSpace();
    bool has_resource_line = false;
    // Saved so that, when the first word is not resource, pos_ goes back and ReadObject reads that
    // word itself.
    const size_t at = pos_;
    if (Lower(Word()) == "resource") {
      has_resource_line = true;
      if (!ResourceLine(form)) return false;
      SkipSpace();
    } else {
      pos_ = at;
    }
    if (!ReadObject(&form->root, 1)) return false;
    SkipSpace();
    if (pos_ != text_.size()) return Fail(pos_, "text follows the end of the root object");
    // Done last, because the default header is derived from the root just read.
    if (!has_resource_line) form->resource = DefaultResourceHeader(form->root);
    return true;
  }

 private:
  bool Fail(size_t at, std::string message) {
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    *error_ = FormError::AtLine(line, static_cast<int>(at - line_start + 1), std::move(message));
    return false;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  void SkipSpace() {
    while (!AtEnd() && (IsBlank(text_[pos_]) || text_[pos_] == '\n')) ++pos_;
  }

  // Blanks, then the end of the line (or of the text).
  bool EndLine() {
    // Blanks, including a CRLF's carriage return, may trail; the end of the text also ends a line,
    // so the last LF is optional.
    SkipBlanks();
    if (AtEnd()) return true;
    if (text_[pos_] == '\n') {
      ++pos_;
      return true;
    }
    return Fail(pos_, std::string("unexpected '") + text_[pos_] + "' where the line should end");
  }

  bool Expect(char c, const char* what) {
    SkipBlanks();
    if (Peek() == c) {
      ++pos_;
      return true;
    }
    return Fail(pos_, std::string("expected ") + what);
  }

  // Letters, digits and underscores starting with a letter or underscore;
  // empty when there is none at the current place.
  std::string_view Word() {
    // The view points into text_; pos_ is left after the word, or unmoved when there is none.
    const size_t start = pos_;
    if (AtEnd() || !IsWordStart(text_[pos_])) return {};
    while (!AtEnd() && IsWordChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // With `dotted`, every dot must be followed by a word ("Font.Name" passes, "Font." fails); the
  // 255 limit counts the whole name, dots included.
  bool Name(std::string* out, const char* what, bool dotted = false) {
    const size_t start = pos_;
    if (Word().empty()) return Fail(start, std::string("expected ") + what);
    while (dotted && Peek() == '.') {
      ++pos_;
      if (Word().empty()) return Fail(pos_, std::string("expected ") + what + " after the dot");
    }
    if (pos_ - start > 255) return Fail(start, std::string(what) + " is longer than 255 characters");
    out->assign(text_.substr(start, pos_ - start));
    return true;
  }

  // Whether the keyword `word` (just read) starts a line of its own rather
  // than a property of that name ("end = 1").
  bool KeywordLine() {
    // Looks past blanks without moving: a following '=' or '.' ("end = 1", "end.X = 1") makes the
    // word a property name.
    const size_t at = pos_;
    SkipBlanks();
    const bool property = Peek() == '=' || Peek() == '.';
    pos_ = at;
    return !property;
  }

  // The root is depth 1 and each nested object, list or collection adds one; kMaxNesting itself is
  // still allowed.
  bool Deeper(size_t at, int depth) {
    if (depth <= kMaxNesting) return true;
    return Fail(at, "objects, lists and collections nest deeper than " + std::to_string(kMaxNesting) + " levels");
  }

  // "resource none" leaves form->resource as ReadTextForm reset it, and since Read saw the line it
  // adds no default header either.
  bool ResourceLine(FormDefinition* form) {
    SkipBlanks();
    const size_t at = pos_;
    if (Lower(Word()) == "none") return EndLine();
    pos_ = at;
    if (Peek() != '\'' && Peek() != '#') return Fail(at, "expected the resource name (a string) or none");
    std::u32string chars;
    if (!Chars(&chars)) return false;
    ResourceHeader header;
    for (char32_t c : chars) {
      // Each character must fit one byte and be nonzero, as the name is built byte by byte.
      if (c == 0 || c > 0xFF) return Fail(at, "the resource name holds a character other than #1 to #255");
      header.name += static_cast<char>(c);
    }
    SkipBlanks();
    if (Peek() != '$') return Fail(pos_, "expected the memory flags ($ and up to four hex digits)");
    ++pos_;
    const size_t digits_at = pos_;
    uint32_t flags = 0;
    while (!AtEnd() && HexDigit(text_[pos_]) >= 0) flags = flags * 16 + static_cast<uint32_t>(HexDigit(text_[pos_++]));
    // All digits are read first (flags is unsigned, so a long run only wraps); one to four fit 16
    // bits: "$1030" gives 0x1030, while "$10300" fails.
    if (pos_ == digits_at || pos_ - digits_at > 4)
      return Fail(digits_at, "expected the memory flags ($ and up to four hex digits)");
    header.memory_flags = static_cast<uint16_t>(flags);
    form->resource = std::move(header);
    return EndLine();
  }

  // Header line: a keyword, then "Name: Class" or just "Class", then an optional [position];
  // property lines, child objects and the end line follow in that order.
  bool ReadObject(Object* object, int depth) {
    const size_t start = pos_;
    if (!Deeper(start, depth)) return false;
    const std::string keyword = Lower(Word());
    if (keyword == "object") {
    } else if (keyword == "inherited") {
      object->flags |= object_flag::kInherited;
      // "inherited inline X: T" has both flags, but "inline" may also be
      // the object's name ("inherited inline: T") or class ("inherited
      // inline", "inherited inline [2]").
      SkipBlanks();
      const size_t at = pos_;
      if (Lower(Word()) == "inline") {
        SkipBlanks();
        const char next = Peek();
        // A following name means the "inline X: T" form; ':', '[', a line end or the end of text
        // mean inline was itself the name or class, and pos_ goes back to read it again.
        if (next != ':' && next != '[' && next != '\n' && next != '\0') object->flags |= object_flag::kInline;
      }
      if (!(object->flags & object_flag::kInline)) pos_ = at;
    } else if (keyword == "inline") {
      object->flags |= object_flag::kInline;
    } else {
      return Fail(start, "expected object, inherited or inline");
    }
    SkipBlanks();
    size_t class_at = pos_;
    std::string first;
    // Followed by ':' this first name is the object's name ("Label1: TLabel"); otherwise it is the
    // class and the object stays unnamed.
    if (!Name(&first, "an object name or class name")) return false;
    SkipBlanks();
    if (Peek() == ':') {
      ++pos_;
      SkipBlanks();
      object->name = std::move(first);
      class_at = pos_;
      if (!Name(&object->class_name, "a class name")) return false;
    } else {
      object->class_name = std::move(first);
    }
    // In the binary form a class name's length byte comes first, where a
    // byte from 0xF0 up marks object flags: longer names cannot be stored.
    if (object->class_name.size() >= kObjectFlagsMark)
      return Fail(class_at, "a class name is longer than " + std::to_string(kObjectFlagsMark - 1) + " characters");
    SkipBlanks();
    if (Peek() == '[') {
      ++pos_;
      // The flag is set only with brackets; SmallInteger keeps the written width, so "[2]" is
      // kInt8 and "[int32 2]" stays kInt32.
      object->flags |= object_flag::kChildPosition;
      SkipBlanks();
      if (!SmallInteger(&object->child_position_kind, &object->child_position, "the child position")) return false;
      if (!Expect(']', "']' after the child position")) return false;
    }
    if (!EndLine()) return false;
    while (true) {
      SkipSpace();
      if (AtEnd()) return Fail(start, "the object has no end");
      const size_t at = pos_;
      const std::string word = Lower(Word());
      // Checked for every word so that properties named end, object, inherited or inline ("End =
      // 1") still read as properties.
      const bool keyword_line = KeywordLine();
      if (word == "end" && keyword_line) return EndLine();
      if ((word == "object" || word == "inherited" || word == "inline") && keyword_line) {
        pos_ = at;
        object->children.emplace_back();
        if (!ReadObject(&object->children.back(), depth + 1)) return false;
        continue;
      }
      pos_ = at;
      // All properties must come before the first child object.
      if (!object->children.empty()) return Fail(at, "a property follows the child objects");
      object->properties.emplace_back();
      if (!ReadProperty(&object->properties.back(), depth)) return false;
    }
  }

  // SkipSpace lets the value start on the line after '=', and EndLine then requires the value to
  // finish its own line.
  bool ReadProperty(Property* property, int depth) {
    if (!Name(&property->name, "a property name", true)) return false;
    if (!Expect('=', "'=' after the property name")) return false;
    SkipSpace();
    if (!ReadValue(&property->value, depth)) return false;
    return EndLine();
  }

  // An integer of kind 2, 3 or 4, plain or with its kind word.
  bool SmallInteger(ValueKind* kind, int64_t* number, const char* what) {
    // Reads a whole value, so a kind word counts, then keeps only 8, 16 and 32-bit integers:
    // "int64 2", "1.5" or a string fail.
    const size_t at = pos_;
    Value value;
    if (!ReadValue(&value, 0)) return false;
    if (value.kind != ValueKind::kInt8 && value.kind != ValueKind::kInt16 && value.kind != ValueKind::kInt32)
      return Fail(at, std::string(what) + " must be an integer of 8, 16 or 32 bits");
    *kind = value.kind;
    *number = value.integer;
    return true;
  }

  // A number's characters: sign, digits, point, exponent.
  std::string_view NumberToken() {
    // Taken loosely ("1.2.3" or a lone "-" pass as tokens); the converters in Number reject
    // malformed ones.
    const size_t start = pos_;
    if (Peek() == '-') ++pos_;
    while (!AtEnd() && (IsDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      while (!AtEnd() && IsDigit(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  bool Delimited(const char* what) {
    // A value must end at a blank, a line end, the end of text or ')', ']' or '>', so "12px" fails
    // rather than splitting into two values.
    if (AtEnd() || IsBlank(Peek()) || Peek() == '\n' || Peek() == ')' || Peek() == ']' || Peek() == '>')
      return true;
    return Fail(pos_, std::string("unexpected '") + Peek() + "' after " + what);
  }

  // A number; `kind` kNull for a plain one (an integer of the smallest
  // width that holds it, or extended with a point or an exponent).
  bool Number(ValueKind kind, Value* value) {
    const size_t at = pos_;
    const std::string_view token = NumberToken();
    if (!Delimited("the number")) return false;
    // A point or exponent makes a plain number extended ("1.5", "2e3"); with a kind word the kind
    // stays, so "int32 1.5" fails below as not an integer.
    const bool looks_float = token.find_first_of(".eE") != std::string_view::npos;
    const bool plain = kind == ValueKind::kNull;
    if (plain && looks_float) kind = ValueKind::kExtended;
    value->kind = kind;
    if (kind == ValueKind::kCurrency) {
      if (!CurrencyFromText(token, &value->integer))
        return Fail(at, "expected a currency amount (at most four decimal places, within 64 bits)");
      return true;
    }
    if (FloatSize(kind) != 0) {
      if (!FloatFromText(kind, token, &value->raw))
        return Fail(at, std::string("expected a number within the range of ") + KindName(kind));
      return true;
    }
    int64_t number = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), number);
    // The whole token must be consumed; on overflow from_chars still consumes every digit, so the
    // pointer test passes and the range error is caught on the next line.
    if (token.empty() || looks_float || result.ptr != token.data() + token.size())
      return Fail(at, "expected an integer");
    if (result.ec != std::errc()) return Fail(at, "the integer does not fit in 64 bits");
    // A plain integer takes the smallest width that holds it (7 becomes kInt8), so the test below
    // only fails after a kind word, as in "int8 300".
    if (plain) value->kind = SmallestIntegerKind(number);
    if (!IntegerFits(value->kind, number)) return Fail(at, "the integer does not fit in " + KindName(kind));
    value->integer = number;
    return true;
  }

  // String literal pieces: 'quoted' text ('' for a quote) and #nnn codes,
  // side by side or joined by + (which may end a line).
  bool Chars(std::u32string* chars) {
    // Each pass reads one piece as code points; a quoted piece must close on its own line.
    // "'It''s'#10'ok'" gives It's, LF, ok.
    while (true) {
      if (Peek() == '\'') {
        const size_t open = pos_++;
        while (true) {
          if (AtEnd() || Peek() == '\n') return Fail(open, "the string is not closed on its line");
          if (Peek() == '\'') {
            ++pos_;
            if (Peek() != '\'') break;
            ++pos_;
            chars->push_back(U'\'');
            continue;
          }
          const unsigned char lead = static_cast<unsigned char>(Peek());
          if (lead < 0x80) {
            chars->push_back(lead);
            ++pos_;
            continue;
          }
          // The lead byte gives the sequence length; a byte that leads no sequence gets length 1
          // and is left to DecodeUtf8 to judge.
          const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
          std::u32string one;
          // The size test catches a sequence cut off by the end of the text.
          if (text_.size() - pos_ < length || !DecodeUtf8(text_.substr(pos_, length), &one))
            return Fail(pos_, "the string holds bytes that are not UTF-8");
          chars->append(one);
          pos_ += length;
        }
      } else if (Peek() == '#') {
        const size_t at = pos_++;
        uint32_t code = 0;
        const size_t digits = pos_;
        // Stops growing past the largest code, so no digit count overflows it.
        for (; !AtEnd() && IsDigit(Peek()); ++pos_)
          if (code <= 0x10FFFF) code = code * 10 + static_cast<uint32_t>(Peek() - '0');
        if (pos_ == digits) return Fail(at, "expected a character code after #");
        // Zero and surrogate codes pass here; whether the target can hold them is decided by the
        // caller, as in String and ResourceLine.
        if (code > 0x10FFFF) return Fail(at, "the character code is above 1114111");
        chars->push_back(static_cast<char32_t>(code));
      } else {
        return Fail(pos_, "expected a string");
      }
      if (Peek() == '\'' || Peek() == '#') continue;
      const size_t after = pos_;
      // Blanks before + are allowed; without a +, pos_ goes back so those blanks are left to
      // whatever follows the string.
      SkipBlanks();
      if (Peek() != '+') {
        pos_ = after;
        return true;
      }
      ++pos_;
      SkipSpace();
      if (Peek() != '\'' && Peek() != '#') return Fail(pos_, "expected a string after +");
    }
  }

  bool String(ValueKind kind, Value* value) {
    const size_t at = pos_;
    std::u32string chars;
    if (!Chars(&chars)) return false;
    // Without a kind word PlainStringKind chooses, so a plain ASCII literal over 255 characters
    // becomes a long string.
    if (kind == ValueKind::kNull) kind = PlainStringKind(chars);
    if (!SetStringChars(kind, chars, value)) {
      const char* holder = kind == ValueKind::kUtf8String ? "UTF-8"
                           : kind == ValueKind::kWString  ? "wide"
                                                          : "single-byte";
      return Fail(at, std::string("the string holds a character that a ") + holder + " string cannot hold");
    }
    // Counts characters, not bytes; only the short kind word can reach this limit.
    if (kind == ValueKind::kString && chars.size() > 255)
      return Fail(at, "a short string holds at most 255 characters");
    return true;
  }

  bool Hex(std::string* bytes, char close) {
    // `high` holds a pair's first digit and is -1 between pairs: "{0A1B}" gives bytes 0x0A and
    // 0x1B, while "{0A1}" fails as odd.
    int high = -1;
    while (true) {
      // Blanks and line ends may fall anywhere, even between the two digits of one byte.
      SkipSpace();
      if (Peek() == close) {
        if (high >= 0) return Fail(pos_, "odd number of hex digits");
        ++pos_;
        return true;
      }
      const int digit = HexDigit(Peek());
      if (digit < 0) return Fail(pos_, std::string("expected hex digits or '") + close + "'");
      ++pos_;
      if (high < 0) {
        high = digit;
      } else {
        bytes->push_back(static_cast<char>(high * 16 + digit));
        high = -1;
      }
    }
  }

  // The first character picks the form: ( list, < collection, [ set, { binary, quote or # string,
  // - or digit number, & identifier; otherwise a word.
  bool ReadValue(Value* value, int depth) {
    const size_t at = pos_;
    const char c = Peek();
    if (c == '(') {
      ++pos_;
      // A list is one level below its property, and its elements are read at that level, so nested
      // lists go deeper still.
      if (!Deeper(at, depth + 1)) return false;
      value->kind = ValueKind::kList;
      while (true) {
        SkipSpace();
        if (Peek() == ')') {
          ++pos_;
          return true;
        }
        if (AtEnd()) return Fail(at, "the list is not closed");
        value->list.emplace_back();
        if (!ReadValue(&value->list.back(), depth + 1)) return false;
      }
    }
    if (c == '<') {
      ++pos_;
      if (!Deeper(at, depth + 1)) return false;
      value->kind = ValueKind::kCollection;
      return Collection(value, depth + 1);
    }
    // Set elements are bare words separated by commas, with line ends allowed; "[]" is empty. Sets
    // add no nesting level.
    if (c == '[') {
      ++pos_;
      value->kind = ValueKind::kSet;
      SkipSpace();
      if (Peek() == ']') {
        ++pos_;
        return true;
      }
      while (true) {
        SkipSpace();
        std::string item;
        if (!Name(&item, "a set element")) return false;
        value->items.push_back(std::move(item));
        SkipSpace();
        if (Peek() == ']') {
          ++pos_;
          return true;
        }
        if (Peek() != ',') return Fail(pos_, "expected ',' or ']' in the set");
        ++pos_;
      }
    }
    if (c == '{') {
      ++pos_;
      value->kind = ValueKind::kBinary;
      return Hex(&value->raw, '}');
    }
    if (c == '\'' || c == '#') return String(ValueKind::kNull, value);
    if (c == '-' || IsDigit(c)) return Number(ValueKind::kNull, value);
    // & forces an identifier, so "&True" or "&int32" is stored as that word rather than as a
    // boolean or a kind word.
    if (c == '&') {
      ++pos_;
      value->kind = ValueKind::kIdent;
      return Name(&value->text, "an identifier after &") && Delimited("the identifier");
    }
    const std::string_view word = Word();
    if (word.empty()) return Fail(at, "expected a value");
    const std::string lower = Lower(word);
    if (lower == "true" || lower == "false" || lower == "nil") {
      value->kind = lower == "true" ? ValueKind::kTrue : lower == "false" ? ValueKind::kFalse : ValueKind::kNil;
      return Delimited("the value");
    }
    // A kind word applies only when a value it can take follows on the same line; otherwise it is
    // an identifier, so "Kind = double" stores the identifier double.
    const ValueKind kind = KindOfWord(word);
    if (kind != ValueKind::kNull) {
      const size_t after_word = pos_;
      SkipBlanks();
      const char next = Peek();
      const bool tagged_number = (IsIntegerKind(kind) || kind == ValueKind::kCurrency || FloatSize(kind) != 0) &&
                                 (next == '-' || IsDigit(next));
      // Floating point kinds also take hex bytes, as "single {...}" with exactly 8 digits for 4
      // bytes, so any bit pattern survives.
      const bool tagged_raw = FloatSize(kind) != 0 && next == '{';
      const bool tagged_string = IsStringKind(kind) && (next == '\'' || next == '#');
      if (tagged_number) return Number(kind, value);
      if (tagged_raw) {
        const size_t brace = pos_++;
        value->kind = kind;
        if (!Hex(&value->raw, '}')) return false;
        if (value->raw.size() != FloatSize(kind))
          return Fail(brace, "the raw bytes of this kind are " + std::to_string(FloatSize(kind)) + " bytes");
        return true;
      }
      if (tagged_string) return String(kind, value);
      pos_ = after_word;
    }
    value->kind = ValueKind::kIdent;
    if (word.size() > 255) return Fail(at, "the identifier is longer than 255 characters");
    value->text.assign(word);
    return Delimited("the identifier");
  }

  // Each item is "item", an optional [order] kept at its written width, property lines and "end";
  // '>' closes the whole collection.
  bool Collection(Value* value, int depth) {
    while (true) {
      SkipSpace();
      if (Peek() == '>') {
        ++pos_;
        return true;
      }
      const size_t at = pos_;
      if (Lower(Word()) != "item") return Fail(at, "expected item or '>' in the collection");
      CollectionItem item;
      SkipBlanks();
      if (Peek() == '[') {
        ++pos_;
        SkipBlanks();
        Value order;
        if (!SmallInteger(&order.kind, &order.integer, "the item's order")) return false;
        item.order = std::move(order);
        if (!Expect(']', "']' after the item's order")) return false;
      }
      if (!EndLine()) return false;
      while (true) {
        SkipSpace();
        if (AtEnd()) return Fail(at, "the collection item has no end");
        const size_t line = pos_;
        // "end = ..." is a property named end, not the item's end.
        if (Lower(Word()) == "end" && KeywordLine()) break;
        pos_ = line;
        item.properties.emplace_back();
        if (!ReadProperty(&item.properties.back(), depth)) return false;
      }
      value->collection.push_back(std::move(item));
    }
  }

  // Not owned: the text must outlive the reader and every Word view taken from it.
  std::string_view text_;
  FormError* error_;
  size_t pos_ = 0;
};

}  // namespace

// Reset first so nothing from an earlier definition remains; after a failure it holds what was
// read before the error.
bool ReadTextForm(std::string_view text, FormDefinition* form, FormError* error) {
  *form = FormDefinition();
  TextReader reader(text, error);
  return reader.Read(form);
}

}  // namespace kestrawl::ui::forms
