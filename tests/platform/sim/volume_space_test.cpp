// Free space of a simulated drive with a size: the size less the clusters
// its files occupy.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

TEST(VolumeSpaceTest, FreeSpaceIsTheSizeLessTheClustersOfTheFiles) {
  testing::TempDir dir;
  auto m = SimMachine::Open(dir / "machine");
  m->Store().SetFact("drive.c.total", "1000000000");
  FileSystem& files = m->Files();
  uint64_t free_before = 0, total = 0, free_bytes = 0;
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_before, &total), 0u);
  EXPECT_EQ(total, 1000000000u);
  ASSERT_EQ(files.CreateFolderTree("C:\\Data"), 0u);

  struct Step {
    const char* what;
    std::function<void()> act;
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
    ASSERT_EQ(files.GetVolumeSpace("C:\\Data\\", &free_bytes, &total), 0u);
    EXPECT_EQ(free_before - free_bytes, step.used) << step.what;
  }

  // A drive whose free space is a fact keeps it; a full drive has 0 free.
  m->Store().SetFact("drive.c.free", "1234");
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  EXPECT_EQ(free_bytes, 1234u);
  m->Store().SetFact("drive.c.free", "");
  m->Store().SetFact("drive.c.total", "4096");
  ASSERT_EQ(files.GetVolumeSpace("C:\\", &free_bytes, &total), 0u);
  EXPECT_EQ(free_bytes, 0u);
}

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

}  // namespace
}  // namespace kestrawl::platform::sim
