// The standard pages that travel beside the CLI (pages/ in the source tree,
// bin/pages/ in the build): each converts between its forms without a
// change and renders at its client size; a build ships the ones its script
// shows and the project does not define, a project's own page wins, and an
// unknown page fails the build. The demo setup, which uses them, runs from
// an answer file through the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/sim/sim_machine.h"
#include "support/built_setup.h"
#include "ui/forms/form_file.h"
#include "ui/wizard/page_binding.h"
#include "ui/wizard/page_rule.h"
#include "ui/wizard/page_view.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BinPath;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::SourcePath;
using testing::TempDir;
using testing::WriteHostFile;
using testing::ZPath;

// The pages the build error lists, in a wizard's order.
const std::vector<std::string> kPages = {"welcome", "license",  "destination", "features",
                                         "ready",   "progress", "finish"};

RunResult Kestrawl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinPath("kestrawl")};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::Run(argv);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int64_t IntProperty(const ui::forms::Object& form, const std::string& name) {
  for (const ui::forms::Property& p : form.properties)
    if (p.name == name) return p.value.integer;
  return -1;
}

// Width and height from a PNG's header chunk (bytes 16 to 23, big-endian).
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  auto at = [&](size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png.at(offset + i));
    return value;
  };
  return {at(16), at(20)};
}

TEST(StandardPagesTest, EveryPageConvertsToBinaryAndBackUnchangedAndShipsBesideTheTool) {
  const std::string source = SourcePath("pages");
  // The build's copy is the source folder, file for file.
  ASSERT_EQ(FilesIn(BinPath("pages")), FilesIn(source));
  for (const std::string& file : FilesIn(source))
    EXPECT_EQ(ReadHostFile(BinPath("pages/" + file)), ReadHostFile(source + "/" + file)) << file;

  TempDir dir;
  for (const std::string& name : kPages) {
    SCOPED_TRACE(name);
    const std::string page = source + "/" + name + ".dfm";
    const RunResult text = Kestrawl({"form", "text", page});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    ASSERT_EQ(Kestrawl({"form", "binary", page, "-o", dir / "page.res"}).exit_code, 0);
    const RunResult again = Kestrawl({"form", "text", dir / "page.res"});
    EXPECT_EQ(again.out, text.out);
    // The writer's text gives the same bytes as the file did.
    WriteHostFile(dir / "page.txt", text.out);
    ASSERT_EQ(Kestrawl({"form", "binary", dir / "page.txt", "-o", dir / "again.res"}).exit_code, 0);
    EXPECT_EQ(ReadHostFile(dir / "again.res"), ReadHostFile(dir / "page.res"));
  }
  // Every line of a rule file is a rule.
  for (const std::string& file : FilesIn(source)) {
    if (!file.ends_with(".dfm.zelf")) continue;
    SCOPED_TRACE(file);
    for (const std::string& line : base::TextLines(ReadHostFile(source + "/" + file)))
      EXPECT_TRUE(ui::wizard::ParsePageRule(line).has_value()) << line;
  }
}

// The pictures are kept in build/screenshots/ to look at.
TEST(StandardPagesTest, EveryPageRendersAtItsClientSizeAndAllShareIt) {
  const fs::path shots = fs::path(BinPath("kestrawl")).parent_path().parent_path() / "screenshots";
  fs::create_directories(shots);
  std::pair<int64_t, int64_t> first{-1, -1};
  for (const std::string& name : kPages) {
    SCOPED_TRACE(name);
    const std::string page = SourcePath("pages/" + name + ".dfm");
    ui::forms::Object form;
    ui::forms::FormError error;
    ASSERT_TRUE(ui::forms::ParseFormDefinition(ReadHostFile(page), &form, &error)) << error.Text();
    const std::pair<int64_t, int64_t> size{IntProperty(form, "ClientWidth"), IntProperty(form, "ClientHeight")};
    if (first.first < 0) first = size;
    EXPECT_EQ(size, first) << "every page has the first page's size";

    const std::string png = (shots / (name + ".png")).string();
    fs::remove(png);
    const RunResult r = Kestrawl({"form", "render", page, "-o", png, "--set", "TITLE=Orbit", "--set",
                                  "TARGETDIR=C:\\Program Files\\Orbit\\"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string picture = ReadHostFile(png);
    ASSERT_GE(picture.size(), 24u);
    EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto [width, height] = PngSize(picture);
    EXPECT_EQ(width, size.first);
    EXPECT_EQ(height, size.second);
  }
}

// The 7-Zip program on the PATH, which lists and reads resource archives.
std::string SevenZip() {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : base::Split(path != nullptr ? path : "/usr/bin", ':'))
    if (!folder.empty() && fs::exists(fs::path(folder) / "7zz")) return (fs::path(folder) / "7zz").string();
  return "7zz";
}

// A window whose licence text has a scroll bar, scrolled where the test says.
class ScrolledView : public ui::wizard::WindowlessPageView {
 public:
  ui::wizard::ScrollState Scroll(ui::wizard::Control&) override { return scroll; }
  ui::wizard::ScrollState scroll{true, 0, 200, 10};
};

// The licence page with its rule file, as the engine loads and binds it:
// Next is enabled only while the licence was scrolled to its end and
// "I accept" is chosen, whatever the order of the two.
TEST(StandardPagesTest, LicenceNextNeedsTheTextReadToTheEndAndAccepted) {
  TempDir dir;
  auto machine = platform::sim::SimMachine::Open(dir / "machine", {"setup"});
  ui::forms::Object form;
  ui::forms::FormError error;
  ASSERT_TRUE(ui::forms::ParseFormDefinition(ReadHostFile(BinPath("pages/license.dfm")), &form, &error))
      << error.Text();
  script::VariableStore variables;
  script::ComponentStore components;
  ui::wizard::BindingContext context(variables, components, machine->Files(), "C:\\Support\\");
  ui::wizard::PageBinding binding(context);
  std::unique_ptr<ui::wizard::Page> page = ui::wizard::Page::FromDefinition(form, "license.dfm");
  page->rules = base::TextLines(ReadHostFile(BinPath("pages/license.dfm.zelf")));
  ScrolledView view;
  page->SetView(&view);
  binding.Prepare(*page);

  ui::wizard::Control& next = *page->Find("Next");
  ui::wizard::Control& accept = *page->Find("Accept");
  ui::wizard::Control& decline = *page->Find("Decline");
  auto choose = [&](bool accepted) {
    accept.SetBool("Checked", accepted);
    decline.SetBool("Checked", !accepted);
    binding.OnClick(*page, accepted ? accept : decline);
  };
  auto scroll_to = [&](int position) {
    view.scroll.position = position;
    binding.OnScrolled(*page, *page->Find("LicenseText"));
  };
  EXPECT_FALSE(next.Enabled()) << "neither read nor accepted";
  choose(true);
  EXPECT_FALSE(next.Enabled()) << "accepted, not read";
  EXPECT_EQ(variables.GetVariable("LICENSEACCEPTED"), "TRUE");
  scroll_to(100);
  EXPECT_FALSE(next.Enabled()) << "accepted, read half way";
  scroll_to(190);
  EXPECT_TRUE(next.Enabled()) << "accepted and read to the end";
  EXPECT_EQ(page->Find("Instruction")->Get("Caption"), "Do you accept all the terms of the agreement?");
  choose(false);
  EXPECT_FALSE(next.Enabled()) << "read, declined";
  EXPECT_EQ(variables.GetVariable("LICENSEACCEPTED"), "FALSE");
  scroll_to(0);
  choose(true);
  EXPECT_TRUE(next.Enabled()) << "once read, scrolling back keeps it read";
}

// The names of the files in a built setup's resource archive.
std::vector<std::string> ArchiveItems(const BuiltSetup& setup, const std::string& name = "app") {
  const RunResult list = testing::Run({SevenZip(), "l", "-slt", setup.out() + "/" + name + ".res"});
  std::vector<std::string> items;
  for (const std::string& line : base::TextLines(list.out))
    if (line.starts_with("Path = ") && !line.ends_with(".res")) items.push_back(line.substr(7));
  std::sort(items.begin(), items.end());
  return items;
}

TEST(StandardPagesTest, BuildShipsTheStandardPagesItsScriptShowsAndTheProjectLacks) {
  const std::string own_welcome = "object Welcome: TForm\n  Caption = 'Our own welcome'\nend\n";
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::pair<std::string, std::string>> files;  // project files
    std::vector<std::string> items;                           // of the resource archive
  };
  const std::vector<Case> cases = {
      {"names in any letter case, each page once",
       "Display Dialog: dialog=Welcome result=R\nDisplay Dialog: dialog=LICENSE result=R\n"
       "Display Dialog: dialog=welcome result=R\n",
       {},
       {"license.dfm", "license.dfm.zelf", "welcome.dfm"}},
      {"a page shown by an include script", "Include Script: file=inc.kws result=R\n",
       {{"inc.kws", "Display Dialog: dialog=finish result=R\n"}},
       {"finish.dfm"}},
      {"a switched-off command needs no page", "~Display Dialog: dialog=nowhere result=R\n", {}, {}},
      {"the project's page wins, in any letter case; other support files stay",
       "Display Dialog: dialog=welcome result=R\nDisplay Dialog: dialog=ready result=R\n",
       {{"support/Welcome.dfm", own_welcome}, {"support/readme.txt", "read me"}},
       {"Welcome.dfm", "readme.txt", "ready.dfm"}},
      {"the project's rule file stays the project's",
       "Display Dialog: dialog=license result=R\n",
       {{"support/license.dfm.zelf", "IF (Accept.Checked = True)  THEN  Next.Enabled := True;\n"}},
       {"license.dfm", "license.dfm.zelf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltSetup setup;
    setup.WriteScript(c.script);
    for (const auto& [file, data] : c.files) setup.WriteProjectFile(file, data);
    const RunResult r = setup.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ArchiveItems(setup), c.items);
    for (const auto& [file, data] : c.files) {
      if (!file.ends_with(".zelf")) continue;
      const RunResult rules = testing::Run({SevenZip(), "e", "-so", setup.out() + "/app.res", fs::path(file).filename()});
      EXPECT_EQ(rules.out, data);
    }
  }
  // The shipped pages are binary definitions; the project's is its own.
  BuiltSetup setup;
  setup.WriteScript("Display Dialog: dialog=welcome result=R\n");
  setup.WriteProjectFile("support/welcome.dfm", own_welcome);
  ASSERT_EQ(setup.Build().exit_code, 0);
  const RunResult shipped = testing::Run({SevenZip(), "e", "-so", setup.out() + "/app.res", "welcome.dfm"});
  TempDir dir;
  WriteHostFile(dir / "shipped.res", shipped.out);
  EXPECT_EQ(Kestrawl({"form", "text", dir / "shipped.res"}).out, own_welcome);
}

TEST(StandardPagesTest, APageThatIsNeitherTheProjectsNorStandardFailsTheBuildAtItsLine) {
  BuiltSetup setup;
  setup.WriteScript("Display Dialog: dialog=welcome result=R\nDisplay Dialog: dialog=Nowhere result=R\n");
  const RunResult r = setup.Build();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  // WriteScript puts the first script line on line 10.
  EXPECT_EQ(r.err, (fs::path(setup.project()) / "setup.kws").string() +
                       ":11: no page definition support/Nowhere.dfm, and no standard page of that name "
                       "(standard pages: welcome, license, destination, features, ready, progress, finish)\n");
  EXPECT_FALSE(fs::exists(setup.setup_path()));
  EXPECT_FALSE(fs::exists(setup.out() + "/app.res"));
}

// The demo project as it is in examples/demo, run from answers.
class DemoAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(SourcePath("examples/demo"), setup_.project(), fs::copy_options::recursive);
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  RunResult RunWith(const std::string& answers) {
    WriteHostFile(setup_.dir() / "answers.txt", answers);
    return setup_.Run({"/answers=" + ZPath(setup_.dir() / "answers.txt"), "/l=" + ZPath(setup_.dir() / "trace.log"),
                       "/record=" + ZPath(setup_.dir() / "recorded.txt")});
  }
  std::string Trace() const { return setup_.TraceLog(setup_.dir() / "trace.log"); }

  BuiltSetup setup_{"demo-setup"};
};

std::string DemoAnswers(const std::string& accept) {
  return "[1 welcome.dfm]\r\nresult = NEXT\r\n\r\n"
         "[2 license.dfm]\r\nAccept = " + accept + "\r\nresult = NEXT\r\n\r\n"
         "[3 destination.dfm]\r\nFolder = C:\\Orbit Demo\\\r\nresult = NEXT\r\n\r\n"
         "[4 features.dfm]\r\nresult = NEXT\r\n\r\n"
         "[5 ready.dfm]\r\nresult = NEXT\r\n\r\n"
         "[6 finish.dfm]\r\nresult = NEXT\r\n";
}

TEST_F(DemoAnswersTest, TheFilesLandInTheAnsweredDestination) {
  const RunResult r = RunWith(DemoAnswers("True"));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << Trace();
  EXPECT_TRUE(fs::is_regular_file(setup_.HostC("Orbit Demo/demo.exe")));
  EXPECT_TRUE(fs::is_regular_file(setup_.HostC("Orbit Demo/Docs/readme.txt")));
  EXPECT_FALSE(fs::exists(setup_.HostC("Program Files (x86)/Kestrawl Demo")));
  // Every page was shown and ended as answered, the finish page included.
  const std::string recorded = ReadHostFile(setup_.dir() / "recorded.txt");
  EXPECT_NE(recorded.find("[2 license.dfm]\r\nAccept = True\r\nresult = NEXT\r\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("[6 finish.dfm]\r\nresult = NEXT\r\n"), std::string::npos) << recorded;
}

// Next stays disabled until the licence is accepted: an answer that
// declines cannot go on, and nothing is installed.
TEST_F(DemoAnswersTest, NextNeedsTheLicenceAccepted) {
  const RunResult r = RunWith(DemoAnswers("False"));
  EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.err;
  EXPECT_NE(Trace().find("the page license.dfm cannot be ended with NEXT (no such button, or it is disabled)"),
            std::string::npos)
      << Trace();
  EXPECT_FALSE(fs::exists(setup_.HostC("Orbit Demo")));
}

// In German (the demo carries a German translation of its pages) the same
// answers install the same machine; only the remembered language differs.
TEST_F(DemoAnswersTest, GermanPagesInstallTheSameMachine) {
  const RunResult english = RunWith(DemoAnswers("True"));
  ASSERT_EQ(english.exit_code, 0) << english.out << english.err << Trace();
  // The same setup on a machine of its own.
  BuiltSetup german{"demo-setup"};
  WriteHostFile(german.dir() / "answers.txt", DemoAnswers("True"));
  const RunResult r = testing::Run({setup_.setup_path(), "/answers=" + ZPath(german.dir() / "answers.txt"),
                                    "/l=" + ZPath(german.dir() / "trace.log"), "LANGUAGE=German"},
                                   {"KESTRAWL_MACHINE=" + german.machine()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << german.TraceLog(german.dir() / "trace.log");
  EXPECT_NE(german.TraceLog(german.dir() / "trace.log").find("<Language> German loaded"), std::string::npos);
  std::string difference = testing::SnapshotDifference(setup_.Snapshot(), german.Snapshot());
  EXPECT_NE(difference.find(".lan"), std::string::npos) << difference;
  std::string other;
  for (const std::string& line : base::Split(difference, '\n'))
    if (!line.empty() && line.find(".lan") == std::string::npos) other += line + "\n";
  EXPECT_EQ(other, "");
}

}  // namespace
}  // namespace kestrawl
