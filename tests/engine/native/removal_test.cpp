// The removal processor: changes are made through the change kinds, their
// undo entries flushed to a change log, then a removal or a rollback must
// leave the machine as it was before (and keep what others added meanwhile).
// Also the clean-up of a foreign change log.
#include "engine/native/removal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/kinds_fixture.h"
#include "platform/assembly_cache.h"
#include "platform/fault_injection.h"
#include "platform/private_profile.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"

namespace kestrawl::engine::native {
namespace {

namespace fs = platform;
using platform::RegRoot;
using platform::RegValue;

// Files that can be moved only at restart while no_move is set.
class NoMoveFiles : public fs::FileSystemWrapper {
 public:
  using fs::FileSystemWrapper::FileSystemWrapper;
  // While no_move is set, only moves flagged to wait for a reboot get through. An immediate move
  // fails with access denied, so a locked file can be neither deleted nor moved aside.
  fs::Win32Error MoveFile(const std::string& from, const std::string& to, uint32_t flags) override {
    if (no_move && (flags & fs::move::kDelayUntilReboot) == 0) return fs::err::kAccessDenied;
    return fs::FileSystemWrapper::MoveFile(from, to, flags);
  }
  bool no_move = false;
};

// Passes the machine's system, processes and services straight through. Files and registry go
// through wrappers that consult the shared fault plan, so a test can make chosen calls fail.
class RemovalPlatform : public fs::Platform {
 public:
  // Members initialise in declaration order (target_, plan, files, registry), so plan is already
  // constructed when its address is handed to both wrappers.
  explicit RemovalPlatform(fs::Platform& target)
      : target_(target), files(target.Files(), &plan), registry(target.Registry(), &plan) {}
  fs::FileSystem& Files() override { return files; }
  fs::Registry& Registry() override { return registry; }
  fs::System& System() override { return target_.System(); }
  fs::Processes& Processes() override { return target_.Processes(); }
  fs::Services& Services() override { return target_.Services(); }

 private:
  fs::Platform& target_;

 public:
  fs::FaultPlan plan;
  NoMoveFiles files;
  fs::RegistryWrapper registry;
};

// Holds a per-path count of the products sharing a file; the shared-file test reads each count as
// a DWORD.
constexpr const char* kSharedDlls = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
constexpr const char* kOdbcDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\KwDriver";
constexpr const char* kOdbcDrivers = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";

class RemovalTest : public KindsTest {
 protected:
  // Names the instance's own cache folder, which holds the default log.
  static constexpr const char* kRevisionCode = "{66666666-7777-8888-9999-000000000000}";

  // The factory wraps the simulated machine in a RemovalPlatform. The static_cast is valid only
  // while wrapper_ is the object that factory built.
  RemovalTest()
      : KindsTest([](fs::Platform& machine) { return std::make_unique<RemovalPlatform>(machine); }, kRevisionCode),
        platform_(static_cast<RemovalPlatform&>(*wrapper_)) {}

  // Writes the pending entries to the log in force.
  void FlushLog() {
    // Flush returns 0 on success. Afterwards the entries made so far sit in the files at
    // LogPrefix(), where RunRemoval reads them.
    ASSERT_EQ(Flush(files(), run_.native, LogPrefix()), 0u);
  }
  // Points NATIVE_LOGGING at a new log of its own.
  void UseLog(const std::string& prefix) {
    ASSERT_TRUE(CheckOrCreateLogFiles(files(), prefix, true));
    SetVar("NATIVE_LOGGING", prefix);
  }
  // Flushes first so the changes applied in the test are in the log. RunRemoval returns 1 when it
  // completes and 0 when it stops on a cancelled prompt.
  int Remove(bool uninstall = true) {
    FlushLog();
    return RunRemoval(native_, uninstall);
  }
  // The four log files at the prefix in force, as one text.
  std::string LogBytes() {
    const std::string prefix = LogPrefix();
    std::string all;
    // A missing file reads as empty, and the bar after each file keeps the four texts apart, so a
    // change in any one of them alters the result.
    for (const char* suffix : {kElementsSuffix, kDataSuffix, kWeightSuffix, kBitnessSuffix}) {
      std::string text;
      kestrawl::platform::IgnoreError(files().ReadWholeFile(prefix + suffix, &text));
      all += text + "|";
    }
    return all;
  }

  // The registry call returns 0 when the key exists in the current view.
  bool KeyExists(const std::string& key) { return reg().KeyExists(RegRoot::kLocalMachine, key, view()) == 0; }

  RemovalPlatform& platform_;
};

// A non-permanent string write under root "2|", which these tests read back from
// HKEY_LOCAL_MACHINE.
std::vector<std::string> WriteRegistry(const std::string& key, const std::string& name, const std::string& data) {
  return {"FALSE", "2|", key, name, data, "STRING"};
}

// --- the processor ---------------------------------------------------------

TEST_F(RemovalTest, EmptyLogCompletesAtOnceWithoutCreatingALog) {
  // With nothing logged, both removal and rollback return 1 at once and must not create the log
  // folder as a side effect.
  EXPECT_EQ(RunRemoval(native_, true), 1);
  EXPECT_EQ(RunRemoval(native_, false), 1);
  EXPECT_FALSE(files().Exists(base::ExtractFilePath(LogPrefix())));
}

TEST_F(RemovalTest, ProgressFallsDuringRollbackAndRisesDuringRemoval) {
  for (const bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "removal" : "rollback");
    // Entries are undone last first, and the weights noted here give the positions. Rollback
    // starts at the total 3584 and falls by 2048, 512 and 1024 to 1536, 1024 and 0. Removal starts
    // at 0 and rises to 2048, 2560 and 3584.
    ASSERT_TRUE(Apply("Create Folder", {"C:\\P1"}));                    // 1024
    ASSERT_TRUE(Apply("Write Registry", WriteRegistry("SOFTWARE", "KwP", "x")));  // 512
    ASSERT_TRUE(Apply("Create Folder", {"C:\\P2\\Q"}));                 // 2048
    FlushLog();
    // Planted values that must be back in place once RunRemoval returns, checked below.
    SetVar("NATIVE_PROGRESS", "777");
    run_.native.progress_total = 99;
    run_.bitness = "ia64";

    host_.reports.clear();
    ASSERT_EQ(RunRemoval(native_, uninstall), 1);
    std::vector<int64_t> seen;  // the bar's position at each report
    for (const ProgressReport& report : host_.reports) {
      seen.push_back(report.position);
      EXPECT_EQ(report.max, 3584);
    }

    const std::vector<int64_t> expected =
        uninstall ? std::vector<int64_t>{2048, 2560, 3584} : std::vector<int64_t>{1536, 1024, 0};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Var("NATIVE_PROGRESS"), "777");
    EXPECT_EQ(run_.native.progress_total, 99);
    EXPECT_EQ(run_.bitness, "ia64");
    EXPECT_FALSE(native_.rollback);
    EXPECT_FALSE(files().Exists("C:\\P1"));
    EXPECT_FALSE(files().Exists("C:\\P2"));
    EXPECT_FALSE(Value(RegRoot::kLocalMachine, "SOFTWARE", "KwP"));
    // Start the next round from an empty log.
    DeleteLogs(files(), LogPrefix(), false);
    // The removal restored ia64, so the next round's Apply needs Win32 set again explicitly.
    run_.bitness = "Win32";
  }
}

TEST_F(RemovalTest, AbortInAPromptStopsAndLeavesTheLog) {
  ASSERT_TRUE(Apply("Create Folder", {"C:\\A1"}));
  ASSERT_TRUE(Apply("Write Registry", WriteRegistry("SOFTWARE\\KwAbort", "v", "x")));
  FlushLog();
  const std::string before = LogBytes();
  // The first DeleteValue fails with access denied. The registry entry was applied last, so it is
  // undone first, and the prompt appears before the folder entry is reached.
  platform_.plan.FailCall("DeleteValue", fs::err::kAccessDenied, 1, true);
  host_.answer = Answer::kCancel;

  // Cancel stops the removal with 0 and sets VELK_IsCancelled. The folder, the value and the log
  // bytes must all be as they were before the call.
  EXPECT_EQ(RunRemoval(native_, true), 0);
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_NE(host_.prompts[0].text.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\KwAbort\\v"), std::string::npos);
  EXPECT_EQ(Var("VELK_IsCancelled"), "TRUE");
  // The earlier entry was not reached; the log is as it was.
  EXPECT_TRUE(files().FolderExists("C:\\A1"));
  EXPECT_TRUE(Value(RegRoot::kLocalMachine, "SOFTWARE\\KwAbort", "v"));
  EXPECT_EQ(LogBytes(), before);
}

TEST_F(RemovalTest, RollbackDeletesALogItsFlushCreatedButKeepsAnOlderOne) {
  // In the new-log round nothing is flushed, so the log folder does not exist and the rollback
  // must not leave one behind. In the other round a log from an earlier run already holds one
  // entry.
  for (const bool log_existed : {false, true}) {
    SCOPED_TRACE(log_existed ? "log existed" : "new log");
    const std::string prefix = LogPrefix();
    const std::string folder = base::ExtractFilePath(prefix);
    if (log_existed) {
      // The log an earlier run left: one folder it created.
      ASSERT_EQ(files().CreateFolderTree("C:\\Earlier"), 0u);
      PendingUndo earlier;
      earlier.elements = {"Delete Folder"};
      earlier.data = {"C:\\Earlier"};
      earlier.weights = {"1024"};
      earlier.bitness = {"Win32"};
      ASSERT_EQ(WriteLog(files(), prefix, earlier), 0u);
    }
    ASSERT_TRUE(Apply("Create Folder", {"C:\\R1"}));
    ASSERT_TRUE(Apply("Create Folder", {"C:\\R2"}));
    // Only R1 and R2 are flushed before R3 is applied, so the rollback must undo entries that are
    // in the log as well as one still pending.
    if (log_existed) FlushLog();  // entries of this run already in the log
    ASSERT_TRUE(Apply("Create Folder", {"C:\\R3"}));
    EXPECT_EQ(RunRemoval(native_, false), 1);
    for (const char* made : {"C:\\R1", "C:\\R2", "C:\\R3"}) EXPECT_FALSE(files().Exists(made)) << made;
    // What an earlier run installed stays, and so does its log, byte for byte.
    EXPECT_EQ(files().Exists("C:\\Earlier"), log_existed);
    EXPECT_EQ(files().FolderExists(folder), log_existed);
    EXPECT_EQ(files().FileExists(prefix + kDataSuffix), log_existed);
    if (log_existed) {
      // Log files begin with the UTF-8 byte order mark and end each line with CR LF. The earlier
      // run's entry must remain exactly as written.
      EXPECT_EQ(Text(prefix + kDataSuffix), "\xEF\xBB\xBF" "C:\\Earlier\r\n");
      EXPECT_EQ(Text(prefix + kElementsSuffix), "\xEF\xBB\xBF" "Delete Folder\r\n");
    }
  }
}

TEST_F(RemovalTest, TraceShowsEachEntryAndWhatWasRemoved) {
  // KwBase exists beforehand, so the write logs only A\B and A as created keys.
  kestrawl::platform::IgnoreError(reg().CreateKey(RegRoot::kLocalMachine, "SOFTWARE\\KwBase", view()));
  ASSERT_TRUE(Apply("Write Registry", WriteRegistry("SOFTWARE\\KwBase\\A\\B", "v", "x")));
  const size_t applied = host_.trace.size();
  ASSERT_EQ(Remove(), 1);
  const std::vector<std::string>& lines = host_.trace;
  // Keeps only the trace lines written after the Apply, which are the removal's own.
  const std::vector<std::string> removal(lines.begin() + static_cast<std::ptrdiff_t>(applied), lines.end());
  // The entry line shows the entry's data joined by commas. Below it, each removed item is traced
  // one level deeper: the value first, then the created keys deepest first.
  EXPECT_EQ(removal, (std::vector<std::string>{
                         "        <Delete Registry>",
                         "        < -2147483646|,SOFTWARE\\KwBase\\A\\B,v,SOFTWARE\\KwBase\\A\\B,SOFTWARE\\KwBase\\A >",
                         "          < HKEY_LOCAL_MACHINE\\SOFTWARE\\KwBase\\A\\B\\v >",
                         "          < HKEY_LOCAL_MACHINE\\SOFTWARE\\KwBase\\A\\B >",
                         "          < HKEY_LOCAL_MACHINE\\SOFTWARE\\KwBase\\A >",
                         "        </Delete Registry>",
                     }));
}

TEST_F(RemovalTest, EachEntryRunsInTheViewOfItsBitness) {
  // The write is made under x64 and the run is then switched back to Win32, so the removal must
  // use the bitness recorded with the entry to find the key in the 64-bit view.
  run_.bitness = "x64";
  ASSERT_TRUE(Apply("Write Registry", WriteRegistry("SOFTWARE\\Kw64", "v", "x")));
  run_.bitness = "Win32";
  ASSERT_EQ(reg().KeyExists(RegRoot::kLocalMachine, "SOFTWARE\\Kw64", fs::RegView::k64), 0u);
  ASSERT_EQ(Remove(), 1);
  EXPECT_NE(reg().KeyExists(RegRoot::kLocalMachine, "SOFTWARE\\Kw64", fs::RegView::k64), 0u);
  EXPECT_EQ(run_.bitness, "Win32");
}

TEST_F(RemovalTest, DamagedLogEntriesAreReportedNotFatal) {
  kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\Bad"));
  const std::string prefix = LogPrefix();
  PendingUndo damaged;
  // The entries have unknown or empty kinds, field lists that do not fit their kind, and weights
  // that are not numbers, negative, empty or too large for their field.
  damaged.elements = {"Delete Folder", "Frobnicate", "Delete Registry", "Remove INI Entry", "Delete Environment", ""};
  damaged.data = {"C:\\Bad", "x", "\"12345|,SOFTWARE\\X,v\"", "\"C:\\a.ini,,k,\"", "\"x,Environment,N,t,1,FALSE\"",
                  "C:\\Bad"};
  damaged.weights = {"1024", "12a", "-5", "", "99999999999999999999", "0"};
  damaged.bitness = {"", "x64", "Win32", "Win32", "Win32", ""};
  ASSERT_EQ(WriteLog(files(), prefix, damaged), 0u);

  // The removal still completes: each unusable entry costs a prompt answered without cancelling,
  // and the valid folder entry still removes C:\Bad.
  EXPECT_EQ(RunRemoval(native_, true), 1);
  // One prompt per entry that cannot be undone as written; the user went on.
  ASSERT_EQ(host_.prompts.size(), 4u);
  for (const Prompt& prompt : host_.prompts)
    EXPECT_EQ(prompt.text.rfind("The parameter is incorrect.", 0), 0u) << prompt.text;
  EXPECT_FALSE(files().Exists("C:\\Bad"));
}

// --- registry and folders ---------------------------------------------------

TEST_F(RemovalTest, CreatedKeysGoDeepestFirstWhileEmpty) {
  // A created key goes only while it is empty, and keys go deepest first. A key kept for holding
  // another value therefore also keeps every key above it, while the keys below it still go.
  struct Case {
    const char* name;
    const char* added_meanwhile;  // key (below KwBase) that got another value
    std::vector<const char*> keys_left;
    std::vector<const char*> keys_gone;
  } cases[] = {
      {"untouched", nullptr, {"SOFTWARE\\KwBase"}, {"SOFTWARE\\KwBase\\A"}},
      {"middle key got a value", "A\\B", {"SOFTWARE\\KwBase\\A\\B"}, {"SOFTWARE\\KwBase\\A\\B\\C"}},
      {"deepest key got a value", "A\\B\\C", {"SOFTWARE\\KwBase\\A\\B\\C"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrawl::platform::IgnoreError(reg().CreateKey(RegRoot::kLocalMachine, "SOFTWARE\\KwBase", view()));
    ASSERT_TRUE(Apply("Write Registry", WriteRegistry("SOFTWARE\\KwBase\\A\\B\\C", "v", "x")));
    if (c.added_meanwhile)
      kestrawl::platform::IgnoreError(reg().SetValue(RegRoot::kLocalMachine, std::string("SOFTWARE\\KwBase\\") + c.added_meanwhile, "other", view(),
                     RegValue::String("keep")));
    ASSERT_EQ(Remove(), 1);
    EXPECT_FALSE(Value(RegRoot::kLocalMachine, "SOFTWARE\\KwBase\\A\\B\\C", "v"));
    for (const char* key : c.keys_left) EXPECT_TRUE(KeyExists(key)) << key;
    for (const char* key : c.keys_gone) EXPECT_FALSE(KeyExists(key)) << key;
    // Clears the keys and the log so the next case starts from scratch.
    kestrawl::platform::IgnoreError(reg().DeleteTree(RegRoot::kLocalMachine, "SOFTWARE\\KwBase", view()));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

TEST_F(RemovalTest, CreatedFoldersGoDeepestFirstWhileEmpty) {
  // meanwhile runs between the Apply and the removal. left lists folders that must still exist,
  // and an empty list means C:\Kw itself must be gone too.
  struct Case {
    const char* name;
    std::function<void(fs::FileSystem&)> meanwhile;
    std::vector<const char*> left;
  } cases[] = {
      {"untouched", [](fs::FileSystem&) {}, {}},
      {"a file in the middle folder", [](fs::FileSystem& f) { kestrawl::platform::IgnoreError(f.WriteWholeFile("C:\\Kw\\One\\keep.txt", "k")); },
       {"C:\\Kw\\One", "C:\\Kw"}},
      // As a removal that stopped half-way leaves it: the empty parents
      // still go when the removal is run again.
      {"deepest folder already removed", [](fs::FileSystem& f) { kestrawl::platform::IgnoreError(f.RemoveFolder("C:\\Kw\\One\\Two")); },
       {}},
      {"deepest removed, a file in the middle folder",
       [](fs::FileSystem& f) {
         kestrawl::platform::IgnoreError(f.RemoveFolder("C:\\Kw\\One\\Two"));
         kestrawl::platform::IgnoreError(f.WriteWholeFile("C:\\Kw\\One\\keep.txt", "k"));
       },
       {"C:\\Kw\\One", "C:\\Kw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Creates C:\Kw, One and Two, all three logged as created folders.
    ASSERT_TRUE(Apply("Create Folder", {"C:\\Kw\\One\\Two"}));
    c.meanwhile(files());
    ASSERT_EQ(Remove(), 1);
    EXPECT_FALSE(files().Exists("C:\\Kw\\One\\Two"));
    for (const char* folder : c.left) EXPECT_TRUE(files().FolderExists(folder)) << folder;
    if (c.left.empty()) {
      EXPECT_FALSE(files().Exists("C:\\Kw"));
    }
    kestrawl::platform::IgnoreError(files().DeleteTree("C:\\Kw"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

// --- files ------------------------------------------------------------------

TEST_F(RemovalTest, SharedFileStaysUntilItsLastProductIsRemoved) {
  AddGroup("0000ABCD", {{"shared.dll", ""}});
  SetVar("NATIVE_OVERWRITE", "ALWAYS");
  SetVar("NATIVE_OVERWRITE_OLDER", "TRUE");
  // The same install is applied twice, each time under its own log, so the file is counted once
  // for each product.
  const std::vector<std::string> shared_install = {"0000ABCD", "C:\\App", "FALSE", "FALSE", "FALSE",
                                                   "FALSE",    "FALSE",   "TRUE",  "FALSE", "FALSE"};
  // Two products, each with its own log.
  UseLog("C:\\Logs\\first");
  ASSERT_TRUE(Apply("Install Files", shared_install));
  FlushLog();
  UseLog("C:\\Logs\\second");
  ASSERT_TRUE(Apply("Install Files", shared_install));
  FlushLog();
  // Each install added one to the file's count under SharedDlls, hence 2.
  ASSERT_EQ(Value(RegRoot::kLocalMachine, kSharedDlls, "C:\\App\\shared.dll"), RegValue::Dword(2));

  SetVar("NATIVE_LOGGING", "C:\\Logs\\first");
  // Removing the first product only lowers the count to 1, and the file stays for the second
  // product.
  ASSERT_EQ(RunRemoval(native_, true), 1);
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kSharedDlls, "C:\\App\\shared.dll"), RegValue::Dword(1));
  EXPECT_TRUE(files().FileExists("C:\\App\\shared.dll"));

  SetVar("NATIVE_LOGGING", "C:\\Logs\\second");
  ASSERT_EQ(RunRemoval(native_, true), 1);
  // The last removal deletes both the count and the file, and needs no restart because nothing
  // holds the file.
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kSharedDlls, "C:\\App\\shared.dll"));
  EXPECT_FALSE(files().FileExists("C:\\App\\shared.dll"));
  EXPECT_FALSE(run_.native.reboot_pending);
}

TEST_F(RemovalTest, SelfRegisteredFileIsUnregisteredBeforeItGoes) {
  AddGroup("0000ABCD", {{"lib.dll", ""}});
  // Whether or not the file is shared, removal must unregister it before deleting it.
  for (const char* shared : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(std::string("shared ") + shared);
    kestrawl::platform::IgnoreError(files().DeleteFile("C:\\Windows\\Logs\\regsvr32.log"));
    ASSERT_TRUE(Apply("Install Files", {"0000ABCD", "C:\\Reg", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", shared,
                                        "FALSE", "FALSE"}));
    ASSERT_EQ(Text("C:\\Windows\\Logs\\regsvr32.log"), "\"C:\\Reg\\lib.dll\" /s\r\n");
    ASSERT_EQ(Remove(), 1);
    // The simulated regsvr32 appends each command line it runs, so the log shows the /s
    // registration followed by the /u /s unregistration.
    EXPECT_EQ(Text("C:\\Windows\\Logs\\regsvr32.log"), "\"C:\\Reg\\lib.dll\" /s\r\n\"C:\\Reg\\lib.dll\" /u /s\r\n");
    EXPECT_FALSE(files().Exists("C:\\Reg"));
    EXPECT_FALSE(Value(RegRoot::kLocalMachine, kSharedDlls, "C:\\Reg\\lib.dll"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

TEST_F(RemovalTest, FileInUseIsMovedAsideOrDeletedAtRestart) {
  struct Case {
    const char* name;
    bool can_move;
    bool reboot_pending;
    bool users_file;  // the folder also holds a file of the user's
  } cases[] = {{"moved aside", true, false, false},
               {"cannot be moved", false, true, false},
               {"cannot be moved, the user's file stays", false, true, true}};
  AddGroup("0000ABCD", {{"busy.exe", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.native.reboot_pending = false;
    run_.native.deleted_at_restart.clear();
    ASSERT_TRUE(Apply("Install Files", {"0000ABCD", "C:\\Busy", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE",
                                        "FALSE", "FALSE"}));
    if (c.users_file) {
      ASSERT_EQ(files().WriteWholeFile("C:\\Busy\\notes.txt", "mine"), 0u);
    }
    std::string host;
    ASSERT_EQ(files().GetNativePath("C:\\Busy\\busy.exe", &host), 0u);
    // An exclusive lock on the backing host file keeps the file busy while the removal runs.
    const int fd = open(host.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // no_move is set only around Remove and cleared before the checks, so later calls move files
    // normally.
    platform_.files.no_move = !c.can_move;
    const int result = Remove();
    platform_.files.no_move = false;
    close(fd);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(host_.prompts.empty());
    EXPECT_EQ(run_.native.reboot_pending, c.reboot_pending);
    // When moving is allowed, the busy file is renamed aside to busy.exe.0. Otherwise it stays
    // where it is and a restart is marked pending. Neither case raises a prompt.
    EXPECT_EQ(files().FileExists("C:\\Busy\\busy.exe"), !c.can_move);
    EXPECT_EQ(files().FileExists("C:\\Busy\\busy.exe.0"), c.can_move);
    // The restart finishes the job: the folder the installation created
    // goes with the file, unless it holds anything else.
    ASSERT_EQ(fixture_.machine().SimFiles().ProcessPendingRenames(), 0u);
    EXPECT_FALSE(files().FileExists("C:\\Busy\\busy.exe"));
    EXPECT_FALSE(files().FileExists("C:\\Busy\\busy.exe.0"));
    // The folder survives the restart only when the user's own file is in it.
    EXPECT_EQ(files().FolderExists("C:\\Busy"), c.users_file);
    kestrawl::platform::IgnoreError(files().DeleteTree("C:\\Busy"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

// --- system facilities ------------------------------------------------------

TEST_F(RemovalTest, ServiceItsProgramAndDescriptionAreRemoved) {
  AddGroup("0000000A", {{"svc.exe", ""}});
  ASSERT_TRUE(Apply("Install Service", {"0000000A", "KwSvc", "Kestrawl Service", "Does things", "", "", "C:\\Svc", "0",
                                        "FALSE", "1", "1", "", "", ""}));
  // QueryState returning 0 confirms that the service exists before the removal.
  uint32_t state = 0;
  ASSERT_EQ(fixture_.machine().Services().QueryState("KwSvc", &state), 0u);
  ASSERT_EQ(Remove(), 1);
  EXPECT_TRUE(host_.prompts.empty());
  // After removal the service manager reports no such service, and the service's Services key and
  // program folder are gone as well.
  EXPECT_EQ(fixture_.machine().Services().QueryState("KwSvc", &state), fs::svc::kServiceDoesNotExist);
  EXPECT_FALSE(KeyExists("SYSTEM\\CurrentControlSet\\Services\\KwSvc"));
  EXPECT_FALSE(files().Exists("C:\\Svc"));
}

TEST_F(RemovalTest, OdbcDriverGoesWithItsLastUse) {
  struct Case {
    const char* name;
    int other_uses;      // uses registered before this install
    bool key_removed;    // someone removed the driver key meanwhile
    bool driver_left;
  } cases[] = {
      {"only this install", 0, false, false},
      {"another product uses it", 1, false, true},
      {"key removed meanwhile", 0, true, false},
  };
  AddGroup("0000000B", {{"kwdrv.dll", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A preset UsageCount counts other products' uses of the driver. Removal must bring the count
    // back to this number and leave the driver key, file and listing in place.
    if (c.other_uses > 0) {
      kestrawl::platform::IgnoreError(reg().CreateKey(RegRoot::kLocalMachine, kOdbcDriverKey, view()));
      kestrawl::platform::IgnoreError(reg().SetValue(RegRoot::kLocalMachine, kOdbcDriverKey, "UsageCount", view(), RegValue::Dword(c.other_uses)));
    }
    ASSERT_TRUE(Apply("Install ODBC Driver", {"0000000B", "KwDriver", "C:\\Odbc", "APILevel=1"}));
    ASSERT_TRUE(files().FileExists("C:\\Odbc\\kwdrv.dll"));
    // With the driver key deleted meanwhile, removal must still finish without a prompt and remove
    // the driver file.
    if (c.key_removed) kestrawl::platform::IgnoreError(reg().DeleteTree(RegRoot::kLocalMachine, kOdbcDriverKey, view()));

    ASSERT_EQ(Remove(), 1);
    EXPECT_TRUE(host_.prompts.empty());
    EXPECT_EQ(KeyExists(kOdbcDriverKey), c.driver_left);
    EXPECT_EQ(files().FileExists("C:\\Odbc\\kwdrv.dll"), c.driver_left);
    EXPECT_EQ(Value(RegRoot::kLocalMachine, kOdbcDrivers, "KwDriver").has_value(), c.driver_left);
    if (c.driver_left) {
      EXPECT_EQ(Value(RegRoot::kLocalMachine, kOdbcDriverKey, "UsageCount"), RegValue::Dword(c.other_uses));
    }
    // Clears the ODBC keys, the driver folder and the log so each case starts from nothing.
    kestrawl::platform::IgnoreError(reg().DeleteTree(RegRoot::kLocalMachine, "SOFTWARE\\ODBC", view()));
    kestrawl::platform::IgnoreError(files().DeleteTree("C:\\Odbc"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

TEST_F(RemovalTest, DataSourceIsRemoved) {
  kestrawl::platform::IgnoreError(reg().CreateKey(RegRoot::kLocalMachine, kOdbcDriverKey, view()));
  kestrawl::platform::IgnoreError(reg().SetValue(RegRoot::kLocalMachine, kOdbcDriverKey, "Driver", view(), RegValue::String("C:\\kwdrv.dll")));
  for (const char* system : {"TRUE", "FALSE"}) {
    SCOPED_TRACE(system);
    // A system DSN lives under HKEY_LOCAL_MACHINE and a user DSN under HKEY_CURRENT_USER. In both,
    // the DSN key and its entry in ODBC Data Sources must go.
    const RegRoot root = std::string(system) == "TRUE" ? RegRoot::kLocalMachine : RegRoot::kCurrentUser;
    ASSERT_TRUE(Apply("Create ODBC DSN", {"KwDsn", "KwDriver", system, "Server=here"}));
    ASSERT_EQ(reg().KeyExists(root, "SOFTWARE\\ODBC\\ODBC.INI\\KwDsn", view()), 0u);
    ASSERT_EQ(Remove(), 1);
    EXPECT_NE(reg().KeyExists(root, "SOFTWARE\\ODBC\\ODBC.INI\\KwDsn", view()), 0u);
    EXPECT_FALSE(Value(root, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", "KwDsn"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

TEST_F(RemovalTest, AssemblyLosesThisInstancesReference) {
  AddGroup("0000000C", {{"Kw.Lib.dll", "Kw.Lib"}});
  fs::System& sys = fixture_.machine().System();
  // Another product holds a reference of its own.
  ASSERT_EQ(fs::gac::InstallAssembly(files(), sys, "Kw.Lib", std::string(kDataFolder) + "Kw.Lib.dll",
                                     {fs::gac::kOpaqueStringScheme, "{OTHER}", "Other"}, false),
            0u);
  ASSERT_TRUE(Apply("Install Assembly", {"0000000C", "", "TRUE"}));
  ASSERT_EQ(fs::gac::References(files(), sys, "Kw.Lib").size(), 2u);
  ASSERT_EQ(Remove(), 1);
  const auto refs = fs::gac::References(files(), sys, "Kw.Lib");
  // Removal takes away only this instance's reference; the assembly stays, still referenced by
  // {OTHER}.
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].identifier, "{OTHER}");
}

// --- settings ---------------------------------------------------------------

TEST_F(RemovalTest, EnvironmentLosesOnlyTheAddedText) {
  struct Case {
    const char* name;
    const char* before;       // nullptr: no such variable
    const char* position;     // 1 after, 2 replace
    const char* meanwhile;    // the value set by someone else after the change
    const char* after;        // nullptr: the variable is gone
  } cases[] = {
      {"appended text removed", "C:\\a", "1", nullptr, "C:\\a"},
      {"new variable deleted", nullptr, "2", nullptr, nullptr},
      {"added text already gone", "C:\\a", "1", "C:\\b", "C:\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) kestrawl::platform::IgnoreError(reg().WriteValue(RegRoot::kCurrentUser, "Environment", "KwPath", view(), RegValue::String(c.before)));
    // Adds ";C:\kw" to KwPath under HKEY_CURRENT_USER\Environment, appended or replacing according
    // to the case's position.
    ASSERT_TRUE(Apply("Set Environment", {"KwPath", ";C:\\kw", "0", c.position, "TRUE", "FALSE"}));
    if (c.meanwhile)
      kestrawl::platform::IgnoreError(reg().WriteValue(RegRoot::kCurrentUser, "Environment", "KwPath", view(), RegValue::String(c.meanwhile)));
    ASSERT_EQ(Remove(), 1);
    const auto value = Value(RegRoot::kCurrentUser, "Environment", "KwPath");
    if (c.after)
      EXPECT_EQ(value, RegValue::String(c.after));
    else
      EXPECT_FALSE(value);
    kestrawl::platform::IgnoreError(reg().DeleteValue(RegRoot::kCurrentUser, "Environment", "KwPath", view()));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

TEST_F(RemovalTest, IniEntryLosesOnlyTheAddedValue) {
  struct Case {
    const char* name;
    const char* before;     // nullptr: no such key
    const char* mode;       // 0 set, 3 add to the list
    const char* meanwhile;  // written by someone else after the change
    const char* after;      // nullptr: the key is gone
  } cases[] = {
      {"added list value removed", "x", "3", nullptr, "x"},
      {"list grown meanwhile", "x", "3", "y, x, z", "x, z"},
      {"new key deleted", nullptr, "0", nullptr, nullptr},
      {"added value already gone", "x", "3", "z", "z"},
  };
  const std::string ini = "C:\\Kw\\app.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\Kw"));
    if (c.before) {
      ASSERT_EQ(fs::profile::WriteString(files(), ini, "S", "list", std::string(c.before)), 0u);
    }
    ASSERT_TRUE(Apply("Edit INI File", {ini, "S", "list", "y", c.mode}));
    if (c.meanwhile) {
      ASSERT_EQ(fs::profile::WriteString(files(), ini, "S", "list", std::string(c.meanwhile)), 0u);
    }
    ASSERT_EQ(Remove(), 1);
    EXPECT_EQ(fs::profile::GetString(files(), ini, "S", "list", "<none>", 1024), c.after ? c.after : "<none>");
    kestrawl::platform::IgnoreError(files().DeleteTree("C:\\Kw"));
    DeleteLogs(files(), LogPrefix(), false);
  }
}

// --- foreign change logs ----------------------------------------------------

TEST_F(RemovalTest, ForeignLogCleanUpDeletesTheFilesOrTheirFolder) {
  struct Case {
    const char* name;
    const char* logging;
    const char* old_log;
    bool folder_gone;
  } cases[] = {
      {"old log elsewhere", "C:\\Foreign\\prod", "C:\\Elsewhere\\prod", false},
      {"no old log", "C:\\Foreign\\prod", nullptr, false},
      {"old log in the same folder", "C:\\Foreign\\prod", "c:\\FOREIGN\\older", true},
      {"drive root is never deleted whole", "C:\\prod", "C:\\older", false},
      {"windows folder is never deleted whole", "C:\\Windows\\prod", "C:\\Windows\\older", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = base::ExtractFilePath(c.logging);
    ASSERT_TRUE(CheckOrCreateLogFiles(files(), c.logging, true));
    ASSERT_EQ(files().WriteWholeFile(folder + "other.txt", "x"), 0u);
    SetVar("NATIVE_LOGGING", c.logging);
    // Erased so that an old log set by the previous case cannot carry over into this one.
    host_.settings.erase("NATIVE_OLDLOG");
    if (c.old_log) SetVar("NATIVE_OLDLOG", c.old_log);

    CleanUpForeignLog(host_, engine_platform_);
    for (const char* suffix : {kElementsSuffix, kDataSuffix, kWeightSuffix, kBitnessSuffix})
      EXPECT_FALSE(files().Exists(std::string(c.logging) + suffix)) << suffix;
    EXPECT_EQ(files().FolderExists(folder), !c.folder_gone);
    EXPECT_EQ(files().FileExists(folder + "other.txt"), !c.folder_gone);
    kestrawl::platform::IgnoreError(files().DeleteFile(folder + "other.txt"));
  }
  // The Windows-folder case must not have reached System32.
  EXPECT_TRUE(files().FolderExists("C:\\Windows\\System32"));
}

TEST_F(RemovalTest, ForeignLogCleanUpIgnoresAnUnsetLog) {
  ASSERT_TRUE(CheckOrCreateLogFiles(files(), "C:\\Keep\\prod", true));
  SetVar("NATIVE_OLDLOG", "C:\\Keep\\old");
  // An empty value, FALSE, or a bare name with no folder counts as no log. The files stay even
  // though NATIVE_OLDLOG points into their folder.
  for (const char* logging : {"", "FALSE", "prod"}) {
    SetVar("NATIVE_LOGGING", logging);
    CleanUpForeignLog(host_, engine_platform_);
    EXPECT_TRUE(files().FileExists(std::string("C:\\Keep\\prod") + kDataSuffix)) << logging;
  }
}

}  // namespace
}  // namespace kestrawl::engine::native
