// HTML pages in the wizard's viewer: where clicked links lead, the meta
// refresh a document asks for, and its title.
#include "ui/html_document.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl::ui {
namespace {

// Relative links are resolved against this page's folder, C:\Setup\Support\.
constexpr const char* kPage = "C:\\Setup\\Support\\index.htm";

TEST(HtmlDocumentTest, LinksAreSortedByWhatTheWizardDoesWithThem) {
  using Kind = HotSpot::Kind;
  const struct {
    const char* link;
    Kind kind;
    const char* target;
    const char* parameters;
  } cases[] = {
      {"next.htm", Kind::kViewer, "C:\\Setup\\Support\\next.htm", ""},
      {"..\\docs\\a.htm", Kind::kViewer, "C:\\Setup\\docs\\a.htm", ""},
      {"tools\\check.exe /quiet /log", Kind::kProgram, "C:\\Setup\\Support\\tools\\check.exe", "/quiet /log"},
      {"check.EXE?mode=1", Kind::kProgram, "C:\\Setup\\Support\\check.EXE", "mode=1"},
      {"D:\\Media\\intro.wav", Kind::kSound, "D:\\Media\\intro.wav", ""},
      {"file:///D:/Media/My%20Tune.wav", Kind::kSound, "D:\\Media\\My Tune.wav", ""},
      {"file:///D|/Tools/run.exe", Kind::kProgram, "D:\\Tools\\run.exe", ""},
      {"http://example.com/help", Kind::kShell, "http://example.com/help", ""},
      {"MAILTO:support@example.com", Kind::kShell, "MAILTO:support@example.com", ""},
      // Other schemes are the viewer's.
      {"https://example.com/", Kind::kViewer, "https://example.com/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // The target is always an absolute name here, and parameters stay empty unless the link is a
    // program.
    const HotSpot spot = ClassifyHotSpot(c.link, kPage);
    EXPECT_EQ(spot.kind, c.kind);
    EXPECT_EQ(spot.target, c.target);
    EXPECT_EQ(spot.parameters, c.parameters);
  }
}

// The link is 9 + 250 + 3 = 262 characters. Cut to 255, it keeps "setup.exe" and 246 x's, and the
// blank at position 260 is gone.
TEST(HtmlDocumentTest, ALongLocalLinkIsCutBeforeItIsSplit) {
  // The blank after 255 characters is gone with the cut: no parameters.
  const std::string link = "setup.exe" + std::string(250, 'x') + " /q";
  const HotSpot spot = ClassifyHotSpot(link, kPage);
  EXPECT_EQ(spot.parameters, "");
  // The folder is 17 characters, so the target is 17 + 255 = 272 characters long.
  EXPECT_EQ(spot.target.size(), std::string("C:\\Setup\\Support\\").size() + 255);
}

// A plain relative name stays as it is, with no page folder added. file: URLs with two or three
// slashes are decoded, and a name without '/' keeps even its '|'.
TEST(HtmlDocumentTest, MetaRefreshTargetsBecomeMachineNames) {
  const struct {
    const char* target;
    const char* name;
  } cases[] = {
      {"page2.htm", "page2.htm"},
      {"file:///C:/Setup/Support/page%202.htm", "C:\\Setup\\Support\\page 2.htm"},
      {"file://C|/x.htm", "C:\\x.htm"},
      {"C:\\keep|this.htm", "C:\\keep|this.htm"},  // no "/": nothing is translated
  };
  for (const auto& c : cases) EXPECT_EQ(LocalFileName(c.target), c.name) << c.target;
}

// Attributes may come in either order, quoted or not, in any case. The number may end with ';' or
// ','. Non-numeric seconds read as 0. name="refresh" is ignored, and content with no url, or cut
// off after "url=", yields nothing.
TEST(HtmlDocumentTest, TheFirstMetaRefreshWithATargetIsFound) {
  const struct {
    const char* html;
    int seconds;
    const char* target;  // nullptr: none found
  } cases[] = {
      {R"(<meta http-equiv="refresh" content="5; url=page2.htm">)", 5, "page2.htm"},
      {R"(<META HTTP-EQUIV=Refresh CONTENT="0;URL='a b.htm'">)", 0, "a b.htm"},
      {R"(<meta content="3, url=x.htm" http-equiv='REFRESH' />)", 3, "x.htm"},
      {R"(<meta name="refresh" content="5; url=no.htm"><meta http-equiv="refresh" content="2;url=yes.htm">)", 2,
       "yes.htm"},
      {R"(<meta http-equiv="refresh" content="abc; url=x.htm">)", 0, "x.htm"},
      {R"(<meta http-equiv="refresh" content="5">)", 0, nullptr},  // reloads itself: nothing to do
      {R"(<meta http-equiv="content-type" content="text/html; charset=utf-8">)", 0, nullptr},
      {R"(<meta http-equiv="refresh" content="5; url=)", 5, nullptr},  // cut off
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    const auto refresh = FindMetaRefresh(c.html);
    // ASSERT here, so the dereferences below never touch an empty optional.
    ASSERT_EQ(refresh.has_value(), c.target != nullptr);
    if (!refresh) continue;
    EXPECT_EQ(refresh->seconds, c.seconds);
    EXPECT_EQ(refresh->target, c.target);
  }
}

// Runs of white space collapse to one blank and the ends are trimmed. Named and numeric entities
// are decoded to UTF-8. An unclosed title runs to the end of the text, and no title gives "".
TEST(HtmlDocumentTest, TitlesAreCollapsedAndDecoded) {
  EXPECT_EQ(DocumentTitle("<html><head><TITLE>\n  Orbit &amp; Co\n  Setup </TITLE>"), "Orbit & Co Setup");
  // &#233; is U+00E9, which is C3 A9 in UTF-8; &#x263A; is U+263A, which is E2 98 BA.
  EXPECT_EQ(DocumentTitle("<title lang=en>Caf&#233; &#x263A;</title>"), "Caf\xC3\xA9 \xE2\x98\xBA");
  EXPECT_EQ(DocumentTitle("<title>Unclosed"), "Unclosed");
  EXPECT_EQ(DocumentTitle("<p>no title</p>"), "");
}

}  // namespace
}  // namespace kestrawl::ui
