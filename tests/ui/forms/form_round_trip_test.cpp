// Both forms convert into each other without losing a byte: the writer's own
// text survives text -> binary -> text, and binary survives binary -> text ->
// binary, for hand-written definitions that use every value kind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_file.h"
#include "ui/forms/form_test_data.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {
namespace {

using testdata::Little;
using testdata::Short;

// EXPECT rather than ASSERT, so a failed read is recorded and the caller still gets a form,
// possibly a partial one.
FormDefinition FromText(std::string_view text) {
  FormDefinition form;
  FormError error;
  EXPECT_TRUE(ReadTextForm(text, &form, &error)) << error.Text();
  return form;
}

FormDefinition FromBinary(std::string_view data) {
  FormDefinition form;
  FormError error;
  EXPECT_TRUE(ReadBinaryForm(data, &form, &error)) << error.Text();
  return form;
}

TEST(FormRoundTripTest, TheWritersOwnTextComesBackThroughTheBinaryForm) {
  const FormDefinition form = FromText(testdata::kEveryKindText);
  // The fixture is written in the writer's own layout, so reading it and writing it again gives
  // identical text.
  EXPECT_EQ(WriteTextForm(form), testdata::kEveryKindText);
  const std::string binary = WriteBinaryForm(form);
  const FormDefinition again = FromBinary(binary);
  EXPECT_EQ(WriteTextForm(again), testdata::kEveryKindText);
  // A second write from the binary must reproduce the first, so nothing about the kinds is lost in
  // between.
  EXPECT_EQ(WriteBinaryForm(again), binary);
}

TEST(FormRoundTripTest, TheTreeKeepsEachValuesKindFlagsAndHeader) {
  const FormDefinition form = FromText(testdata::kEveryKindText);
  ASSERT_TRUE(form.resource);
  EXPECT_EQ(form.resource->name, "MAIN");
  // Reading the text keeps the header's name and memory flags.
  EXPECT_EQ(form.resource->memory_flags, 0x0030);
  const Object& root = form.root;
  EXPECT_EQ(root.class_name, "TForm1");
  EXPECT_EQ(root.name, "Form1");
  struct Case {
    const char* property;
    ValueKind kind;
  } cases[] = {
      {"Left", ValueKind::kInt8},          {"Top", ValueKind::kInt16},       {"Width", ValueKind::kInt32},
      {"Height", ValueKind::kInt16},       {"Big", ValueKind::kInt64},       {"Small", ValueKind::kInt64},
      {"Ratio", ValueKind::kExtended},     {"Scale", ValueKind::kSingle},    {"Exact", ValueKind::kDouble},
      {"When", ValueKind::kDate},          {"Price", ValueKind::kCurrency},  {"Caption", ValueKind::kString},
      {"Title", ValueKind::kWString},      {"Native", ValueKind::kWString},  {"Utf", ValueKind::kUtf8String},
      {"Latin", ValueKind::kString},       {"LongLatin", ValueKind::kLString}, {"Align", ValueKind::kIdent},
      {"Word", ValueKind::kIdent},         {"Visible", ValueKind::kTrue},    {"Enabled", ValueKind::kFalse},
      {"Parent", ValueKind::kNil},         {"Icon", ValueKind::kBinary},     {"Font.Style", ValueKind::kSet},
      {"Items.Strings", ValueKind::kList}, {"Columns", ValueKind::kCollection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const Property* property = root.Find(c.property);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->value.kind, c.kind);
  }
  // Values are stored as integers: Price is read as -123456 in the currency kind.
  EXPECT_EQ(root.Find("Width")->value.integer, -100);
  EXPECT_EQ(root.Find("Price")->value.integer, -123456);
  EXPECT_EQ(root.Find("Caption")->value.text, "It's\r\nok");
  EXPECT_EQ(root.Find("Native")->value.text, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(root.Find("Latin")->value.text, "caf\xE9");
  EXPECT_EQ(root.Find("Lone")->value.raw, std::string("\x00\xD8x\x00", 4));
  EXPECT_EQ(root.Find("Word")->value.text, "True");
  const Value& columns = root.Find("Columns")->value;
  ASSERT_EQ(columns.collection.size(), 3u);
  // An item without an order has no value here, which is different from an order of zero; the
  // order that is present keeps its own int16 kind.
  EXPECT_FALSE(columns.collection[0].order);
  ASSERT_TRUE(columns.collection[1].order);
  EXPECT_EQ(columns.collection[1].order->kind, ValueKind::kInt16);
  EXPECT_EQ(columns.collection[1].order->integer, 3);
  ASSERT_EQ(root.children.size(), 4u);
  // Flags combine bitwise, and the child position keeps its kind as well as its value, as int32
  // for the third child.
  EXPECT_EQ(root.children[0].flags, object_flag::kInherited | object_flag::kChildPosition);
  EXPECT_EQ(root.children[0].child_position, 2);
  EXPECT_EQ(root.children[1].flags, object_flag::kInline);
  EXPECT_EQ(root.children[2].flags, object_flag::kInherited | object_flag::kInline | object_flag::kChildPosition);
  EXPECT_EQ(root.children[2].child_position_kind, ValueKind::kInt32);
  // A child may have no name; it still has a class name.
  EXPECT_EQ(root.children[3].name, "");
  EXPECT_EQ(root.children[3].class_name, "TBevel");
  EXPECT_EQ(root.children[0].children.at(0).Find("caption")->value.text, "x");
}

// Builds a definition around one property and checks the text the writer
// gives it, and that the text reads back to the same bytes.
struct ValueCase {
  const char* name;
  // Includes the kind byte, so the case decides which kind the writer sees.
  std::string stream_value;  // kind byte and payload
  std::string text;          // what follows "V = "
};

TEST(FormRoundTripTest, EachValueHasOneTextThatReadsBackToItsBytes) {
  // 300 characters split into 64-character pieces: 4 × 64 + 44, which is the five pieces of the
  // long string case.
  const std::string long_ascii(300, 'a');
  std::string wide_bytes;
  // Two bytes per character, so "ab" gives four bytes, while the count written before them is 2:
  // it counts characters, not bytes.
  for (char c : std::string("ab")) wide_bytes += std::string{c, '\0'};
  // Plain numbers are written bare only when their kind is the one the reader would pick;
  // otherwise a kind word precedes them, as for 5 in int16. Currency is scaled by 10000, so 50000
  // reads as "currency 5". Floating-point values without an exact decimal form are written as
  // their bytes in stream order. Text is cut into 64-character pieces, after a line feed in long
  // text; control characters are written as #n and a quote is doubled. A 33-byte binary is 66 hex
  // digits: 64 on the first line and 2 on the next. An identifier that would read as a word gets
  // &.
  const ValueCase cases[] = {
      {"int8 at its limit", "\x02\x80", "-128"},
      {"int16 holding an int8", std::string("\x03\x05\x00", 3), "int16 5"},
      {"int32 lowest", "\x04" + Little(0x80000000u, 4), "-2147483648"},
      {"int64 highest", "\x13" + Little(0x7FFFFFFFFFFFFFFFull, 8), "9223372036854775807"},
      {"int64 lowest", "\x13" + Little(0x8000000000000000ull, 8), "-9223372036854775808"},
      {"currency lowest", "\x10" + Little(0x8000000000000000ull, 8), "currency -922337203685477.5808"},
      {"currency whole", "\x10" + Little(50000, 8), "currency 5"},
      {"extended one", "\x05" + Little(0x8000000000000000ull, 8) + Little(0x3FFF, 2), "1.0"},
      {"extended negative zero", "\x05" + Little(0, 8) + Little(0x8000, 2), "-0.0"},
      {"extended subnormal (kept as bytes)", "\x05" + Little(1, 8) + Little(0, 2), "extended {01000000000000000000}"},
      {"extended infinity", "\x05" + Little(0x8000000000000000ull, 8) + Little(0x7FFF, 2),
       "extended {0000000000000080FF7F}"},
      {"extended unnormal", "\x05" + Little(1, 8) + Little(0x3FFF, 2), "extended {0100000000000000FF3F}"},
      {"single negative zero", "\x0F" + Little(0x80000000u, 4), "single -0"},
      {"single NaN with payload", "\x0F" + Little(0x7FC00001u, 4), "single {0100C07F}"},
      {"double largest", "\x15" + Little(0x7FEFFFFFFFFFFFFFull, 8), "double 1.7976931348623157e+308"},
      {"date", "\x11" + Little(0x40E5F91000000000ull, 8), "date 45000.5"},
      {"long string", "\x0C" + Little(300, 4) + long_ascii,
       "'" + long_ascii.substr(0, 64) + "' +\n    '" + long_ascii.substr(64, 64) + "' +\n    '" +
           long_ascii.substr(128, 64) + "' +\n    '" + long_ascii.substr(192, 64) + "' +\n    '" +
           long_ascii.substr(256) + "'"},
      {"short string of 256 would be long", "\x06" + Short(std::string(255, 'b')),
       "'" + std::string(64, 'b') + "' +\n    '" + std::string(64, 'b') + "' +\n    '" + std::string(64, 'b') +
           "' +\n    '" + std::string(63, 'b') + "'"},
      {"short text stays on one line", "\x06" + Short("one\r\ntwo"), "'one'#13#10'two'"},
      {"line feeds end the lines of a long text",
       "\x06" + Short("first line of a text that is long enough to be cut\r\nsecond line\nthird"),
       "'first line of a text that is long enough to be cut'#13#10 +\n    'second line'#10 +\n    'third'"},
      {"control characters and quotes", "\x06" + Short(std::string("\0'\x7F", 3)), "#0''''#127"},
      {"wide string of ASCII", "\x12" + Little(2, 4) + wide_bytes, "wide 'ab'"},
      {"empty UTF-8 string", "\x14" + Little(0, 4), "utf8 ''"},
      {"binary over two lines", "\x0A" + Little(33, 4) + std::string(33, '\x11'),
       "{\n    " + std::string(64, '1') + "\n    11}"},
      {"empty binary", "\x0A" + Little(0, 4), "{}"},
      {"identifier that reads as a word", "\x07" + Short("nil"), "&nil"},
      {"kind word as an identifier", "\x07" + Short("single"), "single"},
      {"empty list", std::string("\x01\x00", 2), "()"},
      {"empty collection", std::string("\x0E\x00", 2), "<>"},
      {"collection item with an int32 order", std::string("\x0E\x04\x07\x00\x00\x00\x01\x00\x00", 9),
       "<\n    item [int32 7]\n    end>"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream =
        "TPF0" + Short("TA") + Short("") + Short("V") + c.stream_value + std::string(2, '\0');
    const std::string text = "resource none\nobject TA\n  V = " + c.text + "\nend\n";
    const FormDefinition from_binary = FromBinary(stream);
    // Both directions are checked: the binary gives exactly this text, and this text gives exactly
    // these bytes.
    EXPECT_EQ(WriteTextForm(from_binary), text);
    const FormDefinition from_text = FromText(text);
    EXPECT_EQ(WriteBinaryForm(from_text), stream);
  }
}

// Names that are also words of the text form stay names.
TEST(FormRoundTripTest, NamesThatAreKeywordsReadBackAsNames) {
  // An empty property list followed by an empty child list.
  const std::string end_of_object(2, '\0');
  struct Case {
    const char* name;
    std::string object;  // a child object's bytes
  } cases[] = {
      {"object named inline", "\xF1" + Short("TA") + Short("inline") + end_of_object},
      {"class named inline", "\xF1" + Short("inline") + Short("") + end_of_object},
      {"class named inline with a position", "\xF3\x02\x01" + Short("inline") + Short("") + end_of_object},
      {"both flags, object named inline", "\xF5" + Short("TA") + Short("inline") + end_of_object},
      {"object named end", Short("TA") + Short("end") + end_of_object},
      {"properties named like keywords",
       Short("TA") + Short("") + Short("end") + "\x09" + Short("object") + "\x09" + Short("inline.x") + "\x09" +
           Short("item") + "\x0E\x01" + Short("end") + "\x07" + Short("end") + std::string(2, '\0') + end_of_object},
      {"class named end, no name", Short("end") + Short("") + end_of_object},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TRoot has no properties, then the child under test, then a zero byte that closes TRoot's
    // child list.
    const std::string stream = "TPF0" + Short("TRoot") + Short("") + std::string(1, '\0') + c.object + '\0';
    const FormDefinition form = FromBinary(stream);
    const std::string text = WriteTextForm(form);
    // Only the bytes must come back; the text that keeps a keyword readable as a name is left to
    // the writer.
    EXPECT_EQ(WriteBinaryForm(FromText(text)), stream) << text;
  }
}

// Floating point values come back bit for bit, as a decimal or as their
// bytes: a sample of random bit patterns of each kind plus the edges
// (zeros, subnormals, the largest values, NaNs, 10-byte oddities).
TEST(FormRoundTripTest, FloatingPointBitPatternsComeBackExactly) {
  // A fixed seed, so each run checks the same patterns.
  std::mt19937_64 random(20261213);
  std::string list;
  // Each call appends a kind byte and its payload as another element of a single list value.
  auto add = [&](ValueKind kind, std::string bytes) {
    list += static_cast<char>(kind) + bytes;
  };
  const uint64_t edges[] = {0, 1, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
                            0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x7FF0000000000000ull};
  const uint16_t exponents[] = {0, 1, 0x3FFF, 0x7FFE, 0x7FFF, 0x8000, 0xFFFF};
  for (uint64_t bits : edges) {
    add(ValueKind::kSingle, Little(bits, 4));
    // Shifting takes the upper half, so each 64-bit edge also gives a single-precision pattern
    // from its top bits.
    add(ValueKind::kSingle, Little(bits >> 32, 4));
    add(ValueKind::kDouble, Little(bits, 8));
    add(ValueKind::kDate, Little(bits, 8));
    // Every edge mantissa is paired with every exponent, covering zeros, denormals, unnormals,
    // infinities and NaNs of the 10-byte kind.
    for (uint16_t exponent : exponents) add(ValueKind::kExtended, Little(bits, 8) + Little(exponent, 2));
  }
  for (int i = 0; i < 3000; ++i) {
    const uint64_t bits = random();
    add(ValueKind::kSingle, Little(bits, 4));
    add(ValueKind::kDouble, Little(bits, 8));
    // Mostly normal 10-byte values (integer bit set), some of every pattern.
    const uint64_t mantissa = i % 8 == 0 ? bits : bits | 0x8000000000000000ull;
    add(ValueKind::kExtended, Little(mantissa, 8) + Little(random(), 2));
  }
  // A list opened after V, then three zero bytes: end of list, end of properties, end of children.
  const std::string stream = "TPF0" + Short("TA") + Short("") + Short("V") + "\x01" + list +
                             std::string(3, '\0');
  const std::string text = WriteTextForm(FromBinary(stream));
  EXPECT_EQ(WriteBinaryForm(FromText(text)), stream);
}

TEST(FormRoundTripTest, TheResourceHeaderIsWrittenOnlyWhenItIsNotTheDefault) {
  const std::string stream = testdata::SmallStream();
  struct Case {
    const char* name;
    std::string binary;
    const char* first_line;
  } cases[] = {
      {"default header", testdata::WithHeader(stream), "object Form1: TForm1\n"},
      {"bare stream", stream, "resource none\n"},
      {"other name and flags", testdata::WithHeader(stream, "My form", 0x0102), "resource 'My form' $0102\n"},
      {"empty name", testdata::WithHeader(stream, "", 0x1030), "resource '' $1030\n"},
      {"name with a high byte", testdata::WithHeader(stream, "F\xE9", 0x1030), "resource 'F'#233 $1030\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = WriteTextForm(FromBinary(c.binary));
    // Compares only the first line, up to and including its newline.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
    EXPECT_EQ(WriteBinaryForm(FromText(text)), c.binary);
  }
}

TEST(FormRoundTripTest, ParseFormDefinitionTakesEachFormByItsFirstBytes) {
  const std::string stream = testdata::SmallStream();
  const std::string text = WriteTextForm(FromBinary(stream));
  // The bare stream, the stream with a header, the text, and the text after a UTF-8 byte order
  // mark must all be recognised and give the same object.
  for (const std::string& data : {stream, testdata::WithHeader(stream), text, "\xEF\xBB\xBF" + text}) {
    Object form;
    FormError error;
    ASSERT_TRUE(ParseFormDefinition(data, &form, &error)) << error.Text();
    EXPECT_EQ(form.name, "Form1");
    ASSERT_EQ(form.children.size(), 1u);
    EXPECT_EQ(form.children[0].class_name, "TLabel");
    EXPECT_EQ(form.Find("caption")->value.text, "Hi");
  }
}

}  // namespace
}  // namespace kestrawl::ui::forms
