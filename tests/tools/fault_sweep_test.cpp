// Fault sweep: an installation and a removal of a small product, run again
// and again with one call into the machine failing — the 1st, the 2nd, ...
// up to the last call the operation makes — with access denied, disk full
// or a file in use. After each run the machine is either completely changed
// and the exit code says success, or the exit code says failure and:
//   - an installation left the machine exactly as before;
//   - a removal left the product removable: removing it again (without the
//     fault) leaves the machine exactly as before the installation.
//
// The engine's test hook KESTRAWL_TEST_FAIL_AT_CALL=N:CODE makes its Nth call
// fail. Every N runs once, the error kinds taking turns;
// KESTRAWL_FAULT_SWEEP_FULL=1 (make fault-sweep FULL=1) runs every N with
// every kind. It stops at the first run that breaks the rule above and names
// the call and the error; the engine's error stream names the failed call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "base/number_text.h"
#include "base/text.h"
#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;

constexpr int kPayloadFiles = 4;
constexpr uint32_t kErrorKinds[] = {5, 112, 32};  // access denied, disk full, in use

std::string PayloadText(int i) { return "payload " + std::to_string(i); }

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kPayloadFiles; ++i) setup_.WriteProjectFile("files/f" + std::to_string(i) + ".txt", PayloadText(i));
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "If: variable=REMOVE operator=4 value=TRUE\n"
        "  Apply Changes: result=RESULT remove=TRUE\n"
        "Else\n"
        "  If: variable=MAINTENANCE operator=4 value=FALSE\n"
        "    Set Variable: variable=TARGETDIR value=\"C:\\Sweep\\App\\\"\n"
        "    Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
        "    Install Files: source=files\\* destination=$TARGETDIR$\n"
        "    Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Sweep Tests\\App\" value_name=Dir "
        "data=$TARGETDIR$ string_type=TRUE\n"
        "    Create Shortcut: target=$TARGETDIR$f1.txt name=\"Sweep\" "
        "folder=\"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Sweep\"\n"
        "    Apply Changes: result=RESULT apply_plan=TRUE\n"
        "  End\n"
        "End\n",
        "", "Sweep Test");
    RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = setup_.Kestrawl({"machine", "init"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    clean_ = setup_.CopyMachine("clean");
    clean_snapshot_ = setup_.Snapshot();
  }


  // What is wrong with the installed product ("" when it is complete).
  std::string InstalledDamage() {
    for (int i = 0; i < kPayloadFiles; ++i) {
      const std::string path = setup_.HostC("Sweep/App/f" + std::to_string(i) + ".txt");
      if (!fs::exists(path) || ReadHostFile(path) != PayloadText(i)) return "missing or wrong: " + path;
    }
    RunResult r = setup_.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Sweep Tests\\App", "Dir"});
    if (r.out.find("C:\\Sweep\\App\\") == std::string::npos) return "registry value missing";
    if (!fs::exists(setup_.HostC("ProgramData/Microsoft/Windows/Start Menu/Programs/Sweep/Sweep.lnk")))
      return "shortcut missing";
    r = setup_.Kestrawl({"machine", "programs"});
    if (r.out.find("Sweep Test") == std::string::npos) return "not registered";
    return "";
  }

  RunResult Install(const std::vector<std::string>& env = {}) { return setup_.Run({"/s"}, env); }
  RunResult Remove(const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {testing::BinPath("kestrawl"), "machine", "uninstall", "Sweep Test", "--silent"};
    std::vector<std::string> environment = {"KESTRAWL_MACHINE=" + setup_.machine()};
    environment.insert(environment.end(), env.begin(), env.end());
    return testing::Run(args, environment);
  }

  // The calls an operation makes without a fault.
  int CountCalls(const std::function<RunResult(const std::vector<std::string>&)>& operation) {
    const std::string count_file = setup_.dir() / "calls.txt";
    const RunResult r = operation({"KESTRAWL_TEST_COUNT_CALLS=" + count_file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return base::ParseInteger<int>(base::Trim(ReadHostFile(count_file))).value_or(0);
  }

  // The (call, error) pairs to run.
  static std::vector<std::pair<int, uint32_t>> Faults(int calls) {
    const char* full = std::getenv("KESTRAWL_FAULT_SWEEP_FULL");
    const bool every_kind = full != nullptr && std::string(full) == "1";
    std::vector<std::pair<int, uint32_t>> faults;
    for (int n = 1; n <= calls; ++n) {
      if (every_kind) {
        for (uint32_t code : kErrorKinds) faults.emplace_back(n, code);
      } else {
        faults.emplace_back(n, kErrorKinds[n % std::size(kErrorKinds)]);
      }
    }
    return faults;
  }
  static std::string FaultEnv(int n, uint32_t code) {
    return "KESTRAWL_TEST_FAIL_AT_CALL=" + std::to_string(n) + ":" + std::to_string(code);
  }

  BuiltSetup setup_{"app"};
  std::string clean_;
  std::string clean_snapshot_;
};

TEST_F(FaultSweepTest, InstallationEndsCompleteOrLeavesTheMachineAsBefore) {
  const int calls = CountCalls([&](const std::vector<std::string>& env) { return Install(env); });
  ASSERT_GT(calls, 10);
  for (const auto& [n, code] : Faults(calls)) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails with " + std::to_string(code));
    setup_.RestoreMachine(clean_);
    const RunResult r = Install({FaultEnv(n, code)});
    if (r.exit_code == 0) {
      ASSERT_EQ(InstalledDamage(), "") << "exit 0 but not installed";
    } else {
      ASSERT_NE(r.exit_code, -1) << "the engine crashed: " << r.err;
      ASSERT_EQ(testing::SnapshotDifference(clean_snapshot_, setup_.Snapshot()), "")
          << "exit " << r.exit_code << " but the machine was changed: " << r.err;
    }
  }
}

TEST_F(FaultSweepTest, RemovalEndsRemovedOrStaysRemovable) {
  ASSERT_EQ(Install().exit_code, 0);
  ASSERT_EQ(InstalledDamage(), "");
  const std::string installed = setup_.CopyMachine("installed");
  const int calls = CountCalls([&](const std::vector<std::string>& env) { return Remove(env); });
  ASSERT_GT(calls, 10);
  ASSERT_EQ(setup_.Snapshot(), clean_snapshot_);
  for (const auto& [n, code] : Faults(calls)) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails with " + std::to_string(code));
    setup_.RestoreMachine(installed);
    const RunResult faulted = Remove({FaultEnv(n, code)});
    RunResult again;
    if (faulted.exit_code != 0) {
      ASSERT_NE(faulted.exit_code, -1) << "the engine crashed: " << faulted.err;
      again = Remove();
      ASSERT_EQ(again.exit_code, 0) << "the product cannot be removed after a failed removal: " << faulted.err
                                    << again.out << again.err;
    }
    // What could not go at once (a folder moved aside) goes at the restart.
    ASSERT_EQ(setup_.Kestrawl({"machine", "reboot"}).exit_code, 0);
    ASSERT_EQ(testing::SnapshotDifference(clean_snapshot_, setup_.Snapshot()), "")
        << faulted.out << faulted.err << again.out << again.err;
  }
}

}  // namespace
}  // namespace kestrawl
