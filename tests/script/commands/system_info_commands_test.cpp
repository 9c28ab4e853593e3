// The system information commands on throw-away machines of every profile.
#include "script/commands/system_info_commands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/services.h"
#include "platform/sim/sim_file_system.h"
#include "script/script_error.h"
#include "support/pe_image_builder.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testing::RunCommand;
using testing::ScriptFixture;

// Returns the handler of the first entry whose display name matches exactly, or nullptr when no
// entry does.
CommandHandler Handler(std::string_view name) {
  for (const auto& e : SystemInfoCommandHandlers())
    if (e.name == name) return e.handler;
  return nullptr;
}

// Options that pick one simulated machine profile by name and leave every other option at its
// default.
platform::sim::InitOptions Profile(const std::string& name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

// Runs one command and returns the variable R.
std::string Exec(ScriptFixture& f, const std::string& command, std::vector<std::string> params) {
  // Callers pass R or "$R$" as the result name. Both update R, so these commands substitute their
  // result parameter, unlike the part names of Parse String.
  RunCommand(f, Handler(command), command, std::move(params));
  return f.vars().GetVariable("R");
}

// Get System Settings takes the result variable, then the item number as text.
std::string Setting(ScriptFixture& f, int item) { return Exec(f, "Get System Settings", {"R", std::to_string(item)}); }

// Each profile reuses one fixture for all its rows, so the items are read in table order from the
// same machine. Item 96 comes last because it needs TARGETDIR to be declared first.
TEST(SystemSettingsTest, EveryProfileAnswersAsItsWindows) {
  // Item, then the answers of win10, win7-32 and server2019.
  struct Row {
    int item;
    const char* win10;
    const char* win7;
    const char* server;
  };
  // Each row pairs an item number with the exact text each profile must return. Some items answer
  // TRUE or FALSE, and others a number, a name or an empty string.
  const Row rows[] = {
      {0, "TRUE", "TRUE", "TRUE"},        {1, "TRUE", "TRUE", "TRUE"},
      {7, "TRUE", "TRUE", "TRUE"},        {9, "TRUE", "TRUE", "TRUE"},
      {10, "TRUE", "FALSE", "TRUE"},      {11, "FALSE", "FALSE", "FALSE"},
      {16, "TRUE", "TRUE", "TRUE"},       {17, "FALSE", "FALSE", "FALSE"},
      {18, "TRUE", "TRUE", "TRUE"},       {21, "TRUE", "TRUE", "TRUE"},
      {25, "TRUE", "TRUE", "TRUE"},       {26, "FALSE", "FALSE", "TRUE"},
      {27, "FALSE", "TRUE", "FALSE"},     {28, "FALSE", "FALSE", "FALSE"},
      {33, "1033", "1033", "1033"},
      {34, "English (United States)", "English (United States)", "English (United States)"},
      {35, "User", "User", "Administrator"}, {36, "", "", ""},
      {37, "TRUE", "TRUE", "TRUE"},       {52, "TRUE", "TRUE", "TRUE"},
      // The web server: IIS 10 on the server only.
      {53, "FALSE", "FALSE", "TRUE"},     {89, "FALSE", "FALSE", "TRUE"},
      {57, "FALSE", "FALSE", "TRUE"},     {58, "FALSE", "FALSE", "TRUE"},
      {73, "FALSE", "FALSE", "TRUE"},     {80, "FALSE", "FALSE", "TRUE"},
      {59, "", "", "IUSR"},
      {60, "User", "User", "Administrator"},
      {61, "KESTRAWL-PC", "WIN7-PC", "KESTRAWL-SRV"},
      {62, "KESTRAWL-PC", "WIN7-PC", "KESTRAWL-SRV"},
      {63, "ADMIN", "ADMIN", "ADMIN"},    {64, "96", "96", "96"},
      {65, "TRUE", "FALSE", "TRUE"},      {66, "FALSE", "FALSE", "FALSE"},
      {67, "FALSE", "FALSE", "FALSE"},    {68, "FALSE", "FALSE", "TRUE"},
      {69, "TRUE", "TRUE", "TRUE"},       {70, "FALSE", "FALSE", "FALSE"},
      {71, "FALSE", "FALSE", "FALSE"},    {72, "TRUE", "TRUE", "TRUE"},
      {74, "TRUE", "TRUE", "FALSE"},      {75, "AMD64", "X86", "AMD64"},
      {76, "FALSE", "FALSE", "TRUE"},     {77, "TRUE", "TRUE", "TRUE"},
      {78, "TRUE", "TRUE", "TRUE"},       {79, "TRUE", "TRUE", "TRUE"},
      {81, "FALSE", "FALSE", "TRUE"},     {82, "1920", "1366", "1920"},
      {83, "1080", "768", "1080"},        {84, "8192", "3072", "16384"},
      {85, "TRUE", "FALSE", "TRUE"},      {86, "TRUE", "FALSE", "TRUE"},
      {87, "TRUE", "FALSE", "TRUE"},      {88, "FALSE", "FALSE", "TRUE"},
      {90, "FALSE", "FALSE", "TRUE"},     {91, "4", "2", "8"},
      {92, "TRUE", "FALSE", "TRUE"},      {93, "FALSE", "FALSE", "TRUE"},
      {94, "TRUE", "FALSE", "TRUE"},      {95, "TRUE", "FALSE", "TRUE"},
      {97, "FALSE", "FALSE", "TRUE"},     {98, "TRUE", "FALSE", "TRUE"},
      {99, "FALSE", "FALSE", "TRUE"},     {100, "TRUE", "FALSE", "TRUE"},
  };
  // The order of the profile names matches the column order of Row.
  for (const char* profile : {"win10", "win7-32", "server2019"}) {
    ScriptFixture f(Profile(profile));
    const std::string name = profile;
    for (const Row& row : rows) {
      // Any profile other than win10 and win7-32 takes the server column.
      const char* want = name == "win10" ? row.win10 : name == "win7-32" ? row.win7 : row.server;
      EXPECT_EQ(Setting(f, row.item), want) << profile << " item " << row.item;
    }
    // 96: TARGETDIR on a solid-state disk (the win10 machine's drive C:).
    f.vars().DeclareVariable("TARGETDIR", "C:\\\\Program Files\\\\App", "test");
    // TARGETDIR is written with doubled backslashes, so the item reads it as a path. Only the
    // win10 machine answers TRUE.
    EXPECT_EQ(Setting(f, 96), name == "win10" ? "TRUE" : "FALSE") << profile;
  }
}

// Items 95 and 100 and the OS level follow the build number and, for build 9600, the BuildLabEx
// revision. Revision 17031 counts as the update, while 17030 and a missing value do not. Build
// 10240 gives TEN, and 10586 gives TENTWO with item 100 TRUE.
TEST(SystemSettingsTest, UpdateAndBuildTestsFollowTheMachine) {
  // Windows 8.1 with BuildLabEx revisions around the update, and Windows 10
  // builds around the first later release.
  struct Case {
    // These facts override the profile's values. Only the 9600 rows set the major and minor
    // versions; the others keep those of the win10 profile.
    std::map<std::string, std::string> facts;
    const char* build_lab;  // nullptr: no BuildLabEx value
    const char* item95;
    const char* item100;
    const char* level;
  };
  // A null build_lab means the value is deleted, not left as the profile has it.
  const Case cases[] = {
      {{{"os.major", "6"}, {"os.minor", "3"}, {"os.build", "9600"}}, "9600.17031.winblue_gdr.140221-1952",
       "TRUE", "FALSE", "METROR2U1"},
      {{{"os.major", "6"}, {"os.minor", "3"}, {"os.build", "9600"}}, "9600.17030.winblue_gdr.140221-1952",
       "FALSE", "FALSE", "METROR2"},
      {{{"os.major", "6"}, {"os.minor", "3"}, {"os.build", "9600"}}, nullptr, "FALSE", "FALSE", "METROR2"},
      {{{"os.build", "10240"}}, "10240.16384.th1.150709-1700", "TRUE", "FALSE", "TEN"},
      {{{"os.build", "10586"}}, nullptr, "TRUE", "TRUE", "TENTWO"},
  };
  for (const Case& c : cases) {
    // Each case builds its own win10 machine with the facts laid over it, so registry edits do not
    // carry over between cases.
    ScriptFixture f(Profile("win10"), c.facts);
    auto& reg = f.machine().Registry();
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // BuildLabEx is written or removed in both the 32-bit and the 64-bit view, so the answers hold
    // whichever view the engine reads.
    for (RegView view : {RegView::k32, RegView::k64}) {
      if (c.build_lab) {
        ASSERT_EQ(reg.WriteValue(RegRoot::kLocalMachine, key, "BuildLabEx", view, RegValue::String(c.build_lab)), 0u);
      } else {
        ASSERT_EQ(reg.DeleteValue(RegRoot::kLocalMachine, key, "BuildLabEx", view), 0u);
      }
    }
    // Label for failure messages: the minor version for the 6.3 rows, otherwise the build, then
    // the BuildLabEx text or "(none)".
    const std::string what = c.facts.at(c.facts.count("os.minor") ? "os.minor" : "os.build") + " " +
                             (c.build_lab ? c.build_lab : "(none)");
    EXPECT_EQ(Setting(f, 95), c.item95) << what;
    EXPECT_EQ(Setting(f, 100), c.item100) << what;
    // With TRUE as the second parameter, Get OS or SP Level returns the level name. FALSE returns
    // the service pack number, as OsLevelTest shows.
    EXPECT_EQ(Exec(f, "Get OS or SP Level", {"R", "TRUE"}), c.level) << what;
  }
}

TEST(SystemSettingsTest, EdgeItemsAndUnknownNumbers) {
  {
    // A portrait screen counts in either orientation.
    ScriptFixture f(Profile("win10"), {{"screen.width", "600"}, {"screen.height", "800"}});
    // For 600 by 800, item 8 is TRUE and item 9 FALSE. The 1920 by 1080 win10 default gives TRUE
    // for item 9 in the table above.
    EXPECT_EQ(Setting(f, 8), "TRUE");
    EXPECT_EQ(Setting(f, 9), "FALSE");
  }
  {
    // A standard user: not in Administrators, not elevated.
    platform::sim::InitOptions o = Profile("win10");
    // standard_user turns items 0, 63 and 77 from the table's TRUE, ADMIN and TRUE into FALSE,
    // USER and FALSE.
    o.standard_user = true;
    ScriptFixture f(o);
    EXPECT_EQ(Setting(f, 0), "FALSE");
    EXPECT_EQ(Setting(f, 63), "USER");
    EXPECT_EQ(Setting(f, 77), "FALSE");
  }
  // A fresh win10 machine, which the table shows without the web-server items.
  ScriptFixture f(Profile("win10"));
  // A web server registered in the view the engine reads.
  for (RegView view : {RegView::k32, RegView::k64}) {
    // MajorVersion 7 and MinorVersion 5 form version 7.5, written as DWORDs in both views.
    ASSERT_EQ(f.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp",
                                                "MajorVersion", view, RegValue::Dword(7)),
              0u);
    ASSERT_EQ(f.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp",
                                                "MinorVersion", view, RegValue::Dword(5)),
              0u);
  }
  // Each item compares the installed version with its own threshold. 7.5 reaches 7.5 and 6.0 but
  // stays below 8.0.
  EXPECT_EQ(Setting(f, 80), "TRUE");  // 7.5
  EXPECT_EQ(Setting(f, 89), "FALSE"); // 8.0
  EXPECT_EQ(Setting(f, 53), "TRUE");  // 6.0
  // With a web server present, item 59 answers IUSR on win10, where the table expected an empty
  // string.
  EXPECT_EQ(Setting(f, 59), "IUSR");
  // Numbers without a meaning leave an existing result alone and never fail.
  f.vars().DeclareVariable("R", "kept", "test");
  EXPECT_EQ(Setting(f, 101), "kept");
  EXPECT_EQ(Setting(f, -1), "kept");
  // An item that is not a number throws EScriptError, unlike the unknown numbers 101 and -1.
  EXPECT_THROW(Exec(f, "Get System Settings", {"R", "x"}), EScriptError);
}

TEST(OsLevelTest, NamesAndServicePacks) {
  struct Case {
    const char* profile;
    const char* level;
    const char* service_pack;
  };
  for (const Case& c : {Case{"win10", "TENTWO", "0"}, Case{"win7-32", "SEVEN", "1"},
                        Case{"server2019", "SERVERTEN", "0"}}) {
    ScriptFixture f(Profile(c.profile));
    // The result name "$R$" still writes R. FALSE asks for the service pack number, "0" or "1"
    // here.
    EXPECT_EQ(Exec(f, "Get OS or SP Level", {"R", "TRUE"}), c.level) << c.profile;
    EXPECT_EQ(Exec(f, "Get OS or SP Level", {"$R$", "FALSE"}), c.service_pack) << c.profile;
  }
  // Windows 98 and its Second Edition (a later build of 4.10).
  for (const auto& [build, level, item21] :
       {std::tuple{"2222", "98SE", "TRUE"}, std::tuple{"1998", "98", "FALSE"}}) {
    // The facts turn the win7-32 machine into a non-NT 4.10 system. Build 2222 reports 98SE and
    // item 21 TRUE, and build 1998 reports 98 and FALSE.
    ScriptFixture nine(Profile("win7-32"),
                       {{"os.nt", "0"}, {"os.major", "4"}, {"os.minor", "10"}, {"os.build", build},
                        {"user.administrator", "0"}, {"user.elevated", "0"}});
    EXPECT_EQ(Exec(nine, "Get OS or SP Level", {"R", "TRUE"}), level) << build;
    EXPECT_EQ(Setting(nine, 21), item21) << build;
    EXPECT_EQ(Setting(nine, 17), "TRUE") << build;
    // Although user.administrator and user.elevated are 0, these systems still answer TRUE for
    // item 0 and ADMIN for item 63, and an empty string for item 62.
    EXPECT_EQ(Setting(nine, 0), "TRUE") << build;
    EXPECT_EQ(Setting(nine, 63), "ADMIN") << build;
    EXPECT_EQ(Setting(nine, 62), "") << build;
  }
  ScriptFixture f(Profile("win7-32"), {{"os.service_pack", "Service Pack 10"}});
  // An empty flag asks for the service pack number: "Service Pack 10" gives the whole two-digit
  // number, 10.
  EXPECT_EQ(Exec(f, "Get OS or SP Level", {"R", ""}), "10");
  ScriptFixture xp(Profile("win7-32"), {{"os.major", "5"}, {"os.minor", "1"}, {"os.service_pack", "Service Pack 3"}});
  // "-1" counts as true, so the level name of a 5.1 system, XP, is returned.
  EXPECT_EQ(Exec(xp, "Get OS or SP Level", {"R", "-1"}), "XP");
  EXPECT_EQ(Setting(xp, 29), "TRUE");
  EXPECT_EQ(Setting(xp, 30), "FALSE");
}

// Each number is asked twice: FALSE for the current user's folder and TRUE for the all-users one.
// Numbers without a shared folder give the user's path both times, and every non-empty path ends
// with a backslash.
TEST(FolderLocationTest, EveryNumberOnWindows10) {
  ScriptFixture f(Profile("win10"));
  const std::string u = "C:\\Users\\User\\";
  const std::string roaming = u + "AppData\\Roaming\\";
  const std::string local = u + "AppData\\Local\\";
  const std::string start = roaming + "Microsoft\\Windows\\Start Menu\\";
  const std::string common_start = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\";
  const std::string pub = "C:\\Users\\Public\\";
  struct Row {
    int number;
    std::string user, common;
  };
  // Before the bitness is set to x64, number 20 gives Program Files (x86) and 23 gives SysWOW64.
  // Numbers 10 and 27 are empty here, because the machine has no CD-ROM drive and no web-server
  // root.
  const Row rows[] = {
      {0, local + "Microsoft\\Windows\\INetCache\\", local + "Microsoft\\Windows\\INetCache\\"},
      {1, local + "Microsoft\\Windows\\INetCookies\\", local + "Microsoft\\Windows\\INetCookies\\"},
      {2, u + "Documents\\", pub + "Documents\\"},
      {3, u + "Favorites\\", u + "Favorites\\"},
      {4, u + "Music\\", pub + "Music\\"},
      {5, u + "Pictures\\", pub + "Pictures\\"},
      {6, u + "Videos\\", pub + "Videos\\"},
      {7, roaming + "Microsoft\\Windows\\Network Shortcuts\\", roaming + "Microsoft\\Windows\\Network Shortcuts\\"},
      {8, roaming + "Microsoft\\Windows\\Printer Shortcuts\\", roaming + "Microsoft\\Windows\\Printer Shortcuts\\"},
      {9, "C:\\", "C:\\"},
      {10, "", ""},
      {11, start + "Programs\\Administrative Tools\\", common_start + "Programs\\Administrative Tools\\"},
      {12, start, common_start},
      {13, start + "Programs\\Startup\\", common_start + "Programs\\Startup\\"},
      {14, start + "Programs\\", common_start + "Programs\\"},
      {15, roaming, "C:\\ProgramData\\"},
      {16, local + "Microsoft\\Windows\\Burn\\Burn\\", local + "Microsoft\\Windows\\Burn\\Burn\\"},
      {17, u + "Desktop\\", pub + "Desktop\\"},
      {18, "C:\\Windows\\Fonts\\", "C:\\Windows\\Fonts\\"},
      {19, u, "C:\\Users\\"},
      {20, "C:\\Program Files (x86)\\", "C:\\Program Files (x86)\\Common Files\\"},
      {21, roaming + "Microsoft\\Windows\\Recent\\", roaming + "Microsoft\\Windows\\Recent\\"},
      {22, roaming + "Microsoft\\Windows\\SendTo\\", roaming + "Microsoft\\Windows\\SendTo\\"},
      {23, "C:\\Windows\\SysWOW64\\", "C:\\Windows\\SysWOW64\\"},
      {24, roaming + "Microsoft\\Windows\\Templates\\", roaming + "Microsoft\\Windows\\Templates\\"},
      {25, "C:\\Windows\\", "C:\\Windows\\"},
      {26, roaming + "Microsoft\\Internet Explorer\\Quick Launch\\",
       roaming + "Microsoft\\Internet Explorer\\Quick Launch\\"},
      {27, "", ""},
      {28, local, local},
      {29, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Exec(f, "Get Folder Location", {"R", std::to_string(row.number), "FALSE"}), row.user) << row.number;
    EXPECT_EQ(Exec(f, "Get Folder Location", {"R", std::to_string(row.number), "TRUE"}), row.common) << row.number;
  }
  // A folder number written as a word throws EScriptError.
  EXPECT_THROW(Exec(f, "Get Folder Location", {"R", "nine", "FALSE"}), EScriptError);

  // A 64-bit engine sees the 64-bit folders.
  f.run().bitness = "x64";
  // With bitness "x64", numbers 20 and 23 give the plain 64-bit folders for user and common alike.
  EXPECT_EQ(Exec(f, "Get Folder Location", {"R", "20", "FALSE"}), "C:\\Program Files\\");
  EXPECT_EQ(Exec(f, "Get Folder Location", {"R", "20", "TRUE"}), "C:\\Program Files\\Common Files\\");
  EXPECT_EQ(Exec(f, "Get Folder Location", {"R", "23", "FALSE"}), "C:\\Windows\\System32\\");

  // The web server's root, with environment references expanded; a CD-ROM drive.
  ASSERT_EQ(f.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot",
                                              RegView::k64,
                                              RegValue::String("%SystemDrive%\\inetpub\\wwwroot",
                                                               platform::regtype::kExpandSz)),
            0u);
  // The value is written only to the 64-bit view, which the x64 engine reads. %SystemDrive%
  // expands to C:, and a trailing backslash is added.
  EXPECT_EQ(Exec(f, "Get Folder Location", {"R", "27", "FALSE"}), "C:\\inetpub\\wwwroot\\");
}

TEST(FolderLocationTest, ThirtyTwoBitWindowsAndServer) {
  ScriptFixture seven(Profile("win7-32"));
  // The 32-bit profile has no (x86) folders, so numbers 20 and 23 give the plain Program Files and
  // System32.
  EXPECT_EQ(Exec(seven, "Get Folder Location", {"R", "20", "FALSE"}), "C:\\Program Files\\");
  EXPECT_EQ(Exec(seven, "Get Folder Location", {"R", "23", "FALSE"}), "C:\\Windows\\System32\\");
  ScriptFixture server(Profile("server2019"));
  // On the server profile the user folder belongs to Administrator, matching the user names in the
  // settings table.
  EXPECT_EQ(Exec(server, "Get Folder Location", {"R", "19", "FALSE"}), "C:\\Users\\Administrator\\");
  // A drive D: that is a CD-ROM drive.
  const std::string machine = server.machine().dir();
  ASSERT_EQ(mkdir((machine + "/drive_d").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../drive_d", (machine + "/dosdevices/d:").c_str()), 0);
  // While D: has no drive type set, it is not taken as a CD-ROM drive, so number 10 stays empty.
  EXPECT_EQ(Exec(server, "Get Folder Location", {"R", "10", "FALSE"}), "");
  server.machine().SimFiles().SetDriveType('D', platform::DriveType::kCdRom);
  // Once the simulated file system marks D as a CD-ROM drive, number 10 returns its root.
  EXPECT_EQ(Exec(server, "Get Folder Location", {"R", "10", "FALSE"}), "D:\\");
}

class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& files = fixture_.machine().Files();
    ASSERT_EQ(files.CreateFolderTree("C:\\Test"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Test\\a.dll", testing::BuildPeImage({1, 2, 3, 4}, false)), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Test\\b.dll", testing::BuildPeImage({1, 2, 3, 5}, true)), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Test\\plain.dll", testing::BuildPeImage({9, 9, 9, 9}, false, false)), 0u);
    // A variable holding a reference: the file parameters are substituted twice.
    fixture_.vars().DeclareVariable("INNER", "C:\\\\Test", "test");
    fixture_.vars().DeclareVariable("OUTER", "$INNER$", "test");
  }
  std::string Run(const std::string& command, std::vector<std::string> params) {
    return Exec(fixture_, command, std::move(params));
  }
  // gtest builds a new test object for each TEST_F, so every test starts from its own win10
  // machine.
  ScriptFixture fixture_{Profile("win10")};
};

TEST_F(FileCommandsTest, FileVersions) {
  const std::pair<const char*, const char*> versions[] = {
      {"$OUTER$\\a.dll", "1.2.3.4"},
      {"C:\\\\Test\\\\b.dll", "1.2.3.5"},
      {"C:\\Test\\plain.dll", "0.0.0.0"},
      {"C:\\Test\\missing.dll", "0.0.0.0"},
      {"C:\\Windows\\System32\\shdocvw.dll", "10.0.19041.3636"},
  };
  for (const auto& [file, version] : versions) EXPECT_EQ(Run("Get File Version", {file, "$R$"}), version) << file;

  struct Case {
    const char* text;
    const char* newer;
  };
  for (const Case& c : {Case{"1.2.3.4", "FALSE"}, Case{"1.2.3", "TRUE"}, Case{"1.2.3.3", "TRUE"},
                        Case{"1.2.3.5", "FALSE"}, Case{"1.2.4", "FALSE"}, Case{"1", "TRUE"}, Case{"2", "FALSE"},
                        Case{"1.2.3.x", "TRUE"}, Case{"", "TRUE"}}) {
    EXPECT_EQ(Run("Check File Version", {"R", "$OUTER$\\a.dll", "FALSE", "", c.text}), c.newer) << c.text;
  }
  // A non-numeric part before the last one throws, unlike "1.2.3.x" above.
  EXPECT_THROW(Run("Check File Version", {"R", "C:\\Test\\a.dll", "FALSE", "", "1.x.3.4"}), EScriptError);

  const std::tuple<const char*, const char*, const char*> pairs[] = {
      {"C:\\Test\\b.dll", "C:\\Test\\a.dll", "TRUE"},
      {"C:\\Test\\a.dll", "C:\\Test\\b.dll", "FALSE"},
      {"C:\\Test\\a.dll", "$OUTER$\\a.dll", "FALSE"},
      {"C:\\Test\\a.dll", "C:\\Test\\missing.dll", "TRUE"},
      {"C:\\Test\\plain.dll", "C:\\Test\\missing.dll", "FALSE"},
  };
  for (const auto& [a, b, newer] : pairs)
    EXPECT_EQ(Run("Check File Version", {"R", a, "TRUE", b, "9.9.9.9"}), newer) << a << " " << b;
}

// With TRUE the path must be a file, and with FALSE a folder. A reference and a trailing backslash
// both still find the folder.
TEST_F(FileCommandsTest, ExistenceOfFilesAndFolders) {
  struct Case {
    const char* path;
    const char* file;
    const char* folder;
  };
  for (const Case& c : {Case{"$OUTER$\\a.dll", "TRUE", "FALSE"}, Case{"$OUTER$", "FALSE", "TRUE"},
                        Case{"C:\\\\Test\\\\", "FALSE", "TRUE"}, Case{"C:\\Test\\nothing", "FALSE", "FALSE"}}) {
    EXPECT_EQ(Run("Does File/Folder Exist", {"R", c.path, "TRUE"}), c.file) << c.path;
    EXPECT_EQ(Run("Does File/Folder Exist", {"R", c.path, "FALSE"}), c.folder) << c.path;
  }
}

TEST_F(FileCommandsTest, DiskSpaceFallsAsFilesAreWritten) {
  // FALSE asks for the total size: 511 << 30 bytes, 511 GiB, for a path on drive C:.
  const std::string total = Run("Check Disk Space", {"R", "C:\\Test", "FALSE"});
  EXPECT_EQ(total, std::to_string(511ull << 30));
  // TRUE asks for the free space, which must be above zero and below the total.
  const uint64_t before = std::stoull(Run("Check Disk Space", {"R", "C:\\", "TRUE"}));
  ASSERT_GT(before, 0u);
  ASSERT_LT(before, std::stoull(total));
  // 10000 bytes take ceil(10000 / 4096) = 3 clusters, 12288 bytes of free space.
  ASSERT_EQ(fixture_.machine().Files().WriteWholeFile("C:\\Test\\big.bin", std::string(10000, 'x')), 0u);
  // Three 4 KiB clusters.
  EXPECT_EQ(std::stoull(Run("Check Disk Space", {"$R$", "C:\\Test", "TRUE"})), before - 12288);
  ASSERT_EQ(fixture_.machine().Files().DeleteFile("C:\\Test\\big.bin"), 0u);
  // After the delete the free space is back to the first reading. "c:" without a backslash and
  // "-1" as the flag still give the free space of C:.
  EXPECT_EQ(std::stoull(Run("Check Disk Space", {"R", "c:", "-1"})), before);
  // A drive the machine does not have: both counts are 0.
  EXPECT_EQ(Run("Check Disk Space", {"R", "Q:\\", "TRUE"}), "0");
  EXPECT_EQ(Run("Check Disk Space", {"R", "Q:\\", "FALSE"}), "0");
}

TEST_F(FileCommandsTest, LockedFiles) {
  std::string host;
  // The host path lets the test open and lock the file from outside the simulated file system.
  ASSERT_EQ(fixture_.machine().SimFiles().ResolveHostPath("C:\\Test\\a.dll", &host), 0u);
  EXPECT_EQ(Run("Is File Locked", {"C:\\Test\\a.dll", "R"}), "FALSE");
  EXPECT_EQ(Run("Is File Locked", {"C:\\Test\\missing.dll", "R"}), "FALSE");
  // A missing file and a folder both report FALSE instead of failing.
  EXPECT_EQ(Run("Is File Locked", {"C:\\Test", "R"}), "FALSE");
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An exclusive flock taken by this process must count as a lock for the command.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(Run("Is File Locked", {"C:\\\\Test\\\\a.dll", "$R$"}), "TRUE");
  // Closing the descriptor releases the flock, so the next check is FALSE again.
  close(fd);
  EXPECT_EQ(Run("Is File Locked", {"C:\\Test\\a.dll", "R"}), "FALSE");
}

// A newly created service reports STOPPED. Names match without regard to letter case, and the
// machine's own name counts as this computer. An unknown service or another computer gives
// NOTINSTALLED.
TEST(ServicesAndComputersTest, ServiceStates) {
  ScriptFixture f(Profile("win10"));
  platform::ServiceConfig config;
  config.name = "KestrawlDemo";
  config.binary_path = "\"C:\\Test\\service.exe\"";
  ASSERT_EQ(f.machine().Services().Create(config), 0u);
  EXPECT_EQ(Exec(f, "Check Service", {"", "KestrawlDemo", "R"}), "STOPPED");
  ASSERT_EQ(f.machine().Services().Start("KestrawlDemo", {}), 0u);
  EXPECT_EQ(Exec(f, "Check Service", {"", "kestrawldemo", "$R$"}), "RUNNING");
  EXPECT_EQ(Exec(f, "Check Service", {"KESTRAWL-PC", "KestrawlDemo", "R"}), "RUNNING");
  EXPECT_EQ(Exec(f, "Check Service", {"", "NoSuchService", "R"}), "NOTINSTALLED");
  EXPECT_EQ(Exec(f, "Check Service", {"FARAWAY", "KestrawlDemo", "R"}), "NOTINSTALLED");
}

TEST(ServicesAndComputersTest, ComputersAndProcesses) {
  ScriptFixture f(Profile("win10"));
  // A computer may carry a "|" and a number. An empty name, ".", and the machine name in any
  // letter case or with a leading pair of backslashes all mean this machine. The number does not
  // change any of these answers.
  const std::pair<const char*, const char*> computers[] = {
      {"", "TRUE"}, {".", "TRUE"}, {"KESTRAWL-PC|5", "TRUE"}, {"\\\\kestrawl-pc|0", "TRUE"},
      {"FARAWAY", "FALSE"}, {"FARAWAY|1", "FALSE"},
  };
  for (const auto& [computer, answer] : computers)
    EXPECT_EQ(Exec(f, "Check Computer", {computer, "R"}), answer) << computer;
  // A non-numeric part after "|" throws EScriptError.
  EXPECT_THROW(Exec(f, "Check Computer", {"FARAWAY|soon", "R"}), EScriptError);

  // This test program, in any letter case; a program the machine started
  // (named for this test alone: the list holds every process of the host,
  // and other tests start programs of their own).
  char self[4096];
  // readlink does not end the buffer with a null, so the name is built from the returned length n
  // and cut after the last slash.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string self_name = std::string(self, n).substr(std::string(self, n).rfind('/') + 1);
  EXPECT_EQ(Exec(f, "Check Process", {self_name, "R"}), "TRUE");
  std::string upper = self_name;
  // Upper-casing the program name checks that process names are matched without regard to letter
  // case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Exec(f, "Check Process", {upper, "R"}), "TRUE");
  EXPECT_EQ(Exec(f, "Check Process", {"no-such-program.exe", "R"}), "FALSE");

  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Tools"), 0u);
  // A shell script stored under a Windows path. chmod makes its host file executable so the
  // process runner can start it.
  ASSERT_EQ(files.WriteWholeFile("C:\\Tools\\probe-waiter.exe", "#!/bin/sh\nsleep 3\n"), 0u);
  std::string host;
  ASSERT_EQ(f.machine().SimFiles().ResolveHostPath("C:\\Tools\\probe-waiter.exe", &host), 0u);
  ASSERT_EQ(chmod(host.c_str(), 0755), 0);
  // Before it is started, the name is not in the process list.
  EXPECT_EQ(Exec(f, "Check Process", {"probe-waiter.exe", "R"}), "FALSE");
  uint32_t code = 0;
  // Run is called with false and the test then polls, so the check has to see the script while its
  // three-second sleep keeps it alive.
  ASSERT_EQ(f.machine().Processes().Run("C:\\Tools\\probe-waiter.exe", "", false, &code), 0u);
  std::string seen = "FALSE";
  // Up to 40 tries 25 ms apart, about one second in all, well inside the script's three seconds.
  for (int i = 0; i < 40 && seen != "TRUE"; ++i) {
    seen = Exec(f, "Check Process", {"Probe-Waiter.EXE", "R"});
    if (seen != "TRUE") std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(seen, "TRUE");
}

}  // namespace
}  // namespace kestrawl::script
