// What a change command leaves for Windows Installer mode: the run
// properties that switch on its prebuilt rows, and the shortcut pin lists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/command_context.h"
#include "script/commands/change_commands.h"
#include "script/run_state.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::ScriptFixture;
using Properties = std::vector<std::pair<std::string, std::string>>;

// Property names are built from this header: "A00000007" switches on the rows and "P00000007_<n>"
// carries the n-th value.
constexpr const char* kHeader = "00000007";

// Runs change command `name` in Windows Installer mode as command 0 with
// header kHeader.
void RunInInstallerMode(ScriptFixture& f, const std::string& name, const std::vector<std::string>& params) {
  // NATIVE_ENGINE FALSE keeps the command out of the native engine; X gives "$X$" references in
  // the parameters a value to expand to.
  f.vars().DeclareVariable("NATIVE_ENGINE", "FALSE", "Test");
  f.vars().DeclareVariable("X", "x", "Test");
  f.SetScript({{name, params}});
  f.engine().script.command_headers = {kHeader, "0"};
  // The handler is looked up by command name in the change command table; the first match runs
  // once and the helper returns, and a name with no handler fails the test.
  for (const HandlerEntry& entry : ChangeCommandHandlers()) {
    if (entry.name != name) continue;
    CommandContext ctx = f.At(0);
    entry.handler(ctx);
    return;
  }
  FAIL() << "no handler for " << name;
}

TEST(RunPropertiesTest, EachCommandSwitchesOnItsRowsWithTheLinesItsRowsUse) {
  struct Case {
    std::string command;
    size_t lines;
    std::vector<size_t> property_lines;  // the line of property 1, 2, ...
  };
  const Case cases[] = {
      {"Create Folder", 1, {1}},
      {"Delete Files", 4, {1}},
      {"Install Files", 12, {3}},
      {"Install Assembly", 3, {3}},
      {"Copy/Move Local Files", 6, {1, 3}},
      {"Edit INI File", 6, {1, 4, 5, 6}},
      {"Set Environment", 6, {2}},
      {"Install ODBC Driver", 6, {4}},
      {"Control Service", 5, {1, 2}},
      {"Install Service", 15, {1, 4, 5, 6, 9, 13, 14, 15, 15}},
      {"Create Shortcut", 9, {2, 4, 3, 1, 5, 6}},
      {"Advertised Shortcut", 9, {2, 4, 3, 1, 5, 6}},
      {"Create File Type", 7, {1, 2, 3, 4, 5}},
      {"Advertised File Type", 7, {1, 2, 3, 4, 5}},
      {"Create ODBC DSN", 4, {1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Line k holds "v<k>|t": the property takes the part before the bar.
    std::vector<std::string> params;
    // E.g. three lines give "v1|t", "v2|t" and "v3|t", so each property value names the line it
    // came from.
    for (size_t k = 1; k <= c.lines; ++k) params.push_back("v" + std::to_string(k) + "|t");
    ScriptFixture f;
    RunInInstallerMode(f, c.command, params);
    Properties expected = {{std::string("A") + kHeader, "TRUE"}};
    for (size_t i = 0; i < c.property_lines.size(); ++i)
      expected.emplace_back("P" + std::string(kHeader) + "_" + std::to_string(i + 1),
                            "v" + std::to_string(c.property_lines[i]));
    EXPECT_EQ(f.run().maintenance.run_properties, expected);
  }
}

TEST(RunPropertiesTest, WriteRegistryPassesOnlyTheKeyNameAndDataThatReferenceVariables) {
  ScriptFixture f;
  // Key "Soft$X$" and data "Data$X$" reference X and come back expanded as properties 1 and 3;
  // "Name" references no variable, so property 2 is left out instead of being renumbered.
  RunInInstallerMode(f, "Write Registry", {"0", "1", "Soft$X$", "Name", "Data$X$", "TRUE", ""});
  const Properties expected = {{std::string("A") + kHeader, "TRUE"},
                               {"P" + std::string(kHeader) + "_1", "Softx"},
                               {"P" + std::string(kHeader) + "_3", "Datax"}};
  EXPECT_EQ(f.run().maintenance.run_properties, expected);
}

TEST(RunPropertiesTest, ShortcutPinFlagsPutTheShortcutOnTheirLists) {
  ScriptFixture f;
  RunInInstallerMode(f, "Create Shortcut",
                     {"C:\\App\\app.exe|TRUE", "App", "C:\\Menu|FALSE", "Desc", "", "C:\\App|-1",
                      "C:\\App\\app.ico|FALSE", "0|TRUE", "1|Pin text"});
  // The path joins the folder before the bar on the third line with the name on the second line
  // and ".lnk".
  const std::string shortcut = "C:\\Menu\\App.lnk";
  const std::vector<std::vector<std::string>> expected = {
      {shortcut}, {}, {shortcut}, {}, {shortcut}, {shortcut + "|Pin text"}};
  EXPECT_EQ(f.run().maintenance.pin_lists, expected);
}

}  // namespace
}  // namespace kestrawl::script
