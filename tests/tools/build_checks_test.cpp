// What `kestrawl build` refuses before it writes a setup: scripts the
// engine's pre-pass would reject at run time, commands the engine does not
// carry out yet, and project files that are not UTF-8 text. Each refusal
// names the file and line the author has to change.
#include <gtest/gtest.h>

#include <filesystem>

#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;

// BuiltSetup::WriteScript puts the first script line here.
constexpr int kFirstScriptLine = 10;

// Builds the "path:line: " prefix every refusal message starts with, with the path taken under the
// project folder.
std::string At(const BuiltSetup& setup, const std::string& file, int line) {
  return (fs::path(setup.project()) / file).string() + ":" + std::to_string(line) + ": ";
}

// The build fails with exactly one line of error text and leaves no setup.
void ExpectRefused(BuiltSetup& setup, const std::string& expected) {
  // Exit code 1 and a stderr of exactly the expected line plus a newline; any extra output fails
  // the check, and no setup file may be left behind.
  RunResult r = setup.Build();
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.err, expected + "\n");
  EXPECT_FALSE(fs::exists(setup.setup_path()));
}

// Line numbers count every line of the script, blanks and comments included, from
// kFirstScriptLine, while an include file counts from 1.
TEST(BuildChecksTest, ScriptsThePrePassRejectsAreRefusedAtTheirLine) {
  struct Case {
    const char* what;
    std::string script;
    std::string include;  // inc.kws, when the script includes it
    std::string file;
    int line;  // 1-based
    std::string message;
  };
  const std::vector<Case> cases = {
      {"If without End",
       "Set Variable: variable=X value=1\nIf: variable=X operator=0 value=1\n  Set Variable: variable=Y value=2\n",
       "", "setup.kws", kFirstScriptLine + 2, "Insufficient END statements"},
      {"Wend without While", "Set Variable: variable=X value=1\nWend\n", "", "setup.kws", kFirstScriptLine + 1,
       "WHILE loop closed outside of WHILE loop scope"},
      {"End crossing a loop",
       "Set Variable: variable=X value=1\nIf: variable=X operator=0 value=1\nRepeat\nEnd\nUntil: variable=X "
       "operator=0 value=1\n",
       "", "setup.kws", kFirstScriptLine + 3, "IF conditional closed outside of LOOP scope"},
      {"Break outside a loop", "\n# a comment\nBreak\n", "", "setup.kws", kFirstScriptLine + 2,
       "Break not allowed outside of LOOP scope"},
      {"GoTo an unknown label", "Label: name=start\nGoTo Label: name=nowhere\n", "", "setup.kws",
       kFirstScriptLine + 1, "LABEL undefined: NOWHERE"},
      {"a label defined twice", "Label: name=again\nLabel: name=Again\n", "", "setup.kws", kFirstScriptLine + 1,
       "LABEL re-defined: AGAIN"},
      {"an undefined variable", "Convert Case: variable=NEVER_SET upper=TRUE\n", "", "setup.kws", kFirstScriptLine,
       "Variable not defined: NEVER_SET"},
      {"a bad expression", "Evaluate Expression: expression=\"(\"\"A\"\"=\" result=R\n", "", "setup.kws",
       kFirstScriptLine,
       "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
      {"an error inside an include script", "Set Variable: variable=X value=1\nInclude Script: file=inc.kws result=R\n",
       "# included\nSet Variable: variable=Y value=1\nNext\n", "inc.kws", 3,
       "FOR EACH loop closed outside of FOR EACH loop scope"},
  };
  // Each case gets a fresh project, so an include file from one case never leaks into another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltSetup setup;
    setup.WriteScript(c.script);
    if (!c.include.empty()) setup.WriteProjectFile("inc.kws", c.include);
    ExpectRefused(setup, At(setup, c.file, c.line) + c.message);
  }
}

// A number parameter is read as it is written, so a line that is not a
// whole number would stop the run when the command comes.
TEST(BuildChecksTest, NumberParametersMustBeWholeNumbers) {
  struct Case {
    std::string line;
    std::string message;
  };
  // A word, a variable reference (not expanded at build time) and a digits-only value too large
  // for the build all fail the same check.
  const std::vector<Case> cases = {
      {"Mathematics: operand_a=1 operand_b=2 operation=add result=R",
       "the parameter 'operation' of 'Mathematics' must be a whole number, not 'add'"},
      {"Parse String: source=abc delimiter=b first_part=A mode=$MODE$",
       "the parameter 'mode' of 'Parse String' must be a whole number, not '$MODE$'"},
      {"Extract Path: variable=X part=99999999999",
       "the parameter 'part' of 'Extract Path' must be a whole number, not '99999999999'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BuiltSetup setup;
    setup.WriteScript("Set Variable: variable=X value=1\n" + c.line + "\n");
    // The faulty command is the second script line, hence kFirstScriptLine + 1.
    ExpectRefused(setup, At(setup, "setup.kws", kFirstScriptLine + 1) + c.message);
  }
  BuiltSetup fine;
  // "-0" and plain "0" both count as whole numbers, so this project must build.
  fine.WriteScript("Set Variable: variable=X value=C:\\a\\b.txt\nExtract Path: variable=X part=-0\n"
                   "Mathematics: operand_a=1 operand_b=2 operation=0 result=R\n");
  RunResult r = fine.Build();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(BuildChecksTest, AWellFormedScriptStillBuildsAndRuns) {
  BuiltSetup setup;
  setup.WriteProjectFile("inc.kws", "If: variable=N operator=0 value=3\n  Return from Include Script: value=done\nEnd\n");
  // Repeat with Continue, For Each, an include that returns, and a disabled Reboot line all pass
  // the pre-pass. The loop stops at N = 3 after Continue skips N = 2, and the include then sees N
  // = 3 and returns.
  setup.WriteScript(
      "Set Variable: variable=N value=0\n"
      "Label: name=top\n"
      "Repeat\n"
      "  Mathematics: operand_a=$N$ operand_b=1 operation=0 result=N\n"
      "  If: variable=N operator=0 value=2\n"
      "    Continue\n"
      "  End\n"
      "Until: variable=N operator=0 value=3\n"
      "For Each: variable=ITEM delimiter=; list=a;b\n"
      "  Set Variable: variable=LAST value=$ITEM$\n"
      "Next\n"
      "Include Script: file=inc.kws result=R\n"
      "~Reboot Computer\n");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  RunResult run = setup.Run();
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(BuildChecksTest, CommandsTheEngineDoesNotCarryOutAreRefused) {
  const script::CommandSpec* missing = nullptr;
  // Picks the first command in the table that the engine does not carry out; the test is skipped
  // when no such command exists.
  for (const script::CommandSpec& c : script::AllCommands())
    if (!missing && !script::IsCommandImplemented(c.name)) missing = &c;
  if (!missing) GTEST_SKIP() << "every command of the table is carried out";
  std::string line = std::string(missing->name) + ":";
  // Each required parameter is given the value 1, so the refusal can only come from the command
  // being unavailable.
  for (const script::ParamSpec& p : missing->params)
    if (!p.optional) line += " " + std::string(p.name) + "=1";

  BuiltSetup setup;
  setup.WriteScript("Set Variable: variable=X value=1\n" + line + "\n");
  ExpectRefused(setup, At(setup, "setup.kws", kFirstScriptLine + 1) + "'" + std::string(missing->name) +
                           "' is not yet available in this engine; the setup could not carry it out");

  // Switched off, it never runs: the build takes it.
  BuiltSetup disabled;
  // The same line prefixed with ~ is switched off, and the build accepts it.
  disabled.WriteScript("Set Variable: variable=X value=1\n~" + line + "\n");
  RunResult r = disabled.Build();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(BuildChecksTest, ProjectFilesMustBeUtf8) {
  BuiltSetup setup;
  // The second line holds a byte sequence the build rejects; the first line is valid.
  setup.WriteScript("Set Variable: variable=X value=ok\nSet Variable: variable=Y value=caf\xE9\n");
  ExpectRefused(setup, At(setup, "setup.kws", kFirstScriptLine + 1) +
                           "the line is not valid UTF-8 text; save the file as UTF-8");

  BuiltSetup in_comment;
  // Comment lines are checked as well.
  in_comment.WriteScript("# \xC3\n");
  ExpectRefused(in_comment, At(in_comment, "setup.kws", kFirstScriptLine) +
                                "the line is not valid UTF-8 text; save the file as UTF-8");

  BuiltSetup included;
  included.WriteProjectFile("inc.kws", "\xEF\xBB\xBFSet Variable: variable=A value=\xC3\xA9t\xC3\xA9\n"
                                       "Set Variable: variable=B value=\xED\xA0\x80\n");
  included.WriteScript("Include Script: file=inc.kws result=R\n");
  ExpectRefused(included, At(included, "inc.kws", 2) + "the line is not valid UTF-8 text; save the file as UTF-8");

  // Well-formed text in any script passes.
  BuiltSetup fine;
  // Well-formed multi-byte text inside a quoted value builds.
  fine.WriteScript("Set Variable: variable=X value=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82\"\n");
  RunResult r = fine.Build();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(BuildChecksTest, AMissingHeaderFieldIsReportedAtTheSetupSection) {
  BuiltSetup setup;
  setup.WriteProjectFile("setup.kws",
                         "# A project without a title\n\n[setup]\nname = app\n"
                         "product-code = {7E57B111-0000-4000-8000-000000000001}\n"
                         "revision-code = {7E57B111-0000-4000-8000-000000000002}\n"
                         "[script]\nSet Variable: variable=X value=1\n\n\n");
  ExpectRefused(setup, At(setup, "setup.kws", 3) + "the [setup] header needs a title");

  BuiltSetup no_section;
  no_section.WriteProjectFile("setup.kws", "[script]\nSet Variable: variable=X value=1\n");
  ExpectRefused(no_section, At(no_section, "setup.kws", 1) + "the [setup] header needs a title");
}

TEST(BuildChecksTest, BrokenPagesAndRulesAreRefusedAtTheirPlace) {
  struct Case {
    const char* name;
    const char* file;
    std::string data;
    std::string where;  // what follows the file's path
  } cases[] = {
      {"text definition", "support/welcome.dfm", "object Welcome: TForm\n  Caption = 'Hi'\n  Tag = [\nend\n",
       ":5:1: expected ',' or ']' in the set"},
      {"binary definition cut short", "support/welcome.dfm", std::string("TPF0\x05TForm\x07Wel", 14),
       ":11: the data ends inside the object name (7 bytes needed, 3 left)"},
      {"rule without its separators", "support/welcome.dfm.zelf",
       "IF (Box.Checked = True)  THEN  Next.Enabled := True;\r\nIF Box.Checked THEN Next.Enabled\r\n",
       ":2: not a rule (IF (Control.Property = value)  THEN  Control.Property := value;)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltSetup setup;
    // A valid welcome.dfm is written first; the first two cases overwrite it, and the rule case
    // adds a rules file beside it.
    setup.WriteProjectFile("support/welcome.dfm", "object Welcome: TForm\nend\n");
    setup.WriteProjectFile(c.file, c.data);
    // The script displays the page, so the build reads its definition and any rules file.
    setup.WriteScript("Display Dialog: dialog=welcome result=WIZARD modal=TRUE\n");
    const RunResult r = setup.Build();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string path = (fs::path(setup.project()) / c.file).string();
    EXPECT_EQ(r.err, path + c.where + "\n");
    EXPECT_FALSE(fs::exists(setup.setup_path()));
    // A refused build also leaves no .support folder beside the setup path.
    EXPECT_FALSE(fs::exists(setup.setup_path() + ".support"));
  }
}

}  // namespace
}  // namespace kestrawl
