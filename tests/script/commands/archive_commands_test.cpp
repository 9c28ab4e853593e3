// The 7z script commands on a throw-away machine, with the real archive
// library.
#include <gtest/gtest.h>

#include "media/archive_library.h"
#include "script/interpreter.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;

// Each test gets a fresh simulated machine with C:\Data holding two top-level files and one nested
// file. Scripts run through the real interpreter against the loaded archive library.
class ArchiveCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed load stops the test here with the library's own error text, so nothing below runs
    // without a library.
    ASSERT_TRUE(library_.Load(testing::BinPath("zel.lib"))) << library_.error();
    // The engine reaches archives only through this pointer, so it must be set before any script
    // runs. The library is a member, so it outlives every run in the test.
    fixture_.engine().archive = &library_;
    fixture_.engine().settings.silent = true;
    auto& files = fixture_.machine().Files();
    // The Sub folder gives the archive a nested path to restore, and the file with a blank checks
    // the quoting in listings.
    ASSERT_EQ(files.CreateFolderTree("C:\\Data\\Sub"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Data\\readme.txt", "read me"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Data\\with blank.txt", "blank"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Data\\Sub\\deep.txt", "deep"), 0u);
  }
  // Each call replaces the script and runs it to the end. Variables stay in the fixture, so later
  // calls and Var see earlier results.
  void Run(std::vector<ScriptCommand> commands) {
    fixture_.SetScript(commands);
    RunScript(fixture_.engine(), fixture_.run());
  }
  std::string Var(const std::string& name) { return fixture_.vars().GetVariable(name); }
  std::string File(const std::string& path) {
    std::string data;
    // An unreadable file yields "<missing>" rather than an empty string, so a failed comparison
    // shows why.
    return fixture_.machine().Files().ReadWholeFile(path, &data) == 0 ? data : "<missing>";
  }

  media::ArchiveLibrary library_;
  ScriptFixture fixture_;
};

TEST_F(ArchiveCommandsTest, CompressListTestExtractDeleteRoundTrip) {
  // The last parameter of each command names its result variable: C, L, T, X, D and L2. The
  // compress parameters use doubled backslashes and the later commands single ones, yet every
  // later SUCCESS depends on both naming the same archive. -mx=1 is the fastest 7z compression
  // level.
  Run({{"Compress 7Zip Archive", {"C:\\\\Out\\\\pack.7z", "", "C:\\\\Data\\\\*.*", "", "0", "-mx=1", "", "", "", "C"}},
       {"List 7Zip Archive", {"C:\\Out\\pack.7z", "", "L"}},
       {"Test 7Zip Archive", {"C:\\Out\\pack.7z", "", "T"}},
       {"Extract 7Zip Archive", {"C:\\Out\\pack.7z", "C:\\Unpacked", "X", "", "FALSE", "FALSE"}},
       {"Delete 7Zip Archive", {"C:\\Out\\pack.7z", "", "readme.txt", "D"}},
       {"List 7Zip Archive", {"C:\\Out\\pack.7z", "", "L2"}}});
  EXPECT_EQ(Var("C"), "SUCCESS");
  EXPECT_EQ(Var("T"), "SUCCESS");
  EXPECT_EQ(Var("X"), "SUCCESS");
  EXPECT_EQ(Var("D"), "SUCCESS");
  // Names with blanks come in quotes.
  EXPECT_NE(Var("L").find("\"with blank.txt\""), std::string::npos) << Var("L");
  EXPECT_NE(Var("L").find("readme.txt"), std::string::npos);
  // L2 is listed after the delete, so readme.txt must be gone from it while it was still in L.
  EXPECT_EQ(Var("L2").find("readme.txt"), std::string::npos) << Var("L2");
  // With both extract flags FALSE the folder structure is kept, so deep.txt lands under
  // Unpacked\Sub.
  EXPECT_EQ(File("C:\\Unpacked\\Sub\\deep.txt"), "deep");
  EXPECT_EQ(File("C:\\Unpacked\\readme.txt"), "read me");
}

TEST_F(ArchiveCommandsTest, FlatAndSkipExisting) {
  ASSERT_EQ(fixture_.machine().Files().CreateFolderTree("C:\\Flat"), 0u);
  ASSERT_EQ(fixture_.machine().Files().WriteWholeFile("C:\\Flat\\readme.txt", "kept"), 0u);
  // Both extract flags are TRUE here: readme.txt already in C:\Flat keeps its "kept" content, and
  // deep.txt comes out directly in C:\Flat without its Sub folder.
  Run({{"Compress 7Zip Archive", {"C:\\Out\\pack.7z", "", "C:\\Data\\*", "", "0", "-mx=1", "", "", "", "C"}},
       {"Extract 7Zip Archive", {"C:\\Out\\pack.7z", "C:\\Flat", "X", "", "TRUE", "TRUE"}}});
  EXPECT_EQ(Var("X"), "SUCCESS");
  EXPECT_EQ(File("C:\\Flat\\readme.txt"), "kept");
  EXPECT_EQ(File("C:\\Flat\\deep.txt"), "deep");
}

TEST_F(ArchiveCommandsTest, FailuresGoToTheResultVariable) {
  // -mhe=on also encrypts the headers, so the wrong password "nope" cannot extract anything, while
  // "pw" lets the test pass.
  Run({{"Compress 7Zip Archive", {"C:\\Out\\secret.7z", "pw", "C:\\Data\\*", "", "0", "-mhe=on -mx=1", "", "", "", "C"}},
       {"Extract 7Zip Archive", {"C:\\Out\\secret.7z", "C:\\Wrong", "X", "nope", "FALSE", "FALSE"}},
       {"List 7Zip Archive", {"C:\\Out\\missing.7z", "", "L"}},
       {"Test 7Zip Archive", {"C:\\Out\\secret.7z", "pw", "T"}}});
  EXPECT_EQ(Var("C"), "SUCCESS");
  EXPECT_EQ(Var("X").substr(0, 1), "#") << Var("X");
  // rfind with position 0 is a prefix check: the failed list result must begin with #ERROR\#.
  EXPECT_EQ(Var("L").rfind("#ERROR\\#", 0), 0u) << Var("L");
  EXPECT_EQ(Var("T"), "SUCCESS");
  EXPECT_EQ(File("C:\\Wrong\\readme.txt"), "<missing>");
}

// A name with a quotation mark is quoted with the mark doubled, so the
// list reads back as the names it came from.
TEST_F(ArchiveCommandsTest, ListDoublesQuotesInsideQuotedNames) {
  testing::TempDir host;
  testing::WriteHostFile(host / "src/say \"hi\".txt", "quoted");
  testing::WriteHostFile(host / "src/plain.txt", "plain");
  // The archive is built on the host through the library itself, then copied byte for byte into
  // the simulated machine.
  ASSERT_TRUE(library_.Create(host / "q.7z", ZEL_KIND_7Z, {host / "src/*"}, {}, ZEL_UPDATE_ADD, "", "", nullptr,
                              nullptr))
      << library_.LastError();
  ASSERT_EQ(fixture_.machine().Files().CreateFolderTree("C:\\Out"), 0u);
  ASSERT_EQ(fixture_.machine().Files().WriteWholeFile("C:\\Out\\q.7z", testing::ReadHostFile(host / "q.7z")), 0u);
  Run({{"List 7Zip Archive", {"C:\\Out\\q.7z", "", "L"}}});
  // Entries are separated by bars, so wrapping the list in bars lets each find match a whole entry
  // only.
  const std::string list = "|" + Var("L") + "|";
  EXPECT_NE(list.find("|\"say \"\"hi\"\".txt\"|"), std::string::npos) << Var("L");
  EXPECT_NE(list.find("|plain.txt|"), std::string::npos) << Var("L");
}

}  // namespace
}  // namespace kestrawl::script
