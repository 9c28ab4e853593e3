// The native engine thread's work driven through a fake host: the trace
// lines around a single change and a recorded plan, the plan's entries run
// in their own bitness, and a thread whose link was cut reaches its host no
// more.
#include "engine/native/native_engine.h"

#include <memory>

#include "engine/native/kinds_fixture.h"

namespace kestrawl::engine::native {
namespace {

using ThreadWorkTest = KindsTest;

TEST_F(ThreadWorkTest, SingleChangesAndPlansRunBetweenTheirTraceLines) {
  RunThreadWork(native_, "Create Folder", 1, "C:\\KwOne");
  EXPECT_EQ(run_.native.result, 1);
  EXPECT_TRUE(files().FolderExists("C:\\KwOne"));
  EXPECT_EQ(host_.trace, (std::vector<std::string>{"      <NATIVE INSTALL>", "        <Create Folder>",
                                                   "        < C:\\KwOne >", "        </Create Folder>",
                                                   "      </NATIVE INSTALL>"}));

  host_.trace.clear();
  RecordChange(files(), run_.native, "Create Folder", 2, "C:\\KwPlan\\A", "x64");
  RecordChange(files(), run_.native, "Create Folder", 3, "C:\\KwPlan\\B", "Win32");
  run_.bitness = "ia64";
  RunThreadWork(native_, "DELAYEDINSTALL", 0, "");
  EXPECT_EQ(run_.native.result, 1);
  EXPECT_TRUE(files().FolderExists("C:\\KwPlan\\A"));
  EXPECT_TRUE(files().FolderExists("C:\\KwPlan\\B"));
  EXPECT_EQ(host_.trace, (std::vector<std::string>{
                             "      <NATIVE DELAYEDINSTALL>", "        <Create Folder>", "        < C:\\KwPlan\\A >",
                             "        </Create Folder>", "        <Create Folder>", "        < C:\\KwPlan\\B >",
                             "        </Create Folder>", "      </NATIVE DELAYEDINSTALL>"}));
  // Each entry was logged in the bitness it was recorded in; the run's own
  // bitness and progress total are back afterwards.
  const PendingUndo& pending = run_.native.pending;
  ASSERT_GE(pending.bitness.size(), 2u);
  EXPECT_EQ(pending.bitness[pending.size() - 2], "x64");
  EXPECT_EQ(pending.bitness.back(), "Win32");
  EXPECT_EQ(run_.bitness, "ia64");
}

TEST_F(ThreadWorkTest, AnAbandonedThreadReachesItsHostNoMore) {
  auto link = std::make_shared<RunLink>();
  NativeState state;
  std::string bitness = "Win32";
  NativeRun thread(host_, engine_platform_, state, bitness, link);
  link->Cut();
  SetVar("NATIVE_PROGRESS", "5");
  const auto settings = host_.settings;
  for (const char* kind : {"Create Folder", "ROLLBACK"}) {
    SCOPED_TRACE(kind);
    RunThreadWork(thread, kind, 1, "C:\\KwAbandoned");
    bool retry = true;
    EXPECT_TRUE(thread.ErrorPrompt("Access is denied.", 5, &retry));
    EXPECT_FALSE(retry);
  }
  EXPECT_TRUE(host_.trace.empty());
  EXPECT_TRUE(host_.reports.empty());
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_EQ(host_.settings, settings);
}

}  // namespace
}  // namespace kestrawl::engine::native
