// What a rollback takes back: exactly the changes of the run that failed.
// A failed maintenance run leaves the installed product as it was (and still
// removable to the last file); a failed plan is taken back even when the
// script chose to go on after a cancellation.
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

// The data 12a can't be read as an integer, so this registry write is the change that fails.
constexpr const char* kBadIntegerWrite =
    "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Scope Tests\\Bad\" value_name=N data=12a "
    "integer_type=TRUE\n";

class RollbackScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.exe", "program bytes");
    setup_.WriteProjectFile("files/docs/guide.txt", "guide bytes");
    const RunResult r = setup_.Kestrawl({"machine", "init"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  void Build(const std::string& script) {
    // Every script runs with NATIVE_ENGINE set to TRUE ahead of the test's own lines.
    setup_.WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n" + script);
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  std::string ReportLine(const std::string& text) {
    return "Write to Text File: file=" + ZPath(setup_.dir() / "report.txt") + " line=\"" + text + "\"\n";
  }
  std::string Report() {
    const std::string path = setup_.dir() / "report.txt";
    // A missing report reads as empty, so expectations that look for a line fail with a message
    // instead of throwing.
    return fs::exists(path) ? ReadHostFile(path) : "";
  }
  RunResult RunLogged() {
    // Silent runs with a trace log in the setup folder; `Trace` reads it back to look for the
    // rollback marker.
    return setup_.Run({"/s", "/l=" + ZPath(setup_.dir() / "trace.log")});
  }
  std::string Trace() { return setup_.TraceLog(setup_.dir() / "trace.log"); }

  BuiltSetup setup_;
};

TEST_F(RollbackScopeTest, AFailedMaintenanceRunKeepsTheInstalledProductAndItStaysRemovable) {
  // The first run installs the product. The second run, in maintenance with NATIVE_ERROR set to
  // ABORT, creates a folder, writes a value, then hits the bad integer write, so its report line
  // is never reached.
  Build("If: variable=REMOVE operator=4 value=TRUE\n"
        "  Apply Changes: result=RESULT remove=TRUE\n" +
        ReportLine("removed $RESULT$") +
        "Else\n"
        "  If: variable=MAINTENANCE operator=4 value=FALSE\n"
        "    Set Variable: variable=TARGETDIR value=\"C:\\Scope Place\\App\\\"\n"
        "    Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
        "    Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
        "    Install Files: source=files\\docs\\* destination=$TARGETDIR$Docs\n"
        "    Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Scope Tests\\App\\Deep\" value_name=Dir "
        "data=$TARGETDIR$ string_type=TRUE\n"
        "    Apply Changes: result=RESULT apply_plan=TRUE\n" +
        ReportLine("installed $RESULT$") +
        "  Else\n"
        "    Set Variable: variable=NATIVE_ERROR value=ABORT\n"
        "    Create Folder: folder=\"C:\\Scope Place\\Extra\\Deep\"\n"
        "    Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Scope Tests\\Extra\" value_name=X "
        "data=1 string_type=TRUE\n" +
        std::string("    ") + kBadIntegerWrite + "    " + ReportLine("maintenance not reached") +
        "  End\n"
        "End\n");
  // `clean` is the machine before any install; `installed` (taken after the first run) is what the
  // failed maintenance run must return to.
  const std::string clean = setup_.Snapshot();

  RunResult r = setup_.Run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(Report().find("installed COMPLETE"), std::string::npos) << Report();
  const std::string installed = setup_.Snapshot();

  // The maintenance run fails at its third change and rolls back.
  r = RunLogged();
  EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.out << r.err;
  EXPECT_EQ(Report().find("maintenance not reached"), std::string::npos) << Report();
  const std::string trace = Trace();
  EXPECT_NE(trace.find("<NATIVE ROLLBACK>"), std::string::npos) << trace;
  // Only the maintenance run's own folder is taken away; the installed app.exe stays.
  EXPECT_FALSE(fs::exists(setup_.HostC("Scope Place/Extra")));
  EXPECT_EQ(ReadHostFile(setup_.HostC("Scope Place/App/app.exe")), "program bytes");
  EXPECT_EQ(setup_.Snapshot(), installed);

  // The log still describes the installed product: removal leaves nothing.
  r = setup_.Kestrawl({"machine", "uninstall", "Built Setup", "--silent"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Report().find("removed COMPLETE"), std::string::npos) << Report();
  // Removal returning the machine to `clean` shows the failed run left the product's log
  // describing exactly what was installed.
  EXPECT_EQ(setup_.Snapshot(), clean);
}

TEST_F(RollbackScopeTest, AFailedPlanIsRolledBackWhenTheScriptGoesOnAfterTheCancellation) {
  // With ABORTONERROR set to FALSE the script carries on after the failure. The bad write is
  // queued in the plan with the installs, so it fails inside "Apply Changes".
  Build("Set Variable: variable=ABORTONERROR value=FALSE\n"
        "Set Variable: variable=NATIVE_ERROR value=ABORT\n"
        "Set Variable: variable=TARGETDIR value=\"C:\\Scope Place\\Plan\\\"\n"
        "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
        "Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
        "Install Files: source=files\\docs\\* destination=$TARGETDIR$Docs\n"
        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Scope Tests\\Plan\\Deep\" value_name=Dir "
        "data=$TARGETDIR$ string_type=TRUE\n" +
        std::string(kBadIntegerWrite) + "Apply Changes: result=RESULT apply_plan=TRUE\n" +
        ReportLine("plan $RESULT$"));
  const std::string clean = setup_.Snapshot();

  // The exit code isn't checked; the report and the trace carry the outcome.
  RunLogged();
  // The script went on and saw the cancellation.
  EXPECT_NE(Report().find("plan CANCEL"), std::string::npos) << Report();
  const std::string trace = Trace();
  EXPECT_NE(trace.find("<NATIVE ROLLBACK>"), std::string::npos) << trace;
  // Even though the script went on, the plan's files are gone and the machine equals the clean
  // snapshot.
  EXPECT_FALSE(fs::exists(setup_.HostC("Scope Place/Plan/app.exe")));
  EXPECT_EQ(setup_.Snapshot(), clean);
}

}  // namespace
}  // namespace kestrawl
