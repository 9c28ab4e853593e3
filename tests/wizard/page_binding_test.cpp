// Page binding without a display: pages built from definitions in memory,
// a view double that answers the cancel question, the folder picker and
// scroll position from the test, and a simulated machine for the folders
// and support files.
#include "ui/wizard/page_binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/sim/sim_machine.h"
#include "support/test_support.h"
#include "support/page_objects.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {
namespace {

using forms::Object;
using testing::page::Bool;
using testing::page::Int;
using testing::page::Ident;
using testing::page::Str;
namespace page = testing::page;

// Answers from the test; counts what it was asked.
class ViewDouble : public PageView {
 public:
  // Nothing here depends on change notices, so they are dropped.
  void Changed(Control&, std::string_view) override {}
  // Records which control was given focus.
  void Focus(Control& control) override { focused = control.name(); }
  // Counts the questions and keeps the last text, so a test can check whether a cancel was
  // confirmed and how.
  bool AskCancel(Page&, const std::string&, const std::string& question) override {
    ++questions;
    asked = question;
    return answer_yes;
  }
  // An unset picked stands for the user closing the picker without a choice.
  bool PickFolder(Page&, std::string* folder) override {
    if (!picked) return false;
    *folder = *picked;
    return true;
  }
  // The memo shows a scroll bar only when its text runs past kVisibleLines. A 40-line licence has
  // one; a 5-line licence does not. The position comes from the test.
  ScrollState Scroll(Control& control) override {
    const int lines = static_cast<int>(base::TextLines(control.Get("Text")).size());
    return ScrollState{lines > kVisibleLines, scroll_position, lines, kVisibleLines};
  }

  // Stores the delay in milliseconds; it stays -1 when the binding arms no timer.
  void StartMetaTimer(Page&, int milliseconds) override { meta_timer = milliseconds; }

  static constexpr int kVisibleLines = 10;
  int meta_timer = -1;
  bool answer_yes = true;
  int questions = 0;
  std::string asked;
  std::optional<std::string> picked;
  std::string focused;
  int scroll_position = 0;
};

class PageBindingTest : public ::testing::Test {
 protected:
  // The support folder must exist because the context points at it and several tests write files
  // there.
  PageBindingTest() {
    variables_.DeclareVariable("TITLE", "Orbit", "test");
    EXPECT_EQ(files().CreateFolderTree("C:\\Setup\\Support"), 0u);
  }

  platform::FileSystem& files() { return machine_->Files(); }

  // Every page is named page.dfm. Rules are attached before Prepare, which evaluates them.
  std::unique_ptr<Page> Load(Object root, std::vector<std::string> rules = {}) {
    std::unique_ptr<Page> page = Page::FromDefinition(root, "page.dfm");
    page->rules = std::move(rules);
    page->SetView(&view_);
    return page;
  }
  // Declaring again replaces the value, as the tests that call Set twice for one name rely on.
  void Set(const std::string& name, const std::string& value) { variables_.DeclareVariable(name, value, "test"); }
  std::string Get(const std::string& name) { return variables_.GetVariable(name); }

  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  script::VariableStore variables_;
  script::ComponentStore components_;
  // context_ refers to variables_, components_ and machine_'s files, so it is declared after them,
  // and binding_ after context_.
  BindingContext context_{variables_, components_, machine_->Files(), "C:\\Setup\\Support\\"};
  PageBinding binding_{context_};
  ViewDouble view_;
};

TEST_F(PageBindingTest, CaptionsShowTheCurrentValueOnEveryPreparation) {
  auto page = Load(page::Control("TForm", "Welcome", {{"Caption", Str("$TITLE$ Setup")}},
                       {page::Control("TLabel", "Label1", {{"Caption", Str("Welcome to $TITLE$")}})}));
  // $TITLE$ expands to Orbit. The form caption also gets " - Kestrawl Wizard" appended.
  binding_.Prepare(*page);
  EXPECT_EQ(page->Find("Label1")->Get("Caption"), "Welcome to Orbit");
  EXPECT_EQ(page->form().Get("Caption"), "Orbit Setup - Kestrawl Wizard");

  Set("TITLE", "Orbit 2");
  binding_.Detach(*page);
  // The captions already read "Orbit" with no $TITLE$ left in them, yet they become "Orbit 2".
  // Preparation must therefore expand the kept templates, not the text currently shown.
  binding_.Prepare(*page);
  EXPECT_EQ(page->Find("Label1")->Get("Caption"), "Welcome to Orbit 2");
  EXPECT_EQ(page->form().Get("Caption"), "Orbit 2 Setup - Kestrawl Wizard");

  // With VELKLOGO the suffix is not added.
  Set("VELKLOGO", "true");
  // Prepare runs again without a Detach, and the form caption is still rebuilt from its template.
  binding_.Prepare(*page);
  EXPECT_EQ(page->form().Get("Caption"), "Orbit 2 Setup");
}

TEST_F(PageBindingTest, HtmlLinksToProgramsSoundsAndMailAreOpenedOthersFollowed) {
  std::vector<HotSpot> opened;
  context_.open_hot_spot = [&](const HotSpot& spot) { opened.push_back(spot); };
  ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\index.htm", "<p>hi</p>"), 0u);
  auto page = Load(page::Control("TForm", "Intro", {}, {page::Control("THtmlViewer", "Html", {{"Tag", Int(1)}})}));
  // A tag-1 HTML viewer opens index.htm from the support folder.
  binding_.Prepare(*page);
  Control& html = *page->Find("Html");
  ASSERT_EQ(html.Get("Url"), "C:\\Setup\\Support\\index.htm");

  // A program link is resolved against the support folder and split at the first space into target
  // and parameters. Returning true means the binding opened the link itself.
  EXPECT_TRUE(binding_.OnLink(*page, html, "tools\\check.exe /quiet"));
  EXPECT_TRUE(binding_.OnLink(*page, html, "mailto:help@example.com"));
  // A plain page link returns false, so the viewer follows it on its own.
  EXPECT_FALSE(binding_.OnLink(*page, html, "more.htm"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].target, "C:\\Setup\\Support\\tools\\check.exe");
  EXPECT_EQ(opened[0].parameters, "/quiet");
  EXPECT_EQ(opened[1].kind, HotSpot::Kind::kShell);
}

TEST_F(PageBindingTest, MetaRefreshLoadsItsTargetOnceTheTimerFiresUnlessTheUserMovedOn) {
  ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\index.htm", "<p>wait</p>"), 0u);
  ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\news 2.htm", "<title>Whats new</title>"), 0u);
  ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\other.htm", "<p>other</p>"), 0u);
  auto page = Load(page::Control("TForm", "Intro", {{"Caption", Str("Intro")}},
                                 {page::Control("THtmlViewer", "Html", {{"Tag", Int(1)}})}));
  binding_.Prepare(*page);
  Control& html = *page->Find("Html");

  // A target that does not exist arms nothing.
  binding_.OnMetaRefresh(*page, html, "gone.htm", 3);
  EXPECT_EQ(view_.meta_timer, -1);

  // "%20" is decoded before the file is looked up, and the delay of 3 seconds is armed as 3000 ms.
  binding_.OnMetaRefresh(*page, html, "news%202.htm", 3);
  EXPECT_EQ(view_.meta_timer, 3000);
  binding_.OnMetaTimer(*page);
  EXPECT_EQ(html.Get("Url"), "C:\\Setup\\Support\\news 2.htm");
  // The loaded page's <title> becomes the form caption.
  EXPECT_EQ(page->form().Get("Caption"), "Whats new");

  // Shown again, the page opens where the refresh led.
  binding_.Detach(*page);
  binding_.Prepare(*page);
  EXPECT_EQ(html.Get("Url"), "C:\\Setup\\Support\\news 2.htm");

  // The user followed a link before the timer fired: the refresh is stale.
  binding_.OnMetaRefresh(*page, html, "index.htm", 1);
  html.Set("Url", "C:\\Setup\\Support\\other.htm");
  binding_.OnMetaTimer(*page);
  EXPECT_EQ(html.Get("Url"), "C:\\Setup\\Support\\other.htm");
}

TEST_F(PageBindingTest, ProgressRefreshFollowsTheModeAndTouchesOnlyWhatChanged) {
  auto page = Load(page::Control(
      "TForm", "Progress", {},
      {page::Control("TStaticText", "Status", {{"Tag", Int(1)}}),
       page::Control("TLabel", "Step", {{"Caption", Str("Step $STEP$")}}),
       page::Control("TLabel", "cmpFormDesigner", {{"Caption", Str("$STEP$")}}),
       page::Control("TProgressBar", "Bar", {{"Tag", Int(1)}}),
       page::Control("TGauge", "Gauge", {{"Tag", Int(1)}}),
       page::Control("TProgressBar", "Mine", {{"Tag", Int(100)}, {"Hint", Str("DOWNLOADED")}})}));
  Set("STEP", "1");
  binding_.Prepare(*page);
  Set("STEP", "2");
  Set("DOWNLOADED", "40");
  // The status text goes into Status. The last two numbers become Max and Position on the progress
  // bar and MaxValue and Progress on the gauge.
  binding_.RefreshProgress(*page, ProgressShown{"Copying files", 0, 6291456, 3145728});
  EXPECT_EQ(page->Find("Status")->Get("Caption"), "Copying files");
  EXPECT_EQ(page->Find("Step")->Get("Caption"), "Step 2");  // from its template, again
  EXPECT_EQ(page->Find("cmpFormDesigner")->Get("Caption"), "$STEP$");  // never touched
  EXPECT_EQ(page->Find("Bar")->Get("Max"), "6291456");
  EXPECT_EQ(page->Find("Bar")->Get("Position"), "3145728");
  EXPECT_EQ(page->Find("Gauge")->Get("MaxValue"), "6291456");
  EXPECT_EQ(page->Find("Gauge")->Get("Progress"), "3145728");
  // Mine has no progress tag of its own. It is bound by its Hint to DOWNLOADED and shows that
  // variable's value.
  EXPECT_EQ(page->Find("Mine")->Get("Position"), "40");

  const struct {
    const char* mode;
    const char* style;
    const char* state;
  } modes[] = {{"MARQUEE", "pbstMarquee", "pbsNormal"},
               {"ERROR", "pbstNormal", "pbsError"},
               {"PAUSE", "pbstNormal", "pbsPaused"},
               {"marquee", "pbstNormal", "pbsNormal"}};  // exact text only
  // Only the exact uppercase texts switch the bar. The lowercase "marquee" leaves it normal.
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Set("PROGRESSMODE", m.mode);
    binding_.RefreshProgress(*page, ProgressShown{"", 0, 100, 10});
    EXPECT_EQ(page->Find("Bar")->Get("Style"), m.style);
    EXPECT_EQ(page->Find("Bar")->Get("State"), m.state);
  }
  EXPECT_EQ(page->Find("Bar")->Get("MarqueeInterval"), "40");

  // A bound value that is not a number fills the bar.
  Set("DOWNLOADED", "lots");
  // "lots" is not a number, so Mine is set to the maximum of 100 given here.
  binding_.RefreshProgress(*page, ProgressShown{"", 0, 100, 10});
  EXPECT_EQ(page->Find("Mine")->Get("Position"), "100");
}

TEST_F(PageBindingTest, FreeSpaceIsTheDestinationDrivesEvenBeforeTheFolderExists) {
  std::string asked;
  // Answers 2 << 30 bytes, which is 2,147,483,648. FormatSize divides that by 1,048,576 and shows
  // 2,048 MB.
  context_.free_space = [&](const std::string& folder) -> std::optional<int64_t> {
    asked = folder;
    return int64_t{2} << 30;
  };
  auto page = Load(page::Control("TForm", "Ready", {},
                                 {page::Control("TStaticText", "Free", {{"Tag", Int(5)}}),
                                  page::Control("TStaticText", "After", {{"Tag", Int(6)}})}));
  const struct {
    const char* target;
    const char* free;
    const char* asked;
  } cases[] = {
      {"C:\\Program Files\\Orbit\\", "2,048 MB", "C:\\"},  // not created yet
      {"Q:\\Orbit\\", "-1 bytes", ""},                       // no such drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    asked.clear();
    Set("TARGETDIR", c.target);
    binding_.Prepare(*page);
    EXPECT_EQ(page->Find("Free")->Get("Caption"), c.free);
    EXPECT_EQ(asked, c.asked);
  }
  Set("TARGETDIR", "C:\\Orbit\\");
  binding_.Prepare(*page);
  // No features are defined, so the space left after installing equals the free space.
  EXPECT_EQ(page->Find("After")->Get("Caption"), "2,048 MB");  // nothing selected needs space
}

TEST_F(PageBindingTest, CharsetOverrideGivesCaptionedControlsItsCharacterSet) {
  const struct {
    const char* value;
    const char* charset;  // "" when no override applies
  } cases[] = {{"greek_charset", "161"}, {"$GREEK$", "161"}, {"KLINGON_CHARSET", ""}, {"", ""}};
  Set("GREEK", "GREEK_CHARSET");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Set("CHARSET_OVERRIDE", c.value);
    auto page = Load(page::Control("TForm", "Page", {}, {page::Control("TLabel", "Label1", {{"Caption", Str("x")}})}));
    binding_.Prepare(*page);
    EXPECT_EQ(page->Find("Label1")->Get("Font.Charset"), c.charset);
    EXPECT_EQ(page->form().Get("Font.Charset"), c.charset);
  }
}

TEST_F(PageBindingTest, EditsTakeTheirVariableOrTheirRoleDefault) {
  // In C++ this is a path with doubled separators. The Destination case expects single ones, so
  // the default is normalized when it fills the edit.
  Set("TARGETDIR", "C:\\\\Program Files\\\\Orbit\\");
  Set("STARTMENU", "Orbit Tools");
  Set("USERNAME", "Ada");
  Set("NAMEFIELD", "$USERNAME$ L.");
  auto page = Load(page::Control("TForm", "Fields", {},
                       {page::Control("TEdit", "Unbound", {{"Text", Str("$TARGETDIR$")}}),
                        page::Control("TEdit", "Destination", {{"Tag", Int(2)}, {"Text", Str("")}}),
                        page::Control("TEdit", "Menu", {{"Tag", Int(1)}, {"Hint", Str("$MENUFOLDER$")}}),
                        page::Control("TEdit", "Name", {{"Tag", Int(3)}, {"Hint", Str("namefield")}}),
                        page::Control("TEdit", "Company", {{"Tag", Int(4)}, {"Text", Str("typed by the author")}})}));
  binding_.Prepare(*page);
  const struct {
    const char* control;
    const char* text;
  } cases[] = {
      {"Unbound", "$TARGETDIR$"},                 // an unbound template stays as written
      {"Destination", "C:\\Program Files\\Orbit\\"},  // empty: the role's default, expanded
      {"Menu", "Orbit Tools"},                    // bound to a variable that does not exist
      {"Name", "Ada L."},                         // bound: the value, expanded
      {"Company", "typed by the author"},
  };
  for (const auto& c : cases) EXPECT_EQ(page->Find(c.control)->Get("Text"), c.text) << c.control;
}

TEST_F(PageBindingTest, ControlsWriteTheirVariables) {
  // The Hint "$company$" binds the edit to COMPANY: the dollar signs are dropped and the name is
  // uppercased.
  auto page = Load(page::Control("TForm", "Choices", {},
                       {page::Control("TEdit", "Edit1", {{"Hint", Str("$company$")}}),
                        page::Control("TRzCheckBox", "Box", {{"Hint", Str("DESKTOP")}}),
                        page::Control("TRzRadioButton", "Typical", {{"Hint", Str("TYPICAL")}, {"Checked", Bool(true)}}),
                        page::Control("TRzRadioButton", "Custom", {{"Hint", Str("CUSTOM")}}),
                        page::Control("TListBox", "List", {{"Hint", Str("PICKED")}, {"Items.Strings", page::Strings({"a", "b", "c"})}}),
                        page::Control("TMemo", "Notes", {{"Hint", Str("NOTES")}})}));
  binding_.Prepare(*page);
  Control& edit = *page->Find("Edit1");
  edit.Set("Text", "Acme");
  binding_.OnChange(*page, edit);
  EXPECT_EQ(Get("COMPANY"), "Acme");

  Control& box = *page->Find("Box");
  box.SetBool("Checked", true);
  binding_.OnClick(*page, box);
  EXPECT_EQ(Get("DESKTOP"), "TRUE");

  page->Find("Typical")->SetBool("Checked", false);
  page->Find("Custom")->SetBool("Checked", true);
  // Clicking one radio button writes every radio on the page: the one now unchecked gets FALSE as
  // well.
  binding_.OnClick(*page, *page->Find("Custom"));
  EXPECT_EQ(Get("TYPICAL"), "FALSE");
  EXPECT_EQ(Get("CUSTOM"), "TRUE");

  Control& list = *page->Find("List");
  list.SetSelected(0, true);
  list.SetSelected(2, true);
  binding_.OnClick(*page, list);
  // Each selected item is followed by $NEWLINE$, the last one included; unselected items are left
  // out.
  EXPECT_EQ(Get("PICKED"), "a$NEWLINE$c$NEWLINE$");

  Control& memo = *page->Find("Notes");
  memo.Set("Text", "one\r\ntwo");
  binding_.OnChange(*page, memo);
  // Unlike the list, the memo's text has no trailing $NEWLINE$: only the CRLF inside it is
  // replaced.
  EXPECT_EQ(Get("NOTES"), "one$NEWLINE$two");

  // A detached page writes nothing.
  binding_.Detach(*page);
  edit.Set("Text", "Other");
  binding_.OnChange(*page, edit);
  // After Detach, a change is no longer written to the variable.
  EXPECT_EQ(Get("COMPANY"), "Acme");
}

TEST_F(PageBindingTest, AListItemThatIsOnlyAnEmptyVariableVanishes) {
  Set("EXTRA", "");
  Set("SECOND", "Second");
  Set("CHOICE", "SECOND");
  auto page = Load(page::Control("TForm", "Lists", {},
                       {page::Control("TListBox", "List", {{"Items.Strings", page::Strings({"First", "$EXTRA$", "$SECOND$"})}}),
                        page::Control("TComboBox", "Combo", {{"Hint", Str("CHOICE")},
                                                   {"Style", Ident("csDropDownList")},
                                                   {"Items.Strings", page::Strings({"First", "$SECOND$"})}})}));
  binding_.Prepare(*page);
  // "$EXTRA$" expands to nothing, so the item is dropped instead of shown as an empty row.
  EXPECT_EQ(page->Find("List")->items(), (std::vector<std::string>{"First", "Second"}));
  // A drop-down list selects its item without regard to case.
  EXPECT_EQ(page->Find("Combo")->GetInt("ItemIndex", -1), 1);

  // The template is kept: the item comes back when the variable has a value.
  Set("EXTRA", "Extra");
  binding_.Prepare(*page);
  EXPECT_EQ(page->Find("List")->items(), (std::vector<std::string>{"First", "Extra", "Second"}));
}

TEST_F(PageBindingTest, BrowsingComposesTheDestinationBelowThePickedFolder) {
  // Only C:\Program Files exists, so in the target Vendor\App is the part that does not exist yet.
  ASSERT_EQ(files().CreateFolderTree("C:\\Program Files"), 0u);
  struct Case {
    const char* picked;
    const char* target;
  } cases[] = {
      {"D:\\Apps", "D:\\Apps\\Vendor\\App\\"},                  // the part below what exists follows
      {"C:\\Program Files", "C:\\Program Files\\Vendor\\App\\"},  // inside the destination: kept
      {"c:\\program files\\vendor", "C:\\Program Files\\Vendor\\App\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    Set("TARGETDIR", "C:\\Program Files\\Vendor\\App\\");
    auto page = Load(page::Control("TForm", "Destination", {},
                         {page::Control("TEdit", "Folder", {{"Tag", Int(2)}, {"Hint", Str("TARGETDIR")}}),
                          page::Control("TButton", "Browse", {{"Tag", Int(4)}})}));
    binding_.Prepare(*page);
    view_.picked = c.picked;
    binding_.OnClick(*page, *page->Find("Browse"));
    EXPECT_EQ(page->Find("Folder")->Get("Text"), c.target);
    EXPECT_EQ(Get("TARGETDIR"), c.target);
    // Browsing changes the folder but does not end the page.
    EXPECT_EQ(page->result_code, -1);
  }
}

TEST_F(PageBindingTest, RulesCompareAPropertyWithATextOrAnotherControl) {
  // Each rule sets a property when a property compares true with a literal or with another
  // control's property. The rules are evaluated on Prepare and again after every click and change.
  const std::vector<std::string> page_rules = {
      "IF (Accept.Checked = True)  THEN  Next.Enabled := True;",
      "IF (Accept.Checked <> True)  THEN  Next.Enabled := False;",
      "IF (Edit1.Text = Edit2.Text)  THEN  Match.Caption := same;",
      "IF (Edit1.Text <> Edit2.Text)  THEN  Match.Caption := Edit1.Text;",
      "IF (Edit1.Text = Nothing.Here)  THEN  Empty.Caption := compared with nothing;",
  };
  auto page = Load(page::Control("TForm", "Rules", {},
                       {page::Control("TRzCheckBox", "Accept", {}), page::Control("TButton", "Next", {{"Tag", Int(1)}}),
                        page::Control("TEdit", "Edit1", {}), page::Control("TEdit", "Edit2", {}), page::Control("TLabel", "Match", {}),
                        page::Control("TLabel", "Empty", {})}),
                   page_rules);
  binding_.Prepare(*page);
  EXPECT_EQ(page->Find("Next")->Get("Enabled"), "False");
  // Both edits start empty, so they are equal.
  EXPECT_EQ(page->Find("Match")->Get("Caption"), "same");
  EXPECT_EQ(page->Find("Empty")->Get("Caption"), "compared with nothing");

  page->Find("Accept")->SetBool("Checked", true);
  binding_.OnClick(*page, *page->Find("Accept"));
  EXPECT_EQ(page->Find("Next")->Get("Enabled"), "True");

  page->Find("Edit1")->Set("Text", "left");
  binding_.OnChange(*page, *page->Find("Edit1"));
  // The right side of := can also name a control property, here Edit1's new text.
  EXPECT_EQ(page->Find("Match")->Get("Caption"), "left");
}

TEST_F(PageBindingTest, TheLicenceMustBeReadToTheEndBeforeItCanBeAccepted) {
  // MaxLength serves as the marker for a licence that was read to the end, and these rules enable
  // Accept from it.
  const std::vector<std::string> page_rules = {
      "IF (Licence.MaxLength <> 2147483647)  THEN  Accept.Enabled := False;",
      "IF (Licence.MaxLength = 2147483647)  THEN  Accept.Enabled := True;",
  };
  struct Case {
    const char* name;
    int lines;
  } cases[] = {{"fits without a scroll bar", 5}, {"needs scrolling", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string licence;
    for (int i = 0; i < c.lines; ++i) licence += "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\license.txt", licence), 0u);
    auto page = Load(page::Control("TForm", "LicencePage", {},
                         {page::Control("TMemo", "Licence", {{"Tag", Int(2)}}), page::Control("TButton", "Accept", {{"Tag", Int(1)}})}),
                     page_rules);
    view_.scroll_position = 0;
    binding_.Prepare(*page);
    Control& memo = *page->Find("Licence");
    EXPECT_EQ(memo.Get("Text"), licence);
    // A tag-2 memo loads license.txt from the support folder and makes it read-only.
    EXPECT_TRUE(memo.GetBool("ReadOnly"));
    const bool fits = c.lines <= ViewDouble::kVisibleLines;
    EXPECT_EQ(page->Find("Accept")->GetBool("Enabled"), fits);
    if (fits) continue;
    // A licence longer than the view starts with a MaxLength that is not 2147483647, so Accept
    // stays disabled.
    EXPECT_EQ(memo.GetInt("MaxLength"), 0x100000);
    view_.scroll_position = 20;  // half-way
    binding_.OnScrolled(*page, memo);
    EXPECT_FALSE(page->Find("Accept")->GetBool("Enabled"));
    // With 40 lines and 10 visible, the end is at position 30. Position 20 is not enough.
    view_.scroll_position = c.lines - ViewDouble::kVisibleLines;  // the end
    binding_.OnScrolled(*page, memo);
    // Reaching the end sets MaxLength to 2147483647, and the rules then enable Accept.
    EXPECT_EQ(memo.GetInt("MaxLength"), 2147483647);
    EXPECT_TRUE(page->Find("Accept")->GetBool("Enabled"));
  }
}

TEST_F(PageBindingTest, AMissingReadmeShowsWhereToPutIt) {
  context_.language = "German";
  ASSERT_EQ(files().WriteWholeFile("C:\\Setup\\Support\\readme.German.rtf", "{\\rtf1 Hallo}"), 0u);
  auto page = Load(page::Control("TForm", "Readme", {},
                       {page::Control("TMemo", "Plain", {{"Tag", Int(1)}}), page::Control("TRichEdit", "Rich", {{"Tag", Int(1)}})}));
  binding_.Prepare(*page);
  // Neither readme.German.txt nor readme.txt exists, so the plain memo names both files as the
  // place for a readme.
  EXPECT_EQ(page->Find("Plain")->Get("Text"),
            "Add a readme.German.txt or readme.txt file to your project as a support file/creative to display it here.");
  // A rich edit takes the language-specific .rtf file when one exists.
  EXPECT_EQ(page->Find("Rich")->Get("Rtf"), "{\\rtf1 Hallo}");
}

TEST_F(PageBindingTest, RoleControlsEndThePage) {
  struct Case {
    const char* name;
    const char* class_name;
    int tag;
    bool answer_yes;
    bool worker_started;
    int code;
    const char* cancelled;
  } cases[] = {
      {"next", "TButton", 1, true, false, 6, "FALSE"},
      {"back label", "TLabel", 2, true, false, 7, "FALSE"},
      {"cancel confirmed", "TButton", 3, true, false, 2, "TRUE"},
      {"cancel refused", "TButton", 3, false, false, -1, "FALSE"},
      {"cancel while the worker runs", "TAeroButton", 3, true, true, -1, "TRUE"},
      {"custom end", "TImage", 5, true, false, 12, "FALSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, because all cases share one variable store.
    Set("VELK_IsCancelled", "FALSE");
    auto page = Load(page::Control("TForm", "Roles", {}, {page::Control(c.class_name, "btnRepair", {{"Tag", Int(c.tag)}})}));
    binding_.Prepare(*page);
    page->worker_started = c.worker_started;
    view_.answer_yes = c.answer_yes;
    binding_.OnClick(*page, *page->Find("btnRepair"));
    EXPECT_EQ(page->result_code, c.code);
    EXPECT_EQ(Get("VELK_IsCancelled"), c.cancelled);
    if (c.code == 12) {
      EXPECT_EQ(page->custom_name, "btnRepair");
    }
    if (c.tag == 3) {
      // Only a confirmed cancel disables the control; after a refused one it can be pressed again.
      EXPECT_EQ(page->Find("btnRepair")->Enabled(), !c.answer_yes);
    }
  }
}

TEST_F(PageBindingTest, ArrowKeysActAsNextAndBackOutsideTextControls) {
  auto page = Load(page::Control("TForm", "Keys", {},
                       {page::Control("TEdit", "Edit1", {}), page::Control("TButton", "Back", {{"Tag", Int(2)}}),
                        page::Control("TButton", "Next", {{"Tag", Int(1)}, {"Enabled", Bool(false)}})}));
  binding_.Prepare(*page);
  // With no focused control, the forward key would press Next, but Next is disabled. The key is
  // then not used, and false is returned.
  EXPECT_FALSE(binding_.OnArrowKey(*page, nullptr, true));  // Next is disabled
  EXPECT_FALSE(binding_.OnArrowKey(*page, page->Find("Edit1"), false));  // the edit keeps its caret keys
  EXPECT_EQ(page->result_code, -1);
  // A focused button is not a text control, so the back key presses Back, which has tag 2 and ends
  // the page with 7.
  EXPECT_TRUE(binding_.OnArrowKey(*page, page->Find("Back"), false));
  EXPECT_EQ(page->result_code, 7);
}

TEST_F(PageBindingTest, SizesAreFormattedInBytesKilobytesOrMegabytes) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1048575, "1,048,575 bytes"},
      {1048576, "1,024 KB"},
      {1536000, "1,500 KB"},
      {1073741823, "1,048,575 KB"},
      {1073741824, "1,024 MB"},
      {-2048, "-2,048 bytes"},
  };
  // Values below 1,048,576 are shown in bytes, values up to 1,073,741,823 in KB rounded down
  // (1,073,741,823 / 1024 gives 1,048,575), and larger values in MB. Negative values stay in
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kestrawl::ui::wizard
