// Runs native-engine scripts through the interpreter on throw-away machines
// and checks the machine, the change plan and the change log afterwards.
#include "script/native_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/native/change_log.h"
#include "platform/fault_injection.h"
#include "platform/sim/sim_file_system.h"
#include "script/interpreter.h"
#include "support/script_fixture.h"

namespace kestrawl::engine::native {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;
namespace fs = platform;

ScriptCommand Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }
ScriptCommand CreateFolder(const std::string& path) { return {"Create Folder", {path}}; }
// A string (or typed) value under HKEY_LOCAL_MACHINE.
ScriptCommand WriteReg(const std::string& key, const std::string& name, const std::string& data,
                       const std::string& type = "") {
  // The flag slot gets "TRUE" only when no type is given; otherwise it gets "FALSE" with the type
  // word after it. IgnoredFailureLeavesNoUndoEntry passes "FALSE" as the type, so both of the last
  // two slots read "FALSE".
  return {"Write Registry", {"0", "2", key, name, data, type.empty() ? "TRUE" : "FALSE", type}};
}
// "RESULT" names the variable the outcome lands in, which the tests read back through
// Var("RESULT"). The plan argument fills the third slot.
ScriptCommand Apply(bool plan) { return {"Apply Changes", {"", "RESULT", plan ? "TRUE" : "FALSE", "FALSE"}}; }
// Only the destination slot is filled. InstallFilesTest::Install writes its flags over the slots
// from index 3 onward.
ScriptCommand InstallFiles(const std::string& destination) {
  return {"Install Files", {"", "", destination, "", "", "", "", "", "", "", "", ""}};
}

class NativeEngineTest : public ::testing::Test {
 protected:
  // Runs the commands silently after switching the native engine on.
  void Run(std::vector<ScriptCommand> commands, const std::vector<std::string>& file_headers = {},
           const std::vector<std::string>& command_headers = {}, const script::StepHook& hook = {}) {
    // Putting this Set first shifts every caller's command by one index. The step hook and the
    // Install Files command header both count that extra command.
    commands.insert(commands.begin(), Set("NATIVE_ENGINE", "TRUE"));
    fixture_.SetScript(commands);
    fixture_.engine().script.file_headers = file_headers;
    fixture_.engine().script.command_headers = command_headers;
    // InstallFilesTest places its source files under this folder (C:\data\G1\...) and a marker
    // file, so Install Files finds them here.
    fixture_.engine().paths.data_folder = "C:\\data\\";
    // With silent on, a PROMPT overwrite takes its default answer, as the last case of
    // OverwriteRulesFollowTheSettings expects.
    fixture_.engine().settings.silent = true;
    script::RunScript(fixture_.engine(), fixture_.run(), hook);
  }
  std::string Var(const std::string& name) { return fixture_.vars().GetVariable(name); }
  fs::FileSystem& Files() { return fixture_.machine().Files(); }
  // A failed read fails the test but still returns an empty string, so callers comparing content
  // also report a mismatch.
  std::string Read(const std::string& path) {
    std::string data;
    EXPECT_EQ(Files().ReadWholeFile(path, &data), 0u) << path;
    return data;
  }
  void Write(const std::string& path, const std::string& data) {
    // Makes the parent folder first, ignoring its result so that an existing folder does not
    // matter. The parent is the text before the last backslash.
    kestrawl::platform::IgnoreError(Files().CreateFolderTree(path.substr(0, path.rfind('\\'))));
    // The ASSERT only leaves this helper on failure; the calling test goes on running.
    ASSERT_EQ(Files().WriteWholeFile(path, data), 0u);
  }
  bool KeyExists(const std::string& key) {
    // A zero result from the 32-bit registry view counts as the key being there.
    return fixture_.machine().Registry().KeyExists(fs::RegRoot::kLocalMachine, key, fs::RegView::k32) == 0;
  }
  ScriptFixture fixture_;
};

TEST_F(NativeEngineTest, ImmediateChangesLogUndoEntriesByteForByte) {
  // The key is three levels deep and so creates parent keys. The second folder's path contains a
  // comma, and its parent is created again afterwards.
  Run({WriteReg("SOFTWARE\\Kw\\Three\\Levels", "Name", "value"), CreateFolder("C:\\Odd Folder\\a,b"),
       CreateFolder("C:\\Odd Folder"), Apply(false)});
  EXPECT_EQ(Var("RESULT"), "COMPLETE");
  fs::RegValue value;
  ASSERT_EQ(fixture_.machine().Registry().GetValue(fs::RegRoot::kLocalMachine, "SOFTWARE\\Kw\\Three\\Levels", "Name",
                                        fs::RegView::k32, &value),
            0u);
  EXPECT_EQ(value.AsString(), "value");
  EXPECT_TRUE(Files().FolderExists("C:\\Odd Folder\\a,b"));

  const std::string prefix = DefaultLogPrefix(fixture_.engine());
  // The second "Create Folder" found its folder made already: no entry.
  EXPECT_EQ(Read(prefix + ".native.elements.log"), "Delete Registry\r\nDelete Folder\r\n");
  // The registry entry lists the key followed by each parent key it created. The folder entry
  // quotes both paths because one holds a comma.
  EXPECT_EQ(Read(prefix + ".native.data.log"),
            "-2147483646|,SOFTWARE\\Kw\\Three\\Levels,Name,SOFTWARE\\Kw\\Three\\Levels,SOFTWARE\\Kw\\Three,"
            "SOFTWARE\\Kw\r\n"
            "\"C:\\Odd Folder\\a,b\",\"C:\\Odd Folder\"\r\n");
  // Both entries carry the same weight and bitness, one line per element in step with the elements
  // log.
  EXPECT_EQ(Read(prefix + ".native.weight.log"), "2048\r\n2048\r\n");
  EXPECT_EQ(Read(prefix + ".native.bitness.log"), "Win32\r\nWin32\r\n");

  PendingUndo entries;
  ASSERT_TRUE(ReadLog(Files(), prefix, &entries));
  // Reading the log back and unwrapping the folder entry must give the comma-containing path
  // intact, not split at its comma.
  EXPECT_EQ(UnwrapUndoData(entries.elements[1], entries.data[1]),
            (std::vector<std::string>{"C:\\Odd Folder\\a,b", "C:\\Odd Folder"}));
}

TEST_F(NativeEngineTest, LoggingOffMakesChangesWithoutEntries) {
  // Turning logging off still makes the change. The empty elements log checked below shows an
  // instance log is still written, just with no entries.
  Run({Set("NATIVE_LOGGING", "false"), CreateFolder("C:\\NoLog"), Apply(false)});
  EXPECT_TRUE(Files().FolderExists("C:\\NoLog"));
  EXPECT_TRUE(fixture_.run().native.pending.empty());
  // The installed instance has a change log, with nothing to reverse.
  EXPECT_EQ(Read(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log"), "");
}

TEST_F(NativeEngineTest, IgnoredFailureLeavesNoUndoEntry) {
  // A file sits where the folder's parent must go, so creating C:\blocker\sub fails.
  Write("C:\\blocker", "a file where a folder should go");
  Run({Set("NATIVE_ERROR", "IGNORE"), CreateFolder("C:\\blocker\\sub"), WriteReg("SOFTWARE\\KwBad", "N", "12a",
                                                                                  "FALSE"),
       Apply(false)});
  // "FALSE" as the integer flag with no type word: an unknown type.
  EXPECT_EQ(Var("RESULT"), "COMPLETE");
  EXPECT_FALSE(Files().FolderExists("C:\\blocker\\sub"));
  // This passes when the elements log is missing or has no "Delete Folder" line. Either way, the
  // failed folder left nothing to undo.
  EXPECT_FALSE(Files().FileExists(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log") &&
               Read(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log").find("Delete Folder") !=
                   std::string::npos);
}

TEST_F(NativeEngineTest, LoggingPrefixIsCheckedWhenSwitched) {
  // An elements log already exists under the first prefix the script sets.
  Write("C:\\logs\\partial.native.elements.log", "");
  Run({Set("NATIVE_LOGGING", "C:\\logs\\partial"), Set("FIRST", "$NATIVE_LOGGING$"),
       Set("NATIVE_LOGGING", "C:\\logs\\fresh\\product"), CreateFolder("C:\\Logged"), Apply(false)});
  // After the first prefix, $NATIVE_LOGGING$ expands to empty, so that prefix was not taken. The
  // second prefix, in a folder not yet there, sticks.
  EXPECT_EQ(Var("FIRST"), "");
  EXPECT_EQ(Var("NATIVE_LOGGING"), "C:\\logs\\fresh\\product");
  EXPECT_EQ(ResolveLogPrefix(fixture_.engine()), "C:\\logs\\fresh\\product");
  EXPECT_EQ(Read("C:\\logs\\fresh\\product.native.elements.log"), "Delete Folder\r\n");
}

TEST_F(NativeEngineTest, SwitchingTheLogFlushesPendingEntriesToTheOldPlace) {
  // The folder's undo entry is still pending when the log moves. It must land in the default log,
  // and the new log starts out empty.
  Run({CreateFolder("C:\\Before"), Set("NATIVE_LOGGING", "C:\\other\\log")});
  EXPECT_EQ(Read(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log"), "Delete Folder\r\n");
  EXPECT_EQ(Read("C:\\other\\log.native.elements.log"), "");
}

TEST_F(NativeEngineTest, DelayedModeRecordsThenAppliesInOrder) {
  // Before "Apply Changes" (command 5) runs, only the plan has changed.
  bool checked = false;
  auto before_apply = [&](size_t index) {
    // Indices count the Set that Run() puts first: 0 Set NATIVE_ENGINE, 1 DELAYUNTIL, 2-4 the
    // three changes, 5 Apply Changes. The hook returns true for every index.
    if (index != 5) return true;
    checked = true;
    const NativeState& state = fixture_.run().native;
    EXPECT_EQ(state.plan.size(), 3u);
    EXPECT_EQ(state.plan[0].kind, "Create Folder");
    EXPECT_EQ(state.plan[0].position, 3u);
    EXPECT_EQ(state.plan[1].kind, "Write Registry");
    EXPECT_EQ(state.plan[1].record, "FALSE,2|,SOFTWARE\\KwPlan,V,1,STRING");
    // The plan total is the sum of the three entries' weights: two folders at 1024 and the
    // registry value at 512, 2560 in all.
    EXPECT_EQ(state.plan_total, 1024 + 512 + 1024);
    // Neither the folder nor the key exists yet, so recording did not apply anything.
    EXPECT_FALSE(Files().FolderExists("C:\\Plan"));
    EXPECT_FALSE(KeyExists("SOFTWARE\\KwPlan"));
    return true;
  };
  Run({Set("DELAYUNTIL_APPLYCHANGES", "TRUE"), CreateFolder("C:\\Plan\\One"),
       WriteReg("SOFTWARE\\KwPlan", "V", "1"), CreateFolder("C:\\Plan\\Two"), Apply(true)},
      {}, {}, before_apply);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Var("RESULT"), "COMPLETE");
  EXPECT_TRUE(Files().FolderExists("C:\\Plan\\Two"));
  EXPECT_TRUE(KeyExists("SOFTWARE\\KwPlan"));
  // The log lines come out in plan order: folder, registry, folder.
  EXPECT_EQ(Read(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log"),
            "Delete Folder\r\nDelete Registry\r\nDelete Folder\r\n");
}

TEST_F(NativeEngineTest, PlanStopsAtAnAbortedEntryWithCancel) {
  // The first registry write carries an unknown type and fails. With ABORT and no rollback, the
  // folder made before the failure stays, and nothing after it in the plan is applied.
  Run({Set("DELAYUNTIL_APPLYCHANGES", "TRUE"), Set("NATIVE_ERROR", "ABORT"), Set("NATIVE_ROLLBACK", "FALSE"),
       CreateFolder("C:\\Stop\\One"), WriteReg("SOFTWARE\\KwStop", "N", "12a", "FALSE"),
       WriteReg("SOFTWARE\\KwStop", "I", "12a", "TRUE"), CreateFolder("C:\\Stop\\Three"), Apply(true),
       Set("AFTER", "ran")});
  EXPECT_EQ(Var("RESULT"), "CANCEL");
  EXPECT_EQ(Var("LASTERROR"), "Setup cancelled");
  EXPECT_EQ(Var("VELK_IsCancelled"), "TRUE");
  EXPECT_TRUE(Files().FolderExists("C:\\Stop\\One"));
  EXPECT_FALSE(Files().FolderExists("C:\\Stop\\Three"));
  // ABORTONERROR (default TRUE) ends the script after the command.
  EXPECT_EQ(Var("AFTER"), "");
}

TEST_F(NativeEngineTest, ApplyPatchInNativeModeReportsError) {
  // In native mode the command only reports ERROR into its variable.
  Run({{"Apply Patch", {"PATCHED"}}});
  EXPECT_EQ(Var("PATCHED"), "ERROR");
}

// --- Install Files -------------------------------------------------------

class InstallFilesTest : public NativeEngineTest {
 protected:
  void SetUp() override {
    Write("C:\\data\\G1\\a.txt", "alpha-new");
    Write("C:\\data\\G1\\sub\\b.txt", "beta");
    // The marker that tells a maintenance run its sources are here.
    Write("C:\\data\\{11111111-2222-3333-4444-555555555555}", "");
  }
  // Installs the group into C:\App with the given commands before it.
  void Install(std::vector<ScriptCommand> before, std::vector<std::string> flags = {},
               const std::string& destination = "C:\\App") {
    ScriptCommand install = InstallFiles(destination);
    // Flag i goes to slot 3 + i. In CopiesWhenHardLinksAreOffAndCountsSharedFiles the seventh
    // flag, "TRUE", lands in slot 9.
    for (size_t i = 0; i < flags.size(); ++i) install.params[3 + i] = flags[i];
    // Run() puts one command in front of these.
    const size_t install_index = before.size() + 1;
    before.push_back(install);
    before.push_back(Apply(false));
    // Both lists start with "0000ABCD". command_headers ties it to the Install Files index.
    // file_headers lists each source with its subfolder: a.txt into the destination root, b.txt
    // into "sub\".
    Run(before, {"0000ABCD", "NEWHEADER", "G1\\a.txt", "", "G1\\sub\\b.txt", "sub\\"},
        {"0000ABCD", std::to_string(install_index)});
  }
  std::string HostPath(const std::string& path) {
    std::string host;
    EXPECT_EQ(Files().GetNativePath(path, &host), 0u);
    return host;
  }
};

TEST_F(InstallFilesTest, PlacesTheGroupWithSubfoldersAndLinksOnTheSameDrive) {
  Install({});
  EXPECT_EQ(Var("RESULT"), "COMPLETE");
  EXPECT_EQ(Read("C:\\App\\a.txt"), "alpha-new");
  EXPECT_EQ(Read("C:\\App\\sub\\b.txt"), "beta");
  // A link count of 2 means the destination shares its data with the source under C:\data on the
  // same drive, rather than being a copy.
  uint32_t links = 0;
  kestrawl::platform::IgnoreError(Files().GetLinkCount("C:\\App\\a.txt", &links));
  EXPECT_EQ(links, 2u);
  const std::string prefix = DefaultLogPrefix(fixture_.engine());
  // Each folder is logged before the files placed into it.
  EXPECT_EQ(Read(prefix + ".native.elements.log"), "Delete Folder\r\nDelete File\r\nDelete Folder\r\nDelete File\r\n");
  EXPECT_EQ(Read(prefix + ".native.data.log"), "C:\\App\r\nC:\\App\\a.txt\r\nC:\\App\\sub\r\nC:\\App\\sub\\b.txt\r\n");
}

TEST_F(InstallFilesTest, CopiesWhenHardLinksAreOffAndCountsSharedFiles) {
  // This pre-existing destination has no SharedDlls count, and the copy must overwrite it.
  Write("C:\\App\\a.txt", "old");
  Install({Set("NATIVE_HARDLINK", "FALSE"), Set("NATIVE_OVERWRITE", "ALWAYS"), Set("NATIVE_OVERWRITE_OLDER", "TRUE")},
          {"", "", "", "", "", "", "TRUE"});
  EXPECT_EQ(Read("C:\\App\\a.txt"), "alpha-new");
  uint32_t links = 0;
  kestrawl::platform::IgnoreError(Files().GetLinkCount("C:\\App\\a.txt", &links));
  EXPECT_EQ(links, 1u);
  fs::RegValue count;
  ASSERT_EQ(fixture_.machine().Registry().GetValue(fs::RegRoot::kLocalMachine,
                                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                                        "C:\\App\\a.txt", fs::RegView::k32, &count),
            0u);
  EXPECT_EQ(count.AsDword(), 2u);  // it existed before, without a count
  const std::string elements = Read(DefaultLogPrefix(fixture_.engine()) + ".native.elements.log");
  // A counted shared file is undone by lowering its count, never by deleting the file.
  EXPECT_NE(elements.find("Unshare File"), std::string::npos);
  EXPECT_EQ(elements.find("Delete File"), std::string::npos);
}

TEST_F(InstallFilesTest, InUseDestinationIsMovedAside) {
  Write("C:\\App\\a.txt", "old");
  // An exclusive lock on the host file keeps the destination in use while Install runs. It is
  // released only after Install returns.
  const int fd = open(HostPath("C:\\App\\a.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Install({Set("NATIVE_OVERWRITE", "ALWAYS"), Set("NATIVE_OVERWRITE_OLDER", "TRUE")});
  close(fd);
  EXPECT_EQ(Var("RESULT"), "COMPLETE");
  EXPECT_EQ(Read("C:\\App\\a.txt"), "alpha-new");
  // The in-use file was renamed with a ".0" suffix, and the new file was placed under the original
  // name.
  EXPECT_EQ(Read("C:\\App\\a.txt.0"), "old");
  // Processing pending renames removes the moved-aside copy and leaves the new file in place.
  fixture_.machine().SimFiles().ProcessPendingRenames();
  EXPECT_FALSE(Files().FileExists("C:\\App\\a.txt.0"));
  EXPECT_EQ(Read("C:\\App\\a.txt"), "alpha-new");
}

// Files that travel in a web media block that cannot be had: with
// ABORTONERROR false the run goes on, the failure recorded in ABORTEDONERROR
// ("Weblock Abort"); with the default the run ends (rolled back).
TEST_F(InstallFilesTest, UnobtainableMediumEitherEndsTheRunOrIsRecorded) {
  for (const bool abort_on_error : {false, true}) {
    ScriptCommand install = InstallFiles("C:\\WebApp");
    // Built without Run(), so NATIVE_ENGINE is set here and Install Files sits at index 2,
    // matching command_headers.
    std::vector<ScriptCommand> commands = {Set("NATIVE_ENGINE", "TRUE"),
                                           Set("ABORTONERROR", abort_on_error ? "TRUE" : "FALSE"), install,
                                           Set("AFTER", "ran")};
    fixture_.SetScript(commands);
    fixture_.engine().script.cache_mode = 2;
    // The group's media folder "Missing\" is never written, so its files cannot be obtained.
    fixture_.engine().script.media_folders = {"", "", "Missing\\", ""};
    fixture_.engine().script.file_headers = {"0000ABCD", "NEWHEADER", "G1\\a.txt", ""};
    fixture_.engine().script.command_headers = {"0000ABCD", "2"};
    fixture_.engine().settings.silent = true;
    script::RunScript(fixture_.engine(), fixture_.run());
    EXPECT_EQ(Var("AFTER"), abort_on_error ? "" : "ran") << abort_on_error;
    // ABORTEDONERROR ends up TRUE only in the run that went on, with ABORTONERROR FALSE.
    EXPECT_EQ(Var("ABORTEDONERROR"), abort_on_error ? "FALSE" : "TRUE") << abort_on_error;
    // Going on records the change anyway; its files are not there to place.
    EXPECT_FALSE(Files().FileExists("C:\\WebApp\\a.txt"));
    if (abort_on_error) {
      EXPECT_FALSE(Files().FolderExists("C:\\WebApp"));
    }
    // The fixture carries over between iterations. Clearing AFTER stops the second iteration from
    // seeing "ran" left by the first.
    fixture_.vars().AssignVariable("AFTER", "", "test");
  }
}

// A file system on which files cannot be moved now (only at restart).
class NoMoveFiles : public fs::FileSystemWrapper {
 public:
  using fs::FileSystemWrapper::FileSystemWrapper;
  fs::Win32Error MoveFile(const std::string& from, const std::string& to, uint32_t flags) override {
    // Every move without kDelayUntilReboot fails with access denied. Only moves deferred to
    // restart reach the wrapped file system.
    if ((flags & fs::move::kDelayUntilReboot) == 0) return fs::err::kAccessDenied;
    return fs::FileSystemWrapper::MoveFile(from, to, flags);
  }
};
TEST_F(InstallFilesTest, DestinationThatCannotBeMovedIsReplacedAtRestart) {
  NoMoveFiles files(fixture_.machine().Files());
  fs::PlatformWithFiles platform(fixture_.machine(), files);
  // The script now runs on the wrapper. Write and Read go through fixture_.machine().Files(),
  // which the wrapper forwards to.
  fixture_.UsePlatform(platform);
  Write("C:\\App\\a.txt", "old");
  const int fd = open(HostPath("C:\\App\\a.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Install({Set("NATIVE_OVERWRITE", "ALWAYS"), Set("NATIVE_OVERWRITE_OLDER", "TRUE")});
  close(fd);
  // The locked file can be neither replaced nor moved aside now. Its replacement is scheduled for
  // restart and the run asks for a reboot.
  EXPECT_EQ(Var("RESULT"), "REBOOT");
  EXPECT_EQ(Var("REBOOTCOMPUTER"), "TRUE");
  EXPECT_EQ(Read("C:\\App\\a.txt"), "old");
  // The file that was not in use is placed right away.
  EXPECT_EQ(Read("C:\\App\\sub\\b.txt"), "beta");
  fixture_.machine().SimFiles().ProcessPendingRenames();
  EXPECT_EQ(Read("C:\\App\\a.txt"), "alpha-new");
}

TEST_F(InstallFilesTest, OverwriteRulesFollowTheSettings) {
  struct Case {
    const char* overwrite;
    const char* older;
    bool incoming_newer;
    const char* expected;
  } cases[] = {
      {"NEVER", "TRUE", true, "old"},        {"ALWAYS", "FALSE", false, "old"},
      {"ALWAYS", "FALSE", true, "alpha-new"}, {"ALWAYS", "TRUE", false, "alpha-new"},
      {"PROMPT", "FALSE", false, "old"},      {"PROMPT", "FALSE", true, "alpha-new"},  // silent: default yes
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder (C:\App0 to C:\App5), so earlier installs do not affect later
    // ones.
    const std::string app = "C:\\App" + std::to_string(n++);
    Write(app + "\\a.txt", "old");
    // Dates decide between files without versions.
    const fs::FileTime now = 133000000000000000ULL;
    kestrawl::platform::IgnoreError(Files().SetLastWriteTime(app + "\\a.txt", now));
    // The source is set 10000000 after or before the existing file's time. For example, ALWAYS
    // with older FALSE keeps "old" when the source is earlier, while ALWAYS with older TRUE
    // replaces it anyway.
    kestrawl::platform::IgnoreError(Files().SetLastWriteTime("C:\\data\\G1\\a.txt", c.incoming_newer ? now + 10000000 : now - 10000000));
    Install({Set("NATIVE_OVERWRITE", c.overwrite), Set("NATIVE_OVERWRITE_OLDER", c.older)}, {}, app);
    EXPECT_EQ(Read(app + "\\a.txt"), c.expected) << c.overwrite << " " << c.older << " " << c.incoming_newer;
  }
}

}  // namespace
}  // namespace kestrawl::engine::native
