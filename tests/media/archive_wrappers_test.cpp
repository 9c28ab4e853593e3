// The engine's archive wrappers over the real library: item lists, default
// callbacks, error texts, duplicate removal, presets and the memory retries.
#include "media/archive_wrappers.h"

#include <filesystem>
#include <set>

#include "base/text.h"
#include "media/compression_presets.h"
#include "support/archive_fixture.h"

namespace kestrawl::testing {
namespace {

namespace fs = std::filesystem;
using media::ArchiveCallbacks;
using media::ArchiveHost;

// Every wrapper call goes through an ArchiveHost; Host points it at the fixture's loaded library
// with four processors, and windows_64bit chooses which ladder of lower presets a failed
// compression retries.
class WrapperTest : public ArchiveTest {
 protected:
  ArchiveHost Host(bool windows_64bit = true) const {
    ArchiveHost host;
    host.library = &lib();
    host.processors = 4;
    host.windows_64bit = windows_64bit;
    return host;
  }
  // Each test gets the same source tree: one top-level file and a sub folder whose first file name
  // has a space.
  std::string src_ = MakeSource({{"a.txt", "alpha"}, {"sub/b c.txt", "bravo"}, {"sub/c.txt", "charlie"}});
};

TEST_F(WrapperTest, ListExtractTestAndDeleteRoundTrip) {
  const ArchiveHost host = Host();
  std::string error;
  // One file and one folder: the listing keeps the folder as its own entry and names nested items
  // with backslashes.
  ASSERT_TRUE(media::CreateArchive(host, tmp_ / "r.7z", "", "", nullptr, {src_ + "/a.txt"}, {src_ + "/sub"},
                                   error, ZEL_UPDATE_ADD, ZEL_KIND_7Z))
      << error;
  std::vector<std::string> names;
  ASSERT_TRUE(media::ListArchive(host, tmp_ / "r.7z", "", error, names)) << error;
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a.txt", "sub", "sub\\b c.txt", "sub\\c.txt"}));

  // No item list: everything; flat puts files side by side.
  ASSERT_TRUE(media::ExtractArchive(host, tmp_ / "r.7z", "", tmp_ / "all", error, nullptr, nullptr, false, false));
  EXPECT_EQ(ReadHostFile(tmp_ / "all/sub/c.txt"), "charlie");
  const std::vector<std::string> one = {"sub\\c.txt"};
  // With flat set and a one-item list, sub\c.txt lands straight in flat and a.txt is not
  // extracted.
  ASSERT_TRUE(media::ExtractArchive(host, tmp_ / "r.7z", "", tmp_ / "flat", error, &one, nullptr, false, true));
  EXPECT_EQ(ReadHostFile(tmp_ / "flat/c.txt"), "charlie");
  EXPECT_FALSE(fs::exists(tmp_ / "flat/a.txt"));

  EXPECT_TRUE(media::TestArchive(host, tmp_ / "r.7z", "", error, nullptr)) << error;
  // Deletion goes by archive name; the listing then holds three of the four entries.
  ASSERT_TRUE(media::DeleteFromArchive(host, tmp_ / "r.7z", "", error, nullptr, {"a.txt"})) << error;
  ASSERT_TRUE(media::ListArchive(host, tmp_ / "r.7z", "", error, names));
  EXPECT_EQ(std::count(names.begin(), names.end(), "a.txt"), 0);
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(WrapperTest, SkipExistingKeepsFilesAndEmptyListExtractsNothing) {
  const ArchiveHost host = Host();
  std::string error;
  // The \*.* pattern adds the folder's contents rather than the folder, as a.txt and sub extract
  // to the top of out.
  ASSERT_TRUE(media::CreateArchive(host, tmp_ / "s.7z", "", "", nullptr, {src_ + "\\*.*"}, {}, error,
                                   ZEL_UPDATE_ADD, ZEL_KIND_7Z))
      << error;
  WriteHostFile(tmp_ / "out/a.txt", "mine");
  // The eighth argument is skip-existing: set, the file already there stays "mine"; clear, the
  // next extraction overwrites it with "alpha".
  ASSERT_TRUE(media::ExtractArchive(host, tmp_ / "s.7z", "", tmp_ / "out", error, nullptr, nullptr, true, false));
  EXPECT_EQ(ReadHostFile(tmp_ / "out/a.txt"), "mine");
  EXPECT_EQ(ReadHostFile(tmp_ / "out/sub/b c.txt"), "bravo");
  ASSERT_TRUE(media::ExtractArchive(host, tmp_ / "s.7z", "", tmp_ / "out", error, nullptr, nullptr, false, false));
  EXPECT_EQ(ReadHostFile(tmp_ / "out/a.txt"), "alpha");

  // An empty list differs from a null one: nothing is extracted and the destination folder is not
  // even created.
  const std::vector<std::string> none;
  ASSERT_TRUE(media::ExtractArchive(host, tmp_ / "s.7z", "", tmp_ / "none", error, &none, nullptr, false, false));
  EXPECT_FALSE(fs::exists(tmp_ / "none"));
}

// A file that is no archive and a wrong password both come back as "#1", and the failed extraction
// writes no file.
TEST_F(WrapperTest, FailuresBecomeErrorTexts) {
  const ArchiveHost host = Host();
  std::string error;
  std::vector<std::string> names;
  WriteHostFile(tmp_ / "junk.7z", "not an archive at all");
  EXPECT_FALSE(media::ListArchive(host, tmp_ / "junk.7z", "", error, names));
  EXPECT_EQ(error, "#1");
  EXPECT_FALSE(media::ExtractArchive(host, tmp_ / "junk.7z", "", tmp_ / "o", error, nullptr, nullptr, false, false));
  EXPECT_EQ(error, "#1");

  ASSERT_TRUE(media::CreateArchive(host, tmp_ / "p.7z", "Secret", "-mhe=on", nullptr, {src_ + "/a.txt"}, {},
                                   error, ZEL_UPDATE_ADD, ZEL_KIND_7Z));
  EXPECT_FALSE(media::ExtractArchive(host, tmp_ / "p.7z", "Wrong", tmp_ / "o", error, nullptr, nullptr, false, false));
  EXPECT_EQ(error, "#1");
  EXPECT_FALSE(fs::exists(tmp_ / "o/a.txt"));
  EXPECT_TRUE(media::ExtractArchive(host, tmp_ / "p.7z", "Secret", tmp_ / "o", error, nullptr, nullptr, false, false))
      << error;

  // A library that was never loaded is reported in words rather than as a number.
  media::ArchiveLibrary unloaded;
  ArchiveHost broken;
  broken.library = &unloaded;
  EXPECT_FALSE(media::TestArchive(broken, tmp_ / "p.7z", "", error, nullptr));
  EXPECT_EQ(error, "The archive library is not loaded.");
}

TEST_F(WrapperTest, CallbacksReachTheCaller) {
  const ArchiveHost host = Host();
  std::string error;
  ASSERT_TRUE(media::CreateArchive(host, tmp_ / "c.7z", "", "", nullptr, {src_ + "/*"}, {}, error, ZEL_UPDATE_ADD,
                                   ZEL_KIND_7Z));
  ArchiveCallbacks callbacks;
  int progress_calls = 0;
  std::vector<uint32_t> opened;
  // Progress returns whether to go on; done <= total keeps it going.
  callbacks.progress = [&](const std::string&, uint64_t done, uint64_t total) {
    ++progress_calls;
    return done <= total;
  };
  callbacks.open = [&](const std::string&, uint32_t op) {
    opened.push_back(op);
    return true;
  };
  EXPECT_TRUE(media::ExtractArchive(host, tmp_ / "c.7z", "", tmp_ / "o", error, nullptr, &callbacks, false, false));
  EXPECT_GT(progress_calls, 0);
  // Extraction opens the archive once, with the extract operation code.
  EXPECT_EQ(opened, std::vector<uint32_t>{ZEL_OP_EXTRACT});

  // An open callback that refuses makes the delete fail with "#3", and the listing shows a.txt
  // still there.
  callbacks.open = [](const std::string&, uint32_t) { return false; };
  EXPECT_FALSE(media::DeleteFromArchive(host, tmp_ / "c.7z", "", error, &callbacks, {"a.txt"}));
  EXPECT_EQ(error, "#3");
  std::vector<std::string> names;
  ASSERT_TRUE(media::ListArchive(host, tmp_ / "c.7z", "", error, names));
  EXPECT_EQ(std::count(names.begin(), names.end(), "a.txt"), 1);
}

// Host disks tell case apart: a list with a duplicate entry still names the
// files as they are spelt, and a compression that fails leaves no archive
// behind (nor changes one that was there).
TEST_F(WrapperTest, CompressKeepsPathsAndLeavesNoArchiveOnFailure) {
  const ArchiveHost host = Host();
  const std::string docs = MakeSource({{"Read Me.TXT", "read"}, {"Notes.Md", "notes"}}, "Docs");
  const std::string read_me = docs + "/Read Me.TXT", notes = docs + "/Notes.Md";
  std::string error;
  // Read Me.TXT listed twice ends up in the archive once, spelt as on disk.
  ASSERT_TRUE(media::CreateArchive(host, tmp_ / "Dup.7z", "", "", nullptr, {read_me, notes, read_me}, {}, error,
                                   ZEL_UPDATE_ADD, ZEL_KIND_7Z))
      << error;
  std::vector<std::string> names;
  ASSERT_TRUE(media::ListArchive(host, tmp_ / "Dup.7z", "", error, names)) << error;
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"Read Me.TXT", "Notes.Md"}));

  struct Case {
    const char* name;
    bool existed;
  };
  // A missing input fails the compression: no new archive is left, and an archive already there
  // keeps its bytes.
  for (const Case& c : {Case{"New.7z", false}, Case{"Dup.7z", true}}) {
    SCOPED_TRACE(c.name);
    const std::string archive = tmp_ / c.name;
    const std::string before = c.existed ? ReadHostFile(archive) : "";
    EXPECT_FALSE(media::CreateArchive(host, archive, "", "", nullptr, {notes, docs + "/missing.txt"}, {}, error,
                                      ZEL_UPDATE_ADD, ZEL_KIND_7Z));
    EXPECT_NE(error, "");
    EXPECT_EQ(fs::exists(archive), c.existed);
    if (c.existed) {
      EXPECT_EQ(ReadHostFile(archive), before);
    }
  }
  // rfind(prefix, 0) is a starts-with test: no ".zel-work" entry may be left in the temp folder
  // after the failures.
  for (const auto& entry : fs::directory_iterator(tmp_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".zel-work", 0), std::string::npos) << entry.path();
}

// With no duplicates the list comes back as given; otherwise names are compared ignoring case, the
// last spelling of each wins and the result runs backwards: X, y, Z, y keeps y at 3, Z at 2, X at
// 0, giving y, Z, X.
TEST(ArchiveNamesTest, DuplicatesAreRemovedWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {{"A.txt", "b.txt"}, {"A.txt", "b.txt"}},                 // no duplicates: unchanged
      {{"A.txt", "B.txt", "a.TXT"}, {"a.TXT", "B.txt"}},        // reversed, spelling kept
      {{"X", "y", "Z", "y"}, {"y", "Z", "X"}},                  // last occurrence counts
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(media::RemoveDuplicateNames(c.in), c.out);
  // Every *.* becomes *, also inside a longer part such as b*.*, while *.txt is left alone.
  EXPECT_EQ(media::CollapseAllFilesPattern("C:\\Data\\*.*"), "C:\\Data\\*");
  EXPECT_EQ(media::CollapseAllFilesPattern("a\\*.*\\b*.*"), "a\\*\\b*");
  EXPECT_EQ(media::CollapseAllFilesPattern("*.txt"), "*.txt");
  // The added separator matches the path's style, and none is added when one already ends it.
  EXPECT_EQ(media::WithTrailingSeparator("C:\\Dest"), "C:\\Dest\\");
  EXPECT_EQ(media::WithTrailingSeparator("/tmp/dest"), "/tmp/dest/");
  EXPECT_EQ(media::WithTrailingSeparator("C:\\Dest\\"), "C:\\Dest\\");
}

// Each preset opens with -ssw and -mhe on or off from encryption and ends with a blank; -mmt takes
// the processor count but is capped at 3 for level 3 and at 2 for levels 4, 6 and ultra, and 0 or
// 1 processors give off. Levels 4, 6 and ultra share the strong switches.
TEST(CompressionPresetTest, PresetsFollowTheLevelTable) {
  const std::string strong =
      "-ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=26 -m1mf=bt4 -m1fb=64 -m2=LZMA2 -m2d=20 -m2mf=bt4 -m2fb=64 "
      "-m3=LZMA2 -m3d=20 -m3mf=bt4 -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 ";
  struct Case {
    std::string level;
    bool encryption;
    unsigned processors;
    std::string preset;
  };
  const Case cases[] = {
      {"0", false, 4, "-ssw -mhe=off -mmt=4 -ms=off -mhc=off -m0=None -m0=Copy "},
      {"1", true, 8, "-ssw -mhe=on -mmt=8 -ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=23 -m1mf=hc4 -m1fb=64 "},
      {"2", false, 1, "-ssw -mhe=off -mmt=off -ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=23 -m1mf=bt4 -m1fb=64 "},
      {"3", false, 2,
       "-ssw -mhe=off -mmt=2 -ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=25 -m1mf=bt4 -m1fb=64 -m2=LZMA2 -m2d=20 "
       "-m2mf=bt4 -m2fb=64 -m3=LZMA2 -m3d=20 -m3mf=bt4 -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 "},
      {"3", true, 16,
       "-ssw -mhe=on -mmt=3 -ms=on -mhc=on -m0=BCJ2 -m1=LZMA2 -m1d=25 -m1mf=bt4 -m1fb=64 -m2=LZMA2 -m2d=20 "
       "-m2mf=bt4 -m2fb=64 -m3=LZMA2 -m3d=20 -m3mf=bt4 -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 "},
      {"4", true, 16, "-ssw -mhe=on -mmt=2 " + strong},
      {"6", false, 0, "-ssw -mhe=off -mmt=off " + strong},
      {"ultra", false, 4, "-ssw -mhe=off -mmt=2 " + strong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level + "/" + std::to_string(c.processors));
    EXPECT_EQ(media::BuildPreset(c.level, c.encryption, c.processors), c.preset);
  }
}

// Matching ignores case, as the upper-cased level 3 preset still matches, and depends on the
// thread count: a level 3 preset built for 2 processors has -mmt=2, not the -mmt=3 that level 3
// gives for 4.
TEST(CompressionPresetTest, SwitchesAreMatchedToTheFirstEqualPreset) {
  // Levels 4, 5 and 6 share their switches: the match reports "4".
  auto match = media::FindPresetLevel(media::BuildPreset("6", false, 4), 4);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->level, "4");
  EXPECT_FALSE(match->header_encryption);
  match = media::FindPresetLevel(base::AsciiUpper(media::BuildPreset("3", true, 4)), 4);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->level, "3");
  EXPECT_TRUE(match->header_encryption);
  EXPECT_FALSE(media::FindPresetLevel(media::BuildPreset("1", true, 4), 4));  // 1 is never matched
  EXPECT_FALSE(media::FindPresetLevel(media::BuildPreset("3", true, 2), 4));  // other thread count
  EXPECT_FALSE(media::FindPresetLevel("-mx=9", 4));
}

// On 32-bit hosts the ladder steps down one level at a time, repeating 1 once it is reached; on
// 64-bit hosts 2 and 4 both try 6, 5, 2, while 5 and 6 step down below themselves and end at 2.
TEST(CompressionPresetTest, RetryLevelsDependOnTheHost) {
  using L = std::vector<std::string>;
  EXPECT_EQ(media::PresetRetryLevels("4", false), (L{"3", "2", "1"}));
  EXPECT_EQ(media::PresetRetryLevels("3", false), (L{"2", "1", "1"}));
  EXPECT_EQ(media::PresetRetryLevels("2", true), (L{"6", "5", "2"}));
  EXPECT_EQ(media::PresetRetryLevels("4", true), (L{"6", "5", "2"}));
  EXPECT_EQ(media::PresetRetryLevels("5", true), (L{"4", "3", "2"}));
  EXPECT_EQ(media::PresetRetryLevels("6", true), (L{"5", "4", "2"}));
}

// A 7-Zip that always runs out of memory.
constexpr const char* kOutOfMemory = "echo \"ERROR: Can't allocate required memory!\" >&2; exit 2";

// The fake records one log line per run; each line must carry the switches of the level tried,
// first the requested level, then its retry ladder, until "#1018" after the last.
TEST_F(WrapperTest, CreateRetriesLowerPresetsOnlyForKnownPresets) {
  struct Case {
    bool windows_64bit;
    std::string level;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {false, "4", {"4", "3", "2", "1"}},
      {true, "4", {"4", "6", "5", "2"}},
      {true, "3", {"3", "6", "5", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level + (c.windows_64bit ? " on 64-bit" : " on 32-bit"));
    // The log is removed so FakeLog sees only this case's runs; ScopedEnv points KESTRAWL_7ZIP at
    // the fake for this iteration only.
    fs::remove(tmp_ / "fake.log");
    ScopedEnv env("KESTRAWL_7ZIP", MakeFakeSevenZip(kOutOfMemory));
    std::string error;
    EXPECT_FALSE(media::CreateArchive(Host(c.windows_64bit), tmp_ / "m.7z", "", media::BuildPreset(c.level, true, 4),
                                      nullptr, {src_ + "/a.txt"}, {}, error, ZEL_UPDATE_ADD, ZEL_KIND_7Z));
    EXPECT_EQ(error, "#1018");
    const auto log = FakeLog();
    ASSERT_EQ(log.size(), c.tried.size());
    for (size_t i = 0; i < log.size(); ++i) {
      std::string preset = media::BuildPreset(c.tried[i], true, 4);
      // The logged switches need not be followed by the preset's trailing blank.
      preset.pop_back();  // the trailing blank
      EXPECT_NE(log[i].find(preset), std::string::npos) << log[i];
    }
  }

  fs::remove(tmp_ / "fake.log");
  ScopedEnv env("KESTRAWL_7ZIP", MakeFakeSevenZip(kOutOfMemory));
  std::string error;
  // -mx=9 is no known preset, so an out-of-memory failure is not retried: one run only.
  EXPECT_FALSE(media::CreateArchive(Host(), tmp_ / "m.7z", "", "-mx=9", nullptr, {src_ + "/a.txt"}, {}, error,
                                    ZEL_UPDATE_ADD, ZEL_KIND_7Z));
  EXPECT_EQ(error, "#1018");
  EXPECT_EQ(FakeLog().size(), 1u);
}

// Without a hook, extraction tries twice and fails with "#1018"; with out_of_process_extract set,
// the same call succeeds with whatever the hook returns.
TEST_F(WrapperTest, ExtractRetriesOnceThenHandsOverToTheOutOfProcessHook) {
  // Its bytes do not matter: the fake never reads the archive.
  WriteHostFile(tmp_ / "x.7z", "x");
  ScopedEnv env("KESTRAWL_7ZIP", MakeFakeSevenZip(kOutOfMemory));
  const std::vector<std::string> items = {"a.txt", "sub\\c.txt"};
  std::string error;
  ArchiveHost host = Host();
  EXPECT_FALSE(media::ExtractArchive(host, tmp_ / "x.7z", "pw", tmp_ / "o", error, &items, nullptr, true, true));
  EXPECT_EQ(error, "#1018");
  EXPECT_EQ(FakeLog().size(), 2u);

  std::optional<media::OutOfProcessExtractRequest> seen;
  host.out_of_process_extract = [&](const media::OutOfProcessExtractRequest& request, std::string& hook_error) {
    seen = request;
    hook_error.clear();
    return true;
  };
  EXPECT_TRUE(media::ExtractArchive(host, tmp_ / "x.7z", "pw", tmp_ / "o", error, &items, nullptr, true, true));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->archive, tmp_ / "x.7z");
  EXPECT_EQ(seen->password, "pw");
  // The request's destination gains a trailing separator.
  EXPECT_EQ(seen->destination, tmp_ / "o/");
  EXPECT_TRUE(seen->flat);
  EXPECT_TRUE(seen->skip_existing);
  EXPECT_EQ(seen->items, items);
}

}  // namespace
}  // namespace kestrawl::testing
