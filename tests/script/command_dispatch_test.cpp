#include "script/command_dispatch.h"

#include <gtest/gtest.h>

#include <set>

#include "script/command_reference.h"
#include "script/command_table.h"

namespace kestrawl::script {
namespace {

// Every handler answers to a command of the table, once; block commands are
// the interpreter's own and have no handler.
TEST(CommandDispatchTest, HandlersMatchTheCommandTable) {
  std::set<std::string_view> seen;
  for (const auto& entry : AllHandlers()) {
    const CommandSpec* def = FindCommand(entry.name);
    ASSERT_NE(def, nullptr) << entry.name << " is not in the command table";
    EXPECT_EQ(def->block, BlockRole::kNone) << entry.name;
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " is registered twice";
    EXPECT_EQ(FindHandler(entry.name), entry.handler);
  }
  EXPECT_EQ(FindHandler("set variable"), nullptr) << "names match exactly";
  EXPECT_NE(FindHandler("Set Variable"), nullptr);
}

// A command is carried out when it has a handler or is one of the
// interpreter's own block and control commands.
TEST(CommandDispatchTest, TellsWhichCommandsAreImplemented) {
  for (const char* name : {"If", "Else", "End", "Wend", "For Each", "Break", "Wizard Loop", "GoTo Label",
                           "Return from Include Script", "Comment", "Ignore", "Set Variable", "Display Dialog"})
    EXPECT_TRUE(IsCommandImplemented(name)) << name;
  EXPECT_FALSE(IsCommandImplemented("set variable")) << "names match exactly";
  EXPECT_FALSE(IsCommandImplemented("No Such Command"));
}

// The reference says of each command that is not carried out yet that it is
// not available, and of no other.
TEST(CommandDispatchTest, ReferenceMarksCommandsNotYetAvailable) {
  const std::string md = CommandReferenceMarkdown();
  const std::string mark = "Not yet available:";
  for (const CommandSpec& c : AllCommands()) {
    const size_t start = md.find("\n### \"" + std::string(c.name) + "\"\n");
    ASSERT_NE(start, std::string::npos) << c.name;
    const std::string section = md.substr(start, md.find("\n### ", start + 1) - start);
    EXPECT_EQ(section.find(mark) != std::string::npos, !IsCommandImplemented(c.name)) << c.name;
  }
}

}  // namespace
}  // namespace kestrawl::script
