// The media cache on a throw-away machine with the real archive library:
// web block extraction and placement, markers, the offline copy,
// COPYWEBLOCK and the end-of-run clean-up.
#include "script/media_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/win_path.h"
#include "media/archive_library.h"
#include "platform/fault_injection.h"
#include "script/commands/archive_commands.h"
#include "script/interpreter.h"
#include "script/web_media_grab.h"
#include "support/recording_files.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

// Each test gets a silent engine backed by the real archive library. root_ holds the media root
// the engine resolves once the cache variables and script fields are in place.
class MediaCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test, and the message shows the library's own error text.
    ASSERT_TRUE(library_.Load(testing::BinPath("zel.lib"))) << library_.error();
    fixture_.engine().archive = &library_;
    fixture_.engine().settings.silent = true;
    fixture_.vars().SetSilent(true);
    // This must come before CurrentMediaRoot so the root is resolved with OVERRIDECACHE and the
    // other fields already declared.
    RestoreScriptFields();
    root_ = CurrentMediaRoot(fixture_.engine(), fixture_.run());
  }

  platform::FileSystem& Files() { return fixture_.machine().Files(); }
  // Returns "<missing>" when the read fails, so one EXPECT_EQ on the contents also checks that the
  // file exists.
  std::string File(const std::string& path) {
    std::string data;
    return Files().ReadWholeFile(path, &data) == 0 ? data : "<missing>";
  }

  // Builds C:\Setup\Blk.7z holding Blk\hdr\{a,b,c}.txt (encrypted,
  // names included, when a password is given).
  void MakeLocalBlock(const std::string& password = "") {
    ASSERT_EQ(Files().CreateFolderTree("C:\\Src\\Blk\\hdr"), 0u);
    ASSERT_EQ(Files().WriteWholeFile("C:\\Src\\Blk\\hdr\\a.txt", "alpha"), 0u);
    ASSERT_EQ(Files().WriteWholeFile("C:\\Src\\Blk\\hdr\\b.txt", "beta"), 0u);
    ASSERT_EQ(Files().WriteWholeFile("C:\\Src\\Blk\\hdr\\c.txt", "gamma"), 0u);
    // The source pattern C:\Src\* stores paths that start with Blk\. With a password, -mhe=on also
    // encrypts the headers, so the archive cannot even be listed without it. The result goes to
    // variable C.
    fixture_.SetScript({{"Compress 7Zip Archive", {"C:\\Out\\Blk.7z", password, "C:\\Src\\*", "", "0",
                                             password.empty() ? "-mx=1" : "-mx=1 -mhe=on", "", "", "", "C"}}});
    RunScript(fixture_.engine(), fixture_.run());
    // RunScript resets the run's variables and script fields, so the fixture puts them back before
    // anything else reads them.
    RestoreScriptFields();
    ASSERT_EQ(fixture_.vars().GetVariable("C"), "SUCCESS");
    ASSERT_EQ(Files().CreateFolderTree("C:\\Setup"), 0u);
    // The archive ends up beside EXEDIR as Blk.7z, where the grab tests expect the local copy of
    // medium Blk.
    ASSERT_EQ(Files().MoveFile("C:\\Out\\Blk.7z", "C:\\Setup\\Blk.7z", 0), 0u);
  }
  // The run's variables and script fields (a script run resets them).
  void RestoreScriptFields() {
    fixture_.vars().DeclareVariable("OVERRIDECACHE", "C:\\Cache\\", "test");
    fixture_.vars().DeclareVariable("REVISIONCODE", "{REV}", "test");
    fixture_.vars().DeclareVariable("EXEDIR", "C:\\Setup\\", "test");
    // "hdr\a.txt" is listed twice; "hdr\c.txt" is not listed at all.
    fixture_.engine().script.cache_mode = kMediaCachedKind;
    fixture_.engine().script.product_code = "{PKG}";
    // The table is read in triples of block name, stored path inside the block and target folder
    // below the root.
    fixture_.engine().script.media_files = {"Blk", "hdr\\a.txt", "one\\", "Blk", "hdr\\a.txt", "two\\",
                                      "Blk", "hdr\\b.txt", "one\\"};
  }

  // library_ is declared before fixture_, so it is destroyed after the engine that points to it.
  media::ArchiveLibrary library_;
  ScriptFixture fixture_;
  std::string root_;
};

TEST_F(MediaCacheTest, WebBlockIsPlacedByTheMediaFileTable) {
  MakeLocalBlock();
  // The medium is named with its trailing backslash.
  GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
  // The stored path listed twice lands at both targets.
  EXPECT_EQ(File(root_ + "one\\a.txt"), "alpha");
  EXPECT_EQ(File(root_ + "two\\a.txt"), "alpha");
  EXPECT_EQ(File(root_ + "one\\b.txt"), "beta");
  // What the table does not name stays below the block folder.
  EXPECT_EQ(File(root_ + "Blk\\hdr\\c.txt"), "gamma");
  // The marker is a file named after the product code inside the block folder.
  EXPECT_TRUE(Files().FileExists(root_ + "Blk\\{PKG}"));
  // The local archive is used in place and kept; the staging folder goes.
  EXPECT_TRUE(Files().FileExists("C:\\Setup\\Blk.7z"));
  std::string common;
  // The grab stages under the common application data folder, and that staging folder must be gone
  // afterwards.
  kestrawl::platform::IgnoreError(fixture_.machine().System().SpecialFolder(platform::csidl::kCommonAppData, &common));
  EXPECT_FALSE(Files().FolderExists(common + "\\velk"));
}

TEST_F(MediaCacheTest, CacheCompressionFollowsTheSetting) {
  MakeLocalBlock();
  for (const char* setting : {"TRUE", "FALSE"}) {
    // Emptying the root before each grab removes the marker, so the second pass extracts again
    // instead of finding the medium present.
    fixture_.vars().DeclareVariable("VELK_COMPRESS_INSTALLER_CACHE", setting, "Test");
    DeleteFolderContents(Files(), root_);
    GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
    platform::FileEntry entry;
    ASSERT_EQ(Files().GetEntry(root_ + "Blk", &entry), 0u);
    // The block folder carries the compressed attribute exactly when the setting is "TRUE".
    EXPECT_EQ((entry.attributes & platform::attr::kCompressed) != 0, std::string(setting) == "TRUE") << setting;
  }
}

TEST_F(MediaCacheTest, PresentMediumIsNotGrabbedAgainEvenWithoutItsArchive) {
  MakeLocalBlock();
  GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
  // The marker from the first grab is what counts, so neither the deleted archive nor the edited
  // file leads to a second extraction.
  ASSERT_EQ(Files().DeleteFile("C:\\Setup\\Blk.7z"), 0u);
  ASSERT_EQ(Files().WriteWholeFile(root_ + "one\\a.txt", "changed"), 0u);
  EXPECT_NO_THROW(GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\"));
  EXPECT_EQ(File(root_ + "one\\a.txt"), "changed");
}

// A block folder without its marker counts as an interrupted grab. It is cleared, which removes
// junk.txt, and then extracted again.
TEST_F(MediaCacheTest, InterruptedGrabIsRedone) {
  MakeLocalBlock();
  ASSERT_EQ(Files().CreateFolderTree(root_ + "Blk\\hdr"), 0u);
  ASSERT_EQ(Files().WriteWholeFile(root_ + "Blk\\hdr\\junk.txt", "partial"), 0u);
  GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
  EXPECT_FALSE(Files().FileExists(root_ + "Blk\\hdr\\junk.txt"));
  EXPECT_TRUE(Files().FileExists(root_ + "Blk\\{PKG}"));
  EXPECT_EQ(File(root_ + "two\\a.txt"), "alpha");
}

// Text that is not an archive makes the grab throw EMediaGrab, sets the cancellation flag and
// leaves no block folder.
TEST_F(MediaCacheTest, DamagedArchiveFailsSilentlyWithoutMarker) {
  ASSERT_EQ(Files().CreateFolderTree("C:\\Setup"), 0u);
  ASSERT_EQ(Files().WriteWholeFile("C:\\Setup\\Blk.7z", "this is not an archive"), 0u);
  try {
    GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
    FAIL() << "no error";
  } catch (const EMediaGrab& e) {
    EXPECT_STREQ(e.what(), "Unable to extract installation data downloaded from the web");
  }
  EXPECT_EQ(fixture_.vars().GetVariable("VELK_IsCancelled"), "TRUE");
  EXPECT_FALSE(Files().FolderExists(root_ + "Blk"));
  // The user's data is preserved.
  EXPECT_TRUE(Files().FileExists("C:\\Setup\\Blk.7z"));
}

// A wrong block password: the archive cannot be opened, the retry prompt
// is not shown in a silent run (it counts as Cancel), the grab fails and
// the downloaded data stays.
TEST_F(MediaCacheTest, WrongPasswordTakesTheCancelPathInASilentRun) {
  MakeLocalBlock("right-password");
  // The recorded web block for Blk carries the password the extraction tries.
  fixture_.run().web_media.Record({"Blk", {}, "wrong-password"});
  try {
    GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
    FAIL() << "no error";
  } catch (const EMediaGrab& e) {
    EXPECT_STREQ(e.what(), "Unable to extract installation data downloaded from the web");
  }
  EXPECT_EQ(fixture_.vars().GetVariable("VELK_IsCancelled"), "TRUE");
  EXPECT_FALSE(Files().FolderExists(root_ + "Blk"));
  EXPECT_TRUE(Files().FileExists("C:\\Setup\\Blk.7z"));

  // With the right password the same archive is placed.
  fixture_.vars().AssignVariable("VELK_IsCancelled", "FALSE", "test");
  // The failed attempt put the local archive on the bad list. Without clearing it, the grab would
  // skip the archive and try a download, which fails as in LocalArchiveMarkedBadIsNotUsedAgain.
  fixture_.run().media_cache.bad_local_archives.clear();
  fixture_.run().web_media.Record({"Blk", {}, "right-password"});
  GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
  EXPECT_EQ(File(root_ + "one\\a.txt"), "alpha");
}

TEST_F(MediaCacheTest, UnreadableArchiveIsReportedAsCannotOpen) {
  ASSERT_EQ(Files().CreateFolderTree("C:\\Setup"), 0u);
  ASSERT_EQ(Files().WriteWholeFile("C:\\Setup\\Blk.7z", "this is not an archive"), 0u);
  // Calls ExtractMedia directly, without GrabMedium, so the result fields can be checked.
  ExtractMediaRequest request;
  request.archive = "C:\\Setup\\Blk.7z";
  request.media_root = root_;
  request.staging = "C:\\Staging\\";
  request.table = MediaFileTable(fixture_.engine().script);
  const ExtractMediaResult result = ExtractMedia(Files(), MakeArchiveHost(fixture_.engine()), request, {});
  EXPECT_FALSE(result.ok);
  // cannot_open sets a file that is not an archive apart from other extraction failures.
  EXPECT_TRUE(result.cannot_open) << result.error;
}

TEST_F(MediaCacheTest, LocalArchiveMarkedBadIsNotUsedAgain) {
  MakeLocalBlock();
  // The entry is lower case while the file is C:\Setup\Blk.7z. The grab still skips the archive
  // and turns to a download.
  fixture_.run().media_cache.bad_local_archives.push_back("c:\\setup\\blk.7z");
  // No block was recorded, so the download that replaces it fails.
  try {
    GrabMedium(fixture_.engine(), fixture_.run(), "Blk\\");
    FAIL() << "no error";
  } catch (const EMediaGrab& e) {
    EXPECT_STREQ(e.what(), "Unable to download installation data from the web");
  }
  EXPECT_FALSE(Files().FileExists(root_ + "Blk\\{PKG}"));
}

TEST_F(MediaCacheTest, TableEntriesLeavingTheCacheFailTheExtraction) {
  MakeLocalBlock();
  ASSERT_EQ(Files().WriteWholeFile("C:\\Setup\\victim.txt", "keep me"), 0u);
  struct Case {
    std::vector<std::string> table;
  };
  // The three escapes are a stored path that climbs out with "..", a target folder that climbs
  // out, and an absolute stored path. Each must fail without touching victim.txt or creating
  // C:\Cache\Elsewhere.
  for (const Case& c : {Case{{"Blk", "..\\..\\..\\Setup\\victim.txt", "one\\"}},
                        Case{{"Blk", "hdr\\a.txt", "..\\..\\Elsewhere\\"}},
                        Case{{"Blk", "C:\\Setup\\victim.txt", "one\\"}}}) {
    SCOPED_TRACE(c.table[1] + " -> " + c.table[2]);
    fixture_.engine().script.media_files = c.table;
    ExtractMediaRequest request;
    request.archive = "C:\\Setup\\Blk.7z";
    request.media_root = root_;
    request.staging = "C:\\Staging\\";
    request.table = MediaFileTable(fixture_.engine().script);
    const ExtractMediaResult result = ExtractMedia(Files(), MakeArchiveHost(fixture_.engine()), request, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(File("C:\\Setup\\victim.txt"), "keep me");
    EXPECT_FALSE(Files().FolderExists("C:\\Cache\\Elsewhere"));
    // Clears the staging folder between cases so one case's leftovers cannot affect the next.
    kestrawl::platform::IgnoreError(Files().DeleteTree("C:\\Staging"));
  }
}

TEST_F(MediaCacheTest, ChangedRootTakesTheEarlierMediaAlong) {
  ASSERT_EQ(Files().CreateFolderTree("C:\\OldRoot\\Blk\\hdr"), 0u);
  ASSERT_EQ(Files().WriteWholeFile("C:\\OldRoot\\Blk\\hdr\\a.txt", "moved"), 0u);
  // Pretends an earlier call resolved C:\OldRoot\. The next call must return the current root,
  // store it, and move the old content into it.
  fixture_.run().media_cache.media_root = "C:\\OldRoot\\";
  EXPECT_EQ(CurrentMediaRoot(fixture_.engine(), fixture_.run()), root_);
  EXPECT_EQ(fixture_.run().media_cache.media_root, root_);
  EXPECT_EQ(File(root_ + "Blk\\hdr\\a.txt"), "moved");
  EXPECT_FALSE(Files().FileExists("C:\\OldRoot\\Blk\\hdr\\a.txt"));
}

// Stale files in the staging folder from an earlier failed run must not be placed. The fresh
// "alpha" wins, and the staging folder is removed afterwards.
TEST_F(MediaCacheTest, StaleStagedFilesOfAFailedExtractionAreNotUsed) {
  MakeLocalBlock();
  ASSERT_EQ(Files().CreateFolderTree("C:\\Staging\\Blk\\hdr"), 0u);
  ASSERT_EQ(Files().WriteWholeFile("C:\\Staging\\Blk\\hdr\\a.txt", "stale"), 0u);
  ExtractMediaRequest request;
  request.archive = "C:\\Setup\\Blk.7z";
  request.media_root = root_;
  request.staging = "C:\\Staging\\";
  request.table = MediaFileTable(fixture_.engine().script);
  const ExtractMediaResult result = ExtractMedia(Files(), MakeArchiveHost(fixture_.engine()), request, {});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(File(root_ + "one\\a.txt"), "alpha");
  EXPECT_EQ(File(root_ + "two\\a.txt"), "alpha");
  EXPECT_FALSE(Files().FolderExists("C:\\Staging"));
}

TEST_F(MediaCacheTest, RemoveModeGrabsNothing) {
  // With REMOVE set, the grab returns without throwing even for a medium that exists nowhere, and
  // creates nothing.
  fixture_.vars().DeclareVariable("REMOVE", "TRUE", "test");
  EXPECT_NO_THROW(GrabMedium(fixture_.engine(), fixture_.run(), "Missing\\"));
  EXPECT_FALSE(Files().FolderExists(root_ + "Missing"));
}

// The offline folder belongs to the setup: it stays complete whatever
// CACHESOURCES says.
TEST_F(MediaCacheTest, OfflineMediaAreCopiedAndTheSourcesKept) {
  struct Case {
    const char* cache_sources;
    bool source_kept;
  };
  // The empty case sets no compiler variable at all. In every case the setup's offline source is
  // kept.
  for (const Case& c : {Case{"", true}, Case{"true", true}, Case{"false", true}}) {
    SCOPED_TRACE(c.cache_sources);
    ScriptFixture f;
    f.engine().settings.silent = true;
    f.vars().SetSilent(true);
    f.vars().DeclareVariable("OVERRIDECACHE", "C:\\Cache\\", "test");
    f.vars().DeclareVariable("EXEDIR", "C:\\Setup\\", "test");
    // SFXPATH and SFXFILE name the setup program, which the grab copies into the COPYWEBLOCK
    // folder, as checked at the end of the loop.
    f.vars().DeclareVariable("SFXPATH", "C:\\Setup", "test");
    f.vars().DeclareVariable("SFXFILE", "setup.exe", "test");
    f.vars().DeclareVariable("COPYWEBLOCK", "C:\\Copy", "test");
    f.engine().script.cache_mode = kMediaCachedKind;
    f.engine().script.product_code = "{PKG}";
    if (*c.cache_sources) f.engine().script.compiler_variables = {"CACHESOURCES", c.cache_sources};
    auto& files = f.machine().Files();
    ASSERT_EQ(files.CreateFolderTree("C:\\Setup\\offline\\x"), 0u);
    // Files under mergemod land directly in the root, not in a subfolder.
    ASSERT_EQ(files.CreateFolderTree("C:\\Setup\\mergemod"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Setup\\offline\\x\\f.txt", "offline file"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Setup\\mergemod\\m.txt", "merge module"), 0u);
    ASSERT_EQ(files.WriteWholeFile("C:\\Setup\\setup.exe", "exe"), 0u);
    const std::string root = CurrentMediaRoot(f.engine(), f.run());

    GrabMedium(f.engine(), f.run(), kOfflineMediumName);
    std::string data;
    EXPECT_EQ(files.ReadWholeFile(root + "offline\\x\\f.txt", &data), 0u);
    EXPECT_EQ(data, "offline file");
    EXPECT_EQ(files.ReadWholeFile(root + "m.txt", &data), 0u);
    EXPECT_EQ(data, "merge module");
    EXPECT_TRUE(files.FileExists(root + "OFFLINE\\{PKG}"));
    EXPECT_EQ(files.FileExists("C:\\Setup\\offline\\x\\f.txt"), c.source_kept);
    EXPECT_EQ(files.ReadWholeFile("C:\\Copy\\setup.exe", &data), 0u);
    EXPECT_EQ(data, "exe");
  }
}

// No target: the file is copied and the missing folders are made. "abcde" has the same size as
// "12345" (5 bytes), so it stays. "ab" (2 bytes) differs in size, so it is replaced.
TEST_F(MediaCacheTest, CopyIfDifferentComparesSizes) {
  struct Case {
    const char* existing;  // nullptr: no target
    const char* expected;
  };
  ASSERT_EQ(Files().CreateFolderTree("C:\\S"), 0u);
  ASSERT_EQ(Files().WriteWholeFile("C:\\S\\f.bin", "12345"), 0u);
  for (const Case& c : {Case{nullptr, "12345"}, Case{"abcde", "abcde"}, Case{"ab", "12345"}}) {
    SCOPED_TRACE(c.existing ? c.existing : "(none)");
    kestrawl::platform::IgnoreError(Files().DeleteTree("C:\\T"));
    if (c.existing) {
      ASSERT_EQ(Files().CreateFolderTree("C:\\T\\deep"), 0u);
      ASSERT_EQ(Files().WriteWholeFile("C:\\T\\deep\\f.bin", c.existing), 0u);
    }
    EXPECT_TRUE(CopyIfDifferent(Files(), "C:\\S\\f.bin", "C:\\T\\deep\\f.bin"));
    EXPECT_EQ(File("C:\\T\\deep\\f.bin"), c.expected);
  }
  // A relative target path makes CopyIfDifferent return false.
  EXPECT_FALSE(CopyIfDifferent(Files(), "C:\\S\\f.bin", "relative\\f.bin"));
}

TEST_F(MediaCacheTest, CleanUpKeepsOnlyOfflineWhenSourcesAreNotCached) {
  for (const char* sub : {"OFFLINE\\x", "Blk\\hdr", "Other"}) ASSERT_EQ(Files().CreateFolderTree(root_ + sub), 0u);
  ASSERT_EQ(Files().WriteWholeFile(root_ + "Blk\\hdr\\a.txt", "a"), 0u);
  ASSERT_EQ(Files().WriteWholeFile(root_ + "OFFLINE\\x\\f.txt", "f"), 0u);

  // With CACHESOURCES true, the clean-up keeps the block folders.
  fixture_.engine().script.compiler_variables = {"CACHESOURCES", "true"};
  CleanUpMediaCache(fixture_.engine(), fixture_.run());
  EXPECT_TRUE(Files().FolderExists(root_ + "Blk"));

  // "False" with a capital F is still read as false. Every folder other than OFFLINE goes, and the
  // offline files stay.
  fixture_.engine().script.compiler_variables = {"CACHESOURCES", "False"};
  CleanUpMediaCache(fixture_.engine(), fixture_.run());
  EXPECT_FALSE(Files().FolderExists(root_ + "Blk"));
  EXPECT_FALSE(Files().FolderExists(root_ + "Other"));
  EXPECT_EQ(File(root_ + "OFFLINE\\x\\f.txt"), "f");
}

// Copies of the file system that fail with a full disk from the Nth on:
// either cleanly (no target left) or after writing half the file, as a copy
// routine that does not clean up behind itself leaves it.
class FullDiskCopies : public platform::FileSystemWrapper {
 public:
  // With first_failing = 3, copies 1 and 2 pass (the countdown drops to 2, then 1), and copy 3
  // brings it to 0 and fails.
  FullDiskCopies(platform::FileSystem& target, int first_failing, bool leave_partial)
      : FileSystemWrapper(target), countdown_(first_failing), leave_partial_(leave_partial) {}
  void MakeRoom() { countdown_ = -1; }
  platform::Win32Error CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
                                const platform::CopyProgress& progress) override {
    // A negative countdown short-circuits before the decrement, so after MakeRoom every copy
    // passes through.
    if (countdown_ < 0 || --countdown_ > 0) return target_.CopyFile(from, to, fail_if_exists, progress);
    // Setting the count to 1 makes the next pre-decrement reach 0 again, so every later copy fails
    // as well.
    countdown_ = 1;  // every later copy fails as well
    std::string data;
    // The partial target gets half the source. For the 78-byte files below ("offline file 0" plus
    // 64 x), that is 39 bytes.
    if (leave_partial_ && target_.ReadWholeFile(from, &data) == platform::err::kSuccess)
      platform::IgnoreError(target_.WriteWholeFile(to, data.substr(0, data.size() / 2)));
    return platform::err::kDiskFull;
  }

 private:
  int countdown_;
  bool leave_partial_;
};

// A full disk during the offline copy fails the grab, leaves no marker and
// the setup's offline folder whole; once there is room the next grab
// copies every file at its full size.
TEST_F(MediaCacheTest, FullDiskDuringTheOfflineCopyLeavesNoMarker) {
  for (const bool leave_partial : {false, true}) {
    SCOPED_TRACE(leave_partial ? "partial target left" : "nothing left");
    ScriptFixture f;
    // Of the five offline files, the third copy fails, so the grab breaks off midway.
    FullDiskCopies files(f.machine().Files(), 3, leave_partial);
    platform::PlatformWithFiles platform(f.machine(), files);
    f.UsePlatform(platform);
    f.engine().settings.silent = true;
    f.vars().SetSilent(true);
    f.vars().DeclareVariable("OVERRIDECACHE", "C:\\Cache\\", "test");
    f.vars().DeclareVariable("EXEDIR", "C:\\Setup\\", "test");
    f.engine().script.cache_mode = kMediaCachedKind;
    f.engine().script.product_code = "{PKG}";
    ASSERT_EQ(files.CreateFolderTree("C:\\Setup\\offline\\hdr"), 0u);
    std::map<std::string, std::string> shipped;
    for (int i = 0; i < 5; ++i) {
      const std::string name = "hdr\\f" + std::to_string(i) + ".txt";
      shipped[name] = "offline file " + std::to_string(i) + std::string(64, 'x');
      ASSERT_EQ(files.WriteWholeFile("C:\\Setup\\offline\\" + name, shipped[name]), 0u);
    }
    const std::string root = CurrentMediaRoot(f.engine(), f.run());
    // Maps each shipped name to its content under the folder, or to "<missing>", so one comparison
    // checks every file.
    auto contents = [&](const std::string& folder) {
      std::map<std::string, std::string> out;
      for (const auto& [name, data] : shipped) {
        std::string found;
        out[name] = files.ReadWholeFile(folder + name, &found) == 0 ? found : "<missing>";
      }
      return out;
    };

    // The failed grab must throw, write no marker and leave every source file at its shipped
    // content.
    EXPECT_THROW(GrabMedium(f.engine(), f.run(), kOfflineMediumName), EMediaGrab);
    EXPECT_FALSE(files.FileExists(root + "OFFLINE\\{PKG}"));
    EXPECT_EQ(contents("C:\\Setup\\offline\\"), shipped);

    files.MakeRoom();
    // The retry must also replace a half-size target left by the failed copy, or the comparison
    // with shipped fails.
    GrabMedium(f.engine(), f.run(), kOfflineMediumName);
    EXPECT_TRUE(files.FileExists(root + "OFFLINE\\{PKG}"));
    EXPECT_EQ(contents(root + "offline\\"), shipped);
    EXPECT_EQ(contents("C:\\Setup\\offline\\"), shipped);
  }
}

using testing::RecordingFiles;

// The marker of a medium is written only after every file of it was
// flushed to the disk: a crash can lose the marker, never leave one whose
// files did not get there.
TEST_F(MediaCacheTest, MarkerReachesTheDiskAfterTheFiles) {
  // Runs once for the offline medium and once for a web block extracted from Blk.7z.
  for (const bool web_block : {false, true}) {
    SCOPED_TRACE(web_block ? "web block" : "offline");
    ScriptFixture f;
    RecordingFiles files(f.machine().Files());
    platform::PlatformWithFiles platform(f.machine(), files);
    f.UsePlatform(platform);
    f.engine().archive = &library_;
    f.engine().settings.silent = true;
    f.vars().SetSilent(true);
    ASSERT_EQ(files.CreateFolderTree("C:\\Setup\\offline\\hdr"), 0u);
    ASSERT_EQ(files.CreateFolderTree("C:\\Src\\Blk\\hdr"), 0u);
    for (const char* name : {"a.txt", "b.txt"}) {
      ASSERT_EQ(files.WriteWholeFile(std::string("C:\\Setup\\offline\\hdr\\") + name, name), 0u);
      ASSERT_EQ(files.WriteWholeFile(std::string("C:\\Src\\Blk\\hdr\\") + name, name), 0u);
    }
    if (web_block) {
      // The archive is written straight into C:\Setup, beside EXEDIR, so the grab finds it as the
      // local block.
      f.SetScript({{"Compress 7Zip Archive", {"C:\\Setup\\Blk.7z", "", "C:\\Src\\*", "", "0", "-mx=1", "", "",
                                               "", "C"}}});
      RunScript(f.engine(), f.run());
      ASSERT_EQ(f.vars().GetVariable("C"), "SUCCESS");
    }
    // After the script run, which resets them.
    f.vars().DeclareVariable("OVERRIDECACHE", "C:\\Cache\\", "test");
    f.vars().DeclareVariable("EXEDIR", "C:\\Setup\\", "test");
    f.engine().script.cache_mode = kMediaCachedKind;
    f.engine().script.product_code = "{PKG}";
    f.engine().script.media_files = {"Blk", "hdr\\a.txt", "one\\", "Blk", "hdr\\b.txt", "one\\"};
    const std::string root = CurrentMediaRoot(f.engine(), f.run());
    const std::string medium = web_block ? "Blk\\" : kOfflineMediumName;
    // Clearing the log leaves only the grab's own events to examine.
    files.events.clear();
    GrabMedium(f.engine(), f.run(), medium);

    const auto& events = files.events;
    // The marker write is the event for the file named after the product code inside the medium's
    // folder.
    const auto marker = std::find(events.begin(), events.end(), "write " + root + medium + "{PKG}");
    ASSERT_NE(marker, events.end());
    // Finds the last copy or move event. base() points one past it, and yields begin() when there
    // is none.
    const auto last_content = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) {
                                return e.rfind("copy ", 0) == 0 || e.rfind("move ", 0) == 0;
                              }).base();
    ASSERT_NE(last_content, events.begin()) << "the grab placed files";
    // The content must end before the marker write.
    EXPECT_LE(last_content - events.begin(), marker - events.begin());
    // A flush of the root, named without its trailing backslash, must lie between the last placed
    // file and the marker.
    EXPECT_NE(std::find(last_content, marker, "flush " + base::ExcludeTrailingBackslash(root)), marker)
        << "no flush between the last file and the marker";
  }
}

}  // namespace
}  // namespace kestrawl::script
