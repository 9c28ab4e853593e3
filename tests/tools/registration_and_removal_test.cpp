// Registration and removal of a built setup on a throw-away machine: what a
// deployment tool sees when the engine cache, the registration or the
// change log of an installed product cannot be written or read.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::WriteHostFile;
using testing::ZPath;

// Names the change log files in the engine cache (see `log_name` in the damaged-log test).
constexpr const char* kProductCode = "{7E57B111-0000-4000-8000-000000000001}";
// Names the engine cache folder under ProgramData that `CacheFile` points into.
constexpr const char* kRevisionCode = "{7E57B111-0000-4000-8000-000000000002}";

class RegistrationAndRemovalTest : public ::testing::Test {
 protected:
  // `SetUp` covers single-case tests; table tests call `FreshMachine` again for each row.
  void SetUp() override { FreshMachine(); }

  // A new project folder and a new machine (each case of a table starts
  // from nothing).
  void FreshMachine() {
    // Assigning a new `BuiltSetup` drops the one from the previous case, and the two files written
    // next are the sources the script's "Install Files" lines pick up.
    setup_ = std::make_unique<BuiltSetup>();
    setup_->WriteProjectFile("files/app.exe", "program bytes");
    setup_->WriteProjectFile("files/docs/guide.txt", "guide bytes");
    // The machine must be initialised before a setup can be run on it.
    const RunResult r = setup_->Kestrawl({"machine", "init"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string ReportPath() const { return setup_->dir() / "report.txt"; }
  // An absent report yields an empty string, so `find` returns npos and the expectation fails with
  // a message instead of the read failing.
  std::string Report() const { return fs::exists(ReportPath()) ? ReadHostFile(ReportPath()) : ""; }
  std::string ReportLine(const std::string& text) const {
    return "Write to Text File: file=" + ZPath(ReportPath()) + " line=\"" + text + "\"\n";
  }
  // Ends the run with 1603 unless RESULT is COMPLETE.
  static std::string EndUnlessComplete() {
    // A failed install or removal thus reaches the caller as exit code 1603, after the report line
    // has already been written.
    return "If: variable=RESULT operator=0 value=COMPLETE negate=TRUE\n"
           "  Terminate with Exit Code: exit_code=1603\n"
           "End\n";
  }

  // A product that installs two files and a registry value as a plan, and
  // removes itself when run with REMOVE=TRUE. `before_apply` runs just
  // before the installing "Apply Changes".
  void BuildProduct(const std::string& title = "Built Setup", const std::string& before_apply = "",
                    const std::string& setup_extra = "",
                    const std::string& target = "C:\\Program Files\\Registered App\\") {
    // The REMOVE branch undoes the product and reports. The other branch queues two file installs
    // and a registry value, runs `before_apply`, then applies the plan. Both report RESULT and
    // LASTERROR before the exit check, so a failing run still leaves its reason in the report.
    setup_->WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                       "If: variable=REMOVE operator=4 value=TRUE\n"
                       "  Apply Changes: result=RESULT remove=TRUE\n" +
                           ReportLine("removed $RESULT$ $LASTERROR$") + EndUnlessComplete() +
                           "Else\n"
                           "  Set Variable: variable=TARGETDIR value=\"" + target + "\"\n"
                           "  Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n"
                           "  Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
                           "  Install Files: source=files\\docs\\* destination=$TARGETDIR$Docs\n"
                           "  Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Registered Tests\\App\" "
                           "value_name=Dir data=$TARGETDIR$ string_type=TRUE\n" +
                           before_apply + "  Apply Changes: result=RESULT apply_plan=TRUE\n" +
                           ReportLine("installed $RESULT$ $LASTERROR$") + EndUnlessComplete() + "End\n",
                       setup_extra, title);
    const RunResult r = setup_->Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  RunResult Uninstall(const std::string& title = "Built Setup") {
    // Removal is looked up by the registered title, the same title `Registered` searches for.
    return setup_->Kestrawl({"machine", "uninstall", title, "--silent"});
  }
  std::string CacheFile(const std::string& name) const {
    // The path is under C:\ProgramData in the folder named by `kRevisionCode`, mapped to the host
    // by `HostC`.
    return setup_->HostC(std::string("ProgramData/") + kRevisionCode + "/" + name);
  }
  bool Registered(const std::string& title = "Built Setup") {
    // A plain substring search of the programs listing: a title that appears inside another listed
    // title also counts as registered.
    return setup_->Kestrawl({"machine", "programs"}).out.find(title) != std::string::npos;
  }

  // Held by pointer so that `FreshMachine` can replace the whole setup between table cases.
  std::unique_ptr<BuiltSetup> setup_;
};

// --- cache and registration -------------------------------------------------

constexpr const char* kRegid = "regid.2026-01.com.example";

TEST_F(RegistrationAndRemovalTest, TitleWithColonAndSlashRegistersAndRemovesCleanly) {
  const std::string title = "Built: Setup/Deluxe";
  // Setting the SWID compiler variable makes the installation write identification tags named from
  // `kRegid` and the title.
  BuildProduct(title, "", std::string("[compiler-variables]\nSWID = ") + kRegid + "\n");
  // The snapshot is taken before the run, so the final comparison proves that install plus removal
  // leaves nothing behind.
  const std::string before = setup_->Snapshot();

  RunResult r = setup_->Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Report().find("installed COMPLETE"), std::string::npos) << Report();
  EXPECT_TRUE(Registered(title));
  // In the tag's file name each ':' and '/' of the title becomes '_': "Built: Setup/Deluxe" gives
  // "Built_ Setup_Deluxe", with the space kept.
  const std::string tag = std::string(kRegid) + "_Built_ Setup_Deluxe.swidtag";
  EXPECT_TRUE(fs::exists(setup_->HostC("Program Files/Registered App/" + tag)));
  EXPECT_TRUE(fs::exists(setup_->HostC(std::string("ProgramData/") + kRegid + "/" + tag)));

  // The old report is deleted so that only the removal's own line can match below.
  fs::remove(ReportPath());
  r = Uninstall(title);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Report().find("removed COMPLETE"), std::string::npos) << Report();
  EXPECT_EQ(setup_->Snapshot(), before);
}

// The product folder's tag is taken away with the product: the folders the
// installation created above the product folder go too.
TEST_F(RegistrationAndRemovalTest, TaggedProductInANewFolderTreeRemovesEveryFolderItCreated) {
  // None of C:\Registered, Deep or App exists before the run, so the installation creates all
  // three.
  BuildProduct("Built Setup", "", std::string("[compiler-variables]\nSWID = ") + kRegid + "\n",
               "C:\\Registered\\Deep\\App\\");
  const std::string before = setup_->Snapshot();
  RunResult r = setup_->Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(fs::exists(setup_->HostC(std::string("Registered/Deep/App/") + kRegid + "_Built Setup.swidtag")));

  r = Uninstall();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Report().find("removed COMPLETE"), std::string::npos) << Report();
  // Not only App but every folder above it that the installation made has to go.
  EXPECT_FALSE(fs::exists(setup_->HostC("Registered")));
  EXPECT_EQ(setup_->Snapshot(), before);
}

// The cache or the registration cannot be written: "Apply Changes" fails
// and the installation is rolled back, leaving the machine as it was.
TEST_F(RegistrationAndRemovalTest, CacheOrRegistrationThatCannotBeWrittenRollsTheInstallationBack) {
  struct Case {
    const char* name;
    const char* before_apply;    // script lines before "Apply Changes"
    const char* in_the_way;      // a file (or, ending in "/", a folder) put on the machine first
    const char* lasterror_part;  // in LASTERROR
    const char* setup_extra;
  };
  // The trailing "/" on the tag path makes the loop create a folder where the tag file must be
  // written.
  const std::string tag_folder = std::string("ProgramData/") + kRegid + "/";
  const std::string tag = tag_folder + kRegid + "_Built Setup.swidtag/";
  // In the first case a file named C:\Blocked stands where the cache folder's parent must be
  // created. In the second, the folder occupies the tag's own name.
  const Case cases[] = {
      {"the cache folder cannot be created", "  Set Variable: variable=OVERRIDECACHE value=C:\\Blocked\\Cache\\\n",
       "Blocked", "Unable to create the engine cache folder C:\\Blocked\\Cache\\",
       // (data beside the setup: no media cache in the first cache folder)
       "cache-mode = 0\n"},
      {"the identification tag cannot be written", "", tag.c_str(), "software identification tag", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row builds its own product on a new machine, so no row inherits another's obstacle or
    // leftovers.
    FreshMachine();
    BuildProduct("Built Setup", c.before_apply,
                 std::string(c.setup_extra) + "[compiler-variables]\nSWID = " + kRegid + "\n");
    const std::string in_the_way = c.in_the_way;
    // A trailing '/' selects a folder as the obstacle; otherwise a small file is written.
    if (in_the_way.back() == '/')
      fs::create_directories(setup_->HostC(in_the_way));
    else
      WriteHostFile(setup_->HostC(in_the_way), "in the way");
    // The snapshot is taken after the obstacle is placed, so "as it was" includes the obstacle
    // itself.
    const std::string before = setup_->Snapshot();

    const RunResult r = setup_->Run();
    // The process exit status keeps only the low byte: 1603 & 0xFF is 67.
    EXPECT_EQ(r.exit_code, 1603 & 0xFF) << r.out << r.err;
    // The trailing space separates RESULT from the LASTERROR text, which is checked on the next
    // line.
    EXPECT_NE(Report().find("installed ERROR "), std::string::npos) << Report();
    EXPECT_NE(Report().find(c.lasterror_part), std::string::npos) << Report();
    EXPECT_FALSE(Registered());
    EXPECT_EQ(setup_->Snapshot(), before);
    // The loop stops at the first row that fails, so later rows don't pile more failures on top.
    if (HasFailure()) return;
  }
}

// --- previous choices in maintenance -----------------------------------------

// A second run over the installed product restores the component choices
// made when it was installed, and counts their size as installed: the space
// still needed is what a further component adds.
TEST_F(RegistrationAndRemovalTest, MaintenanceRestoresComponentChoicesAndTheirInstalledSize) {
  // The first run keeps Core, turns Tools off and Extras on, then installs. Any later run only
  // reads the component states and the space still needed, before and after selecting Tools.
  setup_->WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                      "Define Component: name=Core selected=TRUE description=\"The program\"\n"
                      "Define Component: name=Tools selected=TRUE description=\"Helpers\"\n"
                      "Define Component: name=Extras selected=FALSE description=\"Samples\"\n"
                      "Set Component Space: name=Core size=1000\n"
                      "Set Component Space: name=Tools size=200\n"
                      "Set Component Space: name=Extras size=30\n"
                      "If: variable=MAINTENANCE operator=4 value=FALSE\n"
                      "  Set Component State: name=Tools selected=FALSE\n"
                      "  Set Component State: name=Extras selected=TRUE\n"
                      "  Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\Registered App\\\"\n"
                      "  Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
                      "  Apply Changes: result=RESULT\n" +
                      ReportLine("installed $RESULT$") + EndUnlessComplete() +
                      "Else\n"
                      "  Get Component State: name=Core result=CORE\n"
                      "  Get Component State: name=Tools result=TOOLS\n"
                      "  Get Component State: name=Extras result=EXTRAS\n"
                      "  Get Component Space: name=\"\" result=NEEDED\n" +
                      ReportLine("choices $CORE$ $TOOLS$ $EXTRAS$ needed $NEEDED$") +
                      "  Set Component State: name=Tools selected=TRUE\n"
                      "  Get Component Space: name=\"\" result=NEEDED\n" +
                      ReportLine("with tools needed $NEEDED$") + "End\n");
  RunResult r = setup_->Build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = setup_->Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << Report();
  ASSERT_NE(Report().find("installed COMPLETE"), std::string::npos) << Report();

  fs::remove(ReportPath());
  // This second run goes to the Else branch, which reads the choices and the space still needed.
  r = setup_->Run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The choices are the ones made at install (Tools off, Extras on), not the defaults, and Core's
  // 1000 plus Extras' 30 count as installed, so nothing more is needed.
  EXPECT_NE(Report().find("choices TRUE FALSE TRUE needed 0\r\n"), std::string::npos) << Report();
  // Turning Tools on needs just its own 200.
  EXPECT_NE(Report().find("with tools needed 200\r\n"), std::string::npos) << Report();
}

// --- a damaged change log -----------------------------------------------------

TEST_F(RegistrationAndRemovalTest, RemovalWithADamagedChangeLogFailsAndKeepsTheProductRemovable) {
  // Each log is named from the product code, "native" and the file name, for example "<product
  // code>.native.data.log".
  const std::string log_name = std::string(kProductCode) + ".native.";
  struct Case {
    const char* name;
    const char* file;  // the log file damaged
    enum { kMissing, kLineLess, kLineMore, kLocked } damage;
  };
  const Case cases[] = {
      {"elements log missing", "elements.log", Case::kMissing},
      {"data log missing", "data.log", Case::kMissing},
      {"weight log missing", "weight.log", Case::kMissing},
      {"bitness log missing", "bitness.log", Case::kMissing},
      {"weight log one line short", "weight.log", Case::kLineLess},
      {"data log one line more", "data.log", Case::kLineMore},
      {"elements log cannot be read", "elements.log", Case::kLocked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    BuildProduct("Built Setup", "", std::string("[compiler-variables]\nSWID = ") + kRegid + "\n");
    const std::string before = setup_->Snapshot();
    RunResult r = setup_->Run();
    ASSERT_EQ(r.exit_code, 0) << r.err << Report();
    ASSERT_EQ(ReadHostFile(setup_->HostC("Program Files/Registered App/app.exe")), "program bytes") << Report();
    const std::string path = CacheFile(log_name + c.file);
    const std::string bytes = ReadHostFile(path);
    // A non-empty file is required: the truncating case searches backwards from size − 3, and the
    // restore at the end must have real bytes to write back.
    ASSERT_FALSE(bytes.empty()) << path;
    int locked = -1;
    switch (c.damage) {
      case Case::kMissing: fs::remove(path); break;
      // The search starts before the file's final CR LF, so it finds the end of the second-to-last
      // line. For "a\r\nb\r\n" (size 6) the search starts at 3, finds position 1, and 0..3 keeps
      // "a\r\n".
      case Case::kLineLess: WriteHostFile(path, bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2)); break;
      // The added line names a file the installation never made, so the log no longer matches what
      // was installed.
      case Case::kLineMore: WriteHostFile(path, bytes + "C:\\Program Files\\Registered App\\extra.txt\r\n"); break;
      case Case::kLocked:
        // An exclusive `flock` on the host file is held for the whole uninstall and released right
        // after it.
        locked = open(path.c_str(), O_RDONLY);
        ASSERT_GE(locked, 0);
        ASSERT_EQ(flock(locked, LOCK_EX), 0);
        break;
    }
    fs::remove(ReportPath());
    r = Uninstall();
    if (locked >= 0) close(locked);
    EXPECT_NE(r.exit_code, 0) << r.out << r.err;
    // Only the fixed prefix is checked, so every kind of damage must fail with this message,
    // whatever detail follows.
    EXPECT_NE(Report().find("removed ERROR The product cannot be removed: "), std::string::npos) << Report();
    // Nothing was taken away: files, registration, cache and log stay.
    EXPECT_EQ(ReadHostFile(setup_->HostC("Program Files/Registered App/app.exe")), "program bytes");
    EXPECT_EQ(ReadHostFile(setup_->HostC("Program Files/Registered App/Docs/guide.txt")), "guide bytes");
    EXPECT_TRUE(Registered());
    // The cache entry is still there too, so the product can be removed again once the log is
    // whole.
    EXPECT_TRUE(fs::exists(CacheFile("app")));
    // The product stays registered, its identification tag included.
    EXPECT_TRUE(fs::exists(setup_->HostC(std::string("Program Files/Registered App/") + kRegid + "_Built Setup.swidtag")));

    // Once the log is whole again the product goes completely.
    WriteHostFile(path, bytes);
    // The old report is deleted so that the second removal's line is read, not the first.
    fs::remove(ReportPath());
    r = Uninstall();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(Report().find("removed COMPLETE"), std::string::npos) << Report();
    fs::remove(ReportPath());
    // The report file is deleted before the snapshot so that the comparison with `before` covers
    // only what the product did.
    EXPECT_EQ(setup_->Snapshot(), before);
    // The loop stops at the first failing row.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kestrawl
