// A built setup runs from any host folder, also one whose name cannot be a
// Windows file name (it holds ":"): the simulated machine names such a
// folder by its short alias.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::ZPath;

TEST(HostFolderNameTest, ASetupRunsFromAFolderWithAColonInItsName) {
  BuiltSetup setup;
  const std::string report = setup.dir() / "report.txt";
  setup.WriteScript("Write to Text File: file=" + ZPath(report) + " line=\"ran from $EXEDIR$\"\n");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const fs::path moved = fs::path(setup.dir().path()) / "release 2:1" / "disk:a";
  fs::create_directories(moved);
  fs::copy(setup.out(), moved, fs::copy_options::recursive);

  const std::string log = setup.dir() / "trace.log";
  RunResult r = testing::Run({(moved / "app").string(), "/s", "/l=" + ZPath(log)},
                             {"KESTRAWL_MACHINE=" + setup.machine()});
  EXPECT_EQ(r.exit_code, 0) << r.err << setup.TraceLog(log);
  const std::string trace = setup.TraceLog(log);
  EXPECT_NE(trace.find("</Kestrawl>"), std::string::npos) << trace;
  ASSERT_TRUE(fs::exists(report));
  const std::string text = ReadHostFile(report);
  EXPECT_EQ(text.find(':', text.find(":\\") + 1), std::string::npos) << "a Windows path names the folder: " << text;
}

}  // namespace
}  // namespace kestrawl
