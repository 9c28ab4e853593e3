// A built setup with wizard pages run from an answer file: the pages are
// loaded from the definitions the project ships, filled from the answers,
// and the files land where the answers put them. /record beside /answers
// writes the same answers back; answers that do not fit fail the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

constexpr const char* kWelcomePage =
    "object Welcome: TForm\n"
    "  Caption = 'Welcome'\n"
    "  ClientWidth = 400\n"
    "  ClientHeight = 300\n"
    "  object Title: TLabel\n"
    "    Caption = 'Welcome to $TITLE$'\n"
    "  end\n"
    "  object Next: TButton\n"
    "    Caption = '&Next >'\n"
    "    Tag = 1\n"
    "  end\n"
    "  object Cancel: TButton\n"
    "    Caption = 'Cancel'\n"
    "    Tag = 3\n"
    "  end\n"
    "end\n";

constexpr const char* kDestinationPage =
    "object Destination: TForm\n"
    "  Caption = 'Destination'\n"
    "  object Folder: TEdit\n"
    "    Hint = 'TARGETDIR'\n"
    "    Tag = 2\n"
    "  end\n"
    "  object Shortcut: TRzCheckBox\n"
    "    Caption = 'Desktop shortcut'\n"
    "    Hint = 'DESKTOP'\n"
    "  end\n"
    "  object Back: TButton\n"
    "    Tag = 2\n"
    "  end\n"
    "  object Next: TButton\n"
    "    Tag = 1\n"
    "  end\n"
    "end\n";

class AnswerFileRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.txt", "the payload");
    setup_.WriteProjectFile("support/welcome.dfm", kWelcomePage);
    setup_.WriteProjectFile("support/destination.dfm", kDestinationPage);
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Set Variable: variable=TARGETDIR value=\"C:\\Orbit\\\"\n"
        "Wizard Loop\n"
        "  Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n"
        "  Display Dialog: dialog=destination result=WIZARD modal=TRUE\n"
        "End\n"
        "If: variable=WIZARD operator=4 value=CANCEL\n"
        "  Terminate with Exit Code: exit_code=1602\n"
        "End\n"
        "Install Files: source=files\\app.txt destination=$TARGETDIR$\n"
        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Desktop data=$DESKTOP$ "
        "string_type=TRUE\n",
        "", "Orbit");
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  std::string HostFile(const std::string& name) { return setup_.dir() / name; }
  RunResult RunWith(const std::string& answers_text, const std::vector<std::string>& more = {}) {
    testing::WriteHostFile(HostFile("answers.txt"), answers_text);
    std::vector<std::string> args = {"/answers=" + ZPath(HostFile("answers.txt")), "/l=" + ZPath(HostFile("trace.log"))};
    args.insert(args.end(), more.begin(), more.end());
    return setup_.Run(args);
  }

  BuiltSetup setup_;
};

constexpr const char* kAnswers =
    "[1 welcome.dfm]\r\n"
    "result = NEXT\r\n"
    "\r\n"
    "[2 destination.dfm]\r\n"
    "Folder = C:\\Orbit Apps\\\r\n"
    "Shortcut = True\r\n"
    "result = NEXT\r\n";

TEST_F(AnswerFileRunTest, TheAnsweredDestinationIsWhereTheFilesLand) {
  const RunResult r = RunWith(kAnswers, {"/record=" + ZPath(HostFile("recorded.txt"))});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << setup_.TraceLog(HostFile("trace.log"));
  EXPECT_EQ(ReadHostFile(setup_.HostC("Orbit Apps/app.txt")), "the payload");
  EXPECT_FALSE(fs::exists(setup_.HostC("Orbit")));
  const RunResult value = setup_.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Desktop"});
  EXPECT_NE(value.out.find("TRUE"), std::string::npos) << value.out;

  // What was played is what the recorder writes.
  const std::string recorded = ReadHostFile(HostFile("recorded.txt"));
  EXPECT_NE(recorded.find("[2 destination.dfm]\r\nFolder = C:\\Orbit Apps\\\r\nShortcut = True\r\nresult = NEXT\r\n"),
            std::string::npos)
      << recorded;
}

TEST_F(AnswerFileRunTest, AnswersThatCannotBePlayedFailTheRun) {
  struct Case {
    const char* name;
    const char* answers;
    int exit_code;
    const char* trace;
  } cases[] = {
      {"a recorded cancel", "[1 welcome.dfm]\r\nresult = CANCEL\r\n", 1602 & 0xFF, ""},
      {"a page without answers", "[1 welcome.dfm]\r\nresult = NEXT\r\n", 1603 & 0xFF,
       "Answer file: the answer file has no answers for the page destination.dfm"},
      {"not an answer file", "Folder = x\r\n", 1639 & 0xFF, "line 1: a value before the first section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunWith(c.answers);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(setup_.TraceLog(HostFile("trace.log")).find(c.trace), std::string::npos)
        << setup_.TraceLog(HostFile("trace.log"));
    EXPECT_FALSE(fs::exists(setup_.HostC("Orbit Apps")));
    EXPECT_FALSE(fs::exists(setup_.HostC("Orbit")));
  }
}

}  // namespace
}  // namespace kestrawl
