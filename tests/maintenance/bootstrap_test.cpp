// The bootstrap's identity and engine cache steps: where the identity comes
// from, where the engine cache lies, and what a first installation sets.
#include "maintenance/bootstrap.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "maintenance/engine_cache_location.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "script/feature_selections.h"
#include "script/maintenance_host.h"
#include "script/predefined_variables.h"
#include "script/script_error.h"
#include "support/test_support.h"

namespace kestrawl::maintenance {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using platform::sim::SimMachine;

// The script's product code; the bootstrap keeps it as PRODUCTCODE unless a readable instance file
// in the executable folder supplies another.
constexpr const char* kCode = "{11111111-2222-3333-4444-555555555555}";
// The script's revision code; each expected engine cache below is a cache base, then this code,
// then a backslash, e.g. "C:\ProgramData\" + kRevision + "\".
constexpr const char* kRevision = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

// Machine options: a profile, optionally for a standard (non-administrator) user.
platform::sim::InitOptions Machine(const std::string& profile = "win10", bool standard_user = false) {
  platform::sim::InitOptions o;
  o.profile = profile;
  o.standard_user = standard_user;
  return o;
}

// A fresh simulated machine in its own temporary folder plus an engine context with a fixed
// identity and fixed working paths, so each test case starts from the same first-installation
// state.
class BootstrapEngine {
 public:
  explicit BootstrapEngine(platform::sim::InitOptions options = {}) {
    // Init creates the machine in the temporary folder first; Open can only then attach to it.
    SimMachine::Init(dir_ / "machine", options);
    machine_ = SimMachine::Open(dir_ / "machine", {"setup"});
    // The engine keeps working with *machine_ and messages_, and the members are declared so that
    // destruction runs engine_, then machine_, then messages_, tearing the engine down before what
    // it uses.
    engine_ = std::make_unique<script::EngineContext>(*machine_, messages_);
    script::WorkingPaths& p = engine_->paths;
    p.executable = "C:\\Setup\\setup.exe";
    p.executable_folder = "C:\\Setup\\";
    p.base_name = "setup";
    p.data_folder = "C:\\Setup\\data\\";
    engine_->script.product_code = kCode;
    engine_->script.revision_code = kRevision;
    engine_->script.product_title = "Test Product";
    // The executable folder must exist on the simulated drive, since IdentityFromInstanceFile
    // writes instance.dat into it.
    EXPECT_EQ(machine_->Files().CreateFolderTree("C:\\Setup"), 0);
  }

  SimMachine& machine() { return *machine_; }
  script::EngineContext& engine() { return *engine_; }
  script::VariableStore& vars() { return engine_->variables; }
  std::string var(const char* name) { return engine_->variables.GetVariable(name); }
  // Every call reuses the same run_, so a second Run sees what the first one left behind, as
  // DamagedSelectionsInTheCacheRaiseAScriptError needs.
  void Run() { script::RunBootstrap(*engine_, run_); }
  script::RunState& run() { return run_; }

 private:
  // Declared first so the machine's folder outlives every member built on it.
  testing::TempDir dir_;
  std::ostringstream out_;
  ui::ConsoleMessageHost messages_{out_};
  std::unique_ptr<SimMachine> machine_;
  std::unique_ptr<script::EngineContext> engine_;
  script::RunState run_;
};

TEST(BootstrapTest, FirstInstallationOnTheDefaultMachine) {
  BootstrapEngine e;
  e.Run();
  // On the default machine the cache base is C:\ProgramData\, so the cache is base + revision +
  // "\", and UNINSTALLLINK is that cache followed by the executable's name, setup.exe.
  const std::string cache = std::string("C:\\ProgramData\\") + kRevision + "\\";
  const std::map<std::string, std::string> expected = {
      {"PRODUCTCODE", kCode},
      {"REVISIONCODE", kRevision},
      {"ENGINECACHE", cache},
      {"UNINSTALLLINK", cache + "setup.exe"},
      {"DATADIR", "C:\\Setup\\data\\"},
      {"NEEDSUPGRADE", "FALSE"},
      {"MAINTENANCE", "FALSE"},
      {"NATIVE_OLDLOG", ""},
      {"RECOMMENDEDUPGRADE", "FALSE"},
      {"NEWINSTANCE", "FALSE"},
      {"TARGETDIR", "C:\\Program Files (x86)\\Test Product\\"},
      {"STARTMENU", "Test Product"},
      {"ALLUSERS", "TRUE"},
  };
  // VariableExists is checked on its own so an empty expected value such as NATIVE_OLDLOG only
  // passes when the bootstrap actually declared the variable.
  for (const auto& [name, value] : expected) {
    EXPECT_TRUE(e.vars().VariableExists(name)) << name;
    EXPECT_EQ(e.vars().GetVariable(name), value) << name;
  }
  // The identity resolved from the executable folder, falling back to the built-in one, must not
  // count as installed right after a first bootstrap.
  script::ScriptMaintenanceHost host(e.engine(), e.run());
  EXPECT_FALSE(IsInstanceInstalled(
      host, ResolveInstanceIdentity(e.machine().Files(), "C:\\Setup\\", BuiltInIdentity(host.Setup()))));
}

// Feature selections in the cache that cannot be read end a first
// installation's bootstrap with a script error (the host hands the failure to
// maintenance and the script side raises it again).
TEST(BootstrapTest, DamagedSelectionsInTheCacheRaiseAScriptError) {
  BootstrapEngine e;
  e.Run();
  const std::string cache = e.var("ENGINECACHE");
  const std::string dat = cache + "setup.dat";
  // The cache folder is created here so the selections file has a folder to be saved into.
  ASSERT_EQ(e.machine().Files().CreateFolderTree(cache), 0u);
  script::SaveFeatureSelections(e.engine(), e.run(), dat);
  std::string good;
  ASSERT_EQ(e.machine().Files().ReadWholeFile(dat, &good), 0u);
  // Keeping only the first third of the bytes, e.g. 30 of 90, leaves the file present but
  // unreadable, so the second Run finds selections in the cache and must fail on them.
  ASSERT_EQ(e.machine().Files().WriteWholeFile(dat, good.substr(0, good.size() / 3)), 0u);
  EXPECT_THROW(e.Run(), script::EScriptError);
}

TEST(BootstrapTest, IdentityFromInstanceFile) {
  struct Case {
    const char* label;
    const char* file;  // nullptr: no instance.dat
    std::string code, revision, title;
  };
  // A file counts only whole: a leading BOM and CR LF ends are accepted, a missing title line
  // keeps the script's title, but one line or an empty code falls back to all three script values,
  // so a cached revision is never paired with the script's code.
  const Case cases[] = {
      {"no file", nullptr, kCode, kRevision, "Test Product"},
      {"cached copy, BOM and CR LF",
       "\xEF\xBB\xBF{AAAAAAAA-0000-0000-0000-000000000001}\r\n"
       "{BBBBBBBB-0000-0000-0000-000000000002}\r\nCached Title\r\n",
       "{AAAAAAAA-0000-0000-0000-000000000001}", "{BBBBBBBB-0000-0000-0000-000000000002}",
       "Cached Title"},
      {"no title line", "{A}\n{B}\n", "{A}", "{B}", "Test Product"},
      {"damaged: one line", "{A}\n", kCode, kRevision, "Test Product"},
      {"damaged: empty code", "\r\n{B}\r\nT\r\n", kCode, kRevision, "Test Product"},
      {"empty file", "", kCode, kRevision, "Test Product"},
  };
  for (const Case& c : cases) {
    BootstrapEngine e;
    if (c.file) {
      ASSERT_EQ(e.machine().Files().WriteWholeFile("C:\\Setup\\instance.dat", c.file), 0);
    }
    e.Run();
    EXPECT_EQ(e.var("PRODUCTCODE"), c.code) << c.label;
    EXPECT_EQ(e.var("REVISIONCODE"), c.revision) << c.label;
    EXPECT_EQ(e.var("STARTMENU"), c.title) << c.label;
    // TARGETDIR and ENGINECACHE follow from the resolved title and revision, so a cached identity
    // moves both folders.
    EXPECT_EQ(e.var("TARGETDIR"), "C:\\Program Files (x86)\\" + c.title + "\\") << c.label;
    EXPECT_EQ(e.var("ENGINECACHE"), "C:\\ProgramData\\" + c.revision + "\\") << c.label;
  }
}

TEST(BootstrapTest, EngineCacheBase) {
  // The per-product key where a cache folder is registered; the cases write the folder as the
  // key's unnamed value.
  const std::string ident = std::string("SOFTWARE\\Dorvellin\\Kestrawl\\Ident.Cache\\") + kCode;
  struct Case {
    const char* label;
    std::string override_cache;
    std::map<RegRoot, std::string> registered;  // identity cache values
    std::vector<std::string> folders;            // folders that exist
    std::string base;
  };
  const std::string rev = kRevision;
  // The cases give this order: OVERRIDECACHE, with a backslash added if missing; then a
  // machine-wide registration of this revision whose folder exists; then a per-user one, which is
  // used here although its folder is never created; then C:\ProgramData\. The base is the
  // registered folder minus the revision part, so "C:\Custom\{rev}\" gives "C:\Custom\".
  const Case cases[] = {
      {"default", "", {}, {}, "C:\\ProgramData\\"},
      {"override", "D:\\Cache\\", {}, {}, "D:\\Cache\\"},
      {"override without backslash", "D:\\Cache", {}, {}, "D:\\Cache\\"},
      {"override wins over the registry", "D:\\Cache\\",
       {{RegRoot::kLocalMachine, "C:\\Custom\\" + rev + "\\"}}, {"C:\\Custom\\" + rev}, "D:\\Cache\\"},
      {"machine-wide registration", "",
       {{RegRoot::kLocalMachine, "C:\\Custom\\" + rev + "\\"}}, {"C:\\Custom\\" + rev}, "C:\\Custom\\"},
      {"registration of another revision is ignored", "",
       {{RegRoot::kLocalMachine, "C:\\Custom\\{OTHER}\\"}}, {"C:\\Custom\\{OTHER}"},
       "C:\\ProgramData\\"},
      {"machine-wide folder gone: per-user registration", "",
       {{RegRoot::kLocalMachine, "C:\\Gone\\" + rev + "\\"},
        {RegRoot::kCurrentUser, "C:\\Mine\\" + rev}}, {}, "C:\\Mine\\"},
      {"machine-wide folder gone, no per-user value", "",
       {{RegRoot::kLocalMachine, "C:\\Gone\\" + rev + "\\"}}, {}, "C:\\ProgramData\\"},
  };
  for (const Case& c : cases) {
    BootstrapEngine e;
    for (const auto& [root, value] : c.registered)
      ASSERT_EQ(e.machine().Registry().WriteValue(root, ident, "", RegView::kDefault,
                                             RegValue::String(value)), 0);
    for (const auto& f : c.folders) ASSERT_EQ(e.machine().Files().CreateFolderTree(f), 0);
    // Declared before Run so the bootstrap already sees the override on its first pass.
    if (!c.override_cache.empty()) e.vars().DeclareVariable("OVERRIDECACHE", c.override_cache, "Bootstrap");
    e.Run();
    // In every case the cache is base + revision + "\", e.g. the override "D:\Cache" gives
    // "D:\Cache\" + kRevision + "\".
    EXPECT_EQ(e.var("ENGINECACHE"), c.base + rev + "\\") << c.label;
    EXPECT_EQ(e.var("UNINSTALLLINK"), c.base + rev + "\\setup.exe") << c.label;
  }
}

TEST(BootstrapTest, PerUserAndThirtyTwoBitMachines) {
  struct Case {
    platform::sim::InitOptions options;
    std::string cache_base, target, all_users;
  };
  const Case cases[] = {
      {Machine("win10", true), "C:\\Users\\User\\AppData\\Local\\",
       "C:\\Program Files (x86)\\Test Product\\", "FALSE"},
      {Machine("win7-32"), "C:\\ProgramData\\", "C:\\Program Files\\Test Product\\", "TRUE"},
      {Machine("win7-32", true), "C:\\Users\\User\\AppData\\Local\\",
       "C:\\Program Files\\Test Product\\", "FALSE"},
  };
  for (const Case& c : cases) {
    BootstrapEngine e(c.options);
    e.Run();
    EXPECT_EQ(e.var("ENGINECACHE"), c.cache_base + kRevision + "\\") << c.options.profile;
    EXPECT_EQ(e.var("TARGETDIR"), c.target) << c.options.profile;
    EXPECT_EQ(e.var("ALLUSERS"), c.all_users) << c.options.profile;
  }
}

TEST(BootstrapTest, DataInCacheMakesTheCacheTheSourceFolder) {
  // Only cache_mode 2 makes the engine cache the data folder; modes 0 and 3 keep C:\Setup\data\,
  // and the DATADIR variable and paths.data_folder must agree in each mode.
  for (int mode : {0, 2, 3}) {
    BootstrapEngine e;
    e.engine().script.cache_mode = mode;
    e.Run();
    const std::string expected =
        mode == 2 ? std::string("C:\\ProgramData\\") + kRevision + "\\" : "C:\\Setup\\data\\";
    EXPECT_EQ(e.var("DATADIR"), expected) << mode;
    EXPECT_EQ(e.engine().paths.data_folder, expected) << mode;
  }
}

TEST(BootstrapTest, ChangedOverrideCacheMovesTheCacheBeforeTheNextCommand) {
  BootstrapEngine e;
  e.Run();
  e.vars().AssignVariable("OVERRIDECACHE", "E:\\Other\\", "Set Variable Action");
  // RefreshBeforeCommand rereads OVERRIDECACHE, so a change made by a script action moves
  // ENGINECACHE and UNINSTALLLINK before the next command, without a second bootstrap.
  script::RefreshBeforeCommand(e.engine(), e.run());
  EXPECT_EQ(e.var("ENGINECACHE"), std::string("E:\\Other\\") + kRevision + "\\");
  EXPECT_EQ(e.var("UNINSTALLLINK"), std::string("E:\\Other\\") + kRevision + "\\setup.exe");
  // Clearing the override returns the cache to the default base instead of keeping the last
  // override.
  e.vars().AssignVariable("OVERRIDECACHE", "", "Set Variable Action");
  script::RefreshBeforeCommand(e.engine(), e.run());
  EXPECT_EQ(e.var("ENGINECACHE"), std::string("C:\\ProgramData\\") + kRevision + "\\");
}

}  // namespace
}  // namespace kestrawl::maintenance
