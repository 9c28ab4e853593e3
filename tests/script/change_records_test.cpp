// The change records the change commands hand to the native engine: the
// bytes the plan stores for each kind, built from the parameters read by
// their names in the command table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/native/change_values.h"
#include "script/command_context.h"
#include "script/command_table.h"
#include "script/commands/change_commands.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::ScriptFixture;

// The source tag given to every variable these tests declare.
constexpr const char* kSource = "Test";

// A command name, its parameters as written in the script, and the record text BuildChangeRecord
// must give for them.
struct RecordCase {
  std::string command;
  std::vector<std::string> params;
  std::string record;
};

// Fields are expanded and then joined with commas. "$DATA$" becomes a,b, and because that has a
// comma the field is quoted; quotes inside a field are doubled, as in "open,""%1"",,,"; the
// doubled backslashes of the raw parameters come out as single ones. Some parameters are dropped
// or reordered, as the Install Files case shows.
TEST(ChangeRecordsTest, EachTypedKindStoresItsFieldsInTheirOrder) {
  const RecordCase cases[] = {
      {"Write Registry", {"0", "4|SERVER", "SOFTWARE\\\\Kw", "Name", "$DATA$", "TRUE", "FALSE"},
       "FALSE,2|SERVER,SOFTWARE\\Kw,Name,\"a,b\",STRING"},
      {"Write Registry", {"10", "1", "K", "", "7", "FALSE", "TRUE"}, "TRUE,1|,K,,7,INTEGER"},
      {"Write Registry", {"0", "0", "K", "N", "x", "FALSE", "expandstring"}, "FALSE,0|,K,N,x,EXPANDSTRING"},
      {"Install Files",
       {"files\\*", "", "C:\\\\App", "TRUE", "FALSE", "-1", "FALSE", "", "TRUE", "FALSE", "TRUE", "FALSE"},
       ",C:\\App,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE"},
      {"Install Assembly", {"lib.dll", "TRUE", "C:\\App"}, ",C:\\App,TRUE"},
      {"Create Folder", {"C:\\\\Data\\\\$DATA$"}, "\"C:\\Data\\a,b\""},
      {"Delete Files", {"C:\\Old", "*.tmp", "TRUE", "FALSE"}, "C:\\Old,*.tmp"},
      {"Set Environment", {"PATH", "C:\\Bin;", "0", "1", "TRUE", "-1"}, "PATH,C:\\Bin;,0,1,TRUE,TRUE"},
      {"Set Environment", {"KW", "", "2", "x", "", "FALSE"}, "KW,,2,x,FALSE,FALSE"},
      {"Edit INI File", {"C:\\\\Cfg", "app.ini", "3", "Main", "List", "$DATA$"},
       "C:\\Cfg\\app.ini,Main,List,\"a,b\",3"},
      {"Copy/Move Local Files", {"C:\\In", "*.txt", "C:\\Out", "new.txt", "TRUE", "x|-1"},
       "C:\\In,*.txt,C:\\Out,TRUE,-1,new.txt"},
      {"Copy/Move Local Files", {"C:\\In", "*", "C:\\Out", "", "FALSE", ""}, "C:\\In,*,C:\\Out,FALSE,FALSE,"},
      {"Create ODBC DSN", {"Kw", "Driver", "-1", "A=[DATA]\r\nB=2"}, "Kw,Driver,-1,\"A=a,b\r\nB=2\""},
      {"Create Shortcut", {"C:\\App\\app.exe|TRUE", "App", "C:\\Menu|FALSE", "Desc", "-x", "C:\\App|TRUE",
                           "C:\\App\\app.ico|FALSE", "1|TRUE", "2|pin"},
       "App,Desc,C:\\Menu,C:\\App\\app.exe,-x,C:\\App,C:\\App\\app.ico,1,2"},
      {"Control Service", {"KwSvc", "-a", "-4", "20", "TRUE"}, "KwSvc,-a,2,TRUE,20"},
      {"Control Service", {"KwSvc", "", "x", "", ""}, "KwSvc,,0,FALSE,"},
      {"Create File Type", {"Kw.Doc", "C:\\\\App\\\\kw.exe", "Doc", "C:\\App\\kw.ico", "1", ".kw,.kwx",
                            "open,\"%1\",,,"},
       "Kw.Doc,C:\\App\\kw.exe,Doc,C:\\App\\kw.ico,1,\".kw,.kwx\",\"open,\"\"%1\"\",,,\""},
      {"Install ODBC Driver", {"Kw Driver", "drv\\*", "", "C:\\Drv", "", "A=[DATA]"},
       ",\"Kw Driver\",C:\\Drv,\"A=a,b\""},
      {"Install Service",
       {"KwSvc", "C:\\Svc", "svc.exe", "Kw Service", "", "", "0", "TRUE", "", "extra", "1", "2", "", "", "-run"},
       ",KwSvc,\"Kw Service\",$NULL$,$NULL$,$NULL$,C:\\Svc,0,TRUE,1,2,,,-run"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.command + ": " + c.record);
    // A fresh fixture for each case, so variables and script do not carry over from one case to
    // the next.
    ScriptFixture f;
    // A value with a comma in it, so every place it lands tests the quoting.
    f.vars().DeclareVariable("DATA", "a,b", kSource);
    f.vars().DeclareVariable("ALLUSERS", "TRUE", kSource);
    f.SetScript({{c.command, c.params}});
    CommandContext ctx = f.At(0);
    EXPECT_EQ(BuildChangeRecord(ctx), c.record);
    // The typed value is the same change: its record and its fields decode
    // back to it.
    const std::optional<engine::native::Change> change = BuildChange(ctx);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(engine::native::KindOf(*change), c.command);
    EXPECT_EQ(engine::native::RecordOf(*change), c.record);
    const std::optional<engine::native::Change> decoded =
        engine::native::DecodeChange(c.command, engine::native::EncodeChange(*change));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(engine::native::RecordOf(*decoded), c.record);
  }
}

// Positions are 1-based: "key" is the third parameter, "SOFTWARE\\\\Kw", so Position gives 3 and
// Path by name equals Path(3).
TEST(ChangeRecordsTest, ParametersAreReadByTheirNamesInTheCommandTable) {
  ScriptFixture f;
  f.SetScript({{"Write Registry", {"0", "2", "SOFTWARE\\\\Kw", "Name", "$DATA$", "TRUE", "FALSE"}}});
  f.vars().DeclareVariable("DATA", "value", kSource);
  CommandContext ctx = f.At(0);
  EXPECT_EQ(ctx.Position("key"), 3u);
  EXPECT_EQ(ctx.Path("key"), ctx.Path(3));
  // Text expands variables while Raw gives the parameter as written.
  EXPECT_EQ(ctx.Text("data"), "value");
  EXPECT_EQ(ctx.Raw("data"), "$DATA$");
  // The seventh parameter, "TRUE", is read as a flag under its name.
  EXPECT_TRUE(ctx.Flag("string_type"));
  // A name the command does not have is the engine's own fault, not the
  // script's.
  EXPECT_THROW(ctx.Text("no_such_parameter"), std::logic_error);
}

TEST(ChangeRecordsTest, FileGroupCommandsAreInstallCommandsWithBuildTimeSources) {
  for (const CommandSpec& c : AllCommands()) {
    // Only table entries marked as file groups are checked.
    if (!c.file_group) continue;
    SCOPED_TRACE(std::string(c.name));
    EXPECT_TRUE(c.install_command);
    EXPECT_TRUE(PlacesFileGroup(c.name));
    // ParamPosition gives 0 for a name the command does not have, so non-zero means the parameter
    // exists.
    EXPECT_NE(ParamPosition(c, "source"), 0u);
    EXPECT_NE(ParamPosition(c, "destination"), 0u);
  }
  EXPECT_TRUE(PlacesFileGroup("Install Files"));
  EXPECT_FALSE(PlacesFileGroup("Write Registry"));
  // Unknown names give false instead of failing.
  EXPECT_FALSE(PlacesFileGroup("No Such Command"));
}

}  // namespace
}  // namespace kestrawl::script
