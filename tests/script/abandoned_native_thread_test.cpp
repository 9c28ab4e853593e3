// A native engine thread that stays silent after a cancellation is
// abandoned by the watchdog. The rollback that follows runs while that
// thread is still alive, and whatever the thread does afterwards must not
// reach the run: its undo entries, the trace log and the variables stay as
// the rollback left them.
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fault_injection.h"
#include "script/native_host.h"
#include "support/script_fixture.h"

namespace kestrawl::engine::native {
namespace {

using namespace std::chrono_literals;
namespace fs = platform;

constexpr const char* kStalledFolder = "C:\\Stall\\Here";

// Shared by the test and the blocked worker, so the worker never reaches
// into the test's stack.
struct Stall {
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false;
  bool released = false;
  long worker_tid = 0;
};

// Looking up the stalled folder blocks (once) until the test releases it,
// after marking the run cancelled: a thread that hangs and reports nothing.
class StallingFiles : public fs::FileSystemWrapper {
 public:
  StallingFiles(fs::FileSystem& target, std::shared_ptr<Stall> stall, script::VariableStore** vars)
      : fs::FileSystemWrapper(target), stall_(std::move(stall)), vars_(vars) {}
  fs::Win32Error GetEntry(const std::string& path, fs::FileEntry* entry) override {
    if (path == kStalledFolder && !stalled_) {
      stalled_ = true;
      (*vars_)->AssignVariable("VELK_IsCancelled", "TRUE", "test");
      std::unique_lock lock(stall_->mu);
      stall_->reached = true;
      stall_->worker_tid = static_cast<long>(syscall(SYS_gettid));
      stall_->cv.notify_all();
      stall_->cv.wait(lock, [&] { return stall_->released; });
    }
    return fs::FileSystemWrapper::GetEntry(path, entry);
  }

 private:
  std::shared_ptr<Stall> stall_;
  script::VariableStore** vars_;
  bool stalled_ = false;
};

TEST(AbandonedNativeThreadTest, LaterWorkOfAnAbandonedThreadDoesNotReachTheRun) {
  testing::ScriptFixture f;
  auto stall = std::make_shared<Stall>();
  script::VariableStore* vars = nullptr;
  StallingFiles files(f.machine().Files(), stall, &vars);
  fs::PlatformWithFiles platform(f.machine(), files);
  f.UsePlatform(platform);
  f.SetScript({});
  script::EngineContext& engine = f.engine();
  script::RunState& run = f.run();
  vars = &engine.variables;
  const std::string trace_path = "C:\\trace.log";
  engine.log.SetPath(trace_path);
  const std::pair<const char*, const char*> start[] = {
      {"NATIVE_ENGINE", "TRUE"}, {"VELK_IsCancelled", "FALSE"}, {"ABORTONERROR", "FALSE"}, {"ABORTEDONERROR", "FALSE"}};
  for (const auto& [name, value] : start) vars->DeclareVariable(name, value, "test");

  // A plan whose first change hangs; the wait gives up on it.
  run.native.plan.push_back({"Create Folder", 1, kStalledFolder, "Win32"});
  run.native.plan_total = 1024;
  ASSERT_TRUE(RecordOrApply(engine, run, "DELAYEDINSTALL", 0, "", false));
  {
    std::unique_lock lock(stall->mu);
    ASSERT_TRUE(stall->reached);
  }
  EXPECT_EQ(run.native.result, 0);

  // The rollback runs while the abandoned thread still hangs.
  ASSERT_TRUE(RecordOrApply(engine, run, "ROLLBACK", 0, "", false));
  const std::string trace_after_rollback = [&] {
    std::string text;
    kestrawl::platform::IgnoreError(f.machine().Files().ReadWholeFile(trace_path, &text));
    return text;
  }();
  const std::string progress = vars->GetVariable("NATIVE_PROGRESS");
  const std::string cancelled = vars->GetVariable("VELK_IsCancelled");
  ASSERT_TRUE(run.native.pending.empty());
  const int result = run.native.result;

  // Let the abandoned thread go on, and wait until it has ended.
  {
    std::lock_guard lock(stall->mu);
    stall->released = true;
  }
  stall->cv.notify_all();
  const std::string task = "/proc/self/task/" + std::to_string(stall->worker_tid);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(std::filesystem::exists(task)) << "the abandoned thread did not end";

  // It logged nothing into the run, wrote no trace line, moved no variable.
  EXPECT_TRUE(run.native.pending.empty()) << run.native.pending.size() << " undo entries appeared";
  EXPECT_EQ(run.native.result, result);
  std::string trace;
  kestrawl::platform::IgnoreError(f.machine().Files().ReadWholeFile(trace_path, &trace));
  EXPECT_EQ(trace, trace_after_rollback);
  EXPECT_EQ(vars->GetVariable("NATIVE_PROGRESS"), progress);
  EXPECT_EQ(vars->GetVariable("VELK_IsCancelled"), cancelled);
  EXPECT_EQ(run.bitness, "Win32");
}

}  // namespace
}  // namespace kestrawl::engine::native
