// "Find All Files" and "Delete Files Recursive" on a throw-away machine.
#include "script/commands/file_search_commands.h"

#include <gtest/gtest.h>

#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::RunCommand;
using testing::ScriptFixture;

// Looks a handler up by exact name; nullptr for a name that is not registered.
CommandHandler Handler(std::string_view name) {
  for (const auto& e : FileSearchCommandHandlers())
    if (e.name == name) return e.handler;
  return nullptr;
}

class FileSearchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.engine().settings.silent = true;
    fixture_.vars().SetSilent(true);
    // The tree: C:\a holds y.txt and z.log, sub holds x.txt, sub\deeper holds w.txt and "my dir"
    // holds v.txt.
    for (const char* folder : {"C:\\a\\sub", "C:\\a\\my dir", "C:\\a\\sub\\deeper"})
      ASSERT_EQ(files().CreateFolderTree(folder), 0u);
    for (const char* file : {"C:\\a\\y.txt", "C:\\a\\z.log", "C:\\a\\sub\\x.txt", "C:\\a\\sub\\deeper\\w.txt",
                             "C:\\a\\my dir\\v.txt"})
      ASSERT_EQ(files().WriteWholeFile(file, "x"), 0u);
  }
  platform::FileSystem& files() { return fixture_.machine().Files(); }
  std::string Find(const std::string& pattern, const std::string& subfolders, const std::string& folders) {
    RunCommand(fixture_, Handler("Find All Files"), "Find All Files", {pattern, subfolders, folders, "$FOUND$"});
    return fixture_.vars().GetVariable("FOUND");
  }

  ScriptFixture fixture_;
};

TEST_F(FileSearchCommandsTest, FindOrdersSubfolderResultsFirstAndQuotes) {
  struct Case {
    std::string subfolders, folders, expected;
  };
  // Results are bar separated. A subfolder's contents come before the subfolder itself, subfolders
  // ("my dir" before sub) before the top-level files, and paths with blanks are quoted.
  const Case cases[] = {
      {"TRUE", "TRUE",
       "\"C:\\a\\my dir\\v.txt\"|\"C:\\a\\my dir\"|C:\\a\\sub\\deeper\\w.txt|C:\\a\\sub\\deeper|"
       "C:\\a\\sub\\x.txt|C:\\a\\sub|C:\\a\\y.txt"},
      {"TRUE", "FALSE", "\"C:\\a\\my dir\\v.txt\"|C:\\a\\sub\\deeper\\w.txt|C:\\a\\sub\\x.txt|C:\\a\\y.txt"},
      {"FALSE", "FALSE", "C:\\a\\y.txt"},
      // Folders are listed only while searching subfolders.
      {"FALSE", "TRUE", "C:\\a\\y.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Find("C:\\a\\*.txt", c.subfolders, c.folders), c.expected) << c.subfolders << c.folders;
}

TEST_F(FileSearchCommandsTest, FindWithNothingToFindGivesEmpty) {
  EXPECT_EQ(Find("C:\\a\\*.none", "TRUE", "FALSE"), "");
  EXPECT_EQ(Find("C:\\missing\\*.*", "TRUE", "TRUE"), "");
  // A missing folder and an empty pattern both give an empty result rather than an error.
  EXPECT_EQ(Find("", "TRUE", "TRUE"), "");
}

TEST(JoinFoundPathsTest, QuotesBlanksQuotesAndBars) {
  EXPECT_EQ(JoinFoundPaths({}), "");
  // A path is quoted when it holds a blank, a quote or a bar, and a quote inside it is doubled.
  EXPECT_EQ(JoinFoundPaths({"C:\\a", "C:\\b c", "C:\\q\"x", "C:\\p|q"}),
            "C:\\a|\"C:\\b c\"|\"C:\\q\"\"x\"|\"C:\\p|q\"");
}

TEST_F(FileSearchCommandsTest, FindStopsWhenProgressSaysSo) {
  std::vector<std::string> found;
  int folders = 0;
  // The folder callback allows one folder and refuses at the second call, which stops the search.
  SearchFiles(files(), "C:\\a\\*.txt", true, true, [&](const std::string& p) { found.push_back(p); },
              [&](const std::string&) { return ++folders < 2; });
  EXPECT_EQ(folders, 2);
  // Nothing is found because the search stops at the second folder callback, before any file is
  // reported.
  EXPECT_TRUE(found.empty());
}

TEST_F(FileSearchCommandsTest, CancelledFindEndsTheRunOrRecordsTheCancellation) {
  // A set VELK_IsCancelled makes the search count as cancelled. With ABORTONERROR TRUE the run
  // ends without setting FOUND; with it FALSE, ABORTEDONERROR is set and FOUND is still created.
  fixture_.vars().DeclareVariable("VELK_IsCancelled", "TRUE", "test");
  fixture_.vars().DeclareVariable("ABORTEDONERROR", "FALSE", "test");
  fixture_.vars().DeclareVariable("ABORTONERROR", "TRUE", "test");
  Find("C:\\a\\*.txt", "TRUE", "TRUE");
  EXPECT_TRUE(fixture_.run().end_requested);
  EXPECT_FALSE(fixture_.vars().VariableExists("FOUND"));

  fixture_.run().end_requested = false;
  fixture_.vars().AssignVariable("ABORTONERROR", "FALSE", "test");
  Find("C:\\a\\*.txt", "TRUE", "TRUE");
  EXPECT_FALSE(fixture_.run().end_requested);
  EXPECT_EQ(fixture_.vars().GetVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_TRUE(fixture_.vars().VariableExists("FOUND"));
}

TEST_F(FileSearchCommandsTest, DeleteRecursiveRemovesEveryLevelBelowThePatternFolder) {
  // The read-only file must be deleted too.
  ASSERT_EQ(files().SetAttributes("C:\\a\\sub\\deeper\\w.txt", platform::attr::kReadOnly), 0u);
  RunCommand(fixture_, Handler("Delete Files Recursive"), "Delete Files Recursive", {"C:\\\\a\\\\*.*"});
  EXPECT_TRUE(files().FolderExists("C:\\a"));
  std::vector<platform::FileEntry> left;
  // Listing the now empty C:\a returns an error and no entries, while the folder itself stays.
  EXPECT_NE(files().List("C:\\a\\*", &left), 0u);
  EXPECT_TRUE(left.empty());
}

TEST_F(FileSearchCommandsTest, DeleteRecursiveKeepsWhatDoesNotMatch) {
  ASSERT_EQ(files().WriteWholeFile("C:\\a\\sub\\deeper\\keep.log", "k"), 0u);
  RunCommand(fixture_, Handler("Delete Files Recursive"), "Delete Files Recursive", {"C:\\a\\*.txt"});
  EXPECT_TRUE(files().FileExists("C:\\a\\z.log"));
  EXPECT_TRUE(files().FileExists("C:\\a\\sub\\deeper\\keep.log"));
  EXPECT_FALSE(files().FileExists("C:\\a\\y.txt"));
  EXPECT_FALSE(files().FileExists("C:\\a\\sub\\x.txt"));
  // "my dir" held only a matching file and disappears with it, while sub stays because keep.log
  // remains below it.
  EXPECT_FALSE(files().Exists("C:\\a\\my dir"));
}

}  // namespace
}  // namespace kestrawl::script
