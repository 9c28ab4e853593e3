// "Apply Changes" removing a foreign change log (NATIVE_LOGGING names the
// log of another product or an older revision): the answers given while
// that log was removed do not outlive the command.
#include <gtest/gtest.h>

#include "script/interpreter.h"
#include "support/script_fixture.h"
#include "ui/message_host.h"

namespace kestrawl::script {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;

ScriptCommand Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

// Answers every to-all prompt with "No to all" and counts the prompts.
class NoToAllHost : public ui::MessageHost {
 public:
  int ShowMessage(const std::string&, const std::string&, ui::MessageIcon, ui::MessageButtons buttons) override {
    if (buttons != ui::MessageButtons::kYesNoCancelToAll) return ui::answer::kOk;
    ++prompts;
    return ui::answer::kNoToAll;
  }
  int prompts = 0;
};

TEST(ForeignLogRemovalTest, SettingsChangedByPromptAnswersAreRestoredAfterwards) {
  ScriptFixture f;
  // One entry the removal cannot undo (an unknown root handle): its error
  // prompt is answered "No to all", which makes NATIVE_ERROR "IGNORE".
  const std::string prefix = "C:\\Foreign\\{AAAAAAAA-0000-4000-8000-000000000001}";
  platform::FileSystem& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Foreign"), 0u);
  ASSERT_EQ(files.WriteWholeFile(prefix + ".native.elements.log", "Delete Registry\r\n"), 0u);
  ASSERT_EQ(files.WriteWholeFile(prefix + ".native.data.log", "\"12345|,SOFTWARE\\Foreign,v\"\r\n"), 0u);
  ASSERT_EQ(files.WriteWholeFile(prefix + ".native.weight.log", "512\r\n"), 0u);
  ASSERT_EQ(files.WriteWholeFile(prefix + ".native.bitness.log", "Win32\r\n"), 0u);

  NoToAllHost host;
  EngineContext engine(f.machine(), host);
  f.SetScript({Set("NATIVE_ENGINE", "TRUE"), Set("NATIVE_LOGGING", prefix),
               {"Apply Changes", {"", "RESULT", "FALSE", "TRUE"}}, Set("AFTER", "$NATIVE_ERROR$")});
  engine.script = f.engine().script;
  RunScript(engine, f.run());

  EXPECT_EQ(engine.variables.GetVariable("RESULT"), "COMPLETE");
  EXPECT_GE(host.prompts, 1);
  EXPECT_EQ(engine.variables.GetVariable("AFTER"), "PROMPT");
  EXPECT_FALSE(files.FileExists(prefix + ".native.elements.log"));
}

}  // namespace
}  // namespace kestrawl::script
