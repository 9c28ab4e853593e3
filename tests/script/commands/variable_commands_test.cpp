/*
 * Checks the variable-family command handlers, each run through RunCommand on a fresh
 * ScriptFixture with string parameters. Set Variable is checked for name forms, saving for later
 * runs, and the special names ABORT, VELK_TIMEOUT, PROGRESS and PROGRESSTEXT. Get Environment, Get
 * Temporary File and Set 64 Bit Mode get their own cases. A last test ties VariableCommandHandlers
 * to the command table by name and family, so adding a variables command without a handler fails
 * there.
 */
#include "script/commands/variable_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

using testing::RunCommand;

// The target may carry a "$VELK$VELK$flag" suffix, which is cut off the name before the value is
// stored.
void SetVariable(ScriptFixture& f, const std::string& target, const std::string& value) {
  RunCommand(f, SetVariableCommand, "Set Variable", {target, value});
}

// A single surrounding $ pair is stripped from the name. The suffix is always removed, but only
// the exact flag "TRUE" records the name for saving. "$A$B$" is not one surrounding pair, so it is
// kept whole as the name.
TEST(SetVariableCommandTest, NameFormsAndPersistence) {
  struct Case {
    std::string target;
    std::string variable;
    bool saved;
  };
  const Case cases[] = {
      {"TARGETDIR", "TARGETDIR", false},
      {"$TARGETDIR$", "TARGETDIR", false},
      {"FOO$VELK$VELK$TRUE", "FOO", true},
      {"$FOO$$VELK$VELK$TRUE", "FOO", true},
      {"FOO$VELK$VELK$true", "FOO", false},   // the flag is compared exactly
      {"FOO$VELK$VELK$FALSE", "FOO", false},
      {"FOO$VELK$VELK$", "FOO", false},
      {"$A$B$", "$A$B$", false},              // not one surrounding pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ScriptFixture f;
    SetVariable(f, c.target, "value");
    EXPECT_EQ(f.vars().GetVariable(c.variable), "value");
    // saved_variables.names must hold exactly this name or nothing, so a case may never save
    // twice.
    EXPECT_EQ(f.run().saved_variables.names, c.saved ? std::vector<std::string>{c.variable} : std::vector<std::string>{});
  }
}

// Three saves of FOO and one of "foo" leave a single saved name, because names match without
// regard to case. The value is substituted before it is stored.
TEST(SetVariableCommandTest, SubstitutesTheValueAndSavesANameOnce) {
  ScriptFixture f;
  f.vars().DeclareVariable("BASE", "C:\\App", "Initialization");
  for (int k = 0; k < 3; ++k) SetVariable(f, "FOO$VELK$VELK$TRUE", "$BASE$\\bin");
  SetVariable(f, "foo$VELK$VELK$TRUE", "x");
  EXPECT_EQ(f.vars().GetVariable("FOO"), "x");
  EXPECT_EQ(f.run().saved_variables.names, std::vector<std::string>{"FOO"});

  SetVariable(f, "BAR", "$BASE$\\bin");
  EXPECT_EQ(f.vars().GetVariable("BAR"), "C:\\App\\bin");
  // An empty value still creates the variable, while an empty name is skipped without saving
  // anything.
  SetVariable(f, "EMPTY", "");
  EXPECT_TRUE(f.vars().VariableExists("EMPTY"));
  SetVariable(f, "", "ignored");  // no name: nothing happens
  EXPECT_EQ(f.run().saved_variables.names.size(), 1u);
}

// Setting ABORT, in any case and with or without $, copies the same value into VELK_IsCancelled.
// Both TRUE and FALSE are copied.
TEST(SetVariableCommandTest, AbortAlsoCancelsRunningWork) {
  ScriptFixture f;
  f.vars().DeclareVariable("VELK_IsCancelled", "FALSE", "Initialization");
  SetVariable(f, "abort", "TRUE");
  EXPECT_EQ(f.vars().GetVariable("ABORT"), "TRUE");
  EXPECT_EQ(f.vars().GetVariable("VELK_IsCancelled"), "TRUE");
  SetVariable(f, "$ABORT$", "FALSE");
  EXPECT_EQ(f.vars().GetVariable("VELK_IsCancelled"), "FALSE");
}

TEST(SetVariableCommandTest, DownloadTimeout) {
  // The value goes into download_timeout when it is an integer, including -1, and "abc", "" or
  // "5s" give 10. The variable always keeps the raw text.
  const std::pair<std::string, int> cases[] = {{"30", 30}, {"abc", 10}, {"", 10}, {"5s", 10}, {"-1", -1}};
  for (const auto& [value, seconds] : cases) {
    SCOPED_TRACE(value);
    ScriptFixture f;
    f.run().web_media.download_timeout = 99;
    SetVariable(f, "velk_timeout", value);
    EXPECT_EQ(f.run().web_media.download_timeout, seconds);
    EXPECT_EQ(f.vars().GetVariable("VELK_TIMEOUT"), value);
  }
}

// A non-integer PROGRESS throws EScriptError only after it is stored. Setting PROGRESSTEXT also
// throws while PROGRESS still holds "half", and other names are not checked.
TEST(SetVariableCommandTest, ProgressNeedsAnIntegerPosition) {
  ScriptFixture f;
  f.vars().DeclareVariable("PROGRESS", "0", "Initialization");
  f.vars().DeclareVariable("PROGRESSTEXT", "", "Initialization");
  SetVariable(f, "PROGRESS", "40");
  SetVariable(f, "progresstext", "Copying");
  EXPECT_EQ(f.vars().GetVariable("PROGRESSTEXT"), "Copying");

  // The value is stored before the position is checked.
  EXPECT_THROW(SetVariable(f, "PROGRESS", "half"), EScriptError);
  EXPECT_EQ(f.vars().GetVariable("PROGRESS"), "half");
  EXPECT_THROW(SetVariable(f, "PROGRESSTEXT", "Next"), EScriptError);
  EXPECT_NO_THROW(SetVariable(f, "OTHER", "half"));
}

TEST(GetEnvironmentCommandTest, OneNameOrTheWholeBlock) {
  ScriptFixture f;
  platform::System& sys = f.engine().platform.System();
  sys.SetEnv("KW_TEST", "one two");
  f.vars().DeclareVariable("WHICH", "KW_TEST", "Initialization");

  // Both parameters are substituted or $-stripped. An unset name gives the text %NAME% back.
  RunCommand(f, GetEnvironmentCommand, "Get Environment", {"$WHICH$", "$OUT$"});
  EXPECT_EQ(f.vars().GetVariable("OUT"), "one two");
  RunCommand(f, GetEnvironmentCommand, "Get Environment", {"PATH", "OUT"});
  EXPECT_EQ(f.vars().GetVariable("OUT"), sys.GetEnv("PATH"));
  EXPECT_FALSE(f.vars().GetVariable("OUT").empty());
  RunCommand(f, GetEnvironmentCommand, "Get Environment", {"KW_UNDEFINED", "OUT"});
  EXPECT_EQ(f.vars().GetVariable("OUT"), "%KW_UNDEFINED%");

  // An empty name returns the whole block as NAME=value entries joined by the literal $NEWLINE$,
  // with none at the end.
  RunCommand(f, GetEnvironmentCommand, "Get Environment", {"", "OUT"});
  std::string expected;
  for (const auto& [name, value] : sys.EnvironmentBlock())
    expected += (expected.empty() ? "" : "$NEWLINE$") + name + "=" + value;
  EXPECT_EQ(f.vars().GetVariable("OUT"), expected);
  EXPECT_NE(expected.find("KW_TEST=one two"), std::string::npos);
  EXPECT_FALSE(expected.ends_with("$NEWLINE$"));
}

// Files go to paths.temp_folder and never to TEMPDIR. Each name starts with "zel" and ends in
// ".tmp", and the file already exists, empty. Two calls give two paths.
TEST(GetTemporaryFileCommandTest, CreatesDistinctEmptyFilesInTheEngineTempFolder) {
  ScriptFixture f;
  platform::FileSystem& files = f.engine().platform.Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\EngineTemp"), 0u);
  f.engine().paths.temp_folder = "C:\\EngineTemp\\";
  f.vars().DeclareVariable("TEMPDIR", "C:\\Elsewhere\\", "Initialization");  // not followed

  RunCommand(f, GetTemporaryFileCommand, "Get Temporary File", {"$FIRST$"});
  RunCommand(f, GetTemporaryFileCommand, "Get Temporary File", {"SECOND"});
  const std::string first = f.vars().GetVariable("FIRST");
  const std::string second = f.vars().GetVariable("SECOND");
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path.rfind("C:\\EngineTemp\\zel", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    platform::FileEntry entry;
    ASSERT_EQ(files.GetEntry(path, &entry), 0u);
    EXPECT_FALSE(entry.IsFolder());
    EXPECT_EQ(entry.size, 0u);
  }
}

// When the temp folder is missing, the output variable's old value is replaced with the empty
// text.
TEST(GetTemporaryFileCommandTest, MissingFolderGivesTheEmptyText) {
  ScriptFixture f;
  f.engine().paths.temp_folder = "C:\\NoSuchFolder\\";
  f.vars().DeclareVariable("OUT", "old", "Initialization");
  RunCommand(f, GetTemporaryFileCommand, "Get Temporary File", {"OUT"});
  EXPECT_EQ(f.vars().GetVariable("OUT"), "");
}

// Parameters 1, 2 and 3 select Win32, ia64 and x64, and the last exact "TRUE" wins. For example,
// TRUE,TRUE,"" gives ia64. With no exact TRUE the bitness is left unchanged.
TEST(Set64BitModeCommandTest, LastExactTrueWins) {
  struct Case {
    std::vector<std::string> params;
    std::string before, after;
  };
  const Case cases[] = {
      {{"TRUE", "FALSE", "TRUE"}, "Win32", "x64"},
      {{"TRUE", "TRUE", ""}, "x64", "ia64"},
      {{"TRUE", "", ""}, "x64", "Win32"},
      {{"", "", ""}, "x64", "x64"},
      {{"true", "-1", "True"}, "ia64", "ia64"},  // compared exactly, not as flags
  };
  for (const Case& c : cases) {
    ScriptFixture f;
    f.run().bitness = c.before;
    RunCommand(f, Set64BitModeCommand, "Set 64 Bit Mode", c.params);
    EXPECT_EQ(f.run().bitness, c.after) << c.params[0] << "," << c.params[1] << "," << c.params[2];
  }
}

// Every handler name must be in the command table, have a handler and appear once. Every
// "variables" command except Evaluate Expression must have an entry, and Comment and Ignore must
// too.
TEST(VariableCommandHandlersTest, EveryNameIsATableCommandOfTheFamily) {
  std::set<std::string> names;
  for (const HandlerEntry& e : VariableCommandHandlers()) {
    SCOPED_TRACE(std::string(e.name));
    const CommandSpec* def = FindCommand(e.name);
    ASSERT_NE(def, nullptr);
    EXPECT_NE(e.handler, nullptr);
    EXPECT_TRUE(names.insert(std::string(e.name)).second);
  }
  for (const CommandSpec& def : AllCommands()) {
    if (def.family == "variables" && def.name != "Evaluate Expression") {
      EXPECT_TRUE(names.count(std::string(def.name))) << def.name;
    }
  }
  EXPECT_TRUE(names.count("Comment") && names.count("Ignore"));
}

}  // namespace
}  // namespace kestrawl::script
