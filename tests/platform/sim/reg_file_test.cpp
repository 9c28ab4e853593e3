/*
 * Checks the .reg text format against a simulated registry. ExportReg, ExportAllReg and
 * ExportRegText write the version 5 Registry Editor format, and ImportReg and CheckRegFile read
 * that format and REGEDIT4. Input may be UTF-8, UTF-8 with a byte order mark, or the UTF-16LE file
 * EncodeRegFile makes. Each test builds a throw-away registry backed by a store file in a
 * temporary directory, writes values through SimRegistry, then compares exported text byte for
 * byte or reads values back after an import. Imports are all-or-nothing: a refused or failing file
 * must leave the registry exactly as it was, with an error that starts with the line number.
 */
#include "platform/sim/reg_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/sim/sim_registry.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

using testing::TempDir;

constexpr auto HKLM = RegRoot::kLocalMachine;
constexpr auto HKCU = RegRoot::kCurrentUser;
constexpr auto k64 = RegView::k64;

// A throw-away machine registry.
struct Machine {
  // Declaration order is construction order here: the directory must exist before the store is
  // opened in it, and the store before the registry built on it.
  TempDir tmp;
  SimStore store{tmp / "registry.db"};
  // The SID given here is where HKEY_CURRENT_USER lives; exports show that root as HKEY_USERS
  // under this SID.
  SimRegistry reg{store, RegistryLayout{true, true, "S-1-5-21-9-9-9-1001", "PC"}};
};

// Turns each LF into CR LF so expectations can be written as raw strings yet match the CR LF line
// ends the exporter writes; input must use bare LF only.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class RegFileTest : public ::testing::Test {
 protected:
  std::string Export(const std::string& key) {
    // rc starts nonzero so the check proves ExportReg set success rather than leaving rc as it
    // was.
    Win32Error rc = 1;
    std::string text = ExportReg(machine_.reg, HKLM, key, k64, &rc);
    EXPECT_EQ(rc, err::kSuccess) << key;
    return text;
  }
  void Set(const std::string& key, const std::string& name, const RegValue& value) {
    // An ASSERT failure here ends only this helper, so the calling test continues without that
    // value.
    ASSERT_EQ(machine_.reg.WriteValue(HKLM, key, name, k64, value), err::kSuccess) << key << " " << name;
  }
  bool Import(const std::string& text, std::string* error = nullptr) {
    std::string ignored;
    // Callers that pass no error pointer have the message routed into a local and dropped.
    return ImportReg(machine_.reg, text, error ? error : &ignored);
  }

  Machine machine_;
};

// Values come out in the order they were written. Subkeys follow their parent, ordered without
// regard to case (a before B). Quotes and backslashes in strings are escaped, and a DWORD is
// written as eight hex digits. Expandable and multi strings become UTF-16LE hex including their
// NUL terminators, a QWORD is shown little-endian, and the default value appears as @.
TEST_F(RegFileTest, ExportsTheRegistryEditorFormat) {
  Set("SOFTWARE\\Kst\\B", "", RegValue::String("default"));
  Set("SOFTWARE\\Kst", "Path", RegValue::String("C:\\Program Files\\\"Kst\""));
  Set("SOFTWARE\\Kst", "Count", RegValue::Dword(0x2a));
  Set("SOFTWARE\\Kst", "Expand", RegValue::String("%A%", regtype::kExpandSz));
  Set("SOFTWARE\\Kst", "Multi", RegValue::MultiString({"a", "b"}));
  Set("SOFTWARE\\Kst", "Big", RegValue::Qword(0x0102030405060708ULL));
  Set("SOFTWARE\\Kst", "None", RegValue::Binary("", regtype::kNone));
  Set("SOFTWARE\\Kst", "Blob", RegValue::Binary("\x01\xab"));
  ASSERT_EQ(machine_.reg.CreateKey(HKLM, "SOFTWARE\\Kst\\a", k64), err::kSuccess);
  EXPECT_EQ(Export("SOFTWARE\\Kst"), Crlf(R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Kst]
"Path"="C:\\Program Files\\\"Kst\""
"Count"=dword:0000002a
"Expand"=hex(2):25,00,41,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Big"=hex(b):08,07,06,05,04,03,02,01
"None"=hex(0):
"Blob"=hex:01,ab

[HKEY_LOCAL_MACHINE\SOFTWARE\Kst\a]

[HKEY_LOCAL_MACHINE\SOFTWARE\Kst\B]
@="default"

)"));
}

// Long hex data wraps: each full line ends with a comma and a backslash and the next begins with
// two spaces, and the first line holds fewer bytes because the name and type prefix share it.
TEST_F(RegFileTest, WrapsHexLinesLikeTheRegistryEditor) {
  const unsigned char settings[] = {
      0x30, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x3e, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd8, 0x03, 0x00, 0x00,
      0x80, 0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  Set("SOFTWARE\\W", "Settings",
      RegValue::Binary(std::string(reinterpret_cast<const char*>(settings), sizeof settings)));
  Set("SOFTWARE\\W", "Path", RegValue::String("%SystemRoot%\\system32", regtype::kExpandSz));
  EXPECT_EQ(Export("SOFTWARE\\W"), Crlf(R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\W]
"Settings"=hex:30,00,00,00,fe,ff,ff,ff,02,00,00,00,03,00,00,00,3e,00,00,00,28,\
  00,00,00,00,00,00,00,d8,03,00,00,80,07,00,00,00,04,00,00,60,00,00,00,01,00,\
  00,00
"Path"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\
  00,25,00,5c,00,73,00,79,00,73,00,74,00,65,00,6d,00,33,00,32,00,00,00

)"));
}

// Text that a quoted string could not reproduce byte for byte is written as hex with its own type.
// That covers an embedded CR LF, one byte with no terminator, and a lone surrogate; a DWORD of the
// wrong length is written as hex(4).
TEST_F(RegFileTest, StringsThatTextCannotHoldExactlyBecomeHex) {
  Set("SOFTWARE\\S", "lines", RegValue::String("a\r\nb"));
  Set("SOFTWARE\\S", "unterminated", RegValue::Binary("a", regtype::kSz));
  Set("SOFTWARE\\S", "lonesurrogate", RegValue::Binary(std::string("\x00\xd8\0\0", 4), regtype::kSz));
  Set("SOFTWARE\\S", "shortdword", RegValue::Binary("\x01", regtype::kDword));
  EXPECT_EQ(Export("SOFTWARE\\S"), Crlf(R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\S]
"lines"=hex(1):61,00,0d,00,0a,00,62,00,00,00
"unterminated"=hex(1):61
"lonesurrogate"=hex(1):00,d8,00,00
"shortdword"=hex(4):01

)"));
}

TEST_F(RegFileTest, RoundTripsEveryRootAndValueType) {
  // The inputs cover non-ASCII text, names with quotes and backslashes, a line feed, extreme
  // numbers, a 300-byte blob spanning many wrapped lines, an unknown type number and an empty
  // REG_SZ.
  Set("SOFTWARE\\Kst\\Deep\\Deeper", "", RegValue::String("déjà vu 日本 😀"));
  Set("SOFTWARE\\Kst", "quote\"back\\slash", RegValue::String("\"\\\""));
  Set("SOFTWARE\\Kst", "lines", RegValue::String("x\ny"));
  Set("SOFTWARE\\Kst", "dw", RegValue::Dword(0xffffffff));
  Set("SOFTWARE\\Kst", "qw", RegValue::Qword(1));
  Set("SOFTWARE\\Kst", "multi", RegValue::MultiString({"first", "zweite", "третий"}));
  Set("SOFTWARE\\Kst", "exp", RegValue::String("%TEMP%\\kst", regtype::kExpandSz));
  Set("SOFTWARE\\Kst", "bin", RegValue::Binary(std::string(300, '\x5a')));
  Set("SOFTWARE\\Kst", "none", RegValue::Binary("\x00\x01", regtype::kNone));
  Set("SOFTWARE\\Kst", "odd", RegValue::Binary("zz", 0x20000));
  Set("SOFTWARE\\Kst", "emptysz", RegValue::Binary("", regtype::kSz));
  ASSERT_EQ(machine_.reg.WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Kst32", "v", RegView::k32,
                              RegValue::Dword(32)),
            err::kSuccess);
  ASSERT_EQ(machine_.reg.WriteValue(HKCU, "Software\\Kst", "user", k64, RegValue::String("u")), err::kSuccess);

  Win32Error rc = 1;
  std::string first = ExportAllReg(machine_.reg, k64, &rc);
  ASSERT_EQ(rc, err::kSuccess);
  // A value written through the 32-bit view is exported under Wow6432Node, and HKEY_CURRENT_USER
  // under HKEY_USERS with the layout's SID.
  EXPECT_NE(first.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Kst32]"), std::string::npos);
  EXPECT_NE(first.find("[HKEY_USERS\\S-1-5-21-9-9-9-1001\\Software\\Kst]"), std::string::npos);

  // The same export as plain UTF-8, as EncodeRegFile's encoded file and with a UTF-8 byte order
  // mark must each import into a fresh registry and export identically.
  for (const std::string& file : {first, EncodeRegFile(first), "\xEF\xBB\xBF" + first}) {
    Machine fresh;
    std::string error;
    ASSERT_TRUE(ImportReg(fresh.reg, file, &error)) << error;
    EXPECT_EQ(ExportAllReg(fresh.reg, k64), first);
    // Reading through the 32-bit view confirms the Wow6432Node section was imported back into that
    // view; ReadString shows the DWORD 32 as "32".
    EXPECT_EQ(fresh.reg.ReadString(HKLM, "SOFTWARE\\Kst32", "v", RegView::k32), "32");
  }
}

TEST_F(RegFileTest, ImportsDeletionsCommentsAndContinuations) {
  Set("SOFTWARE\\Gone\\Child", "x", RegValue::Dword(1));
  Set("SOFTWARE\\Keep", "old", RegValue::Dword(1));
  Set("SOFTWARE\\Keep", "stay", RegValue::Dword(2));
  std::string error;
  // A key line starting with '-' removes the key with its subkeys, and removing a key that never
  // existed is accepted. "=-" removes a value, even a missing one. Blanks around '=' and before a
  // name are allowed, and a trailing backslash continues hex data on the next line.
  ASSERT_TRUE(Import(Crlf(R"(Windows Registry Editor Version 5.00

; a comment
[-HKEY_LOCAL_MACHINE\SOFTWARE\Gone]
[-HKEY_LOCAL_MACHINE\SOFTWARE\NeverWas]

[HKEY_LOCAL_MACHINE\SOFTWARE\Keep]
"old"=-
"missing"=-
  "bin" = hex:01,02,\
    03,\
    04
"exp"=hex(2):41,00,00,00
@="d"
)"), &error)) << error;
  EXPECT_EQ(machine_.reg.KeyExists(HKLM, "SOFTWARE\\Gone", k64), err::kFileNotFound);
  RegValue v;
  EXPECT_EQ(machine_.reg.GetValue(HKLM, "SOFTWARE\\Keep", "old", k64, &v), err::kFileNotFound);
  ASSERT_EQ(machine_.reg.GetValue(HKLM, "SOFTWARE\\Keep", "bin", k64, &v), err::kSuccess);
  EXPECT_EQ(v, RegValue::Binary("\x01\x02\x03\x04"));
  EXPECT_EQ(machine_.reg.ReadString(HKLM, "SOFTWARE\\Keep", "exp", k64), "A");
  EXPECT_EQ(machine_.reg.ReadString(HKLM, "SOFTWARE\\Keep", "", k64), "d");
  // Values the file does not mention are left alone.
  EXPECT_EQ(machine_.reg.ReadString(HKLM, "SOFTWARE\\Keep", "stay", k64), "2");
}

TEST_F(RegFileTest, ImportsOldFormatFiles) {
  // REGEDIT4 keeps expandable and multi-strings as 8-bit characters.
  std::string error;
  // In this format hex(2) and hex(7) hold one byte per character, and the quoted string's byte
  // 0xE9 is read as Latin-1.
  ASSERT_TRUE(Import("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Old]\n"
                     "\"e\"=hex(2):25,41,25,00\n\"m\"=hex(7):61,00,62,00,00\n\"s\"=\"caf\xE9\"\n",
                     &error))
      << error;
  RegValue v;
  ASSERT_EQ(machine_.reg.GetValue(HKCU, "Software\\Old", "e", k64, &v), err::kSuccess);
  EXPECT_EQ(v, RegValue::String("%A%", regtype::kExpandSz));
  ASSERT_EQ(machine_.reg.GetValue(HKCU, "Software\\Old", "m", k64, &v), err::kSuccess);
  EXPECT_EQ(v.AsMultiString(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(machine_.reg.ReadString(HKCU, "Software\\Old", "s", k64), "café");  // Latin-1 file
}

TEST_F(RegFileTest, RejectsAMalformedFileWholeAndChangesNothing) {
  Set("SOFTWARE\\Before", "v", RegValue::Dword(1));
  const std::string before = ExportAllReg(machine_.reg, k64);
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n\"ok\"=dword:1\r\n";
  struct Case {
    std::string file;
    std::string error;
  } cases[] = {
      {"", "line 1: the file is empty"},
      {"Windows Registry Editor Version 4.00\r\n", "line 1: not a registry file"},
      {head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Before]\r\n\"x\"=\"y\"\r\n", "line 6: value line under a key"},
      {head + "\"bad\"=dword:123456789\r\n", "line 5: dword: needs 1 to 8 hex digits"},
      {head + "\"bad\"=hex:01,0g\r\n", "line 5: bad hex byte \"0g\""},
      {head + "\"bad\"=hex:01,\\\r\n  02,,03\r\n", "line 5: bad hex byte"},
      {head + "\"bad\"=hex:01,\\\r\n", "line 5: the hex data ends with '\\' but no line continues it"},
      {head + "\"bad\"=hex:01,,02\r\n", "line 5: bad hex byte \"\""},
      {head + "\"bad\"=hex(z):01\r\n", "line 5: hex(type)"},
      {head + "\"unterminated=\"x\"\r\n", "line 5: expected '='"},
      {head + "\"name\"=\"text\r\n", "line 5: missing closing quote"},
      {head + "\"name\"=\"text\" tail\r\n", "line 5: unexpected text after the closing quote"},
      {head + "\"name\"=word:1\r\n", "line 5: unknown value data"},
      {head + "[HKEY_NOWHERE\\X]\r\n", "line 5: unknown registry root"},
      {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\n", "line 5: the key line does not end with ']'"},
      {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\X]\r\n", "line 5: empty key name"},
      {head + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\r\n", "line 5: key name longer than 255"},
      {head + "[-HKEY_LOCAL_MACHINE]\r\n", "line 5: a root key cannot be deleted"},
      {head + "garbage\r\n", "line 5: expected a [key] line"},
      {"Windows Registry Editor Version 5.00\r\n\"v\"=dword:1\r\n", "line 2: value line before the first [key]"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Import(c.file, &error)) << c.file;
    // rfind at position 0 checks that the error starts with the expected text while allowing
    // detail after it; the export comparison then proves even "ok" from the head was not applied.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwant: " << c.error;
    EXPECT_EQ(ExportAllReg(machine_.reg, k64), before) << c.file;
  }
}

// The text as a UTF-16LE file with a byte order mark, its '\x01' characters
// replaced by `units` in turn (to place lone surrogates and NULs).
std::string Utf16FileWith(const std::string& text, std::u16string units) {
  // Each character 0x01 in the encoded file is overwritten by the next code unit from units, low
  // byte first. This puts units such as lone surrogates or a NUL where the test needs them; marks
  // beyond the supplied units stay 0x01.
  std::string bytes = EncodeRegFile(text);
  const std::string mark("\x01\x00", 2);
  size_t next = 0;
  // Starting at offset 2 skips the byte order mark, and stepping by two keeps the scan on
  // code-unit boundaries.
  for (size_t i = 2; i + 1 < bytes.size() && next < units.size(); i += 2) {
    if (bytes.compare(i, 2, mark) != 0) continue;
    bytes[i] = static_cast<char>(units[next] & 0xFF);
    bytes[i + 1] = static_cast<char>(units[next++] >> 8);
  }
  return bytes;
}

// Builds bytes from a list so embedded zeros survive, which constructing from a string literal
// would cut off at the first NUL.
std::string Bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(RegFileImportTest, AcceptsWhatTheRegistryEditorImports) {
  // Each file's lines are joined with `eol`; its values land in HKLM\SOFTWARE\T.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Compared by type and data separately, so a failure shows which one differs.
    std::optional<RegValue> v;  // the value "v" afterwards (nullopt: none)
    const char* eol = "\r\n";
    const char* header = kRegFileHeader;
  };
  const RegValue bytes_1_2 = RegValue::Binary("\x01\x02");
  // The expectations show what the importer changes. hex(1), hex(2) and hex(7) data missing a
  // terminator get one. An odd trailing byte in hex(1) still reads as "a". hex(7) data that
  // already ends one item, an empty hex(1) and hex(0) data are kept byte for byte.
  const Case cases[] = {
      {"comment after text", {R"("v"="a;b" ; note)"}, RegValue::String("a;b")},
      {"comment after dword", {"\"v\"=dword:0000002a;note"}, RegValue::Dword(42)},
      {"comment after hex", {"\"v\"=hex:01,02 ; note"}, bytes_1_2},
      {"comment after a deletion", {"\"v\"=dword:1", "\"v\"=- ; gone"}, std::nullopt},
      {"comment after the continuation", {"\"v\"=hex:01,\\ ; more below", "  02"}, bytes_1_2},
      {"comment lines inside the continuation", {"\"v\"=hex:01,\\", "; note", "  ; indented note", "  02"},
       bytes_1_2},
      {"comment after a continued line", {"\"v\"=hex:01,\\", "  02 ; end"}, bytes_1_2},
      {"trailing comma", {"\"v\"=hex:01,02,"}, bytes_1_2},
      {"trailing comma before a comment", {"\"v\"=hex:01,02, ; note"}, bytes_1_2},
      {"trailing comma on a continued line", {"\"v\"=hex:01,\\", "  02,"}, bytes_1_2},
      {"blank lines inside the continuation", {"\"v\"=hex:01,\\", "", "   ", "  02"}, bytes_1_2},
      {"LF line ends", {"\"v\"=hex:01,\\", "  02"}, bytes_1_2, "\n"},
      {"CR line ends", {"\"v\"=hex:01,\\", "  02"}, bytes_1_2, "\r"},
      {"CR line ends, text", {"\"v\"=\"x\""}, RegValue::String("x"), "\r"},
      {"blank after dword:", {"\"v\"=dword: 00000001"}, RegValue::Dword(1)},
      {"tab after dword:", {"\"v\"=dword:\t2a "}, RegValue::Dword(42)},
      {"hex(1) without NUL", {"\"v\"=hex(1):61,00"}, RegValue::String("a")},
      {"hex(1) with odd length", {"\"v\"=hex(1):61"}, RegValue::String("a")},
      {"hex(2) without NUL", {"\"v\"=hex(2):25,00,41,00,25,00"}, RegValue::String("%A%", regtype::kExpandSz)},
      {"hex(7) without NULs", {"\"v\"=hex(7):61,00,00,00,62,00"}, RegValue::MultiString({"a", "b"})},
      {"hex(7) ending one item", {"\"v\"=hex(7):61,00,00,00"}, RegValue::Binary(Bytes({0x61, 0, 0, 0}), regtype::kMultiSz)},
      {"hex(1) with its NUL", {"\"v\"=hex(1):61,00,00,00"}, RegValue::String("a")},
      {"empty hex(1)", {"\"v\"=hex(1):"}, RegValue::Binary("", regtype::kSz)},
      {"hex(0) stays as written", {"\"v\"=hex(0):61,00"}, RegValue::Binary(Bytes({0x61, 0}), regtype::kNone)},
      {"old format hex(2) without NUL", {"\"v\"=hex(2):25,41,25"}, RegValue::String("%A%", regtype::kExpandSz),
       "\r\n", "REGEDIT4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file is the header, a blank line, the key line and then the case's lines, all joined by
    // the case's own line end.
    std::string file = std::string(c.header) + c.eol + c.eol + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]" + c.eol;
    for (const auto& line : c.lines) file += line + c.eol;
    Machine m;
    std::string error;
    // CheckRegFile must accept every file ImportReg accepts.
    EXPECT_TRUE(CheckRegFile(file, &error)) << error;
    if (!ImportReg(m.reg, file, &error)) {
      ADD_FAILURE() << error;
      continue;
    }
    RegValue v;
    const Win32Error rc = m.reg.GetValue(HKLM, "SOFTWARE\\T", "v", k64, &v);
    if (c.v) {
      ASSERT_EQ(rc, err::kSuccess);
      EXPECT_EQ(v.type, c.v->type);
      EXPECT_EQ(v.data, c.v->data);
    } else {
      EXPECT_EQ(rc, err::kFileNotFound);
    }
  }
}

TEST(RegFileImportTest, RefusesWhatTheRegistryEditorRefusesAndSaysWhichLine) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n";
  std::string deep_513 = "[HKEY_LOCAL_MACHINE";
  for (int i = 0; i < 513; ++i) deep_513 += "\\k";
  deep_513 += "]\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::string error;  // how the error starts
  } cases[] = {
      {"'\\' after a byte", head + "\"v\"=hex:01,02\\\r\n  ,03\r\n",
       "line 4: '\\' continues hex data on the next line only after a comma"},
      {"'\\' after a blank", head + "\"v\"=hex:01 \\\r\n  02\r\n", "line 4: '\\' continues hex data"},
      {"'\\' right after the colon", head + "\"v\"=hex:\\\r\n  01,02\r\n", "line 4: '\\' continues hex data"},
      {"'\\' after a byte on a continued line", head + "\"v\"=hex:01,\\\r\n  02\\\r\n  ,03\r\n",
       "line 4: '\\' continues hex data on the next line only after a comma (on line 5)"},
      {"unknown escape in text", head + "\"v\"=\"C:\\Temp\"\r\n", "line 4: unknown escape \"\\T\""},
      {"unknown escape \\n", head + "\"v\"=\"a\\nb\"\r\n", "line 4: unknown escape \"\\n\""},
      {"unknown escape in a value name", head + "\"a\\qb\"=\"x\"\r\n", "line 4: value name: unknown escape \"\\q\""},
      {"lone high surrogate in text", Utf16FileWith(head + "\"v\"=\"a\x01\"\r\n", u"\xD800"),
       "line 4: the line holds a lone UTF-16 surrogate"},
      {"lone low surrogate in a name", Utf16FileWith(head + "\"a\x01\"=\"x\"\r\n", u"\xDC00"),
       "line 4: the line holds a lone UTF-16 surrogate"},
      {"surrogates in the wrong order", Utf16FileWith(head + "\"v\"=\"\x01\x01\"\r\n", u"\xDC00\xD800"),
       "line 4: the line holds a lone UTF-16 surrogate"},
      {"lone surrogate in a key name", Utf16FileWith(head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\x01]\r\n", u"\xDBFF"),
       "line 4: the line holds a lone UTF-16 surrogate"},
      {"lone surrogate on a continued line", Utf16FileWith(head + "\"v\"=hex:01,\\\r\n  02\x01\r\n", u"\xD800"),
       "line 4: the line holds a lone UTF-16 surrogate (half of a character) (on line 5)"},
      {"lone surrogate in a UTF-8 file", head + "\"v\"=\"a\xED\xA0\x80\"\r\n",
       "line 4: the line holds a lone UTF-16 surrogate"},
      {"NUL in a key name", Utf16FileWith(head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\a\x01z]\r\n", std::u16string(1, 0)),
       "line 4: a key name holds a NUL character"},
      {"NUL in a key name, UTF-8", head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\a" + '\0' + "z]\r\n",
       "line 4: a key name holds a NUL character"},
      {"key 513 levels deep", head + deep_513, "line 4: the key is 513 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    std::string error;
    EXPECT_FALSE(ImportReg(m.reg, c.file, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwant: " << c.error;
    // The key line before the faulty one must not have been created, so refusal happens before
    // anything is applied.
    EXPECT_EQ(m.reg.KeyExists(HKLM, "SOFTWARE\\T", k64), err::kFileNotFound) << "nothing imported";
    std::string checked;
    EXPECT_FALSE(CheckRegFile(c.file, &checked));
    // CheckRegFile must refuse with exactly the message ImportReg gave.
    EXPECT_EQ(checked, error);
  }
}

TEST(RegFileImportTest, KeysUpTo512LevelsDeepAreImported) {
  std::string key = "SOFTWARE";
  // SOFTWARE plus 511 more parts makes 512 levels below the root, which is accepted while 513 is
  // refused.
  for (int i = 1; i < 512; ++i) key += "\\k";
  Machine m;
  std::string error;
  ASSERT_TRUE(ImportReg(m.reg, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n",
                        &error))
      << error;
  EXPECT_EQ(m.reg.KeyExists(HKLM, key, k64), err::kSuccess);
}

TEST(RegFileImportTest, AFailureWhileApplyingUndoesTheWholeFile) {
  // Without a user profile every HKEY_CURRENT_USER key is missing, so the
  // second section fails after the first was written.
  TempDir tmp;
  SimStore store(tmp / "registry.db");
  // An empty user SID leaves HKEY_CURRENT_USER with no profile, so creating any key under it fails
  // only once applying reaches that section.
  SimRegistry reg(store, RegistryLayout{true, true, "", "PC"});
  std::string error;
  EXPECT_FALSE(ImportReg(reg,
                         "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"v\"=dword:1\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\B]\r\n",
                         &error));
  EXPECT_EQ(error, "line 6: cannot create key HKEY_CURRENT_USER\\Software\\B (error 2)");
  // The HKEY_LOCAL_MACHINE key written by the first section must be rolled back.
  EXPECT_EQ(reg.KeyExists(HKLM, "SOFTWARE\\A", k64), err::kFileNotFound);
}

TEST_F(RegFileTest, ExportOfAMissingKeyFails) {
  Win32Error rc = 0;
  // ExportReg reports failure through rc and returns empty text.
  EXPECT_EQ(ExportReg(machine_.reg, HKLM, "SOFTWARE\\Missing", k64, &rc), "");
  EXPECT_EQ(rc, err::kFileNotFound);
  std::string text = "unchanged", error;
  EXPECT_FALSE(ExportRegText(machine_.reg, "HKLM\\SOFTWARE\\Missing", &text, &error));
  // ExportRegText leaves its output untouched on failure and names the path as it was given,
  // including the short root form.
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(error.rfind("cannot export HKLM\\SOFTWARE\\Missing: ", 0), 0u) << error;
  EXPECT_FALSE(ExportRegText(machine_.reg, "HKXX\\SOFTWARE", &text, &error));
  EXPECT_EQ(error, "not a registry key: HKXX\\SOFTWARE");
}

TEST_F(RegFileTest, ExportsByKeyPathText) {
  Set("SOFTWARE\\T", "v", RegValue::Dword(1));
  std::string text, error;
  ASSERT_TRUE(ExportRegText(machine_.reg, "HKEY_LOCAL_MACHINE\\SOFTWARE\\T", &text, &error)) << error;
  EXPECT_EQ(text, Export("SOFTWARE\\T"));
  // An empty key path exports the whole registry, the same as ExportAllReg in the 64-bit view.
  ASSERT_TRUE(ExportRegText(machine_.reg, "", &text, &error)) << error;
  EXPECT_EQ(text, ExportAllReg(machine_.reg, k64));
}

}  // namespace
}  // namespace kestrawl::platform::sim
