// The installation lock of a simulated machine: one holder at a time among
// the machine's users (each SimMachine stands for one engine process), kept
// until released or the holder goes away, and taken again at once by its
// own holder.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sim/sim_machine.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

using testing::TempDir;

TEST(SimInstallationLockTest, OneHolderAtATimeUntilReleasedOrGone) {
  TempDir tmp;
  const std::string dir = tmp / "machine";
  std::unique_ptr<SimMachine> first = SimMachine::Open(dir);
  std::unique_ptr<SimMachine> second = SimMachine::Open(dir);

  EXPECT_EQ(first->System().TryLockInstallation(), err::kSuccess);
  EXPECT_EQ(first->System().TryLockInstallation(), err::kSuccess);  // held already
  EXPECT_EQ(second->System().TryLockInstallation(), err::kInstallAlreadyRunning);

  first->System().ReleaseInstallationLock();
  EXPECT_EQ(second->System().TryLockInstallation(), err::kSuccess);
  EXPECT_EQ(first->System().TryLockInstallation(), err::kInstallAlreadyRunning);

  // A holder that goes away (an engine that ends or is killed) frees it.
  second.reset();
  EXPECT_EQ(first->System().TryLockInstallation(), err::kSuccess);
  EXPECT_EQ(SystemMessage(err::kInstallAlreadyRunning),
            "Another installation is already in progress. Complete that installation before proceeding with this "
            "install.");
}

}  // namespace
}  // namespace kestrawl::platform::sim
