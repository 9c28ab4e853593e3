// Taking the machine's installation lock in a run that is not silent: the
// run waits with the progress text saying so while the wizard's loop turns,
// goes on once the other engine lets the lock go, and otherwise gives up
// after INSTALLWAIT seconds with 1618, its reason traced, and stays refused.
#include "script/installation_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/sim/sim_machine.h"
#include "script/worker_protocol.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

class InstallationLockWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    other_ = platform::sim::SimMachine::Open(fixture_.machine().dir());
    ASSERT_EQ(other_->System().TryLockInstallation(), platform::err::kSuccess);
    ASSERT_FALSE(IsSilent(fixture_.engine()));
    fixture_.vars().AssignVariable("INSTALLWAIT", "10", "test");
  }

  ScriptFixture fixture_;
  // Another engine on the same machine, holding the lock.
  std::unique_ptr<platform::sim::SimMachine> other_;
};

TEST_F(InstallationLockWaitTest, WaitsWithItsProgressTextAndGoesOnOnceTheOtherEngineEnds) {
  std::atomic<bool> saw_waiting{false};
  std::thread other_engine([&] {
    for (int i = 0; i < 400 && !saw_waiting; ++i) {
      saw_waiting = fixture_.vars().GetVariable("VELK_thProgressText") == kWaitingForInstallationText;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    other_->System().ReleaseInstallationLock();
  });
  const bool held = HoldInstallationLock(fixture_.engine(), fixture_.run());
  other_engine.join();
  EXPECT_TRUE(saw_waiting);
  EXPECT_TRUE(held);
  EXPECT_EQ(fixture_.run().change.installation_lock, InstallationLockState::kHeld);
  EXPECT_FALSE(fixture_.engine().failed);
  EXPECT_EQ(other_->System().TryLockInstallation(), platform::err::kInstallAlreadyRunning);
}

TEST_F(InstallationLockWaitTest, GivesUpAfterTheWaitWithInstallerBusyAndStaysRefused) {
  fixture_.vars().AssignVariable("INSTALLWAIT", "0", "test");
  EXPECT_FALSE(HoldInstallationLock(fixture_.engine(), fixture_.run()));
  EXPECT_EQ(fixture_.engine().exit_code, kExitInstallBusy);
  EXPECT_TRUE(fixture_.engine().failed);
  EXPECT_TRUE(fixture_.run().end_requested);
  // Refused once, refused for the rest of the run, even with the lock free.
  other_->System().ReleaseInstallationLock();
  EXPECT_FALSE(HoldInstallationLock(fixture_.engine(), fixture_.run()));
  EXPECT_EQ(fixture_.run().change.installation_lock, InstallationLockState::kRefused);
}

}  // namespace
}  // namespace kestrawl::script
