// A built setup with wizard pages run from an answer file: the pages are
// loaded from the definitions the project ships, filled from the answers,
// and the files land where the answers put them. /record beside /answers
// writes the same answers back; answers that do not fit fail the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/built_setup.h"
#include "support/wizard_project.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

class AnswerFileRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteWizardProject(setup_);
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
