// Runs in-memory scripts through the interpreter and checks the flow of
// control through what the commands left in the variable store.
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <deque>

#include "script/command_table.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;

// Appends a mark to the variable TRACE.
ScriptCommand Mark(const std::string& mark) { return {"Set Variable", {"TRACE", "$TRACE$" + mark}}; }
ScriptCommand Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }
// Integer or text comparison "VAR op VALUE" as the block commands store it.
ScriptCommand Cond(const std::string& command, const std::string& var, const std::string& op,
                   const std::string& value, bool negate = false) {
  return {command, {var, op, value, negate ? "TRUE" : "FALSE"}};
}
ScriptCommand Plain(const std::string& name) { return {name, {}}; }
ScriptCommand Disabled(ScriptCommand c) {
  c.disabled = true;
  return c;
}

class InterpreterTest : public ::testing::Test {
 protected:
  // Runs the script (silently) and returns TRACE.
  std::string Trace(std::vector<ScriptCommand> commands) {
    commands.insert(commands.begin(), Set("TRACE", ""));
    fixture_.SetScript(commands);
    fixture_.engine().settings.silent = true;
    RunScript(fixture_.engine(), fixture_.run());
    return fixture_.vars().GetVariable("TRACE");
  }
  ScriptFixture fixture_;
};

TEST_F(InterpreterTest, IfChainsRunExactlyOneBranch) {
  struct Case {
    const char* a;
    const char* b;
    const char* trace;
  };
  const Case cases[] = {{"1", "1", "xB"}, {"1", "0", "xB"}, {"0", "1", "yB"}, {"0", "0", "zB"}};
  for (const auto& c : cases) {
    ScriptFixture fresh;
    std::vector<ScriptCommand> s = {
        Set("TRACE", ""), Set("A", c.a), Set("B", c.b),
        Cond("If", "A", "0", "1"), Mark("x"),
        Cond("Else If", "B", "0", "1"), Mark("y"),
        Plain("Else"), Mark("z"),
        Plain("End"), Mark("B"),
    };
    fresh.SetScript(s);
    fresh.engine().settings.silent = true;
    RunScript(fresh.engine(), fresh.run());
    EXPECT_EQ(fresh.vars().GetVariable("TRACE"), c.trace) << c.a << c.b;
    EXPECT_EQ(fresh.run().block.taken_if, 0);
  }
}

TEST_F(InterpreterTest, SkippedBranchesPassOverNestedBlocksAndDisabledEnds) {
  EXPECT_EQ(Trace({Set("A", "0"), Cond("If", "A", "0", "1"),
                   Set("A", "1"), Cond("If", "A", "0", "1"), Mark("inner"), Plain("End"),
                   Disabled(Plain("End")),
                   Plain("Else"), Mark("else"), Plain("End"), Mark("after")}),
            "elseafter");
  // A true If inside a true If: both Ends close their own level.
  EXPECT_EQ(Trace({Set("A", "1"), Cond("If", "A", "0", "1"), Cond("If", "A", "0", "1"), Mark("in"),
                   Plain("Else"), Mark("no"), Plain("End"), Mark("mid"), Plain("Else"), Mark("no"), Plain("End"),
                   Mark("end")}),
            "inmidend");
  EXPECT_EQ(fixture_.run().block.taken_if, 0);
}

TEST_F(InterpreterTest, RepeatRunsUntilTheConditionHoldsAndKeepsOneStackEntry) {
  EXPECT_EQ(Trace({Set("N", "0"), Plain("Repeat"), Mark("b"), {"Mathematics", {"$N$", "1", "0", "N"}},
                   Cond("Until", "N", "0", "3"), Mark("done")}),
            "bbbdone");
  EXPECT_TRUE(fixture_.run().block.loop_stack.empty());
}

TEST_F(InterpreterTest, BreakLeavesOnlyTheInnermostLoop) {
  EXPECT_EQ(Trace({Set("N", "0"), Plain("Repeat"), {"Mathematics", {"$N$", "1", "0", "N"}},
                   Set("W", "0"), Cond("While", "W", "0", "0"), Mark("w"), Plain("Break"), Mark("never"),
                   Plain("Wend"), Mark("r"), Cond("Until", "N", "0", "2"), Mark("end")}),
            "wrwrend");
  EXPECT_TRUE(fixture_.run().block.loop_stack.empty());
}

TEST_F(InterpreterTest, ForEachSkipsEmptyItemsAndRemovesItsVariable) {
  EXPECT_EQ(Trace({{"For Each", {"ITEM", ";", "a;b;;c"}}, Mark("$ITEM$"), Plain("Next"), Mark("!")}), "abc!");
  EXPECT_FALSE(fixture_.vars().VariableExists("ITEM"));
  EXPECT_TRUE(fixture_.run().block.loop_stack.empty());
  EXPECT_TRUE(fixture_.run().block.for_each.empty());
}

TEST_F(InterpreterTest, ContinueInRepeatSkipsTheUntilTest) {
  // Until would leave at once; Continue sends the body round again until N = 3.
  EXPECT_EQ(Trace({Set("N", "0"), Plain("Repeat"), {"Mathematics", {"$N$", "1", "0", "N"}}, Mark("$N$"),
                   Cond("If", "N", "2", "2", /*negate=*/true), Plain("Continue"), Plain("End"),
                   Cond("Until", "N", "0", "$N$"), Mark("end")}),
            "123end");
  EXPECT_TRUE(fixture_.run().block.loop_stack.empty());
}

TEST_F(InterpreterTest, GoToOutOfALoopKeepsTheLoopStack) {
  EXPECT_EQ(Trace({Set("W", "0"), Cond("While", "W", "0", "0"), Mark("w"), {"GoTo Label", {"out"}}, Plain("Wend"),
                   {"Label", {"OUT"}}, Mark("l")}),
            "wl");
  EXPECT_EQ(fixture_.run().block.loop_stack, std::vector<std::string>{"While"});
}

class ScriptedPages : public ui::PageHost {
 public:
  explicit ScriptedPages(std::deque<int> codes) : codes_(std::move(codes)) {}
  int ShowPage(size_t index, const std::string&, bool modal, std::string* custom) override {
    shown.push_back(index);
    int code = codes_.empty() ? ui::page_result::kNext : codes_.front();
    if (!codes_.empty()) codes_.pop_front();
    if (code == ui::page_result::kCustom) *custom = "BTNREPAIR";
    on_screen = !modal;
    return code;
  }
  void HidePage() override { on_screen = false; }
  uint64_t WindowHandle() const override { return on_screen ? 4242 : 0; }
  std::vector<size_t> shown;
  bool on_screen = false;

 private:
  std::deque<int> codes_;
};

TEST_F(InterpreterTest, WizardLoopMovesBetweenPagesAndLeavesOnBackFromTheFirst) {
  using namespace ui::page_result;
  ScriptedPages pages({kNext, kBack, kBack});  // first -> second -> back to first -> back out
  fixture_.engine().pages = &pages;
  fixture_.SetScript({Set("TRACE", ""), Plain("Wizard Loop"), {"Display Dialog", {"One", "R"}},
                {"Display Dialog", {"Two", "R"}}, {"Display Dialog", {"Three", "R"}}, Plain("End"), Mark("after")});
  RunScript(fixture_.engine(), fixture_.run());
  EXPECT_FALSE(fixture_.engine().end_process_now) << fixture_.engine().exit_code;
  EXPECT_EQ(pages.shown, (std::vector<size_t>{2, 3, 2}));
  EXPECT_EQ(fixture_.vars().GetVariable("R"), "BACK");
  EXPECT_EQ(fixture_.vars().GetVariable("TRACE"), "after");
  EXPECT_FALSE(fixture_.run().wizard.wizard_active);
}

TEST_F(InterpreterTest, DisplayDialogStoresThePagesOutcome) {
  using namespace ui::page_result;
  struct Case {
    int code;
    const char* modal;
    const char* result;
    const char* window;
  } cases[] = {
      {kNext, "TRUE", "NEXT", "0"},       {kBack, "TRUE", "BACK", "0"},
      {kCancel, "TRUE", "CANCEL", "0"},   {kCustom, "TRUE", "BTNREPAIR", "0"},
      {kNotModal, "FALSE", "NOTMODAL", "4242"},
      {kFinished, "TRUE", "before", "0"},  // a code without a text stores nothing
      {kSkipped, "TRUE", "before", "7"},   // a page that could not be loaded: as if skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptFixture f;
    ScriptedPages pages({c.code});
    f.engine().pages = &pages;
    f.SetScript({Set("R", "before"), Set("WINDOWHANDLE", "7"), {"Display Dialog", {"Page", "R", c.modal}}});
    RunScript(f.engine(), f.run());
    EXPECT_EQ(f.vars().GetVariable("R"), c.result);
    EXPECT_EQ(f.vars().GetVariable("WINDOWHANDLE"), c.window);
  }
}

TEST_F(InterpreterTest, SilentWizardWalksEveryPageForward) {
  EXPECT_EQ(Trace({Plain("Wizard Loop"), {"Display Dialog", {"One", "R"}}, {"Display Dialog", {"Two", "R2"}},
                   Plain("End"), Mark("$R$$R2$")}),
            "NEXTNEXT");
}

TEST_F(InterpreterTest, BlockErrorsEndTheProcessWith314BeforeAnyCommand) {
  const std::vector<std::vector<ScriptCommand>> broken = {
      {Mark("x"), Plain("End")},
      {Set("A", "1"), Cond("If", "A", "0", "1"), Mark("x")},
      {Plain("Wend")},
      {Plain("Break")},
      {Set("A", "1"), Cond("If", "A", "0", "1"), {"Label", {"L"}}, Plain("End")},
      {{"GoTo Label", {"nowhere"}}},
      {Plain("Wizard Loop"), Mark("x"), Plain("End")},
  };
  for (const auto& script : broken) {
    ScriptFixture fresh;
    std::vector<ScriptCommand> s = {Set("TRACE", "untouched")};
    s.insert(s.end(), script.begin(), script.end());
    fresh.SetScript(s);
    RunScript(fresh.engine(), fresh.run());
    EXPECT_EQ(fresh.engine().exit_code, 314);
    EXPECT_TRUE(fresh.engine().end_process_now);
    EXPECT_NE(fresh.vars().GetVariable("TRACE"), "untouched");
  }
}

TEST_F(InterpreterTest, IncludeScriptsReturnIntoTheirVariable) {
  ScriptCommand ret = {"Return from Include Script", {"value $X$"}};
  ret.depth = 1;
  ret.include_result = "OUT";
  ScriptCommand skipped = Mark("skipped");
  skipped.depth = 1;
  skipped.include_result = "OUT";
  ScriptCommand inner = Mark("in");
  inner.depth = 1;
  inner.include_result = "OUT";
  EXPECT_EQ(Trace({Set("X", "7"), {"Return from Include Script", {"ignored"}}, inner, ret, skipped, Mark("main")}),
            "inmain");
  EXPECT_EQ(fixture_.vars().GetVariable("OUT"), "value 7");
}

TEST_F(InterpreterTest, TerminateWithExitCodeEndsTheRun) {
  EXPECT_EQ(Trace({Mark("a"), {"Terminate with Exit Code", {"3010"}}, Mark("b")}), "a");
  EXPECT_EQ(fixture_.engine().exit_code, 3010);
}

TEST_F(InterpreterTest, RuntimeErrorNamesSourceFileAndLine) {
  fixture_.SetScript({Set("TRACE", ""), Set("P", "C:\\a\\b.txt"), {"Extract Path", {"P", "part"}}, Mark("never")});
  RunScript(fixture_.engine(), fixture_.run());
  EXPECT_EQ(fixture_.vars().GetVariable("TRACE"), "");
  const std::string shown = fixture_.messages();
  EXPECT_NE(shown.find("Runtime error in setup script:\r\n\r\nSource File: setup\r\nLine Number: 3\r\n\r\n"),
            std::string::npos)
      << shown;
  // The box's caption carries the engine name like every other engine box.
  EXPECT_EQ(shown.rfind("[Test Product - Kestrawl Wizard] error: Runtime error in setup script:", 0), 0u) << shown;
}

// A damaged script (per-command lists shorter than the command list) ends the
// run as a failure wherever the fault shows outside a command: fetching the
// next command or tracking include levels between two commands.
TEST(InterpreterFaultTest, DamagedScriptEndsTheRunAsAFailure) {
  for (bool flags : {true, false}) {
    SCOPED_TRACE(flags ? "disable flags cut short" : "include markers cut short");
    ScriptFixture f;
    f.engine().settings.silent = true;
    f.SetScript({Set("TRACE", ""), Mark("a"), Mark("b")});
    if (flags) f.engine().script.disable_flags.resize(1);
    else f.engine().script.include_markers.resize(2);
    RunScript(f.engine(), f.run());
    EXPECT_TRUE(f.engine().failed);
    EXPECT_EQ(f.engine().exit_code, kExitFatalError);
    EXPECT_EQ(f.vars().GetVariable("TRACE"), flags ? "" : "a");
  }
}

// A command of the command table that this engine does not carry out ends
// the run with a run-time error instead of passing as done; a name the
// engine does not know at all still does nothing.
TEST(InterpreterDispatchTest, CommandsWithoutAnImplementationEndTheRunWithAnError) {
  std::vector<const CommandSpec*> missing;
  for (const CommandSpec& c : AllCommands())
    if (c.block == BlockRole::kNone && c.family != "control" && !FindHandler(c.name)) missing.push_back(&c);
  for (const CommandSpec* c : missing) {
    const std::string name(c->name);
    SCOPED_TRACE(name);
    ScriptFixture f;
    // Every parameter names the defined variable V, so the script check passes.
    f.SetScript({Set("TRACE", ""), Set("V", "1"), {name, std::vector<std::string>(c->params.size(), "V")},
                 Mark("after")});
    RunScript(f.engine(), f.run());
    EXPECT_EQ(f.vars().GetVariable("TRACE"), "");
    EXPECT_TRUE(f.engine().failed);
    EXPECT_EQ(f.engine().exit_code, kExitFatalError);
    EXPECT_NE(f.messages().find("The command \"" + name + "\" is not available in this engine"), std::string::npos)
        << f.messages();
  }

  ScriptFixture f;
  f.SetScript({Set("TRACE", ""), {"No Such Command", {"x"}}, Mark("after")});
  RunScript(f.engine(), f.run());
  EXPECT_EQ(f.vars().GetVariable("TRACE"), "after");
  EXPECT_FALSE(f.engine().failed);
}

// ABORT mirrors the cancellation state before every command; a command-line
// ABORT=TRUE is a cancellation request like "Set Variable" of ABORT, so it
// holds whether or not the run is silent.
TEST(InterpreterOverrideTest, CommandLineAbortHoldsInEveryRun) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "not silent");
    ScriptFixture f;
    f.engine().settings.silent = silent;
    f.engine().settings.overrides = {"ABORT", "TRUE"};
    f.SetScript({Set("TRACE", ""), Mark("$ABORT$"), Mark(",$ABORT$")});
    RunScript(f.engine(), f.run());
    EXPECT_EQ(f.vars().GetVariable("TRACE"), "TRUE,TRUE");
    EXPECT_EQ(f.vars().GetVariable("VELK_IsCancelled"), "TRUE");
  }
}

// A plug-in command whose files travel in a web medium takes the same path
// as the install commands: no grab once ABORTEDONERROR is set, and a medium
// that cannot be had either ends the run (ABORTONERROR) or is recorded in
// ABORTEDONERROR while the run goes on.
TEST(InterpreterPluginMediaTest, PluginCommandsTakeTheInstallCommandsMediaPath) {
  struct Case {
    const char* what;
    const char* abort_on_error;
    const char* aborted_on_error;
    bool run_goes_on;
  };
  const Case cases[] = {
      {"an earlier abort was recorded", "TRUE", "TRUE", true},
      {"ABORTONERROR false", "FALSE", "FALSE", true},
      {"ABORTONERROR true", "TRUE", "FALSE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFixture f;
    const std::string support = "C:\\Users\\Setup\\AppData\\Local\\Temp\\zel1\\";
    f.engine().paths.support_folder = support;
    ASSERT_EQ(f.machine().Files().CreateFolderTree(support), 0u);
    const std::string plugin = testing::ReadHostFile(testing::BinPath("plugins/example_plugin.so"));
    ASSERT_FALSE(plugin.empty());
    ASSERT_EQ(f.machine().Files().WriteWholeFile(support + "example_plugin.so", plugin), 0u);
    f.SetScript({Set("TRACE", ""), Set("ABORTONERROR", c.abort_on_error), Set("ABORTEDONERROR", c.aborted_on_error),
                 {"Greet", {"GREETING,Bob", "C:\\Design\\example_plugin.so"}}, Mark("after")});
    f.engine().script.plugin_commands = {"Greet"};
    f.engine().script.cache_mode = 2;
    f.engine().script.media_folders[3] = "Missing\\";
    RunScript(f.engine(), f.run());

    EXPECT_EQ(f.messages().find("Runtime error"), std::string::npos) << f.messages();
    EXPECT_EQ(f.vars().GetVariable("TRACE"), c.run_goes_on ? "after" : "");
    EXPECT_EQ(f.engine().failed, !c.run_goes_on);
    EXPECT_EQ(f.engine().exit_code, c.run_goes_on ? 0 : kExitFatalError);
    if (c.run_goes_on) {
      EXPECT_EQ(f.vars().GetVariable("ABORTEDONERROR"), "TRUE");
      EXPECT_NE(f.vars().GetVariable("GREETING").find("Hello, Bob"), std::string::npos) << "the plug-in did not run";
    }
  }
}

}  // namespace
}  // namespace kestrawl::script
