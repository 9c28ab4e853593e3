// "Create Shortcut", "Create File Type" and "Install Assembly": the files and
// registry values they make and the undo entries they leave.
#include <unistd.h>

#include "base/shell_link.h"
#include "engine/native/kinds_fixture.h"
#include "platform/assembly_cache.h"
#include "support/test_support.h"

namespace kestrawl::engine::native {
namespace {

using platform::RegRoot;
using platform::RegValue;

class ShortcutTest : public KindsTest {
 protected:
  // name, description, folder, target, arguments, working folder, icon file, icon index, show mode
  std::vector<std::string> Record(const std::string& folder, const std::string& index = "2",
                                  const std::string& show = "1") {
    // The target program is the one that the first test writes with three bytes, which gives
    // target_size 3.
    return {"My App", "Starts it", folder, "C:\\App\\app.exe", "-x \"y\"", "C:\\App", "C:\\App\\app.ico",
            index, show};
  }
  // Decodes the bytes of the file; an empty optional means they did not form a shortcut.
  std::optional<base::ShellLink> Link(const std::string& path) { return base::DecodeShellLink(Text(path)); }
};

TEST_F(ShortcutTest, AMissingFolderIsCreatedFirstWithItsOwnUndoEntry) {
  kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\App"));
  kestrawl::platform::IgnoreError(files().WriteWholeFile("C:\\App\\app.exe", "exe"));
  ASSERT_TRUE(Apply("Create Shortcut", Record("C:\\Menu\\Kestrawl\\Apps")));
  const auto link = Link("C:\\Menu\\Kestrawl\\Apps\\My App.lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, "C:\\App\\app.exe");
  EXPECT_EQ(link->arguments, "-x \"y\"");
  // The working folder gains a trailing backslash.
  EXPECT_EQ(link->working_folder, "C:\\App\\");
  EXPECT_EQ(link->description, "Starts it");
  EXPECT_EQ(link->icon_file, "C:\\App\\app.ico");
  EXPECT_EQ(link->icon_index, 2);
  // Show mode "1" is stored as 3.
  EXPECT_EQ(link->show_command, 3u);
  EXPECT_EQ(link->target_size, 3u);

  // An independent reader accepts the shortcut as the engine wrote it.
  if (access("/usr/bin/lnkinfo", X_OK) == 0) {
    std::string host;
    // Maps the simulated path to the real file on the host so the tool can read it.
    ASSERT_EQ(files().GetNativePath("C:\\Menu\\Kestrawl\\Apps\\My App.lnk", &host), 0u);
    const testing::RunResult r = testing::Run({"/usr/bin/lnkinfo", host});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* expected : {"C:\\App\\app.exe", "Starts it", "C:\\App\\app.ico"})
      EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  }

  const auto undo = Undo();
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[0].element, "Delete Folder");
  // One entry lists every folder it created, deepest first.
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"C:\\Menu\\Kestrawl\\Apps", "C:\\Menu\\Kestrawl", "C:\\Menu"}));
  EXPECT_EQ(undo[1].element, "Delete File");
  EXPECT_EQ(undo[1].data, (std::vector<std::string>{"C:\\Menu\\Kestrawl\\Apps\\My App.lnk"}));
}

TEST_F(ShortcutTest, ShowModesAndIconIndexesOutsideTheirValuesFallBackToDefaults) {
  // The folder exists, so no "Delete Folder" entry is made; each case writes the same link again,
  // leaving four "Delete File" entries.
  kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\Menu"));
  struct Case {
    std::string index, show;
    int32_t icon_index;
    uint32_t show_command;
  };
  // Icon index "-3" is kept while "x" and empty give 0; show "2" gives 7 while "0", "9" and empty
  // give 1.
  const Case cases[] = {{"0", "0", 0, 1}, {"-3", "2", -3, 7}, {"x", "9", 0, 1}, {"", "", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index + "/" + c.show);
    ASSERT_TRUE(Apply("Create Shortcut", Record("C:\\Menu", c.index, c.show)));
    const auto link = Link("C:\\Menu\\My App.lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->icon_index, c.icon_index);
    EXPECT_EQ(link->show_command, c.show_command);
  }
  EXPECT_EQ(UndoKinds(), std::vector<std::string>(4, "Delete File"));
}

TEST_F(ShortcutTest, AShortcutThatCannotBeWrittenIsPromptedAndNotLogged) {
  // A folder at the link's path makes the write fail.
  kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\Menu\\My App.lnk"));  // a folder in the way
  EXPECT_TRUE(Apply("Create Shortcut", Record("C:\\Menu")));
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_NE(host_.prompts[0].text.find("\r\rC:\\Menu\\My App.lnk"), std::string::npos);
  EXPECT_TRUE(Undo().empty());

  // Even the short record with no name or folder ends in a prompt while Apply returns true.
  EXPECT_TRUE(Apply("Create Shortcut", {"", "", ""}));  // no name, no folder
  EXPECT_EQ(host_.prompts.size(), 2u);
}

class FileTypeTest : public KindsTest {};

TEST_F(FileTypeTest, WritesTheIdentifierExtensionsAndVerbsAsLoggedValues) {
  // Each verb is itself a comma list: name, arguments, DDE command, application, topic; empty DDE
  // fields write no ddeexec keys.
  const std::string verbs = base::JoinCommaText(
      {base::JoinCommaText({"open", "\"%1\"", "", "", ""}),
       base::JoinCommaText({"print", "/p \"%1\"", "[print(\"%1\")]", "KwApp", "System"})});
  // Fields: identifier, program, description, icon file, icon index, extensions as a comma list,
  // verbs.
  ASSERT_TRUE(Apply("Create File Type", {"Kw.Doc", "C:\\App\\app.exe", "Kestrawl Document", "C:\\App\\doc.ico",
                                         "1", ".kwd,.kwx", verbs}));
  EXPECT_TRUE(host_.prompts.empty());
  const auto value = [&](const std::string& key) { return Value(RegRoot::kClassesRoot, key, ""); };
  EXPECT_EQ(value("Kw.Doc"), RegValue::String("Kestrawl Document"));
  // The icon index is appended after a comma.
  EXPECT_EQ(value("Kw.Doc\\DefaultIcon"), RegValue::String("C:\\App\\doc.ico,1"));
  EXPECT_EQ(value(".kwd"), RegValue::String("Kw.Doc"));
  EXPECT_EQ(value(".kwx"), RegValue::String("Kw.Doc"));
  EXPECT_EQ(value("Kw.Doc\\Shell\\open\\Command"), RegValue::String("\"C:\\App\\app.exe\" \"%1\""));
  EXPECT_FALSE(value("Kw.Doc\\Shell\\open\\ddeexec"));
  EXPECT_EQ(value("Kw.Doc\\Shell\\print\\Command"), RegValue::String("\"C:\\App\\app.exe\" /p \"%1\""));
  EXPECT_EQ(value("Kw.Doc\\Shell\\print\\ddeexec"), RegValue::String("[print(\"%1\")]"));
  EXPECT_EQ(value("Kw.Doc\\Shell\\print\\ddeexec\\application"), RegValue::String("KwApp"));
  EXPECT_EQ(value("Kw.Doc\\Shell\\print\\ddeexec\\topic"), RegValue::String("System"));

  const auto undo = Undo();
  // Nine values: identifier, DefaultIcon, two extensions, two Commands, and the print verb's
  // ddeexec, application and topic.
  ASSERT_EQ(undo.size(), 9u);
  for (const auto& entry : undo) EXPECT_EQ(entry.element, "Delete Registry");
  // The first entry covers the identifier key's unnamed value.
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"-2147483648|", "Kw.Doc", "", "Kw.Doc"}));
}

TEST_F(FileTypeTest, IconWithoutIndexAndMissingIdentifier) {
  ASSERT_TRUE(Apply("Create File Type", {"Kw.Plain", "C:\\a.exe", "Plain", "C:\\a.ico", "", "", ""}));
  // An empty index adds no comma suffix.
  EXPECT_EQ(Value(RegRoot::kClassesRoot, "Kw.Plain\\DefaultIcon", ""), RegValue::String("C:\\a.ico"));
  // Two entries: the identifier and DefaultIcon.
  EXPECT_EQ(Undo().size(), 2u);

  // Without an identifier every value would land on the root itself.
  EXPECT_TRUE(Apply("Create File Type", {"", "C:\\a.exe", "Nothing", "", "", ".kwn", ""}));
  EXPECT_EQ(host_.prompts.size(), 1u);
  EXPECT_FALSE(Value(RegRoot::kClassesRoot, ".kwn", ""));
  // The refused record adds no entry.
  EXPECT_EQ(Undo().size(), 2u);
}

class AssemblyTest : public KindsTest {};

TEST_F(AssemblyTest, IntoTheCacheWithThisInstancesReference) {
  AddGroup("0000000C", {{"Kw.Lib.dll", "Kw.Lib"}});
  // An empty folder with TRUE sends the file into the cache; the group's second field gives the
  // assembly name Kw.Lib.
  ASSERT_TRUE(Apply("Install Assembly", {"0000000C", "", "TRUE"}));
  platform::System& sys = fixture_.machine().System();
  // Exactly one reference, in the opaque string scheme, carrying this instance's product code.
  const auto refs = platform::gac::References(files(), sys, "Kw.Lib");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].scheme, platform::gac::kOpaqueStringScheme);
  EXPECT_EQ(refs[0].identifier, kProductCode);
  EXPECT_EQ(refs[0].description, "Kestrawl");
  EXPECT_EQ(Text(platform::gac::AssemblyFolder(sys, "Kw.Lib") + "Kw.Lib.dll"), "payload of Kw.Lib.dll");
  const auto undo = Undo();
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].element, "Remove Assembly");
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"Kw.Lib"}));
}

TEST_F(AssemblyTest, ACacheFailureIsSilentAndNotLogged) {
  // The name "Bad/Name" makes the cache step fail; Apply still succeeds with no prompt and no
  // entry.
  AddGroup("0000000C", {{"bad.dll", "Bad/Name"}});
  EXPECT_TRUE(Apply("Install Assembly", {"0000000C", "", "TRUE"}));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_TRUE(Undo().empty());
}

TEST_F(AssemblyTest, OutsideTheCacheTheFileIsPlacedAndLogged) {
  AddGroup("0000000C", {{"Kw.Lib.dll", "Kw.Lib"}});
  kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\App"));
  // With FALSE the file is placed in the folder as a plain file, with a "Delete File" entry and no
  // cache reference.
  ASSERT_TRUE(Apply("Install Assembly", {"0000000C", "C:\\App", "FALSE"}));
  EXPECT_EQ(Text("C:\\App\\Kw.Lib.dll"), "payload of Kw.Lib.dll");
  EXPECT_TRUE(platform::gac::References(files(), fixture_.machine().System(), "Kw.Lib").empty());
  EXPECT_EQ(UndoKinds(), (std::vector<std::string>{"Delete File"}));
}

}  // namespace
}  // namespace kestrawl::engine::native
