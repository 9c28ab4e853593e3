// A native installation killed with SIGKILL at points spread over its whole
// run (start-up, media, plan, placement, cache writing, registration): the
// same setup run again must end with the product installed, and removing it
// then must leave the machine exactly as it was before the first run.
//
// The engine's test hook KESTRAWL_TEST_KILL_AT_CALL kills it at its Nth call
// into the machine; a first run counts the calls an uninterrupted
// installation makes, and the kill points are spread evenly over them.
#include <gtest/gtest.h>

#include <filesystem>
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

constexpr int kPayloadFiles = 12;
constexpr int kKillPoints = 50;

std::string PayloadText(int i) { return "payload file " + std::to_string(i) + " " + std::string(200 + i, 'x'); }

class KillRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kPayloadFiles; ++i)
      setup_.WriteProjectFile("files/" + std::string(i % 2 ? "bin/" : "data/") + "f" + std::to_string(i) + ".txt",
                              PayloadText(i));
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "If: variable=REMOVE operator=4 value=TRUE\n"
        "  Apply Changes: result=RESULT remove=TRUE\n"
        "Else\n"
        "  If: variable=MAINTENANCE operator=4 value=FALSE\n"
        "    Set Variable: variable=TARGETDIR value=\"C:\\Kill Test\\App\\\"\n"
        "    Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
        "    Install Files: source=files\\bin\\* destination=$TARGETDIR$\n"
        "    Install Files: source=files\\data\\* destination=$TARGETDIR$Data\n"
        "    Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Kill Tests\\App\\Deep\" value_name=Dir "
        "data=$TARGETDIR$ string_type=TRUE\n"
        "    Create Shortcut: target=$TARGETDIR$f1.txt name=\"Kill Test\" "
        "folder=\"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Kill Test\"\n"
        "    Create Folder: folder=\"C:\\Kill Test\\App\\Logs\\Old\"\n"
        "    Apply Changes: result=RESULT apply_plan=TRUE\n"
        "  End\n"
        "End\n",
        "", "Kill Test");
    RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = setup_.Kestrawl({"machine", "init"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    clean_ = setup_.CopyMachine("clean");
  }

  // What is wrong with the installed product ("" when it is complete).
  std::string InstalledDamage() {
    for (int i = 0; i < kPayloadFiles; ++i) {
      const std::string path = setup_.HostC(std::string("Kill Test/App/") + (i % 2 ? "" : "Data/") + "f" +
                                            std::to_string(i) + ".txt");
      if (!fs::exists(path)) return "missing " + path;
      if (ReadHostFile(path) != PayloadText(i)) return "wrong content in " + path;
    }
    RunResult r = setup_.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Kill Tests\\App\\Deep", "Dir"});
    if (r.out.find("C:\\Kill Test\\App\\") == std::string::npos) return "registry value missing: " + r.out + r.err;
    if (!fs::exists(setup_.HostC("ProgramData/Microsoft/Windows/Start Menu/Programs/Kill Test/Kill Test.lnk")))
      return "shortcut missing";
    r = setup_.Kestrawl({"machine", "programs"});
    if (r.out.find("Kill Test") == std::string::npos) return "not registered: " + r.out;
    return "";
  }

  BuiltSetup setup_{"app"};
  std::string clean_;
};

TEST_F(KillRecoveryTest, KilledInstallIsCompletedByTheNextRunAndRemovedExactly) {
  const std::string before = setup_.Snapshot();

  // An uninterrupted installation, counting its calls into the machine.
  const std::string count_file = setup_.dir() / "calls.txt";
  RunResult r = setup_.Run({"/s"}, {"KESTRAWL_TEST_COUNT_CALLS=" + count_file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(InstalledDamage(), "");
  const int total = base::ParseInteger<int>(base::Trim(ReadHostFile(count_file))).value_or(0);
  ASSERT_GT(total, kKillPoints);

  for (int k = 0; k < kKillPoints; ++k) {
    const int nth = 1 + static_cast<int>(static_cast<int64_t>(k) * (total - 1) / (kKillPoints - 1));
    SCOPED_TRACE("killed at call " + std::to_string(nth) + " of " + std::to_string(total));
    setup_.RestoreMachine(clean_);
    r = setup_.Run({"/s"}, {"KESTRAWL_TEST_KILL_AT_CALL=" + std::to_string(nth)});
    ASSERT_EQ(r.exit_code, -1) << "the run was not killed: " << r.err;

    r = setup_.Run({"/s"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(InstalledDamage(), "");

    r = setup_.Kestrawl({"machine", "uninstall", "Kill Test", "--silent"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ASSERT_EQ(testing::SnapshotDifference(before, setup_.Snapshot()), "");
  }
}

}  // namespace
}  // namespace kestrawl
