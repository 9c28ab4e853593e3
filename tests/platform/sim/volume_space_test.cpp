// Free space of a simulated drive with a size: the size less the clusters
// its files occupy, kept as a counter that writes which do not fit cannot
// pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

// The starting free space is read before the folder is made, and each step's `used` is counted
// from that point, so the first step's 0 also shows that creating C:\Data takes no cluster.
TEST(VolumeSpaceTest, FreeSpaceIsTheSizeLessTheClustersOfTheFiles) {
  testing::TempDir dir;
  auto m = SimMachine::Open(dir / "machine");
  // The size comes from the machine's store, and GetVolumeSpace reports it back unchanged as the
  // total.
  m->Store().SetFact("drive.c.total", "1000000000");
  FileSystem& files = m->Files();
  uint64_t free_before = 0, total = 0, free_bytes = 0;
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_before, &total), 0u);
  EXPECT_EQ(total, 1000000000u);
  ASSERT_EQ(files.CreateFolderTree("C:\\Data"), 0u);

  struct Step {
    const char* what;
    std::function<void()> act;
    // The total since free_before, not the change made by this one step: after the 4097-byte file
    // it is 1 + 2 = 3 clusters.
    uint64_t used;  // bytes more than before
  };
  const Step steps[] = {
      {"an empty file takes no cluster", [&] { ASSERT_EQ(files.WriteWholeFile("C:\\Data\\empty", ""), 0u); }, 0},
      {"one byte takes a cluster", [&] { ASSERT_EQ(files.WriteWholeFile("C:\\Data\\one", "x"), 0u); }, 4096},
      {"4097 bytes take two", [&] { ASSERT_EQ(files.WriteWholeFile("C:\\Data\\two", std::string(4097, 'y')), 0u); },
       3 * 4096},
      {"a second name of a file takes nothing",
       [&] { ASSERT_EQ(files.CreateHardLink("C:\\Data\\two-again", "C:\\Data\\two"), 0u); }, 3 * 4096},
      {"deleting gives the clusters back", [&] { ASSERT_EQ(files.DeleteFile("C:\\Data\\one"), 0u); }, 2 * 4096},
  };
  for (const Step& step : steps) {
    step.act();
    // The space is asked for through a folder path on the drive, so any path on C: reports the
    // whole drive's figures.
    ASSERT_EQ(files.GetVolumeSpace("C:\\Data\\", &free_bytes, &total), 0u);
    // For example, the hard link leaves 3 * 4096 bytes in use, because the clusters belong to the
    // file and not to its names, and deleting "one" then brings the total down to 2 * 4096.
    EXPECT_EQ(free_before - free_bytes, step.used) << step.what;
  }

  // A drive whose free space is a fact keeps it; a full drive has 0 free.
  m->Store().SetFact("drive.c.free", "1234");
  // A "drive.c.free" fact is reported as it stands, with no count of the files behind it.
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  EXPECT_EQ(free_bytes, 1234u);
  m->Store().SetFact("drive.c.free", "");
  // Two clusters (8192 bytes) are still in use, which is more than the 4096-byte size, so free
  // space is reported as 0 and does not wrap below zero.
  m->Store().SetFact("drive.c.total", "4096");
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  EXPECT_EQ(free_bytes, 0u);
}

// Each profile gets a fresh machine, whose own starting files take part of the drive, so free
// space is checked to be below the total but within 64 MiB of it.
TEST(VolumeSpaceTest, NewMachinesHaveTheirProfilesDriveSize) {
  const std::pair<const char*, uint64_t> sizes[] = {
      {"win10", 511ull << 30}, {"win7-32", 250ull << 30}, {"server2019", 127ull << 30}};
  for (const auto& [profile, size] : sizes) {
    testing::TempDir dir;
    InitOptions options;
    options.profile = profile;
    SimMachine::Init(dir / "machine", options);
    auto m = SimMachine::Open(dir / "machine");
    uint64_t free_bytes = 0, total = 0;
    ASSERT_EQ(m->Files().GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
    EXPECT_EQ(total, size) << profile;
    EXPECT_LT(free_bytes, total) << profile;
    EXPECT_GT(free_bytes, total - (64u << 20)) << profile;
  }
}


// The cluster size that every expected figure below is a multiple of.
constexpr uint64_t kCluster = 4096;

uint64_t FreeBytes(FileSystem& files) {
  uint64_t free_bytes = 0, total = 0;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_EQ(files.GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  return free_bytes;
}

// Sizes drive C: so that exactly `clusters` clusters are free.
void LeaveFree(SimMachine& m, uint64_t clusters) {
  uint64_t used = 0;
  // RecountSpace walks the drive and returns the bytes its files take, so this size leaves exactly
  // `clusters` clusters free: with 8 clusters the total is used + 32768.
  ASSERT_EQ(m.SimFiles().RecountSpace('C', &used), 0u);
  m.Store().SetFact("drive.c.total", std::to_string(used + clusters * kCluster));
}

// Win32 error 112 is the disk-full code. Each case's free count is absolute, and with 8 clusters
// free the cases run as follows: a takes 8 (0 left); overwriting it with 3 leaves 5; c takes 4 (1
// left); the 5-cluster copy over a would need 2 more and fails; ...; the move of c over "theirs"
// frees theirs' 2 clusters (4 left); the copy then grows theirs from 4 to 5 (3 left).
TEST(VolumeSpaceTest, WritesThatDoNotFitFailWithDiskFull) {
  testing::TempDir dir;
  auto m = SimMachine::Open(dir / "machine");
  FileSystem& files = m->Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Data"), 0u);
  ASSERT_EQ(files.CreateFolderTree("C:\\Other"), 0u);
  // A source outside the sized drive, for copies.
  const std::string outside = dir / "five-clusters";
  // The source is written straight to the host outside drive C:, so it never counts against the
  // sized drive.
  std::ofstream(outside) << std::string(5 * kCluster, 's');
  const std::string source = m->SimFiles().WindowsPathOf(outside);
  // Sized after both folders exist, so the folders are part of the counted use.
  LeaveFree(*m, 8);
  // A second process on the same machine.
  auto other = SimMachine::Open(dir / "machine");

  // Returns the Open error if there is one, otherwise the result of the write, so a failing append
  // shows up as 112.
  auto append = [&](const char* path, size_t bytes) {
    std::unique_ptr<File> file;
    if (Win32Error e = files.Open(path, OpenMode::kAppend, ShareMode::kShared, &file)) return e;
    return file->Write(std::string(bytes, 'a').data(), bytes);
  };
  struct Case {
    const char* what;
    std::function<Win32Error()> act;
    Win32Error expected;
    uint64_t free_clusters;  // afterwards
  };
  auto write = [&](const char* path, uint64_t bytes) { return files.WriteWholeFile(path, std::string(bytes, 'w')); };
  const Case cases[] = {
      {"a write that fits exactly", [&] { return write("C:\\Data\\a", 8 * kCluster); }, 0, 0},
      {"one byte over", [&] { return write("C:\\Data\\b", 1); }, 112, 0},
      {"appending one byte over", [&] { return append("C:\\Data\\a", 1); }, 112, 0},
      {"overwriting with a smaller file", [&] { return write("C:\\Data\\a", 3 * kCluster); }, 0, 5},
      {"another file", [&] { return write("C:\\Data\\c", 4 * kCluster); }, 0, 1},
      {"a copy over a smaller file that does not fit", [&] { return files.CopyFile(source, "C:\\Data\\a", false); },
       112, 1},
      {"the target of that copy is left as it was",
       [&] {
         FileEntry e;
         // Folds the check into an error value: 1 if the lookup fails, 2 if the size changed, 0 if
         // a is still 3 clusters, so the failed copy is shown to have left its target untouched.
         return files.GetEntry("C:\\Data\\a", &e) ? 1u : e.size == 3 * kCluster ? 0u : 2u;
       },
       0, 1},
      {"overwriting with a larger file that fits", [&] { return write("C:\\Data\\a", 4 * kCluster); }, 0, 0},
      {"a second name takes nothing", [&] { return files.CreateHardLink("C:\\Other\\a-too", "C:\\Data\\a"); }, 0, 0},
      {"a rename on the drive takes nothing", [&] { return files.MoveFile("C:\\Data\\c", "C:\\Other\\c", 0); }, 0, 0},
      {"deleting one of two names frees nothing", [&] { return files.DeleteFile("C:\\Data\\a"); }, 0, 0},
      {"deleting the last name frees the file", [&] { return files.DeleteFile("C:\\Other\\a-too"); }, 0, 4},
      {"a file another process writes counts",
       [&] { return other->Files().WriteWholeFile("C:\\Other\\theirs", std::string(kCluster + 1, 't')); }, 0, 2},
      {"so a write that fitted before does not", [&] { return write("C:\\Data\\d", 3 * kCluster); }, 112, 2},
      {"a move replacing a file frees the file replaced",
       [&] { return files.MoveFile("C:\\Other\\c", "C:\\Other\\theirs", move::kReplaceExisting); }, 0, 4},
      {"a copy over a smaller file that fits", [&] { return files.CopyFile(source, "C:\\Other\\theirs", false); }, 0,
       3},
  };
  // Every case is checked through this handle and through the second process's handle.
  for (const Case& c : cases) {
    EXPECT_EQ(c.act(), c.expected) << c.what;
    EXPECT_EQ(FreeBytes(files), c.free_clusters * kCluster) << c.what;
    EXPECT_EQ(FreeBytes(other->Files()), c.free_clusters * kCluster) << c.what << " (second process)";
  }
  // The counter agrees with a walk of the drive.
  const uint64_t counted = FreeBytes(files);
  uint64_t used = 0;
  // The walk rewrites the counter from what is on the drive, so equal free space before and after
  // means the running counter had not drifted.
  ASSERT_EQ(m->SimFiles().RecountSpace('C', &used), 0u);
  EXPECT_EQ(FreeBytes(files), counted);
}

TEST(VolumeSpaceTest, TheCounterOutlivesTheMachineHandleAndARecountSeesHostWrites) {
  testing::TempDir dir;
  uint64_t free_before = 0;
  {
    auto m = SimMachine::Open(dir / "machine");
    // 10 clusters free, less the 2 of the kept file, leaves the 8 checked below.
    LeaveFree(*m, 10);
    ASSERT_EQ(m->Files().WriteWholeFile("C:\\kept", std::string(2 * kCluster, 'k')), 0u);
    free_before = FreeBytes(m->Files());
    ASSERT_EQ(free_before, 8 * kCluster);
  }
  // Written on the host, unseen by the machine: the stored counter is used
  // as it is, without a walk, until something recounts.
  std::ofstream(dir / "machine/drive_c/behind") << std::string(kCluster, 'h');
  auto m = SimMachine::Open(dir / "machine");
  // The reopened machine reads the stored counter instead of walking the drive, so the host file
  // is not yet counted.
  EXPECT_EQ(FreeBytes(m->Files()), free_before);
  uint64_t used = 0;
  // The walk finds the host file's one cluster.
  ASSERT_EQ(m->SimFiles().RecountSpace('C', &used), 0u);
  EXPECT_EQ(FreeBytes(m->Files()), free_before - kCluster);
  // A host path handed out makes the next use recount.
  std::string host;
  // Giving out a host path marks the drive for a recount, so the next query picks up whatever the
  // caller wrote there: two host clusters by now.
  ASSERT_EQ(m->Files().GetNativePath("C:\\behind-too", &host), 0u);
  std::ofstream(host) << std::string(kCluster, 'h');
  EXPECT_EQ(FreeBytes(m->Files()), free_before - 2 * kCluster);
  // Drives without a size are not accounted.
  EXPECT_EQ(m->SimFiles().RecountSpace('Z', &used), err::kNotSupported);
}

TEST(VolumeSpaceTest, InitTakesDriveSizes) {
  // Accepted forms are a drive letter (a lower-case one is upper-cased), '=', a non-zero number
  // and an optional k, M or G suffix. Zero, an empty number, a T suffix, a sign, a missing '=', a
  // digit as the drive, and values too large for the parser all give nullopt.
  const std::pair<const char*, std::optional<std::pair<char, uint64_t>>> texts[] = {
      {"C=4096", std::make_pair('C', uint64_t{4096})},
      {"c=4k", std::make_pair('C', uint64_t{4096})},
      {"C=3M", std::make_pair('C', uint64_t{3} << 20)},
      {"D=2G", std::make_pair('D', uint64_t{2} << 30)},
      {"C=0", std::nullopt},
      {"C=", std::nullopt},
      {"C=4T", std::nullopt},
      {"C=-1", std::nullopt},
      {"C4M", std::nullopt},
      {"1=4M", std::nullopt},
      {"C=99999999999999999999", std::nullopt},
      {"C=9000000000G", std::nullopt},
  };
  for (const auto& [text, expected] : texts) EXPECT_EQ(ParseDriveSize(text), expected) << text;

  testing::TempDir dir;
  InitOptions options;
  // 4 << 20 is 4 MiB; the new machine's own files take part of it but less than 1 MiB.
  options.drive_sizes['C'] = 4 << 20;
  SimMachine::Init(dir / "machine", options);
  auto m = SimMachine::Open(dir / "machine");
  uint64_t free_bytes = 0, total = 0;
  ASSERT_EQ(m->Files().GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  EXPECT_EQ(total, 4u << 20);
  EXPECT_LT(free_bytes, total);
  EXPECT_GT(free_bytes, 3u << 20);

  options.force = true;
  options.drive_sizes = {{'D', 1 << 20}};
  // With the sizes naming only D, Init throws even though force is set.
  EXPECT_THROW(SimMachine::Init(dir / "other", options), std::runtime_error);
}

}  // namespace
}  // namespace kestrawl::platform::sim
