// zel.lib through its C contract: round trips against the real 7-Zip,
// error codes for bad input, passwords, progress and cancellation.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "support/archive_fixture.h"

namespace kestrawl::testing {
namespace {

namespace fs = std::filesystem;

// Collects only regular files, as paths relative to root with the host's "/" separator, so folders
// never appear. A missing root gives an empty set rather than letting the directory iterator
// throw.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

// A set drops the listing's order and any repeats, so tests compare names without depending on the
// order the library returns them in.
std::set<std::string> Names(const std::vector<media::ListedArchiveItem>& items) {
  std::set<std::string> names;
  for (const auto& i : items) names.insert(i.name);
  return names;
}

// Processes whose parent is this process.
int ChildProcessCount() {
  int count = 0;
  DIR* proc = opendir("/proc");
  // If opendir failed, proc is null, the loop never runs and the count is 0. Entries whose name
  // does not start with a digit are not processes and are skipped.
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string stat = ReadHostFile(std::string("/proc/") + e->d_name + "/stat");
    // The command name sits in parentheses and may itself contain spaces or ")", so parsing starts
    // after the last ")", where the state letter and then the parent pid follow.
    const auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) ++count;
  }
  if (proc) closedir(proc);
  return count;
}

// The same seed always gives the same bytes. Each draw fills 8 bytes in host byte order, and a
// tail shorter than 8 bytes stays zero: size 4096 takes 512 draws and leaves no tail.
std::string RandomBytes(size_t size, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::string data(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = gen();
    memcpy(&data[i], &v, 8);
  }
  return data;
}

// Progress callbacks of the C contract record into this per-thread log.
thread_local std::vector<std::pair<uint64_t, uint64_t>> t_progress;
// Returning 1 lets the job go on. Each call appends one (done, total) pair, and the progress test
// reads these pairs back from the same thread.
int RecordProgress(const char16_t*, uint64_t done, uint64_t total) {
  t_progress.emplace_back(done, total);
  return 1;
}
// Returning 0 from the first progress call is what the cancellation test expects to stop the job
// with ZEL_E_CANCELLED.
int StopAtOnce(const char16_t*, uint64_t, uint64_t) { return 0; }
// The terminating zero is copied too, so the buffer the library passes must hold at least 7
// char16_t.
int GiveSecret(char16_t* buffer) {
  const char16_t secret[] = u"Secret";
  std::copy(std::begin(secret), std::end(secret), buffer);
  return 1;
}
// Answers every overwrite question with ZEL_OVERWRITE_SKIP, so an existing file keeps its content.
int Skip(const char16_t*, uint64_t, uint64_t, const char16_t*, uint64_t, uint64_t) { return ZEL_OVERWRITE_SKIP; }

class ZelTest : public ArchiveTest {
 protected:
  // The source mixes a space, a non-ASCII name, a nested folder and the pair "a*.txt"/"ab.txt".
  // With that pair, a name taken as a wildcard would pick up the wrong item.
  std::string src_ = MakeSource({{"a.txt", "alpha"},
                                 {"sub/b c.txt", "bravo charlie"},
                                 {"sub/deep/ü.txt", "unicode"},
                                 {"a*.txt", "star"},
                                 {"ab.txt", "ab"}});
};

TEST_F(ZelTest, CreateListAndExtractEverything) {
  const std::string archive = MakeArchive(src_);
  std::vector<media::ListedArchiveItem> items;
  ASSERT_TRUE(lib().List(archive, "", nullptr, items));
  // Listing names use "\\" separators and include the folder items "sub" and "sub\\deep", so five
  // files give seven names.
  EXPECT_EQ(Names(items), (std::set<std::string>{"a.txt", "sub", "sub\\b c.txt", "sub\\deep", "sub\\deep\\ü.txt",
                                                 "a*.txt", "ab.txt"}));
  for (const auto& item : items) {
    if (item.name == "sub\\b c.txt") {
      EXPECT_EQ(item.size, 13u);
      // Bit 0x10 is the Windows directory attribute. It must be clear on the file and set on
      // "sub".
      EXPECT_EQ(item.attributes & 0x10u, 0u);
      // modified counts 100 ns ticks since 1601. Dividing by 10^7 gives seconds, and subtracting
      // 11644473600 moves the epoch to 1970; the result must lie within an hour of now.
      const uint64_t unix_seconds = item.modified / 10000000u - 11644473600u;
      EXPECT_NEAR(static_cast<double>(unix_seconds), static_cast<double>(time(nullptr)), 3600.0);
    }
    if (item.name == "sub") {
      EXPECT_NE(item.attributes & 0x10u, 0u);
    }
  }

  // The trailing backslash is taken as a separator: the files land below tmp_/out, as the next
  // line checks.
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "out\\", nullptr, true, "", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(FilesBelow(tmp_ / "out"), FilesBelow(src_));
  EXPECT_EQ(ReadHostFile(tmp_ / "out/sub/deep/ü.txt"), "unicode");
  EXPECT_EQ(lib().LastError(), ZEL_OK);
}

TEST_F(ZelTest, ExtractsNamedItemsWithFullPathsOrFlat) {
  const std::string archive = MakeArchive(src_);
  // Names are exact: "a*.txt" is not a wildcard and "ab.txt" is only the top one.
  const std::vector<std::string> wanted = {"sub\\b c.txt", "a*.txt", "sub/deep/ü.txt"};
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "full", &wanted, true, "", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(FilesBelow(tmp_ / "full"), (std::set<std::string>{"sub/b c.txt", "a*.txt", "sub/deep/ü.txt"}));
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "flat", &wanted, false, "", nullptr, nullptr, nullptr, nullptr));
  // With full_paths false, each file lands directly in the destination without its folders.
  EXPECT_EQ(FilesBelow(tmp_ / "flat"), (std::set<std::string>{"b c.txt", "a*.txt", "ü.txt"}));

  // An empty list, unlike a null one, selects nothing. The call still succeeds and does not even
  // create the destination.
  const std::vector<std::string> none;
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "none", &none, true, "", nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(fs::exists(tmp_ / "none"));
}

TEST_F(ZelTest, OverwriteCallbackSkipOrReplaceExistingFiles) {
  const std::string archive = MakeArchive(src_);
  const std::vector<std::string> wanted = {"a.txt"};
  // The file exists before extraction. With Skip it keeps "mine"; with no overwrite callback, the
  // second run replaces it with the archive's "alpha".
  WriteHostFile(tmp_ / "out/a.txt", "mine");
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "out", &wanted, true, "", nullptr, nullptr, nullptr, &Skip));
  EXPECT_EQ(ReadHostFile(tmp_ / "out/a.txt"), "mine");
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "out", &wanted, true, "", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ReadHostFile(tmp_ / "out/a.txt"), "alpha");
}

TEST_F(ZelTest, DeleteRemovesOnlyTheNamedItems) {
  const std::string archive = MakeArchive(src_);
  // Only the two exact names go. "ab.txt" and the folders, including "sub" now that one of its
  // files is gone, stay in the listing.
  ASSERT_TRUE(lib().Delete(archive, {"a*.txt", "sub\\b c.txt"}, "", nullptr, nullptr)) << lib().LastError();
  std::vector<media::ListedArchiveItem> items;
  ASSERT_TRUE(lib().List(archive, "", nullptr, items));
  EXPECT_EQ(Names(items), (std::set<std::string>{"a.txt", "sub", "sub\\deep", "sub\\deep\\ü.txt", "ab.txt"}));
}

TEST_F(ZelTest, UpdateModesDecideAboutItemsWhoseFileIsGone) {
  struct Case {
    uint32_t mode;
    bool keeps_removed_file;
  };
  // ADD and NEWER keep the item of a deleted file while SYNC drops it. All three modes add
  // new.txt.
  for (const Case c : {Case{ZEL_UPDATE_ADD, true}, Case{ZEL_UPDATE_NEWER, true}, Case{ZEL_UPDATE_SYNC, false}}) {
    SCOPED_TRACE(c.mode);
    const std::string dir = tmp_ / ("mode" + std::to_string(c.mode));
    WriteHostFile(dir + "/keep.txt", "k");
    WriteHostFile(dir + "/gone.txt", "g");
    const std::string archive = dir + ".7z";
    ASSERT_TRUE(lib().Create(archive, ZEL_KIND_7Z, {dir + "/*"}, {}, ZEL_UPDATE_ADD, "", "", nullptr, nullptr));
    fs::remove(dir + "/gone.txt");
    WriteHostFile(dir + "/new.txt", "n");
    ASSERT_TRUE(lib().Create(archive, ZEL_KIND_7Z, {dir + "/*"}, {}, c.mode, "", "", nullptr, nullptr));
    std::vector<media::ListedArchiveItem> items;
    ASSERT_TRUE(lib().List(archive, "", nullptr, items));
    EXPECT_EQ(Names(items).count("gone.txt"), c.keeps_removed_file ? 1u : 0u);
    EXPECT_EQ(Names(items).count("new.txt"), 1u);
  }
}

TEST_F(ZelTest, KindCodesChooseTheFormatAndUnknownCodesMake7z) {
  struct Case {
    uint32_t kind;
    size_t offset;
    std::string magic;
  };
  // Each case names the bytes a format starts with and where they sit: the tar marker is at offset
  // 257, the others at 0. The unknown code 77 must still produce a 7z archive.
  for (const Case& c : {Case{ZEL_KIND_7Z, 0, "7z\xBC\xAF"}, Case{ZEL_KIND_ZIP, 0, "PK"},
                        Case{ZEL_KIND_TAR, 257, "ustar"}, Case{ZEL_KIND_GZIP, 0, "\x1F\x8B"},
                        Case{77, 0, "7z\xBC\xAF"}}) {
    SCOPED_TRACE(c.kind);
    const std::string archive = tmp_ / ("kind" + std::to_string(c.kind));
    ASSERT_TRUE(lib().Create(archive, c.kind, {src_ + "/a.txt"}, {}, ZEL_UPDATE_ADD, "", "", nullptr, nullptr))
        << lib().LastError();
    EXPECT_EQ(ReadHostFile(archive).substr(c.offset, c.magic.size()), c.magic);
  }
}

TEST_F(ZelTest, SwitchesArePassedTo7Zip) {
  // The switch string is passed on to 7-Zip unchanged. At level 0 the data is stored, which the
  // search below relies on.
  const std::string archive = MakeArchive(src_, "copy.7z", "-mx=0 -ms=off");
  std::vector<media::ListedArchiveItem> items;
  ASSERT_TRUE(lib().List(archive, "", nullptr, items));
  // Stored without compression: the text is readable in the archive.
  EXPECT_NE(ReadHostFile(archive).find("bravo charlie"), std::string::npos);

  // An unknown switch makes Create fail. Only a non-OK code is required, not a particular one.
  EXPECT_FALSE(lib().Create(tmp_ / "bad.7z", ZEL_KIND_7Z, {src_ + "/a.txt"}, {}, ZEL_UPDATE_ADD, "-mnosuch=1", "",
                            nullptr, nullptr));
  EXPECT_NE(lib().LastError(), ZEL_OK);
}

TEST_F(ZelTest, MissingInputFileFailsCreate) {
  // A missing file in the second input list fails the call with the warning code rather than a
  // harder error.
  EXPECT_FALSE(lib().Create(tmp_ / "m.7z", ZEL_KIND_7Z, {src_ + "/a.txt"}, {src_ + "/nothere.txt"}, ZEL_UPDATE_ADD,
                            "", "", nullptr, nullptr));
  EXPECT_EQ(lib().LastError(), ZEL_E_WARNING);
}

TEST_F(ZelTest, WrongPasswordCannotOpenAndWritesNothing) {
  struct Case {
    const char* name;
    const char* switches;
  };
  // The archive is made once with encrypted headers and once with only encrypted data. In both
  // cases a wrong password gives ZEL_E_CANNOT_OPEN for Extract and Test and writes no file.
  for (const Case& c : {Case{"headers", "-mhe=on"}, Case{"data", "-mhe=off"}}) {
    SCOPED_TRACE(c.name);
    const std::string archive = MakeArchive(src_, std::string(c.name) + ".7z", c.switches, "Secret");
    const std::string out = tmp_ / (std::string("out-") + c.name);
    EXPECT_FALSE(lib().Extract(archive, out, nullptr, true, "Wrong", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
    EXPECT_EQ(FilesBelow(out), std::set<std::string>{});
    EXPECT_FALSE(lib().Test(archive, "", nullptr, nullptr));
    EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
    // The password callback supplies the password when none is given.
    EXPECT_TRUE(lib().Extract(archive, out, nullptr, true, "", &GiveSecret, nullptr, nullptr, nullptr))
        << lib().LastError();
    EXPECT_EQ(ReadHostFile(out + "/a.txt"), "alpha");
  }
  // This reuses the encrypted-headers archive from the loop's first case. With the headers
  // encrypted even listing and deleting need the password, and GiveSecret supplies it to List.
  const std::string archive = tmp_ / "headers.7z";
  std::vector<media::ListedArchiveItem> items;
  EXPECT_FALSE(lib().List(archive, "Wrong", nullptr, items));
  EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
  EXPECT_TRUE(lib().List(archive, "", &GiveSecret, items));
  EXPECT_EQ(items.size(), 7u);
  EXPECT_FALSE(lib().Delete(archive, {"a.txt"}, "", nullptr, nullptr));
  EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
}

TEST_F(ZelTest, DamagedArchivesGiveDefinedCodes) {
  // Random data does not compress, so the archive stays close to 1 MiB and its midpoint falls in
  // the packed data. There, XOR-ing 64 bytes with 0x5A gives a data error rather than an open
  // failure.
  const std::string big = MakeSource({{"random.bin", RandomBytes(1 << 20, 7)}, {"a.txt", "alpha"}}, "big");
  const std::string archive = MakeArchive(big, "good.7z");
  const std::string bytes = ReadHostFile(archive);

  std::string corrupt = bytes;
  for (size_t i = 0; i < 64; ++i) corrupt[bytes.size() / 2 + i] ^= 0x5A;
  WriteHostFile(tmp_ / "corrupt.7z", corrupt);
  EXPECT_FALSE(lib().Test(tmp_ / "corrupt.7z", "", nullptr, nullptr));
  EXPECT_EQ(lib().LastError(), ZEL_E_DATA);

  struct Case {
    const char* name;
    std::string data;
  };
  // A third of a valid archive, random bytes and an empty file must all fail List, Extract and
  // Test with ZEL_E_CANNOT_OPEN, as a missing file does below.
  for (const Case& c : {Case{"truncated.7z", bytes.substr(0, bytes.size() / 3)},
                        Case{"garbage.7z", RandomBytes(4096, 9)}, Case{"empty.7z", ""}}) {
    SCOPED_TRACE(c.name);
    WriteHostFile(tmp_ / c.name, c.data);
    std::vector<media::ListedArchiveItem> items;
    EXPECT_FALSE(lib().List(tmp_ / c.name, "", nullptr, items));
    EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
    EXPECT_FALSE(lib().Extract(tmp_ / c.name, tmp_ / "out", nullptr, true, "", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
    EXPECT_FALSE(lib().Test(tmp_ / c.name, "", nullptr, nullptr));
    EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
  }
  std::vector<media::ListedArchiveItem> items;
  EXPECT_FALSE(lib().List(tmp_ / "missing.7z", "", nullptr, items));
  EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
}

TEST_F(ZelTest, UnwritableDestinationFailsWithWriteError) {
  const std::string archive = MakeArchive(src_);
  WriteHostFile(tmp_ / "plain-file", "x");
  // The destination lies below a regular file, so it cannot be created and the call fails with
  // ZEL_E_CANNOT_WRITE.
  EXPECT_FALSE(lib().Extract(archive, tmp_ / "plain-file/out", nullptr, true, "", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_WRITE);
}

TEST_F(ZelTest, ProgressReportsBytesOfTheSelectedItemsAndEndsComplete) {
  // 3 MiB plus 2 MiB makes 5u << 20 = 5242880 bytes. Every report of Test carries that total, no
  // done value exceeds it, and the last one equals it.
  const std::string big = MakeSource({{"r1.bin", RandomBytes(3 << 20, 1)}, {"r2.bin", RandomBytes(2 << 20, 2)}}, "big");
  const std::string archive = MakeArchive(big, "p.7z", "-mx=1");
  t_progress.clear();
  ASSERT_TRUE(lib().Test(archive, "", nullptr, &RecordProgress));
  ASSERT_FALSE(t_progress.empty());
  for (const auto& [done, total] : t_progress) {
    EXPECT_EQ(total, 5u << 20);
    EXPECT_LE(done, total);
  }
  EXPECT_EQ(t_progress.back().first, 5u << 20);

  t_progress.clear();
  const std::vector<std::string> one = {"r2.bin"};
  // Extracting only r2.bin reports a total of 2 MiB, not 5: progress counts only the selected
  // items.
  ASSERT_TRUE(lib().Extract(archive, tmp_ / "out", &one, true, "", nullptr, &RecordProgress, nullptr, nullptr));
  ASSERT_FALSE(t_progress.empty());
  EXPECT_EQ(t_progress.back(), std::make_pair(uint64_t{2u << 20}, uint64_t{2u << 20}));
}

TEST_F(ZelTest, ProgressCallbackStopsALongJobAndEndsTheChild) {
  // Ultra compression of 48 MB of random data takes far longer than the bound.
  const std::string big = MakeSource({{"random.bin", RandomBytes(48 << 20, 3)}}, "big");
  // StopAtOnce refuses the first report. The call must end with ZEL_E_CANCELLED within 5 seconds
  // and leave no 7-Zip child process behind.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lib().Create(tmp_ / "slow.7z", ZEL_KIND_7Z, {big + "/random.bin"}, {}, ZEL_UPDATE_ADD,
                            "-mx=9 -mmt=1", "", &StopAtOnce, nullptr));
  EXPECT_EQ(lib().LastError(), ZEL_E_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ChildProcessCount(), 0);
}

TEST_F(ZelTest, MissingProgramAndBadArguments) {
  {
    // KESTRAWL_7ZIP points to a program that does not exist. The archive file is made to exist, so
    // the failure can only be ZEL_E_NO_PROGRAM; ScopedEnv restores the variable at the end of the
    // block.
    ScopedEnv env("KESTRAWL_7ZIP", tmp_ / "no-such-program");
    std::vector<media::ListedArchiveItem> items;
    const std::string archive = tmp_ / "x.7z";
    WriteHostFile(archive, "x");
    EXPECT_FALSE(lib().List(archive, "", nullptr, items));
    EXPECT_EQ(lib().LastError(), ZEL_E_NO_PROGRAM);
  }
  // Null arguments reach the library only through its C functions directly.
  void* handle = dlopen(BinPath("zel.lib").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  // Each function pointer takes its type from the header's declaration, so the calls below are
  // type-checked against the C contract.
  auto open_list = reinterpret_cast<decltype(&OpenListArchive)>(dlsym(handle, "OpenListArchive"));
  auto extract = reinterpret_cast<decltype(&ExtractArchive)>(dlsym(handle, "ExtractArchive"));
  auto close_list = reinterpret_cast<decltype(&CloseListArchive)>(dlsym(handle, "CloseListArchive"));
  auto last_error = reinterpret_cast<decltype(&GetLastArchiveError)>(dlsym(handle, "GetLastArchiveError"));
  // items and count hold nonzero values before the call, so the checks show that a failing call
  // resets them to null and 0.
  ZelListedItem* items = reinterpret_cast<ZelListedItem*>(&handle);
  uint32_t count = 5;
  EXPECT_EQ(open_list(nullptr, 0, nullptr, 0, 0, 0, nullptr, &items, &count), 0u);
  EXPECT_EQ(last_error(), ZEL_E_ARGUMENT);
  EXPECT_EQ(items, nullptr);
  EXPECT_EQ(count, 0u);
  // A null in place of required arguments must be refused with ZEL_E_ARGUMENT rather than crash
  // the call.
  EXPECT_EQ(extract(u"x.7z", 1, nullptr, nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_error(), ZEL_E_ARGUMENT);
  EXPECT_EQ(close_list(12345), 1);  // unknown handles are ignored
  dlclose(handle);
}

TEST_F(ZelTest, LastErrorIsKeptPerThread) {
  std::vector<media::ListedArchiveItem> items;
  ASSERT_FALSE(lib().List(tmp_ / "missing.7z", "", nullptr, items));
  // The other thread's successful call sets only its own last error to ZEL_OK. After the join, the
  // main thread still sees the ZEL_E_CANNOT_OPEN from its failed listing.
  std::thread other([&] {
    std::vector<media::ListedArchiveItem> mine;
    EXPECT_TRUE(lib().List(MakeArchive(src_), "", nullptr, mine));
    EXPECT_EQ(lib().LastError(), ZEL_OK);
  });
  other.join();
  EXPECT_EQ(lib().LastError(), ZEL_E_CANNOT_OPEN);
}

TEST_F(ZelTest, SevenZipMessagesMapToCodes) {
  struct Case {
    const char* script;
    int code;
  };
  // The stderr text is matched before the exit code: exit 2 gives ZEL_E_OUT_OF_MEMORY, ZEL_E_DATA,
  // ZEL_E_CANNOT_OPEN or ZEL_E_FAILED depending on the message. Without a message, exit 8, 1 and
  // 255 map to their own codes.
  const Case cases[] = {
      {"echo \"ERROR: Can't allocate required memory!\" >&2; exit 2", ZEL_E_OUT_OF_MEMORY},
      {"exit 8", ZEL_E_OUT_OF_MEMORY},
      {"echo 'Command Line Error:' >&2; exit 7", ZEL_E_COMMAND_LINE},
      {"echo 'ERROR: CRC Failed : x' >&2; exit 2", ZEL_E_DATA},
      {"echo 'ERROR: Data Error in encrypted file. Wrong password? : x' >&2; exit 2", ZEL_E_CANNOT_OPEN},
      {"exit 1", ZEL_E_WARNING},
      {"exit 255", ZEL_E_CANCELLED},
      {"echo 'ERROR: something new' >&2; exit 2", ZEL_E_FAILED},
  };
  const std::string archive = tmp_ / "x.7z";
  WriteHostFile(archive, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case installs its own fake program through KESTRAWL_7ZIP, and the variable is restored
    // when the iteration ends.
    ScopedEnv env("KESTRAWL_7ZIP", MakeFakeSevenZip(c.script));
    EXPECT_FALSE(lib().Test(archive, "", nullptr, nullptr));
    EXPECT_EQ(lib().LastError(), c.code);
  }
}

}  // namespace
}  // namespace kestrawl::testing
