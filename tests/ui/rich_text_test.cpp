// Rich text to HTML: each case is a document and the HTML the text views get.
#include "ui/rich_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl::ui {
namespace {

// what labels the trace. The html is the exact whole output, so an extra tag or span fails the
// case.
struct Case {
  const char* what;
  std::string rtf;
  std::string html;
};

void ExpectConversions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RichTextToHtml(c.rtf), c.html);
  }
}

// Each paragraph is wrapped in <p>, including text that ends without \par. An empty paragraph
// holds &nbsp;, raw CR LF is not text, backslash-newline acts as \par, and \qc, \qr and \qj set
// align until \pard.
TEST(RichTextTest, ParagraphsLinesAndAlignment) {
  ExpectConversions({
      {"one paragraph", R"({\rtf1 Hello})", "<p>Hello</p>"},
      {"\\par ends a paragraph", R"({\rtf1 One\par Two})", "<p>One</p><p>Two</p>"},
      {"\\line breaks within one", R"({\rtf1 One\line Two\par})", "<p>One<br>Two</p>"},
      {"an empty paragraph keeps its line", R"({\rtf1 A\par\par B})", "<p>A</p><p>&nbsp;</p><p>B</p>"},
      {"line ends in the source are not text", "{\\rtf1 A\r\nB}", "<p>AB</p>"},
      {"a backslash before a line end is \\par", "{\\rtf1 A\\\nB}", "<p>A</p><p>B</p>"},
      {"alignment until \\pard", R"({\rtf1\qc Mid\par\pard Left})", "<p align=\"center\">Mid</p><p>Left</p>"},
      {"right and justified", R"({\rtf1\qr R\par\qj J})", "<p align=\"right\">R</p><p align=\"justify\">J</p>"},
  });
}

TEST(RichTextTest, CharacterFormatsOpenAndCloseWithTheirGroups) {
  ExpectConversions({
      {"bold until \\b0", R"({\rtf1 a\b b\b0 c})", "<p>a<b>b</b>c</p>"},
      {"italic and underline", R"({\rtf1\i\ul x\ulnone y\i0})", "<p><i><u>x</u></i><i>y</i></p>"},
      {"strike-out", R"({\rtf1\strike s\strike0})", "<p><s>s</s></p>"},
      {"a group's format ends with it", R"({\rtf1 a{\b b}c})", "<p>a<b>b</b>c</p>"},
      {"\\plain resets", R"({\rtf1\b\i x\plain y})", "<p><b><i>x</i></b>y</p>"},
      {"size in half points", R"({\rtf1\fs32 big\fs21 odd})",
       "<p><span style=\"font-size:16pt\">big</span><span style=\"font-size:10.5pt\">odd</span></p>"},
      {"a run continues over a paragraph end", R"({\rtf1\b A\par B})", "<p><b>A</b></p><p><b>B</b></p>"},
  });
}

// The table's leading ';' is entry 0, the default colour. \cf7 past the end of the table also
// gives the default. Size comes before colour in one span, with <b> inside it.
TEST(RichTextTest, ColoursComeFromTheColourTable) {
  ExpectConversions({
      {"\\cf picks an entry", R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green128\blue255;}\cf1 R\cf2 B\cf0 N})",
       "<p><span style=\"color:#ff0000\">R</span><span style=\"color:#0080ff\">B</span>N</p>"},
      {"a missing entry is the default colour", R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 X})", "<p>X</p>"},
      {"size and colour share one span", R"({\rtf1{\colortbl;\red0\green0\blue0;}\fs20\cf1\b K})",
       "<p><span style=\"font-size:10pt;color:#000000\"><b>K</b></span></p>"},
  });
}

TEST(RichTextTest, CharactersEscapesAndUnicode) {
  ExpectConversions({
      {"escaped braces and backslash", R"({\rtf1 \{a\}\\})", "<p>{a}\\</p>"},
      {"HTML specials are escaped", R"({\rtf1 <a href="x">&</a>})", "<p>&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;</p>"},
      {"code page 1252 bytes", R"({\rtf1 caf\'e9 \'80 \'93q\'94})", "<p>caf\u00e9 \u20ac \u201cq\u201d</p>"},
      {"a byte with no character", R"({\rtf1 \'81})", "<p>\ufffd</p>"},
      {"\\u skips one fallback character", R"({\rtf1 \u8364?x})", "<p>\u20acx</p>"},
      {"\\uc2 skips two", R"({\rtf1\uc2 \u8364??x})", "<p>\u20acx</p>"},
      {"a \\'hh fallback counts as one", R"({\rtf1 \u233\'e9x})", "<p>\u00e9x</p>"},
      {"negative values wrap to 16 bits", R"({\rtf1 \u-3913?})", "<p>\uf0b7</p>"},
      {"a surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "<p>\U0001f600</p>"},
      {"a lone high surrogate", R"({\rtf1 \u-10179?A})", "<p>\ufffdA</p>"},
      {"\\uc0 skips nothing", R"({\rtf1\uc0 \u65 B})", "<p>AB</p>"},
      {"named characters", R"({\rtf1 a\emdash b\bullet\tab c\~d})", "<p>a\u2014b\u2022\tc\u00a0d</p>"},
  });
}

// Destination groups give no text: the font table, the style sheet (whose \qc leaves the body
// alone), info, pictures, and any \* group. In the whole document, \fs16 gives 8pt, and each bold
// change closes the span and opens a new one.
TEST(RichTextTest, GroupsWithoutTextAreSkipped) {
  ExpectConversions({
      {"font table", R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}Text})", "<p>Text</p>"},
      {"style sheet with alignment words", R"({\rtf1{\stylesheet{\s1\qc Heading;}}Text})", "<p>Text</p>"},
      {"information", R"({\rtf1{\info{\title T}{\author A}}Body})", "<p>Body</p>"},
      {"picture", R"({\rtf1{\pict\pngblip 89504e47}After})", "<p>After</p>"},
      {"\\* destination", R"({\rtf1{\*\generator Some Writer 1.0;}{\*\unknown{x}y}Z})", "<p>Z</p>"},
      {"a whole document", "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}\r\n"
                           "\\viewkind4\\uc1\\pard\\lang1033\\f0\\fs16 Read \\b me\\b0 .\\par\r\n}",
       "<p><span style=\"font-size:8pt\">Read </span><span style=\"font-size:8pt\"><b>me</b></span>"
       "<span style=\"font-size:8pt\">.</span></p>"},
  });
}

TEST(RichTextTest, DamagedDocumentsGiveWhatCouldBeRead) {
  ExpectConversions({
      {"missing closing braces", R"({\rtf1 {\b open)", "<p><b>open</b></p>"},
      {"extra closing braces", R"({\rtf1 a}}}b)", "<p>ab</p>"},
      {"a cut-off hex escape", R"({\rtf1 x\'4)", "<p>x</p>"},
      {"a hex escape with a bad digit", R"({\rtf1 x\'zq})", "<p>xzq</p>"},
      {"a trailing backslash", "{\\rtf1 x\\", "<p>x</p>"},
      {"a huge parameter", R"({\rtf1\fs99999999999999999 x\u99999999999 y})",
       "<p><span style=\"font-size:1638pt\">x</span></p>"},
      {"not rich text at all", "plain <text>", "<p>plain &lt;text&gt;</p>"},
      {"nothing", "", ""},
  });
}

// Leading white space, CR LF included, is skipped, and "{\rtf" must follow; "{\rt" is too short to
// count.
TEST(RichTextTest, RecognisesRichTextByItsStart) {
  EXPECT_TRUE(LooksLikeRichText("{\\rtf1 x}"));
  EXPECT_TRUE(LooksLikeRichText("\r\n  {\\rtf1"));
  EXPECT_FALSE(LooksLikeRichText("rtf"));
  EXPECT_FALSE(LooksLikeRichText("{\\rt"));
}

}  // namespace
}  // namespace kestrawl::ui
