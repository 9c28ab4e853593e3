// Property values as the controls read them: colours in their three
// spellings, the kinds each getter accepts, stored pictures and captions.
#include "ui/page_values.h"

#include <gtest/gtest.h>

#include <string>

#include "support/page_objects.h"

namespace kestrawl::ui {
namespace {

namespace page = testing::page;
using forms::Value;
using forms::ValueKind;

// Expected values are compared whole with ==, so these helpers leave every other field at its
// default-constructed value.
PageColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
  PageColor color;
  color.kind = PageColor::Kind::kRgb;
  color.red = r;
  color.green = g;
  color.blue = b;
  return color;
}
PageColor System(int index) {
  PageColor color;
  color.kind = PageColor::Kind::kSystem;
  color.system_index = index;
  return color;
}

// Integers are read as 00BBGGRR, so 0x00336699 gives red 0x99, green 0x66, blue 0x33. -16777201 is
// 0xFF00000F, a system colour numbered by its low byte. clNone and 0x20000000 give a default
// PageColor rather than nullopt.
TEST(PageValuesTest, ColoursFromNumbersAndNames) {
  struct Case {
    const char* what;
    Value value;
    std::optional<PageColor> color;
  };
  const Case cases[] = {
      {"numbers are 00BBGGRR", page::Int(0x00336699), Rgb(0x99, 0x66, 0x33)},
      {"a plain name", page::Ident("clRed"), Rgb(255, 0, 0)},
      {"names ignore letter case", page::Ident("CLNAVY"), Rgb(0, 0, 128)},
      {"a system colour by name", page::Ident("clBtnFace"), System(system_color::kBtnFace)},
      {"a system colour number with the FF byte", page::Int(-16777201), System(system_color::kBtnFace)},
      {"a system colour number with the 80 byte", page::Int(static_cast<int32_t>(0x80000005)),
       System(system_color::kWindow)},
      {"clNone", page::Ident("clNone"), PageColor{}},
      {"clDefault as a number", page::Int(0x20000000), PageColor{}},
      {"an unknown name", page::Ident("clNoSuchColour"), std::nullopt},
      {"a string is no colour", page::Str("clRed"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ColorValue(c.value), c.color);
  }
  // Each system index maps to a fixed RGB value; an unknown index such as 999 gives black instead
  // of failing.
  EXPECT_EQ(SystemColorRgb(system_color::kBtnFace), Rgb(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(SystemColorRgb(system_color::kHighlight), Rgb(0x00, 0x78, 0xD7));
  EXPECT_EQ(SystemColorRgb(999), Rgb(0, 0, 0));
}

// An int8 counts as an integer, and the identifier False counts as a boolean. A string is no
// integer, an integer no boolean, and an identifier no text.
TEST(PageValuesTest, EachGetterTakesOnlyItsKinds) {
  Value int8;
  int8.kind = ValueKind::kInt8;
  int8.integer = -5;
  EXPECT_EQ(IntegerValue(int8), -5);
  EXPECT_EQ(IntegerValue(page::Str("5")), std::nullopt);
  EXPECT_EQ(BooleanValue(page::Bool(true)), true);
  EXPECT_EQ(BooleanValue(page::Ident("False")), false);
  EXPECT_EQ(BooleanValue(page::Int(1)), std::nullopt);
  Value wide;
  wide.kind = ValueKind::kWString;
  wide.text = "\xc3\xa9t\xc3\xa9";
  EXPECT_EQ(TextValue(wide), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(TextValue(page::Ident("x")), std::nullopt);
  EXPECT_EQ(IdentValue(page::Ident("taCenter")), "taCenter");

  // An integer is put between the two strings; StringListValue drops it and keeps only the string
  // items, in order.
  Value mixed = page::Strings({"one", "two"});
  mixed.list.insert(mixed.list.begin() + 1, page::Int(7));
  EXPECT_EQ(StringListValue(mixed), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(StringListValue(page::Str("one")).empty());

  // SetHas matches elements regardless of letter case, and a lone identifier is not a set.
  const Value style = page::Set({"fsBold", "fsItalic"});
  EXPECT_TRUE(SetHas(style, "fsbold"));
  EXPECT_FALSE(SetHas(style, "fsUnderline"));
  EXPECT_FALSE(SetHas(page::Ident("fsBold"), "fsBold"));
}

// Candidates are tried in order. With a class name, data begins after its length byte and name: 9
// + "TPngImage". A bitmap adds a 4-byte little-endian length (6) before "BMdata", which becomes
// the second candidate.
TEST(PageValuesTest, PictureDataIsTriedAfterItsClassNameAndLength) {
  const std::string png = "\x89PNG-data";
  const std::string with_class = std::string("\x09TPngImage") + png;
  auto candidates = PictureDataCandidates(with_class);
  ASSERT_GE(candidates.size(), 1u);
  EXPECT_EQ(candidates[0], png);

  const std::string bitmap = std::string("\x07TBitmap") + std::string("\x06\x00\x00\x00", 4) + "BMdata";
  candidates = PictureDataCandidates(bitmap);
  ASSERT_GE(candidates.size(), 2u);
  EXPECT_EQ(candidates[1], "BMdata");

  // A glyph has no class name: the data itself, then after its length.
  const std::string glyph = std::string("\x06\x00\x00\x00", 4) + "BMdata";  // the views point into it
  candidates = PictureDataCandidates(glyph);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[1], "BMdata");

  // A length byte longer than the data is no class name.
  EXPECT_EQ(PictureDataCandidates("\x40T").size(), 1u);
  // Even empty data yields exactly one candidate, the data itself.
  EXPECT_TRUE(PictureDataCandidates("").size() == 1u);
}

// A single & is dropped and && becomes &. In "&&&A", && gives & and &A gives A, which leaves "&A";
// a trailing & is dropped.
TEST(PageValuesTest, AcceleratorMarksAreRemoved) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Next >", "Next >"}, {"Save && exit", "Save & exit"}, {"&&&A", "&A"}, {"trailing&", "trailing"}, {"", ""},
  };
  for (const auto& [caption, plain] : cases) {
    SCOPED_TRACE(caption);
    EXPECT_EQ(StripAccelerator(caption), plain);
  }
}

}  // namespace
}  // namespace kestrawl::ui
