// The change journal: what a run logs reaches the disk before its change is
// made, and a later run rolls a killed run back from it.
#include <gtest/gtest.h>

#include "base/comma_list.h"
#include "base/win_path.h"
#include "engine/native/change_journal.h"
#include "engine/native/kinds_fixture.h"
#include "engine/native/removal.h"

namespace kestrawl::engine::native {
namespace {

class ChangeJournalTest : public KindsTest {
 protected:
  ChangeJournalTest() : KindsTest({}, "{12121212-3434-5656-7878-909090909090}") {}

  std::string JournalPath() { return LogPrefix() + kJournalSuffix; }
};

// A run is "killed" by leaving its state behind; a fresh state then rolls
// back from what is on disk alone.
TEST_F(ChangeJournalTest, KilledRunIsRolledBackFromItsJournal) {
  struct Case {
    const char* name;
    bool earlier_log;    // an earlier run's log exists (a maintenance run)
    bool flushed_midway; // this run's first entries already reached the log
  } cases[] = {
      {"first run, nothing flushed", false, false},
      {"first run, flushed midway", false, true},
      {"maintenance run, nothing flushed", true, false},
      {"maintenance run, flushed midway", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.native = NativeState{};
    const std::string prefix = LogPrefix();
    std::string earlier_bytes;
    if (c.earlier_log) {
      ASSERT_EQ(files().CreateFolderTree("C:\\Earlier"), 0u);
      PendingUndo earlier;
      earlier.elements = {"Delete Folder"};
      earlier.data = {"C:\\Earlier"};
      earlier.weights = {"1024"};
      earlier.bitness = {"Win32"};
      ASSERT_EQ(WriteLog(files(), prefix, earlier), 0u);
      earlier_bytes = Text(prefix + kDataSuffix);
    }
    ASSERT_TRUE(Apply("Create Folder", {"C:\\J1\\Deep"}));
    ASSERT_TRUE(Apply("Write Registry", {"FALSE", "2|", "SOFTWARE\\KwJournal\\A", "v", "x", "STRING"}));
    if (c.flushed_midway) {
      ASSERT_EQ(Flush(files(), run_.native, prefix), 0u);
    }
    ASSERT_TRUE(Apply("Create Folder", {"C:\\J2"}));
    // The entry is on disk although nothing flushed it.
    ASSERT_TRUE(files().FileExists(JournalPath()));

    InterruptedRun journal;
    ASSERT_TRUE(ReadJournal(files(), prefix, &journal));
    EXPECT_EQ(journal.mark, c.earlier_log ? 1u : 0u);
    EXPECT_EQ(journal.new_log, !c.earlier_log);
    EXPECT_EQ(journal.unflushed.size(), c.flushed_midway ? 1u : 3u);

    NativeState later;
    std::string bitness = "Win32";
    NativeRun recovery(host_, engine_platform_, later, bitness);
    EXPECT_EQ(RollBackInterruptedRun(recovery, prefix, journal), 1);
    for (const char* made : {"C:\\J1", "C:\\J2"}) EXPECT_FALSE(files().Exists(made)) << made;
    EXPECT_FALSE(reg().KeyExists(platform::RegRoot::kLocalMachine, "SOFTWARE\\KwJournal", view()) == 0);
    EXPECT_FALSE(files().FileExists(JournalPath()));
    // An earlier run's log and what it installed stay, byte for byte.
    EXPECT_EQ(files().Exists("C:\\Earlier"), c.earlier_log);
    EXPECT_EQ(files().FileExists(prefix + kDataSuffix), c.earlier_log);
    if (c.earlier_log) {
      EXPECT_EQ(Text(prefix + kDataSuffix), earlier_bytes);
    }
    DeleteLogs(files(), prefix, true);
    platform::IgnoreError(files().RemoveFolder("C:\\Earlier"));
  }
}

TEST_F(ChangeJournalTest, SettledRunLeavesNoJournal) {
  ASSERT_TRUE(Apply("Create Folder", {"C:\\S1"}));
  const std::string folder = base::ExcludeTrailingBackslash(base::ExtractFilePath(LogPrefix()));
  ASSERT_TRUE(files().FileExists(JournalPath()));
  // A run that ends without flushing leaves neither the journal nor the
  // folder made for it.
  CloseJournals(files(), run_.native);
  EXPECT_FALSE(files().FileExists(JournalPath()));
  EXPECT_FALSE(files().FolderExists(folder));

  // A rollback within the run settles it too.
  ASSERT_TRUE(Apply("Create Folder", {"C:\\S2"}));
  ASSERT_TRUE(files().FileExists(JournalPath()));
  EXPECT_EQ(RunRemoval(native_, false), 1);
  EXPECT_FALSE(files().Exists("C:\\S2"));
  EXPECT_FALSE(files().FileExists(JournalPath()));
}

TEST_F(ChangeJournalTest, ReaderTakesWholeLinesOnly) {
  const std::string header = "journal,1,2,FALSE,TRUE\r\n";
  const std::string one = "+,\"Delete Folder\",C:\\A,1024,Win32\r\n";
  // Written as the engine writes them: each line a comma list whose data
  // item is itself the log's data line.
  const std::string two =
      base::JoinCommaText({"+", "Delete Folder", base::JoinCommaText({"C:\\B, with comma"}), "1024", "x64"}) + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    bool present;
    std::vector<std::string> data;
  } cases[] = {
      {"two entries", header + one + two, true, {"C:\\A", "\"C:\\B, with comma\""}},
      {"a torn last entry was never begun", header + one + two.substr(0, 20), true, {"C:\\A"}},
      {"a dropped entry", header + one + two + "-\r\n", true, {"C:\\A"}},
      {"flushed entries are in the log", header + one + "flushed\r\n" + two, true, {"\"C:\\B, with comma\""}},
      {"a torn first line: no change was made", header.substr(0, 10), false, {}},
      {"not a journal", "something else\r\n" + one, false, {}},
  };
  const std::string prefix = "C:\\Journals\\code";
  ASSERT_EQ(files().CreateFolderTree("C:\\Journals"), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(files().WriteWholeFile(prefix + kJournalSuffix, c.text), 0u);
    InterruptedRun run;
    ASSERT_EQ(ReadJournal(files(), prefix, &run), c.present);
    if (!c.present) continue;
    EXPECT_EQ(run.mark, 2u);
    EXPECT_FALSE(run.new_log);
    EXPECT_TRUE(run.first_installation);
    EXPECT_EQ(run.unflushed.data, c.data);
  }
}

}  // namespace
}  // namespace kestrawl::engine::native
