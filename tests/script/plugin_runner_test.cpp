// Plug-in commands against the example plug-ins built beside the tests: the
// result protocol (wide and 8-bit), failures and misbehaving plug-ins,
// missing libraries, the parameter text and cancellation.
#include "script/plugin_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::BinPath;
using testing::ReadHostFile;
using testing::ScriptFixture;

// Each search resumes one character after the previous match, so overlapping occurrences are
// counted too. Tests use this to check how many times a message was shown.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// The folder the runner loads plug-in libraries from. SetUp points the engine at it and creates it
// on the simulated machine.
constexpr const char* kSupport = "C:\\Users\\Setup\\AppData\\Local\\Temp\\zel1\\";

class PluginRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.engine().paths.support_folder = kSupport;
    ASSERT_EQ(fixture_.machine().Files().CreateFolderTree(kSupport), 0u);
    // Declares the variables the runner reads or hands to plug-ins. ABORTONERROR starts false, so
    // failures are skipped unless a test turns it on.
    Vars().DeclareVariable("TITLE", "Test Product", "Initialization");
    Vars().DeclareVariable("ABORTONERROR", "FALSE", "Initialization");
    Vars().DeclareVariable("ABORTEDONERROR", "FALSE", "Initialization");
    Vars().DeclareVariable("VELK_IsCancelled", "FALSE", "Initialization");
    Vars().DeclareVariable("VELK_thProgress", "0", "Initialization");
    Vars().DeclareVariable("VELK_thProgressText", "", "Initialization");
    Vars().DeclareVariable("VELK_LastDelegateTick", "0", "Initialization");
    Vars().DeclareVariable("VELK_LastActiveTick", "0", "Initialization");
  }

  VariableStore& Vars() { return fixture_.vars(); }

  // Copies a built plug-in into the support folder under the given name.
  void Install(const std::string& built, const std::string& as) {
    // Reads the plug-in built beside the tests from the host file system. The next assertion fails
    // with the name if that build is absent.
    std::string bytes = ReadHostFile(BinPath(built));
    ASSERT_FALSE(bytes.empty()) << built << " was not built";
    ASSERT_EQ(fixture_.machine().Files().WriteWholeFile(std::string(kSupport) + as, bytes), 0u);
  }

  // Runs one plug-in command with the given parameter line and library name.
  void RunPlugin(const std::string& params, const std::string& library) {
    // The script line is a Greet command whose second parameter is a design-time path. Only its
    // last part names the library, which is looked up in the support folder (see the
    // PluginLibraryPath test).
    fixture_.SetScript({{"Greet", {params, "C:\\Design\\Plugins\\" + library}}});
    // Lists Greet as a plug-in command, so the runner treats this line as one.
    fixture_.engine().script.plugin_commands = {"Greet"};
    // Context for the script's first and only command.
    CommandContext ctx = fixture_.At(0);
    RunPluginCommand(ctx);
  }

  void SetSilent(bool silent) {
    // Silence is held in two places, the engine settings and the variable store, and both are set
    // together.
    fixture_.engine().settings.silent = silent;
    Vars().SetSilent(silent);
  }

  ScriptFixture fixture_;
};

TEST_F(PluginRunnerTest, WidePluginReturnsVariablesAndReportsProgress) {
  Install("plugins/example_plugin.so", "example_plugin.so");
  // The wizard's dialog handle is handed to the plug-in and comes back in PLUGIN_WINDOW as decimal
  // text.
  fixture_.run().wizard.dialog_handle = 4660;
  Vars().DeclareVariable("GREETING", "old", "Initialization");
  RunPlugin("GREETING,Bob Smith", "example_plugin.so");

  // The greeting is built from the second item and the TITLE variable. It replaces the value
  // GREETING held before the run.
  EXPECT_EQ(Vars().GetVariable("GREETING"), "Hello, Bob Smith from Test Product");
  EXPECT_EQ(Vars().GetVariable("PLUGIN_PARAM_1"), "GREETING");
  EXPECT_EQ(Vars().GetVariable("PLUGIN_PARAM_2"), "Bob Smith");
  // One PLUGIN_PARAM_n variable is set per item given, so two items leave no third.
  EXPECT_FALSE(Vars().VariableExists("PLUGIN_PARAM_3"));
  EXPECT_EQ(Vars().GetVariable("PLUGIN_WINDOW"), "4660");
  // The plug-in's progress reports land in the progress variables, ending at 100 with its own
  // text.
  EXPECT_EQ(Vars().GetVariable("VELK_thProgress"), "100");
  EXPECT_EQ(Vars().GetVariable("VELK_thMin"), "0");
  EXPECT_EQ(Vars().GetVariable("VELK_thMax"), "100");
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Greeting done");
  // The delegate tick has moved off the zero set in SetUp, which shows the progress callback ran.
  EXPECT_NE(Vars().GetVariable("VELK_LastDelegateTick"), "0");
  // A successful run shows no message.
  EXPECT_EQ(fixture_.messages(), "");
}

TEST_F(PluginRunnerTest, SilentRunWaitsForTheWorkerTheSameWay) {
  SetSilent(true);
  Install("plugins/example_plugin.so", "example_plugin.so");
  // The quotes around an item are removed before the plug-in sees it, and a third item is passed
  // on too.
  RunPlugin("RESULT,\"Ann Lee\",x", "example_plugin.so");
  EXPECT_EQ(Vars().GetVariable("RESULT"), "Hello, Ann Lee from Test Product");
  EXPECT_EQ(Vars().GetVariable("PLUGIN_PARAM_3"), "x");
  // No dialog handle was set in this test, so PLUGIN_WINDOW reads 0.
  EXPECT_EQ(Vars().GetVariable("PLUGIN_WINDOW"), "0");
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Greeting done");
}

TEST_F(PluginRunnerTest, ParameterTextKeepsBlanksInsideItems) {
  // An item holding blanks is quoted so its blanks survive the split on commas. Already quoted
  // items are kept as they are, and quotes inside a newly quoted item are doubled.
  EXPECT_EQ(PluginParameterText("a b,c"), "\"a b\",c");
  EXPECT_EQ(PluginParameterText("a  b"), "\"a  b\"");
  EXPECT_EQ(PluginParameterText("\"x y\",z"), "\"x y\",z");
  EXPECT_EQ(PluginParameterText("say \"hi\" there,x"), "\"say \"\"hi\"\" there\",x");
  // Only blanks are protected: other white space still separates items.
  EXPECT_EQ(PluginParameterText("a\tb"), "a,b");
  // Leading and trailing blanks count as part of the item, so both items get quotes.
  EXPECT_EQ(PluginParameterText(" lead,trail "), "\" lead\",\"trail \"");
  // A trailing comma keeps its empty last item, and empty text stays empty.
  EXPECT_EQ(PluginParameterText("a,"), "a,");
  EXPECT_EQ(PluginParameterText(""), "");
  // A text that already holds the marker comes out with a blank.
  EXPECT_EQ(PluginParameterText("x$SPACE_SAFE$y"), "\"x y\"");
}

TEST_F(PluginRunnerTest, PluginReceivesTheNormalisedItems) {
  Install("plugins/example_plugin.so", "example_plugin.so");
  // Two blanks in a path and a comma inside quotes must both reach the plug-in unchanged.
  RunPlugin("OUT,C:\\Program Files\\App  Two,\"quoted, item\"", "example_plugin.so");
  EXPECT_EQ(Vars().GetVariable("PLUGIN_PARAM_2"), "C:\\Program Files\\App  Two");
  EXPECT_EQ(Vars().GetVariable("PLUGIN_PARAM_3"), "quoted, item");
  EXPECT_EQ(Vars().GetVariable("OUT"), "Hello, C:\\Program Files\\App  Two from Test Product");
}

TEST_F(PluginRunnerTest, LibraryIsTheLastPartOfParameterTwoInTheSupportFolder) {
  // Only the text after the last backslash is used, so a folder in the path that looks like a
  // library name is ignored.
  EXPECT_EQ(PluginLibraryPath("C:\\S\\", "D:\\Design\\x.dll\\run.so"), "C:\\S\\run.so");
  // A support folder without a trailing backslash gets one.
  EXPECT_EQ(PluginLibraryPath("C:\\S", "run.so"), "C:\\S\\run.so");
  // A parameter ending in a separator leaves no name, and the path comes back empty.
  EXPECT_EQ(PluginLibraryPath("C:\\S\\", "D:\\Design\\"), "");
  EXPECT_EQ(PluginLibraryPath("C:\\S\\", ""), "");
  // No name leads out of the support folder.
  EXPECT_EQ(PluginLibraryPath("C:\\S\\", "../../run.so"), "C:\\S\\run.so");
  EXPECT_EQ(PluginLibraryPath("C:\\S\\", "/abs/run.so"), "C:\\S\\run.so");
  // Dot names and names holding a drive colon are refused outright instead of being reduced.
  for (const char* name : {"x\\..", "x/..", "..", ".", "C:run.so", "x\\D:"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PluginLibraryPath("C:\\S\\", name), "");
  }
}

TEST_F(PluginRunnerTest, FailingPluginChangesNothingWithoutAbortOnError) {
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  // Snapshot of every variable, compared after the run to show the failure wrote nothing.
  std::string before = Vars().AllVariablesAsCommaText();
  EXPECT_NO_THROW(RunPlugin("", "failing_plugin.so"));
  EXPECT_EQ(Vars().AllVariablesAsCommaText(), before);
  // The failure does not end the run either.
  EXPECT_FALSE(fixture_.run().end_requested);
}

TEST_F(PluginRunnerTest, FailingPluginRaisesGeneralSetupFailureWithAbortOnError) {
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  try {
    RunPlugin("", "failing_plugin.so");
    // Reaching this line means RunPlugin returned without raising.
    FAIL() << "no error raised";
  } catch (const EScriptError& e) {
    EXPECT_STREQ(e.what(), "General setup failure");
  }
  // "-1" is true as well; an empty result fails like -1.
  Vars().AssignVariable("ABORTONERROR", "-1", "Set Variable Action");
  // With ABORTONERROR set to -1, the empty-result case must raise as well.
  EXPECT_THROW(RunPlugin("EMPTY", "failing_plugin.so"), EScriptError);
}

TEST_F(PluginRunnerTest, UnusableResultLengthsCountAsFailure) {
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  // Each mode is a result the runner must treat as a failure, and with ABORTONERROR on, that
  // failure raises.
  for (const char* mode : {"HUGE", "NEGATIVE", "SECONDFAIL"}) {
    SCOPED_TRACE(mode);
    EXPECT_THROW(RunPlugin(mode, "failing_plugin.so"), EScriptError);
  }
}

TEST_F(PluginRunnerTest, ResultIsReadOnlyWithinTheAnnouncedLengthAndTheNull) {
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  // Per the test's name, text past the announced length or past the first null is not read. SHORT
  // yields only TRUE, and NONULL sets NN but never X.
  RunPlugin("SHORT", "failing_plugin.so");
  EXPECT_EQ(Vars().GetVariable("SHORT"), "TRUE");
  RunPlugin("NONULL", "failing_plugin.so");
  EXPECT_EQ(Vars().GetVariable("NN"), "yes");
  EXPECT_FALSE(Vars().VariableExists("X"));
}

TEST_F(PluginRunnerTest, NarrowPluginUsesTheSystemCodePage) {
  Install("plugins/narrow_plugin.so", "narrow_plugin.so");
  // TITLE holds non-ASCII text, so the narrow plug-in's 8-bit copy must convert back to exactly
  // the same value.
  Vars().AssignVariable("TITLE", "Caf\xC3\xA9 Suite", "Set Variable Action");
  RunPlugin("Na\xC3\xAFve \xE2\x82\xAC", "narrow_plugin.so");
  // "ï" and "€" both exist in the code page and come back unchanged.
  EXPECT_EQ(Vars().GetVariable("NARROW_ECHO"), "Na\xC3\xAFve \xE2\x82\xAC");
  EXPECT_EQ(Vars().GetVariable("NARROW_TITLE"), "Caf\xC3\xA9 Suite");
  // Progress text from the narrow plug-in converts back through the same code page.
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Narrow step done \xC3\xA9");
  EXPECT_EQ(Vars().GetVariable("VELK_thProgress"), "100");
}

TEST_F(PluginRunnerTest, NarrowFailureLeavesTheStateAsItWasEvenWithAbortOnError) {
  Install("plugins/narrow_plugin.so", "narrow_plugin.so");
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  std::string before = Vars().AllVariablesAsCommaText();
  // Unlike the wide failing plug-in, a narrow failure raises nothing even with ABORTONERROR on.
  EXPECT_NO_THROW(RunPlugin("FAIL", "narrow_plugin.so"));
  EXPECT_EQ(Vars().AllVariablesAsCommaText(), before);
}

TEST_F(PluginRunnerTest, MissingLibraryShowsTheMessageUnlessSilent) {
  // No library was installed under this name.
  RunPlugin("A,B", "absent_plugin.so");
  // The caption is TITLE followed by the wizard name. The text ends with two carriage returns and
  // Action skipped.
  EXPECT_EQ(fixture_.messages(),
            "[Test Product - Kestrawl Wizard] error: Unable to load plug-in library. Please rebuild "
            "your project and make sure all required plug-ins are installed.\r\rAction skipped\n");
  // The command is skipped, so no variable named by its items appears.
  EXPECT_FALSE(Vars().VariableExists("A"));

  SetSilent(true);
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  // In a silent run with ABORTONERROR on, the missing library neither raises nor adds a second
  // message.
  EXPECT_NO_THROW(RunPlugin("A,B", "absent_plugin.so"));
  EXPECT_EQ(Count(fixture_.messages(), "Unable"), 1u);  // still only the first box
}

TEST_F(PluginRunnerTest, LibraryThatCannotBeLoadedIsSkippedLikeAMissingOne) {
  // Not a shared object at all.
  ASSERT_EQ(fixture_.machine().Files().WriteWholeFile(std::string(kSupport) + "junk.so", "not a library"),
            0u);
  // With an empty TITLE, the caption is only the wizard name.
  Vars().AssignVariable("TITLE", "", "Set Variable Action");
  RunPlugin("A,B", "junk.so");
  // rfind from position 0 checks that the messages start with this text.
  EXPECT_EQ(fixture_.messages().rfind("[Kestrawl Wizard] error: Unable to load plug-in library.", 0), 0u);
  // A shared object with neither export.
  Install("zel.lib", "other.so");
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  EXPECT_NO_THROW(RunPlugin("A,B", "other.so"));
  // One message per failed load: the one for the junk file and the one for this library.
  EXPECT_EQ(Count(fixture_.messages(), "Unable to load plug-in library."), 2u);
}

TEST_F(PluginRunnerTest, CancellationStopsThePluginAndRecordsTheAbort) {
  Install("plugins/example_plugin.so", "example_plugin.so");
  // Cancellation is requested before the plug-in starts.
  Vars().AssignVariable("VELK_IsCancelled", "TRUE", "Set Variable Tricke");
  // In WAIT mode the plug-in keeps reporting progress until the callback tells it to stop, then
  // writes STOPPED and WAITED.
  RunPlugin("WAIT", "example_plugin.so");

  EXPECT_EQ(fixture_.messages(), "[Test Product - Kestrawl Wizard] error: Setup cancelled\n");
  EXPECT_EQ(Vars().GetVariable("STOPPED"), "TRUE");  // the callback answered 0
  EXPECT_EQ(Vars().GetVariable("WAITED"), "TRUE");
  // The plug-in handed back ABORTEDONERROR "FALSE" as it received it; that
  // must not undo the cancellation record.
  EXPECT_EQ(Vars().GetVariable("ABORTEDONERROR"), "TRUE");
  // The cancellation flag stays set after the plug-in returns.
  EXPECT_EQ(Vars().GetVariable("VELK_IsCancelled"), "TRUE");
  // The last progress text the plug-in reported before stopping is kept.
  EXPECT_EQ(Vars().GetVariable("VELK_thProgressText"), "Waiting for the user");
  // Without ABORTONERROR, the cancellation is recorded but the run goes on.
  EXPECT_FALSE(fixture_.run().end_requested);

  // Already aborted once: no second box.
  RunPlugin("WAIT", "example_plugin.so");
  EXPECT_EQ(fixture_.messages(), "[Test Product - Kestrawl Wizard] error: Setup cancelled\n");
}

TEST_F(PluginRunnerTest, CancellationWithAbortOnErrorEndsTheRun) {
  Install("plugins/example_plugin.so", "example_plugin.so");
  Vars().AssignVariable("VELK_IsCancelled", "TRUE", "Set Variable Tricke");
  Vars().AssignVariable("ABORTONERROR", "TRUE", "Set Variable Action");
  EXPECT_NO_THROW(RunPlugin("WAIT", "example_plugin.so"));
  // With ABORTONERROR on, cancellation ends the run instead of raising.
  EXPECT_TRUE(fixture_.run().end_requested);
  EXPECT_EQ(fixture_.messages(), "[Test Product - Kestrawl Wizard] error: Setup cancelled\n");
  EXPECT_FALSE(Vars().VariableExists("WAITED"));  // the run ends, nothing is applied
}

TEST_F(PluginRunnerTest, SilentCancellationShowsNoBox) {
  SetSilent(true);
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  Vars().AssignVariable("VELK_IsCancelled", "TRUE", "Set Variable Tricke");
  // No message is shown, but the abort is still recorded.
  RunPlugin("", "failing_plugin.so");
  EXPECT_EQ(fixture_.messages(), "");
  EXPECT_EQ(Vars().GetVariable("ABORTEDONERROR"), "TRUE");
}

TEST_F(PluginRunnerTest, PluginThatIgnoresCancellationIsAbandoned) {
  Install("plugins/failing_plugin.so", "failing_plugin.so");
  Vars().AssignVariable("VELK_IsCancelled", "TRUE", "Set Variable Tricke");
  // IGNORE_STOP keeps running after being told to stop. The runner gives up on it and still
  // records the cancellation and shows the message.
  RunPlugin("IGNORE_STOP", "failing_plugin.so");
  EXPECT_EQ(Vars().GetVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(fixture_.messages(), "[Test Product - Kestrawl Wizard] error: Setup cancelled\n");
}

}  // namespace
}  // namespace kestrawl::script
