// The source check before files are placed in a maintenance run: where the
// marker named by the instance code is looked for, and what a failed check
// leaves for the script.
#include "maintenance/source_check.h"

#include <gtest/gtest.h>

#include "script/maintenance_host.h"
#include "support/script_fixture.h"

namespace kestrawl::maintenance {
namespace {

// Used as both the PRODUCTCODE value and the marker's file name, so the marker is a file named
// after the instance code.
constexpr const char* kCode = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kDataFolder = "C:\\Setup\\data\\";
// The key is named after TITLE; its UninstallString points at setup.exe in
// C:\ProgramData\{Cache}\, the folder the cache mode 3 cases expect to be searched.
constexpr const char* kUninstallEntry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Checked Product";

TEST(SourceCheckTest, MarkerIsLookedForWhereTheSourcesCanBe) {
  struct Case {
    const char* name;
    int32_t cache_mode;
    bool maintenance;
    bool for_apply_changes;
    const char* marker_folder;   // where the marker lies ("" nowhere)
    const char* source_option;   // the command-line source folder ("" none)
    bool found;
    const char* data_folder_after;
  };
  // Read together: outside maintenance, or with cache mode 2, the check passes without any marker;
  // the data folder and its data subfolder are searched but not its parent; in cache mode 3 the
  // cached folder or the source folder option counts only for Apply Changes.
  const Case cases[] = {
      {"marker in the data folder", 0, true, false, kDataFolder, "", true, kDataFolder},
      {"marker in the data folder's data subfolder", 0, true, false, "C:\\Setup\\data\\data\\", "", true,
       "C:\\Setup\\data\\data\\"},
      {"marker only beside the data folder", 0, true, true, "C:\\Setup\\", "", false, kDataFolder},
      {"no marker", 0, true, true, "", "", false, kDataFolder},
      {"a first installation needs no check", 0, false, true, "", "", true, kDataFolder},
      {"data in the engine cache", 2, true, true, "", "", true, kDataFolder},
      {"cache mode 3: the installed instance's folder", 3, true, true, "C:\\ProgramData\\{Cache}\\", "", true,
       kDataFolder},
      {"cache mode 3: the source folder option first", 3, true, true, "c:\\media\\", "c:\\media", true,
       kDataFolder},
      {"cache mode 3 outside Apply Changes: the data folder", 3, true, false, "C:\\ProgramData\\{Cache}\\", "",
       false, kDataFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptFixture f;
    f.SetScript({});
    script::EngineContext& engine = f.engine();
    // Cache mode, data folder and source option are written straight into the engine before the
    // check reads them.
    engine.script.cache_mode = c.cache_mode;
    engine.paths.data_folder = kDataFolder;
    engine.settings.source_folder = c.source_option;
    f.vars().DeclareVariable("PRODUCTCODE", kCode, "test");
    f.vars().DeclareVariable("TITLE", "Checked Product", "test");
    f.vars().DeclareVariable("MAINTENANCE", c.maintenance ? "TRUE" : "FALSE", "test");
    platform::FileSystem& files = f.machine().Files();
    ASSERT_EQ(files.CreateFolderTree(kDataFolder), 0u);
    // An empty marker_folder leaves no marker anywhere; otherwise the marker is an empty file.
    if (*c.marker_folder) {
      ASSERT_EQ(files.CreateFolderTree(c.marker_folder), 0u);
      ASSERT_EQ(files.WriteWholeFile(std::string(c.marker_folder) + kCode, ""), 0u);
    }
    platform::Registry& reg = f.machine().Registry();
    ASSERT_EQ(reg.CreateKey(platform::RegRoot::kLocalMachine, kUninstallEntry, platform::RegView::kDefault), 0u);
    ASSERT_EQ(reg.SetValue(platform::RegRoot::kLocalMachine, kUninstallEntry, "UninstallString",
                           platform::RegView::kDefault,
                           platform::RegValue::String("\"C:\\ProgramData\\{Cache}\\setup.exe\" REMOVE=TRUE MODIFY=FALSE")),
              0u);

    // Across these cases, only a marker found in data\data moves data_folder there; every other
    // case leaves it as set.
    EXPECT_EQ(script::CheckSources(engine, f.run(), c.for_apply_changes), c.found);
    EXPECT_EQ(engine.paths.data_folder, c.data_folder_after);
    // A failed check leaves its message in LASTERROR for the script; a passing one leaves it
    // empty.
    const std::string error = f.vars().GetVariable("LASTERROR");
    if (c.found)
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error, "Original setup sources required to complete operation, sources not found");
  }
}

}  // namespace
}  // namespace kestrawl::maintenance
