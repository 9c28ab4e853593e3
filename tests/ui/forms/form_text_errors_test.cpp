// The text reader refuses what it cannot turn into a definition with the
// line and column of the fault, and takes hand-written variations of the
// writer's layout (other letter case, tabs, CR LF, values on the next line).
#include <gtest/gtest.h>

#include <string>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_text.h"

namespace kestrawl::ui::forms {
namespace {

// An object A: TA around the given property lines.
std::string WithLines(const std::string& lines) { return "object A: TA\n" + lines + "end\n"; }

// The deep text opens kMaxNesting + 1 objects before closing any, so the first object past the
// limit starts on line kMaxNesting + 1, column 1, which is where the fault must be reported.
TEST(FormTextErrorsTest, FaultsAreNamedWithLineAndColumn) {
  std::string deep;
  // The loop runs from 0 through kMaxNesting inclusive, which gives one more "object" line than
  // the limit allows.
  for (int i = 0; i <= kMaxNesting; ++i) deep += "object A: TA\n";
  for (int i = 0; i <= kMaxNesting; ++i) deep += "end\n";
  // Lines and columns are 1-based, as the first case shows with 1:1 for a wrong keyword at the
  // very start.
  struct Case {
    const char* name;
    std::string text;
    int line;
    int column;
    // Only a substring is checked, so longer wording in the reader's message still passes.
    const char* message;  // a part of the message
  } cases[] = {
      {"no object keyword", "thing A: TA\nend\n", 1, 1, "expected object, inherited or inline"},
      {"no end", "object A: TA\n  X = 1\n", 1, 1, "has no end"},
      {"no class after the colon", "object A:\nend\n", 1, 10, "expected a class name"},
      {"property after a child", WithLines("  object B: TB\n  end\n  X = 1\n"), 4, 3, "follows the child objects"},
      {"no equals sign", WithLines("  X 1\n"), 2, 5, "expected '='"},
      {"two values on a line", WithLines("  X = 1 2\n"), 2, 9, "where the line should end"},
      {"text after the root", WithLines("") + "x\n", 3, 1, "text follows the end"},
      {"string not closed", WithLines("  X = 'abc\n"), 2, 7, "not closed"},
      {"no code after #", WithLines("  X = 'a'#\n"), 2, 10, "character code"},
      {"code above Unicode", WithLines("  X = #1114112\n"), 2, 7, "above 1114111"},
      {"nothing after +", WithLines("  X = 'a' +\n"), 3, 1, "expected a string after +"},
      {"short string with a wide character", WithLines("  X = short #256\n"), 2, 13, "single-byte"},
      {"UTF-8 string with a surrogate", WithLines("  X = utf8 #55296\n"), 2, 12, "UTF-8"},
      {"bytes that are not UTF-8", WithLines("  X = '\xC3('\n"), 2, 8, "not UTF-8"},
      {"integer past 64 bits", WithLines("  X = 9223372036854775808\n"), 2, 7, "does not fit in 64 bits"},
      {"integer past its width", WithLines("  X = int8 128\n"), 2, 12, "does not fit in 8 bits"},
      {"malformed number", WithLines("  X = 1.2.3\n"), 2, 7, "range of extended"},
      {"single out of range", WithLines("  X = single 1e39\n"), 2, 14, "range of single"},
      {"currency with five places", WithLines("  X = currency 1.00001\n"), 2, 16, "currency amount"},
      {"currency past 64 bits", WithLines("  X = currency 922337203685477.5808\n"), 2, 16, "currency amount"},
      {"raw bytes of the wrong size", WithLines("  X = single {0000}\n"), 2, 14, "4 bytes"},
      {"odd hex digits", WithLines("  X = {123}\n"), 2, 11, "odd number"},
      {"not a hex digit", WithLines("  X = {12G4}\n"), 2, 10, "expected hex digits"},
      {"set element not an identifier", WithLines("  X = [a, 1b]\n"), 2, 11, "expected a set element"},
      {"list not closed", WithLines("  X = (\n    1\n"), 2, 7, "list is not closed"},
      {"collection item not closed", "object A: TA\n  X = <\n    item\n", 3, 5, "has no end"},
      {"collection without item", WithLines("  X = <\n    thing\n  end>\n"), 3, 5, "expected item"},
      {"child position of 64 bits", "object A: TA [int64 1]\nend\n", 1, 15, "8, 16 or 32 bits"},
      {"name longer than 255", WithLines("  " + std::string(256, 'N') + " = 1\n"), 2, 3, "longer than 255"},
      // Its length byte would read as object flags in the binary form.
      {"class name of 240 characters", "object A: T" + std::string(239, 'C') + "\nend\n", 1, 11, "longer than 239"},
      {"bare class name of 240", "object T" + std::string(239, 'C') + "\nend\n", 1, 8, "longer than 239"},
      {"resource without a name", "resource 5\n" + WithLines(""), 1, 10, "resource name"},
      {"resource name with #0", "resource #0 $1030\n" + WithLines(""), 1, 10, "#1 to #255"},
      {"resource flags too long", "resource 'A' $12345\n" + WithLines(""), 1, 15, "memory flags"},
      {"objects nested too deep", deep, kMaxNesting + 1, 1, "nest deeper than 64"},
  };
  // Every case must be refused; an accepted text stops this case through ASSERT_FALSE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormDefinition form;
    FormError error;
    ASSERT_FALSE(ReadTextForm(c.text, &form, &error));
    // The fault must carry a line/column place, not some other kind of place, before Where() is
    // compared.
    EXPECT_EQ(error.place, FormError::Place::kLineColumn);
    // Where() must read "line:column"; the full Text() is printed on a mismatch to show what was
    // reported instead.
    EXPECT_EQ(error.Where(), std::to_string(c.line) + ":" + std::to_string(c.column)) << error.Text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
  }
}

// Each variation is read, then written back, and must match the writer's own layout exactly, so
// every difference is one the reader has to absorb.
TEST(FormTextErrorsTest, HandWrittenVariationsReadAsTheWritersLayout) {
  // "end.Flag" is a property whose name begins with the keyword end; the reader must not take it
  // as the end of Form1.
  const std::string written =
      "object Form1: TForm1\n"
      "  Caption = 'ab'\n"
      "  end.Flag = True\n"
      "  Items = (\n"
      "    1\n"
      "    2)\n"
      "  object B: TB\n"
      "  end\n"
      "end\n";
  // The first text uses upper- and mixed-case keywords, a blank before the colon, a tab, CR LF and
  // TRUE, puts the list on one line, and has no final line end. The second has blank lines around
  // it, a value on the line after '=', 'a' + 'b' joined into 'ab', and spaces inside the list
  // parentheses.
  const std::string variations[] = {
      "OBJECT Form1 : TForm1\r\n\tCaption = 'ab'\r\n  end.Flag = TRUE\r\n  Items = (1 2)\r\n"
      "  Object B: TB\r\n  END\r\nEnd",
      "\n\nobject Form1: TForm1\n  Caption =\n    'a' + 'b'\n  end.Flag = true\n  Items = ( 1\n 2 )\n"
      "  object B: TB\n  end\nend\n\n",
  };
  for (const std::string& text : variations) {
    SCOPED_TRACE(text);
    FormDefinition form;
    FormError error;
    // ASSERT, so a failed read never compares a half-filled form.
    ASSERT_TRUE(ReadTextForm(text, &form, &error)) << error.Text();
    EXPECT_EQ(WriteTextForm(form), written);
  }
}

}  // namespace
}  // namespace kestrawl::ui::forms
