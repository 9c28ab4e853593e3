// The component commands run through their handlers on a throw-away engine:
// states, sizes, flags, and saving and loading feature selections on the
// simulated machine.
#include "script/commands/component_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "script/command_context.h"
#include "script/command_table.h"
#include "script/feature_selections.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;

// Handlers are called directly rather than through the interpreter, each test starting from an
// empty script and the size table set in SetUp.
class ComponentCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.SetScript({});
    // The list holds name and size pairs: the predefined component 0, PRODUCT 1000, PRODUCT\TOOLS
    // 250, DOCS 40. The space tests add these up.
    fixture_.engine().script.component_sizes = {kPredefinedComponent, "0", "PRODUCT", "1000",
                                          "PRODUCT\\TOOLS", "250", "DOCS", "40"};
    // Reset receives the script, so it comes after the size table is assigned.
    fixture_.run().components.Reset(fixture_.engine().script);
  }

  // Runs the commands in order, each through its registered handler.
  void Run(const std::vector<ScriptCommand>& commands) {
    // The script must hold the commands before At(i) can build the context for the i-th one.
    fixture_.SetScript(commands);
    const std::vector<HandlerEntry> handlers = ComponentCommandHandlers();
    for (size_t i = 0; i < commands.size(); ++i) {
      CommandHandler handler = nullptr;
      for (const auto& h : handlers)
        if (h.name == commands[i].name) handler = h.handler;
      // An unknown name fails the test. An ASSERT in a helper returns only from Run, so later
      // statements in the test still execute.
      ASSERT_NE(handler, nullptr) << commands[i].name;
      CommandContext ctx = fixture_.At(i);
      handler(ctx);
    }
  }
  std::string Var(const std::string& name) { return fixture_.vars().GetVariable(name); }
  void Set(const std::string& name, const std::string& value) { fixture_.vars().DeclareVariable(name, value, "Test"); }
  // The standard product: Product and Product\Tools selected, Docs not.
  void DefineProduct() {
    Run({{"Define Component", {"Product", "TRUE", "The product"}},
         {"Define Component", {"Product\\Tools", "TRUE", ""}},
         {"Define Component", {"Docs", "FALSE", ""}}});
  }
  std::string State(const std::string& name) {
    // The result name is given with dollar signs here and bare in Space; both read back under the
    // bare name.
    Run({{"Get Component State", {name, "$STATE$"}}});
    return Var("STATE");
  }
  std::string Space(const std::string& name) {
    Run({{"Get Component Space", {name, "SPACE"}}});
    return Var("SPACE");
  }

  ScriptFixture fixture_;
};

TEST_F(ComponentCommandsTest, RedefiningKeepsTheStateAndSetStateChangesIt) {
  DefineProduct();
  // Names match without regard to case, so PRODUCT redefines Product. The new description is
  // taken, but the FALSE state is ignored because the component already exists.
  Run({{"Define Component", {"PRODUCT", "FALSE", "Renamed"}}});
  EXPECT_EQ(State("Product"), "TRUE");
  EXPECT_EQ(fixture_.run().components.Description("Product"), "Renamed");
  // Lower-case "product" matches too. For Docs, "-1" counts as selected.
  Run({{"Set Component State", {"product", "FALSE"}}, {"Set Component State", {"Docs", "-1"}}});
  EXPECT_EQ(State("Product"), "FALSE");
  EXPECT_EQ(State("Docs"), "TRUE");
  EXPECT_EQ(State("Product\\Tools"), "TRUE");  // children are not touched
}

TEST_F(ComponentCommandsTest, NamesAreSubstituted) {
  Set("PART", "Tools");
  Run({{"Define Component", {"Product\\$PART$", "TRUE", "For $PART$"}}});
  EXPECT_TRUE(fixture_.run().components.IsDefined("Product\\Tools"));
  EXPECT_EQ(fixture_.run().components.Description("Product\\Tools"), "For Tools");
}

TEST_F(ComponentCommandsTest, DeletedAndUnknownComponentsReadAsNotSelected) {
  DefineProduct();
  // The second delete of Product and the delete of the unknown Nope add nothing, so the deleted
  // list holds Product once.
  Run({{"Delete Component", {"Product"}}, {"Delete Component", {"Product"}}, {"Delete Component", {"Nope"}}});
  EXPECT_EQ(fixture_.run().components.lists().deleted, std::vector<std::string>{"Product"});
  EXPECT_EQ(State("Product"), "FALSE");
  EXPECT_EQ(State("Nope"), "FALSE");
  // Redefining a deleted component undeletes it with its earlier TRUE state; the FALSE given here
  // is not applied.
  Run({{"Define Component", {"Product", "FALSE", ""}}});
  EXPECT_EQ(State("Product"), "TRUE");  // undeleted, state kept
}

TEST_F(ComponentCommandsTest, AnEmptyResultNameSetsNothing) {
  DefineProduct();
  // Comparing the comma text of all variables catches both a new variable and a changed one.
  const std::string before = fixture_.vars().AllVariablesAsCommaText();
  Run({{"Get Component State", {"Product", ""}}, {"Get Component Space", {"Product", ""}}});
  EXPECT_EQ(fixture_.vars().AllVariablesAsCommaText(), before);
}

TEST_F(ComponentCommandsTest, SpaceOfTheSelectionFollowsStatesAndInstalledSize) {
  DefineProduct();
  // An empty name sums the selected components: Product 1000 plus Product\Tools 250 gives 1250. A
  // named component gives its own size even when unselected, as Docs with 40 shows.
  EXPECT_EQ(Space(""), "1250");
  EXPECT_EQ(Space("docs"), "40");
  EXPECT_EQ(Space("Unknown"), "0");
  Run({{"Set Component State", {"Product\\Tools", "FALSE"}}});
  EXPECT_EQ(Space(""), "1000");
  Run({{"Delete Component", {"Product"}}});
  // With Product deleted and Tools unselected, nothing selected is left, so the sum is 0.
  EXPECT_EQ(Space(""), "0");
  fixture_.run().components.installed_size = 300;
  // The installed size is subtracted from the selection: 0 minus 300 gives -300.
  EXPECT_EQ(Space(""), "-300");
}

TEST_F(ComponentCommandsTest, SetSpaceNeedsADefinedComponentAndAnInteger) {
  DefineProduct();
  // "12x" is not an integer and Unknown is not defined, so both leave sizes as they were.
  // 9000000000 exceeds 32 bits and is still stored whole.
  Run({{"Set Component Space", {"Product", "12x"}},
       {"Set Component Space", {"Unknown", "5"}},
       {"Set Component Space", {"Docs", "9000000000"}}});
  EXPECT_EQ(Space("Product"), "1000");
  EXPECT_EQ(Space("Unknown"), "0");
  EXPECT_EQ(Space("Docs"), "9000000000");
}

TEST_F(ComponentCommandsTest, HiddenComponentsLeaveTheTreeButKeepTheirState) {
  DefineProduct();
  Run({{"Set Component Visibility", {"Product", "FALSE"}}});
  // Hiding Product does not change the state of its child.
  EXPECT_EQ(State("Product\\Tools"), "TRUE");
  std::vector<ComponentTreeNode> tree = fixture_.run().components.FillTree();
  // With Product hidden, its Tools child leaves the tree too, and Docs is the only entry left.
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].text, "Docs");
  Run({{"Set Component Visibility", {"Product", "TRUE"}}});
  EXPECT_EQ(fixture_.run().components.FillTree().size(), 2u);
}

TEST_F(ComponentCommandsTest, ALockedItemKeepsCheckListChangesFromItsChildren) {
  DefineProduct();
  Run({{"Set Component Choice", {"Product", "FALSE"}}});
  std::vector<CheckListItem> items = fixture_.run().components.FillCheckList();
  ASSERT_EQ(items.size(), 2u);
  // The first item is Product, locked by the choice set above, so unchecking it is undone by
  // ReadCheckList and its child keeps its state.
  items[0].checked = false;
  fixture_.run().components.ReadCheckList(items);
  EXPECT_EQ(State("Product\\Tools"), "TRUE");
  EXPECT_TRUE(items[0].checked);
  Run({{"Set Component Choice", {"Product", "TRUE"}}});
  items[0].checked = false;
  fixture_.run().components.ReadCheckList(items);
  // Once unlocked, unchecking Product also unselects Product\Tools.
  EXPECT_EQ(State("Product\\Tools"), "FALSE");
}

// The saved file covers states, deletions, visibility, choice, the fixed install variables, the
// variables named in saved_variables and the bitness; each is changed after saving and must come
// back on load.
TEST_F(ComponentCommandsTest, SavingAndLoadingRestoresTheSelectionAndTheVariables) {
  DefineProduct();
  Run({{"Set Component State", {"Docs", "TRUE"}},
       {"Delete Component", {"Product\\Tools"}},
       {"Set Component Visibility", {"Docs", "FALSE"}},
       {"Set Component Choice", {"Product", "FALSE"}}});
  Set("TARGETDIR", "C:\\Program Files\\App\\");
  Set("ALLUSERS", "TRUE");
  Set("STARTMENU", "App");
  Set("COLOR", "blue");
  // $NEWLINE$ must come back unexpanded, as literal text.
  Set("NOTES", "one$NEWLINE$two");
  Set("OVERRIDECACHE", "C:\\Cache\\");
  Set("NATIVE_ENGINE", "TRUE");
  fixture_.run().saved_variables.Add("COLOR");
  fixture_.run().saved_variables.Add("NOTES");
  fixture_.run().bitness = "x64";
  Set("FILE", "C:\\state.dat");
  // The file name passes through variable expansion, while the load below uses an upper-case
  // spelling of the same path.
  Run({{"Save Feature Selections", {"$FILE$"}}});
  const ComponentLists saved = fixture_.run().components.lists();

  // Change everything the file holds.
  Run({{"Set Component State", {"Docs", "FALSE"}},
       {"Define Component", {"Product\\Tools", "TRUE", ""}},
       {"Set Component Visibility", {"Docs", "TRUE"}},
       {"Set Component Choice", {"Product", "TRUE"}}});
  for (const char* name : {"TARGETDIR", "ALLUSERS", "STARTMENU", "COLOR", "NOTES", "OVERRIDECACHE", "NATIVE_ENGINE"})
    Set(name, "changed");
  fixture_.run().saved_variables.names.clear();
  fixture_.run().bitness = "Win32";

  Run({{"Load Feature Selections", {"C:\\STATE.DAT"}}});
  EXPECT_EQ(fixture_.run().components.lists(), saved);
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Program Files\\App\\");
  EXPECT_EQ(Var("ALLUSERS"), "TRUE");
  EXPECT_EQ(Var("STARTMENU"), "App");
  EXPECT_EQ(Var("COLOR"), "blue");
  EXPECT_EQ(Var("NOTES"), "one$NEWLINE$two");
  EXPECT_EQ(Var("OVERRIDECACHE"), "C:\\Cache\\");
  EXPECT_EQ(Var("NATIVE_ENGINE"), "TRUE");
  EXPECT_EQ(fixture_.run().saved_variables.names, (std::vector<std::string>{"COLOR", "NOTES"}));
  EXPECT_EQ(fixture_.run().bitness, "x64");
}

TEST_F(ComponentCommandsTest, LoadingCreatesMissingSavedVariables) {
  DefineProduct();
  // The file text is built directly. Its extra name and value pairs carry a variable the machine
  // lacks, the bitness marker and NATIVE_ENGINE.
  std::string text = FormatFeatureSelections(FeatureSelections{
      {}, "C:\\T\\", "FALSE", "S", "", {{"NEWVAR", "v"}, {kBitnessMarker, "ia64"}, {"NATIVE_ENGINE", "FALSE"}}});
  ASSERT_EQ(fixture_.machine().Files().WriteWholeFile("C:\\s.dat", text), 0u);
  Run({{"Load Feature Selections", {"C:\\s.dat"}}});
  EXPECT_EQ(Var("NEWVAR"), "v");
  EXPECT_EQ(Var("NATIVE_ENGINE"), "FALSE");
  EXPECT_EQ(fixture_.run().bitness, "ia64");
  // Only NEWVAR joins the saved names; the bitness marker and NATIVE_ENGINE are applied without
  // being added.
  EXPECT_EQ(fixture_.run().saved_variables.names, std::vector<std::string>{"NEWVAR"});
  EXPECT_EQ(State("Product"), "TRUE");  // not in the file: unchanged
}

TEST_F(ComponentCommandsTest, LoadingAMissingFileDoesNothing) {
  DefineProduct();
  Set("TARGETDIR", "C:\\Keep\\");
  const ComponentLists before = fixture_.run().components.lists();
  // This runs through the normal handler with no throw expected: a missing file is not an error.
  Run({{"Load Feature Selections", {"C:\\none.dat"}}});
  EXPECT_EQ(fixture_.run().components.lists(), before);
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Keep\\");
}

TEST_F(ComponentCommandsTest, ADamagedFileRaisesAScriptErrorAndChangesNothing) {
  DefineProduct();
  Set("TARGETDIR", "C:\\Keep\\");
  fixture_.run().bitness = "x64";
  Run({{"Save Feature Selections", {"C:\\good.dat"}}});
  std::string good;
  ASSERT_EQ(fixture_.machine().Files().ReadWholeFile("C:\\good.dat", &good), 0u);
  // Cut inside the lists, and a state line removed.
  const std::string damaged[] = {good.substr(0, good.size() / 3),
                                 good.substr(0, good.find("TRUE\r\n")) + good.substr(good.find("TRUE\r\n") + 6)};
  // Product is changed after saving, so any part of the damaged file that got applied would show
  // in the comparison below.
  Run({{"Set Component State", {"Product", "FALSE"}}});
  const ComponentLists before = fixture_.run().components.lists();
  for (const std::string& text : damaged) {
    ASSERT_EQ(fixture_.machine().Files().WriteWholeFile("C:\\bad.dat", text), 0u);
    fixture_.SetScript({{"Load Feature Selections", {"C:\\bad.dat"}}});
    CommandContext ctx = fixture_.At(0);
    // The handler is called directly so that EXPECT_THROW can catch the error, and the lists must
    // be unchanged afterwards.
    EXPECT_THROW(LoadFeatureSelectionsCommand(ctx), EScriptError);
    EXPECT_EQ(fixture_.run().components.lists(), before);
  }
}

TEST_F(ComponentCommandsTest, AFileThatCannotBeWrittenRaisesAScriptError) {
  DefineProduct();
  fixture_.SetScript({{"Save Feature Selections", {"C:\\No\\Such\\Folder\\state.dat"}}});
  CommandContext ctx = fixture_.At(0);
  // The save does not create the missing folders, so writing fails and the command throws.
  EXPECT_THROW(SaveFeatureSelectionsCommand(ctx), EScriptError);
}

// Every handler must appear in the command table under "components", with no name registered
// twice, and every "components" entry in the table must have a handler.
TEST(ComponentCommandHandlersTest, CoverExactlyTheFamilyInTheCommandTable) {
  std::set<std::string> handled;
  for (const HandlerEntry& e : ComponentCommandHandlers()) {
    const CommandSpec* def = FindCommand(e.name);
    ASSERT_NE(def, nullptr) << e.name;
    EXPECT_EQ(def->family, "components") << e.name;
    EXPECT_TRUE(handled.insert(std::string(e.name)).second) << e.name;
  }
  for (const CommandSpec& def : AllCommands()) {
    if (def.family == "components") {
      EXPECT_TRUE(handled.count(std::string(def.name))) << def.name;
    }
  }
}

}  // namespace
}  // namespace kestrawl::script
