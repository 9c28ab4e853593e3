/*
 * Turns a registry key tree into .reg text and reads .reg files back into registry changes. Export
 * walks keys depth-first through AppendTree, and AppendValue writes each value as quoted text,
 * dword: or wrapped hex. Import decodes the file bytes to UTF-8 with DecodeFile and splits them
 * into lines. Parser then turns every line into an Op record without touching the registry. Only
 * when the whole file parses does Apply replay those ops in order, inside a SimRegistry batch when
 * the registry is the simulated one. CheckRegFile runs the same parse and throws the ops away.
 */
#include "platform/sim/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/number_text.h"
#include "base/text.h"
#include "platform/sim/sim_registry.h"

namespace kestrawl::platform::sim {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kRegedit4Header[] = "REGEDIT4";
// The registry editor breaks a hex line once it reaches this many columns;
// with the trailing backslash no line exceeds 80.
constexpr size_t kMaxHexColumns = 77;
// Longest key name accepted, in UTF-16 units, checked for each path component in Parser::Section.
constexpr size_t kMaxKeyNameUnits = 255;

// ---- export ---------------------------------------------------------------

std::string Escape(std::string_view text) {
  // Puts a backslash before each backslash and double quote, the only two escapes the reader's
  // Quoted accepts, so names and text survive export and import; e.g. C:\"x" becomes C:\\\"x\".
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Whether a REG_SZ value survives as quoted text: its data must be exactly
// the encoding of its text (one final NUL, whole and valid UTF-16), and the
// text may not hold a line break, which would end the line in the file.
bool PlainString(const RegValue& value) {
  std::string text = value.AsString();
  // Re-encoding the decoded text and comparing bytes turns away data that quoted text cannot
  // reproduce, such as a missing or doubled NUL, an odd byte count or a broken surrogate; such
  // values are written as hex(1) instead.
  return text.find_first_of("\r\n") == std::string::npos && RegValue::String(text).data == value.data;
}

void AppendHex(std::string* out, uint32_t type, size_t line_len, const std::string& data) {
  char prefix[24];
  // REG_BINARY is written as plain hex:, any other type as hex(T): with T in lowercase hex, e.g.
  // hex(2): for an expandable string or hex(4): for a dword whose data is not four bytes.
  if (type == regtype::kBinary) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  }
  *out += prefix;
  // line_len starts at the width of the value's head, so the first hex line wraps at the same
  // column as the others.
  line_len += std::char_traits<char>::length(prefix);
  for (size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
    *out += byte;
    // The last byte gets neither a comma nor a wrap, so no line ends in a dangling backslash and
    // the data has no trailing comma.
    if (i + 1 == data.size()) break;
    *out += ',';
    line_len += 3;
    // Worked example: the head "Data"= is 7 units and "hex:" brings it to 11, and each byte with
    // its comma adds 3. The first line therefore wraps after 22 bytes (11 + 66 = 77). Each
    // continuation line starts at 2 for its indent and wraps after 25 bytes.
    if (line_len >= kMaxHexColumns) {
      *out += "\\\r\n  ";
      line_len = 2;
    }
  }
}

void AppendValue(std::string* out, const RegNamedValue& named) {
  // An empty name is the key's default value, written as @.
  std::string head = named.name.empty() ? "@=" : "\"" + Escape(named.name) + "\"=";
  *out += head;
  const RegValue& v = named.value;
  // dword: needs exactly four data bytes; other sizes and every remaining type go out as hex, so
  // their bytes are kept as stored.
  if (v.type == regtype::kSz && PlainString(v)) {
    *out += "\"" + Escape(v.AsString()) + "\"";
  } else if (v.type == regtype::kDword && v.data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", v.AsDword());
    *out += text;
  } else {
    AppendHex(out, v.type, base::Utf16Length(head), v.data);
  }
  *out += kCrLf;
}

Win32Error AppendTree(Registry& reg, RegRoot root, const std::string& subkey, RegView view,
                      std::string* out) {
  // Values and sub-keys are both read before anything is appended, so a read failure on this key
  // returns before its section header is written.
  std::vector<RegNamedValue> values;
  std::vector<std::string> keys;
  if (Win32Error rc = reg.EnumValues(root, subkey, view, &values); rc != err::kSuccess) return rc;
  if (Win32Error rc = reg.EnumKeys(root, subkey, view, &keys); rc != err::kSuccess) return rc;
  *out += kCrLf;
  *out += "[" + RegRootName(root) + (subkey.empty() ? "" : "\\" + subkey) + "]" + kCrLf;
  for (const auto& v : values) AppendValue(out, v);
  for (const auto& k : keys) {
    std::string child = subkey.empty() ? k : subkey + "\\" + k;
    // The walk goes depth-first in the order EnumKeys returns. The first failing child stops it
    // and its error propagates up, leaving partial text that ExportReg throws away.
    if (Win32Error rc = AppendTree(reg, root, child, view, out); rc != err::kSuccess) return rc;
  }
  return err::kSuccess;
}

std::string TrimKeyPath(std::string_view s) {
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  return std::string(s);
}

// ---- import ---------------------------------------------------------------

bool ValidUtf8(const std::string& bytes) {
  // Valid means that a round trip through UTF-16 gives back the same bytes.
  return base::Utf16ToUtf8(base::Utf8ToUtf16(bytes)) == bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::u16string units;
  // Each byte becomes the code unit of the same value, which is the Latin-1 mapping; e.g. byte E9
  // becomes U+00E9.
  for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return base::Utf16ToUtf8(units);
}

// A surrogate code point (U+D800 to U+DFFF) written in the 3-byte form UTF-8
// would use, which is not valid UTF-8: ED A0..BF 80..BF.
bool SurrogateAt(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  return i + 2 < text.size() && byte(i) == 0xED && byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xBF &&
         (byte(i + 2) & 0xC0) == 0x80;
}

bool HasLoneSurrogate(std::string_view text) {
  // Only positions holding byte ED can start a surrogate's 3-byte form, so the scan jumps from one
  // to the next.
  for (size_t i = text.find('\xED'); i != std::string_view::npos; i = text.find('\xED', i + 1)) {
    if (SurrogateAt(text, i)) return true;
  }
  return false;
}

// UTF-16 as UTF-8, except that a surrogate without its partner keeps its
// 3-byte form instead of becoming U+FFFD, so the parser can refuse the line
// that holds it rather than import changed text.
std::string Utf16ToText(std::u16string_view units) {
  std::string out;
  size_t plain = 0;  // units[plain..i) are converted together
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // Ordinary units stay in the pending run and are converted together later in one call.
    if (c < 0xD800 || c > 0xDFFF) continue;
    // A high surrogate followed by a low one is a valid pair and stays in the run.
    if (c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    // A lone surrogate flushes the run before it and is then written by hand in 3-byte form; e.g.
    // U+D800 becomes ED A0 80, which SurrogateAt recognises.
    out += base::Utf16ToUtf8(units.substr(plain, i - plain));
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    plain = i + 1;
  }
  return out + base::Utf16ToUtf8(units.substr(plain));
}

// Whether the bytes are UTF-8 once surrogates in 3-byte form are allowed.
bool Utf8WithSurrogates(const std::string& bytes) {
  std::string checked = bytes;
  for (size_t i = 0; i + 2 < checked.size(); ++i) {
    // Swapping each surrogate sequence for U+FFFD keeps the length the same and lets the strict
    // check judge the rest of the text.
    if (SurrogateAt(checked, i)) checked.replace(i, 3, "\xEF\xBF\xBD");  // U+FFFD, same length
  }
  return ValidUtf8(checked);
}

// The file as UTF-8 text: UTF-16LE with BOM, UTF-8 with or without BOM, or
// (when it is not valid UTF-8) 8-bit text read as Latin-1. Lone surrogates
// stay in their 3-byte form (see Utf16ToText).
std::string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::u16string units;
    // Units are read little-endian after the two BOM bytes; an odd final byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return Utf16ToText(units);
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  // Text that is not UTF-8, even with surrogates allowed, is read as Latin-1, so every byte still
  // maps to a character.
  return Utf8WithSurrogates(bytes) ? bytes : Latin1ToUtf8(bytes);
}

// Lines end with CR LF, LF or a lone CR.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR followed by LF counts as one break, so CR LF files do not gain empty lines.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // The text after the last break always becomes a line, so "a\r\n" gives two lines, "a" and "".
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string Utf16LeBytes(std::string_view utf8) {
  std::string out;
  // Low byte then high byte of each code unit, with no BOM.
  for (char16_t c : base::Utf8ToUtf16(utf8)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// One change recorded by the parser and replayed by Apply. line is the 1-based file line used in
// Apply's error message, and name and value matter only for value operations.
struct Op {
  enum Kind { kDeleteTree, kCreateKey, kSetValue, kDeleteValue } kind;
  size_t line;
  RegRoot root;
  std::string subkey;
  std::string name;
  RegValue value;
};

// Limits of the registry that a file is held to.
constexpr size_t kMaxKeyDepth = 512;  // key names below the root
// Longest value name accepted, in UTF-16 units.
constexpr size_t kMaxValueNameUnits = 16383;

constexpr char kLoneSurrogate[] = "the line holds a lone UTF-16 surrogate (half of a character)";
constexpr char kBackslashNotAfterComma[] = "'\\' continues hex data on the next line only after a comma";

std::string_view LeftTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
std::string_view RightTrim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
// Nothing but blanks and perhaps a ; comment.
bool EndOfData(std::string_view s) {
  s = LeftTrim(s);
  return s.empty() || s.front() == ';';
}
bool BlankOrComment(std::string_view line) { return EndOfData(line); }

size_t Utf8SequenceLength(unsigned char lead) {
  // The lead byte of a UTF-8 sequence gives its length, and ASCII or stray continuation bytes
  // count as 1, so the escape error quotes a whole character.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Text of a string type as the registry stores it: UTF-16 ending in a NUL,
// a multi-string in two (its last item's and the list's). Empty data stays
// empty; an odd last byte is completed to a whole character first.
void AddMissingTerminator(uint32_t type, std::string* bytes) {
  if (type != regtype::kSz && type != regtype::kExpandSz && type != regtype::kMultiSz) return;
  if (bytes->empty()) return;
  // An odd last byte is padded to a whole UTF-16 unit before the terminator test, e.g. hex(2):41
  // becomes 41,00.
  if (bytes->size() % 2) bytes->push_back('\0');
  if (bytes->compare(bytes->size() - 2, 2, std::string(2, '\0')) == 0) return;
  // Data not already ending in two zero bytes gets one UTF-16 NUL, or two for a multi-string. For
  // example, hex(1):41,00 becomes 41,00,00,00 and hex(7):41,00 becomes 41,00,00,00,00,00.
  bytes->append(type == regtype::kMultiSz ? 4 : 2, '\0');
}

// Reads decoded .reg text line by line into Op records. A section line sets the open key that
// later value lines refer to. A hex value may take in continuation lines, moving the shared line
// index forward. The first error stops the parse and is reported with the line it began on.
class Parser {
 public:
  Parser(const std::string& text, std::vector<Op>* ops) : lines_(SplitLines(text)), ops_(ops) {}

  bool Run(std::string* error) {
    bool blank = std::all_of(lines_.begin(), lines_.end(),
                             [](const std::string& l) { return base::Trim(l).empty(); });
    // An all-blank file gets its own message rather than the header error.
    if (blank) return Fail(1, "the file is empty", error);
    // The header must be the very first line; a file that starts with a blank line fails here.
    std::string first(base::Trim(lines_[0]));
    if (first == kRegedit4Header) {
      regedit4_ = true;
    } else if (first != kRegFileHeader) {
      return Fail(1, std::string("not a registry file (the first line must be \"") + kRegFileHeader +
                         "\" or \"" + kRegedit4Header + "\")",
                  error);
    }
    for (size_t i = 1; i < lines_.size(); ++i) {
      // Line numbers in messages are 1-based.
      size_t number = i + 1;
      std::string_view line = LeftTrim(lines_[i]);
      if (BlankOrComment(line)) continue;
      std::string reason;
      bool ok = false;
      // This test comes first, so no branch below parses text that holds a surrogate's 3-byte
      // form.
      if (HasLoneSurrogate(line)) {
        reason = kLoneSurrogate;
      } else if (line.front() == '[') {
        ok = Section(RightTrim(line), number, &reason);
      } else if (line.front() == '"' || line.front() == '@') {
        // Value receives the loop index, so a hex value spread over several lines leaves it on its
        // last line and those lines are not read again.
        ok = Value(line, &i, number, &reason);
      } else {
        reason = "expected a [key] line, a value line or a ; comment";
      }
      if (!ok) return Fail(number, reason, error);
    }
    return true;
  }

 private:
  static bool Fail(size_t line, const std::string& reason, std::string* error) {
    if (error) *error = "line " + std::to_string(line) + ": " + reason;
    return false;
  }

  bool Section(std::string_view line, size_t number, std::string* reason) {
    // The caller has already right-trimmed the line, so blanks after ']' are allowed, while a line
    // lacking the closing bracket is refused.
    if (line.back() != ']') {
      *reason = "the key line does not end with ']'";
      return false;
    }
    std::string_view inner = line.substr(1, line.size() - 2);
    // "[-ROOT\key]" deletes the key with its whole tree; the minus is stripped before the path is
    // parsed.
    bool remove = !inner.empty() && inner.front() == '-';
    if (remove) inner.remove_prefix(1);
    if (inner.find('\0') != std::string_view::npos) {
      *reason = "a key name holds a NUL character";
      return false;
    }
    RegRoot root;
    std::string subkey;
    if (!ParseRegKeyPath(inner, &root, &subkey)) {
      *reason = "unknown registry root in [" + std::string(inner) + "]";
      return false;
    }
    if (remove && subkey.empty()) {
      *reason = "a root key cannot be deleted: [-" + std::string(inner) + "]";
      return false;
    }
    if (!subkey.empty()) {
      // Each component is checked on its own: an empty one, as in A\\B, or one over 255 UTF-16
      // units refuses the line.
      const std::vector<std::string> parts = base::Split(subkey, '\\');
      for (const auto& part : parts) {
        if (part.empty()) {
          *reason = "empty key name in [" + std::string(inner) + "]";
          return false;
        }
        if (base::Utf16Length(part) > kMaxKeyNameUnits) {
          *reason = "key name longer than 255 characters in [" + std::string(inner) + "]";
          return false;
        }
      }
      if (parts.size() > kMaxKeyDepth) {
        *reason = "the key is " + std::to_string(parts.size()) + " levels deep; the registry holds at most " +
                  std::to_string(kMaxKeyDepth);
        return false;
      }
    }
    // Following value lines write to the open section. A section being deleted also stays open, so
    // that value lines under it can be refused.
    section_ = OpenSection{true, remove, root, subkey};
    // A key is created for every section, so a section without values still exists after import.
    ops_->push_back({remove ? Op::kDeleteTree : Op::kCreateKey, number, root, subkey, {}, {}});
    return true;
  }

  // A quoted text starting at s[*pos] ('"'); leaves *pos after the closing
  // quote. \\ and \" are the only escapes; any other '\' refuses the text.
  static bool Quoted(std::string_view s, size_t* pos, std::string* out, std::string* reason) {
    out->clear();
    for (size_t i = *pos + 1; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        *pos = i + 1;
        return true;
      }
      // A backslash as the last character is kept literally; the text then has no closing quote
      // and is refused.
      if (c == '\\' && i + 1 < s.size()) {
        c = s[++i];
        if (c != '\\' && c != '"') {
          const std::string_view escaped = s.substr(i, Utf8SequenceLength(static_cast<unsigned char>(c)));
          *reason = "unknown escape \"\\" + std::string(escaped) + "\" (only \\\\ and \\\" are escapes)";
          return false;
        }
      }
      out->push_back(c);
    }
    *reason = "missing closing quote";
    return false;
  }

  static bool HexDigits(std::string_view s, size_t max_digits, uint64_t* value) {
    // Parsing is left to base::ParseHexDigits with a limit on the digit count; *value is written
    // only on success.
    const std::optional<uint64_t> n = base::ParseHexDigits(s, max_digits);
    if (n) *value = *n;
    return n.has_value();
  }

  bool Value(std::string_view line, size_t* index, size_t number, std::string* reason) {
    if (!section_.open) {
      *reason = "value line before the first [key] line";
      return false;
    }
    if (section_.remove) {
      *reason = "value line under a key that is being deleted";
      return false;
    }
    std::string name;
    // For @ the name stays empty, the default value's name, and parsing resumes after the @.
    size_t pos = 1;  // after "@", the default value's name
    if (line.front() == '"') {
      pos = 0;
      if (!Quoted(line, &pos, &name, reason)) {
        *reason = "value name: " + *reason;
        return false;
      }
    }
    if (base::Utf16Length(name) > kMaxValueNameUnits) {
      *reason = "value name longer than 16383 characters";
      return false;
    }
    // Blanks are allowed between the name and the '='.
    std::string_view rest = LeftTrim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') {
      *reason = "expected '=' after the value name";
      return false;
    }
    rest = RightTrim(LeftTrim(rest.substr(1)));
    Op op{Op::kSetValue, number, section_.root, section_.subkey, name, {}};
    // "-" followed only by blanks or a comment deletes the value; something like "-1" falls
    // through the other branches and is refused.
    if (!rest.empty() && rest.front() == '-' && EndOfData(rest.substr(1))) {
      op.kind = Op::kDeleteValue;
    } else if (!rest.empty() && rest.front() == '"') {
      std::string text;
      size_t end = 0;
      if (!Quoted(rest, &end, &text, reason)) return false;
      if (!EndOfData(rest.substr(end))) {
        *reason = "unexpected text after the closing quote";
        return false;
      }
      op.value = RegValue::String(text);
    } else if (base::StartsWithNoCase(rest, "dword:")) {
      std::string_view digits = rest.substr(6);
      // The digits are whatever lies between "dword:" and any ';' comment, with blanks trimmed;
      // e.g. "dword:0000001a ; note" gives 26.
      digits = RightTrim(LeftTrim(digits.substr(0, digits.find(';'))));
      uint64_t v = 0;
      if (!HexDigits(digits, 8, &v)) {
        *reason = "dword: needs 1 to 8 hex digits";
        return false;
      }
      op.value = RegValue::Dword(static_cast<uint32_t>(v));
    } else if (base::StartsWithNoCase(rest, "hex")) {
      if (!Hex(rest, index, &op.value, reason)) return false;
    } else {
      *reason = "unknown value data (expected \"text\", dword:, hex: or -)";
      return false;
    }
    ops_->push_back(std::move(op));
    return true;
  }

  // hex:... or hex(T):...; *index is the line it starts on, and is left on
  // the last line the data continues on.
  bool Hex(std::string_view first, size_t* index, RegValue* value, std::string* reason) {
    // Skips the three letters "hex", whatever their case.
    std::string_view s = first.substr(3);
    uint64_t type = regtype::kBinary;
    if (!s.empty() && s.front() == '(') {
      size_t close = s.find(')');
      // The type is given as hex digits inside parentheses, e.g. hex(7): gives 7; a missing ')' or
      // bad digits refuse the line.
      if (close == std::string_view::npos || !HexDigits(s.substr(1, close - 1), 8, &type)) {
        *reason = "hex(type): needs a hex type number in parentheses";
        return false;
      }
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') {
      *reason = "expected ':' after hex";
      return false;
    }
    s.remove_prefix(1);
    const size_t first_index = *index;
    std::string bytes;
    if (!HexBytes(s, index, &bytes, reason)) {
      // When the bad byte sits on a continuation line, that line's number is added, because the
      // reported line is the one where the value began.
      if (*index != first_index && *index < lines_.size()) *reason += " (on line " + std::to_string(*index + 1) + ")";
      return false;
    }
    // Old-format files keep expandable and multi-strings as 8-bit text.
    if (regedit4_ && (type == regtype::kExpandSz || type == regtype::kMultiSz)) {
      // Example: in a REGEDIT4 file, hex(2):25,41,25,00 is the text "%A%" with a NUL and becomes
      // 25,00,41,00,25,00,00,00.
      bytes = Utf16LeBytes(ValidUtf8(bytes) ? bytes : Latin1ToUtf8(bytes));
    }
    // The terminator is added after conversion, so it is counted in UTF-16 units.
    AddMissingTerminator(static_cast<uint32_t>(type), &bytes);
    *value = RegValue{static_cast<uint32_t>(type), bytes};
    return true;
  }

  // Comma-separated hex bytes. A '\' after a comma continues them on the
  // next line that is neither blank nor a comment; otherwise the line end or
  // a ; comment ends them, also right after a comma.
  bool HexBytes(std::string_view s, size_t* index, std::string* bytes, std::string* reason) {
    // Set once a comma has been read; only then may a backslash continue the data.
    bool after_comma = false;
    while (true) {
      s = LeftTrim(s);
      // The line end or a comment ends the data, even right after a comma, so "01,02," gives two
      // bytes.
      if (s.empty() || s.front() == ';') return true;
      if (s.front() == '\\') {
        if (!after_comma) {
          *reason = kBackslashNotAfterComma;
          return false;
        }
        if (!EndOfData(s.substr(1))) {
          *reason = "unexpected text after '\\'";
          return false;
        }
        size_t next = *index + 1;
        while (next < lines_.size() && BlankOrComment(lines_[next])) ++next;
        if (next == lines_.size()) {
          *reason = "the hex data ends with '\\' but no line continues it";
          return false;
        }
        *index = next;
        // Run never visits continuation lines, because the index moves past them, so their
        // surrogate check is made here.
        if (HasLoneSurrogate(lines_[next])) {
          *reason = kLoneSurrogate;
          return false;
        }
        s = lines_[next];
        continue;
      }
      const size_t end = s.find_first_of(",;");
      // A byte is the last one when no comma follows it before the line end or a comment.
      const bool last = end == std::string_view::npos || s[end] == ';';
      const std::string_view item = RightTrim(s.substr(0, end));
      // A backslash attached to the last byte with no comma, as in "01\", is refused rather than
      // taken as the end of the data.
      if (last && !item.empty() && item.back() == '\\') {
        *reason = kBackslashNotAfterComma;
        return false;
      }
      uint64_t b = 0;
      if (!HexDigits(item, 2, &b)) {
        *reason = "bad hex byte \"" + std::string(item) + "\"";
        return false;
      }
      bytes->push_back(static_cast<char>(b));
      if (last) return true;
      s.remove_prefix(end + 1);
      after_comma = true;
    }
  }

  // The key of the most recent [key] line; open stays false until the first one, and value lines
  // are refused until then.
  struct OpenSection {
    bool open = false;
    bool remove = false;
    RegRoot root = RegRoot::kLocalMachine;
    std::string subkey;
  };

  std::vector<std::string> lines_;
  std::vector<Op>* ops_;
  // Set by a REGEDIT4 header; it changes how hex(2) and hex(7) data is read.
  bool regedit4_ = false;
  OpenSection section_;
};

std::string KeyText(const Op& op) {
  return RegRootName(op.root) + (op.subkey.empty() ? "" : "\\" + op.subkey);
}

// Replays the ops in file order and stops at the first failure. The message gives the op's file
// line, what failed, the key path and the numeric error.
bool Apply(Registry& reg, const std::vector<Op>& ops, RegView view, std::string* error) {
  for (const auto& op : ops) {
    Win32Error rc = err::kSuccess;
    const char* what = "";
    switch (op.kind) {
      case Op::kDeleteTree:
        rc = reg.DeleteTree(op.root, op.subkey, view);
        // Deleting a key or value that does not exist counts as success, so a file may remove
        // things that are already gone.
        if (rc == err::kFileNotFound) rc = err::kSuccess;
        what = "cannot delete key ";
        break;
      case Op::kCreateKey:
        rc = reg.CreateKey(op.root, op.subkey, view);
        what = "cannot create key ";
        break;
      case Op::kSetValue:
        rc = reg.SetValue(op.root, op.subkey, op.name, view, op.value);
        what = "cannot set a value of ";
        break;
      case Op::kDeleteValue:
        rc = reg.DeleteValue(op.root, op.subkey, op.name, view);
        if (rc == err::kFileNotFound) rc = err::kSuccess;
        what = "cannot delete a value of ";
        break;
    }
    if (rc != err::kSuccess) {
      if (error) {
        *error = "line " + std::to_string(op.line) + ": " + what + KeyText(op) + " (error " +
                 std::to_string(rc) + ")";
      }
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ExportReg(Registry& reg, RegRoot root, const std::string& subkey, RegView view,
                      Win32Error* error) {
  std::string out = std::string(kRegFileHeader) + kCrLf;
  // The sub-key has its outer backslashes trimmed before the walk.
  Win32Error rc = AppendTree(reg, root, TrimKeyPath(subkey), view, &out);
  if (error) *error = rc;
  // On failure the partial text is dropped and "" is returned; on success a final blank line is
  // added.
  if (rc != err::kSuccess) return {};
  return out + kCrLf;
}

std::string ExportAllReg(Registry& reg, RegView view, Win32Error* error) {
  std::string out = std::string(kRegFileHeader) + kCrLf;
  // HKEY_LOCAL_MACHINE comes first, then HKEY_USERS, each as a whole tree. The first failure ends
  // the export, and *error holds its code.
  for (RegRoot root : {RegRoot::kLocalMachine, RegRoot::kUsers}) {
    Win32Error rc = AppendTree(reg, root, "", view, &out);
    if (error) *error = rc;
    if (rc != err::kSuccess) return {};
  }
  return out + kCrLf;
}

bool ExportRegText(Registry& reg, const std::string& key_path, std::string* text,
                   std::string* error, RegView view) {
  Win32Error rc = err::kSuccess;
  std::string out;
  // A blank path exports every stored root.
  if (base::Trim(key_path).empty()) {
    out = ExportAllReg(reg, view, &rc);
  } else {
    RegRoot root;
    std::string subkey;
    if (!ParseRegKeyPath(key_path, &root, &subkey)) {
      if (error) *error = "not a registry key: " + key_path;
      return false;
    }
    out = ExportReg(reg, root, subkey, view, &rc);
  }
  if (rc != err::kSuccess) {
    if (error) *error = "cannot export " + key_path + ": " + SystemMessage(rc);
    return false;
  }
  if (text) *text = std::move(out);
  return true;
}

std::string EncodeRegFile(const std::string& utf8_text) {
  // FF FE is the UTF-16LE byte order mark that DecodeFile looks for on import.
  return "\xFF\xFE" + Utf16LeBytes(utf8_text);
}

bool CheckRegFile(const std::string& file_bytes, std::string* error) {
  std::vector<Op> ops;
  // The ops are built only to be thrown away; the result is the parser's verdict and message.
  return Parser(DecodeFile(file_bytes), &ops).Run(error);
}

bool ImportReg(Registry& reg, const std::string& file_bytes, std::string* error, RegView view) {
  std::vector<Op> ops;
  Parser parser(DecodeFile(file_bytes), &ops);
  if (!parser.Run(error)) return false;
  std::string reason;
  bool ok = false;
  // Apply always sets a reason when it fails, so a failure with an empty reason comes from
  // sim->Batch itself and gets a message of its own.
  if (auto* sim = dynamic_cast<SimRegistry*>(&reg)) {
    ok = sim->Batch([&] { return Apply(reg, ops, view, &reason); });
    if (!ok && reason.empty()) reason = "the machine database could not be written";
  } else {
    ok = Apply(reg, ops, view, &reason);
  }
  if (!ok && error) *error = reason;
  return ok;
}

}  // namespace kestrawl::platform::sim
