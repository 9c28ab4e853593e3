// The binary reader refuses damaged data with the byte offset of the damage
// and never crashes: every truncation, flipped bytes, wrong header fields,
// unknown kinds, lengths past the end, names that are not identifiers and
// nesting past the limit.
#include <gtest/gtest.h>

#include <string>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_test_data.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {
namespace {

using testdata::Little;
using testdata::Short;
using testdata::WithHeader;

// A stream with one property V of the given value bytes.
std::string OneValue(const std::string& value) {
  // The value's first byte is at offset 10, which is where the cases below report a bad kind; the
  // two closing zero bytes end the property list and then the child list.
  return "TPF0" + Short("TA") + Short("") + Short("V") + value + std::string(2, '\0');
}

TEST(FormBinaryErrorsTest, EveryTruncationIsRefusedAtOrBeforeItsEnd) {
  FormDefinition every;
  FormError error;
  // The fixture uses every value kind, so each truncation point falls inside some kind's payload.
  ASSERT_TRUE(ReadTextForm(testdata::kEveryKindText, &every, &error)) << error.Text();
  // With a header the data size gives a cut away; the bare stream must be
  // found short inside each value kind.
  const std::string with_header = WriteBinaryForm(every);
  // Dropping the resource header makes the second write the bare stream, which has no declared
  // size to catch a cut.
  every.resource.reset();
  const std::string bare = WriteBinaryForm(every);
  for (const std::string& full : {with_header, bare}) {
    // Every proper prefix is tried, from the empty input up to one byte short of the whole.
    for (size_t length = 0; length < full.size(); ++length) {
      SCOPED_TRACE(length);
      FormDefinition form;
      ASSERT_FALSE(ReadBinaryForm(std::string_view(full).substr(0, length), &form, &error));
      EXPECT_EQ(error.place, FormError::Place::kOffset);
      // The reported place may be anywhere up to the cut, never beyond the data that was given.
      EXPECT_LE(error.offset, length);
      EXPECT_FALSE(error.message.empty());
    }
  }
}

// Whatever a changed byte makes of the data, the reader returns, and what it
// takes converts to text and back to the same bytes.
TEST(FormBinaryErrorsTest, FlippedBytesAreRefusedOrReadBackExactly) {
  FormDefinition every;
  FormError error;
  ASSERT_TRUE(ReadTextForm(testdata::kEveryKindText, &every, &error)) << error.Text();
  const std::string full = WriteBinaryForm(every);
  int accepted = 0;
  for (size_t at = 0; at < full.size(); ++at) {
    // 0x01 flips the lowest bit, 0x80 the highest, and 0xFF all eight, at every position, header
    // included.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::string data = full;
      data[at] = static_cast<char>(data[at] ^ mask);
      FormDefinition form;
      if (!ReadBinaryForm(data, &form, &error)) {
        // Refused data only needs an offset inside the data; the reason is not checked here.
        EXPECT_LE(error.offset, data.size());
        continue;
      }
      ++accepted;
      const std::string text = WriteTextForm(form);
      FormDefinition again;
      ASSERT_TRUE(ReadTextForm(text, &again, &error)) << "byte " << at << ": " << error.Text() << "\n" << text;
      // Anything accepted must survive a trip through text and come back to exactly the changed
      // bytes, not to the original.
      ASSERT_EQ(WriteBinaryForm(again), data) << "byte " << at;
    }
  }
  EXPECT_GT(accepted, 0);  // some changes (a digit of a number) leave valid data
}

TEST(FormBinaryErrorsTest, DamageIsNamedWithItsOffset) {
  const std::string stream = testdata::SmallStream();
  std::string deep = "TPF0";
  // Each level is a class, an empty name and an empty property list; the kMaxNesting + 1 zero
  // bytes then close the child lists, one more level than the limit allows.
  for (int i = 0; i < kMaxNesting + 1; ++i) deep += Short("TA") + Short("") + std::string(1, '\0');
  deep += std::string(kMaxNesting + 1, '\0');
  // kMaxNesting list marks followed by kMaxNesting end marks, placed as the value of V by
  // OneValue.
  std::string deep_list = std::string(kMaxNesting, '\x01') + std::string(kMaxNesting, '\0');
  // Offsets count from the first byte of the data: with the 7-byte header prefix and the 4-byte
  // size, the stream starts at 11, so a size one short leaves exactly one byte over at 11 +
  // stream.size() - 1.
  struct Case {
    const char* name;
    std::string data;
    uint64_t offset;
    const char* message;  // a part of the message
  } cases[] = {
      {"wrong signature", "TPF1" + stream.substr(4), 0, "signature"},
      {"wrong resource type", "\xFF" + Little(6, 2) + WithHeader(stream).substr(3), 1, "resource type is 6"},
      {"declared size too large", std::string("\xFF\x0A\x00X\x00\x30\x10", 7) + Little(stream.size() + 1, 4) + stream,
       7, "runs past the end"},
      {"declared size too small", std::string("\xFF\x0A\x00X\x00\x30\x10", 7) + Little(stream.size() - 1, 4) + stream,
       11 + stream.size() - 1, "1 bytes follow the resource data"},
      {"trailing garbage after the stream", stream + "x", stream.size(), "follow the root object"},
      {"stream shorter than its declared size",
       std::string("\xFF\x0A\x00X\x00\x30\x10", 7) + Little(stream.size() + 1, 4) + stream + "z", 11 + stream.size(),
       "follow the root object"},
      {"unknown value kind", OneValue("\x16"), 10, "unknown value kind 22"},
      {"end mark as a value", OneValue(std::string(1, '\0')), 10, "end-of-list mark"},
      {"binary length past the end", OneValue("\x0A" + Little(1000, 4) + "ab"), 11, "runs past the end"},
      {"wide string length past the end", OneValue("\x12" + Little(0x80000000u, 4)), 11, "runs past the end"},
      {"class name not an identifier", "TPF0" + Short("T A") + Short("") + std::string(2, '\0'), 4,
       "class name is not an identifier"},
      {"object name starting with a digit", "TPF0" + Short("TA") + Short("1x") + std::string(2, '\0'), 7,
       "object name is not an identifier"},
      {"property name with an empty part", "TPF0" + Short("TA") + Short("") + Short("Font..Name") + "\x09" +
                                               std::string(2, '\0'),
       8, "property name is not an identifier"},
      {"identifier value with a blank", OneValue("\x07" + Short("al Top")), 11, "identifier value"},
      {"empty identifier value", OneValue("\x07" + Short("")), 11, "identifier value"},
      {"set element not an identifier", OneValue("\x0B" + Short("a-b") + std::string(1, '\0')), 11, "set element"},
      {"UTF-8 string not UTF-8", OneValue("\x14" + Little(1, 4) + "\xC3"), 10, "not valid UTF-8"},
      {"flags prefix without flags", "TPF0\xF0" + Short("TA") + Short("") + std::string(2, '\0'), 4,
       "unknown object flags 0"},
      {"unknown object flag", "TPF0\xF8" + Short("TA") + Short("") + std::string(2, '\0'), 4, "unknown object flags 8"},
      {"child position not an integer", "TPF0\xF2\x06" + Short("TA") + Short("") + std::string(2, '\0'), 5,
       "child position is not an integer"},
      {"collection item without the list mark", OneValue("\x0E\x02\x01\x02"), 13, "not followed by the list mark"},
      {"collection item order of 64 bits", OneValue("\x0E\x13" + Little(1, 8) + "\x01"), 11, "order is not an integer"},
      {"objects nested too deep", deep, 4 + 5 * kMaxNesting, "nest deeper than 64"},
      {"lists nested too deep", OneValue(deep_list), 10 + kMaxNesting - 1, "nest deeper than 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormDefinition form;
    FormError error;
    // Every case must fail, and must fail at the exact offset with a message naming the damage.
    ASSERT_FALSE(ReadBinaryForm(c.data, &form, &error));
    EXPECT_EQ(error.place, FormError::Place::kOffset);
    // The offsets in the table follow each case's layout: lengths past the end are reported at 11,
    // just after the kind byte; invalid UTF-8 is reported at 10, the value's start; objects nested
    // too deep fail where the first object past the limit begins; lists nested too deep fail on
    // the last list mark.
    EXPECT_EQ(error.offset, c.offset) << error.Text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
  }
}

TEST(FormBinaryErrorsTest, NestingUpToTheLimitIsRead) {
  std::string deep = "TPF0";
  // Exactly kMaxNesting levels, one fewer than the refused case above, with the same layout.
  for (int i = 0; i < kMaxNesting; ++i) deep += Short("TA") + Short("") + std::string(1, '\0');
  deep += std::string(kMaxNesting, '\0');
  FormDefinition form;
  FormError error;
  ASSERT_TRUE(ReadBinaryForm(deep, &form, &error)) << error.Text();
  // Data at the limit must also be written back byte for byte, not only accepted.
  EXPECT_EQ(WriteBinaryForm(form), deep);
}

}  // namespace
}  // namespace kestrawl::ui::forms
