// The restart commands on a throw-away machine: the request the machine
// keeps, the end of the run, and the resume entry's place and text.
#include "script/commands/restart_commands.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_restart.h"
#include "script/run_state.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegView;
using testing::ScriptFixture;

// Looks up a restart handler by exact name. Unknown names give nullptr.
CommandHandler Handler(std::string_view name) {
  for (const auto& e : RestartCommandHandlers())
    if (e.name == name) return e.handler;
  return nullptr;
}

// The program is quoted only when it contains a blank. The arguments are trimmed at both ends but
// keep their inner spacing, and empty arguments add no separating space.
TEST(RestartCommandsTest, ResumeCommandLineQuotesAProgramWithBlanks) {
  struct Row {
    const char* program;
    const char* arguments;
    const char* line;
  };
  const Row rows[] = {
      {"C:\\Setup\\app.exe", "", "C:\\Setup\\app.exe"},
      {"C:\\Setup\\app.exe", " /s  A=1 ", "C:\\Setup\\app.exe /s  A=1"},
      {"C:\\My Setups\\app.exe", "/s", "\"C:\\My Setups\\app.exe\" /s"},
  };
  for (const Row& row : rows) EXPECT_EQ(ResumeCommandLine(row.program, row.arguments), row.line) << row.program;
}

TEST(RestartCommandsTest, EachCommandRequestsARestartAndEndsTheRun) {
  // Resume entries go under RunOnce and Login entries under Run. Each row checks both keys, so an
  // entry in the wrong one fails.
  const char* const run_once = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  const char* const run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Row {
    const char* command;
    const char* product_code;
    const char* key;  // where the entry goes under HKCU; nullptr: none
  };
  // The entry is expected under the name 12345678, the part of the product code between the brace
  // and the first hyphen. The code without braces gives no entry, yet the restart is still
  // requested.
  const Row rows[] = {
      {"Reboot Computer", "{12345678-AAAA-4000-8000-000000000001}", nullptr},
      {"Reboot and Resume", "{12345678-AAAA-4000-8000-000000000001}", run_once},
      {"Reboot and Login", "{12345678-AAAA-4000-8000-000000000001}", run},
      {"Reboot and Resume", "no braces", nullptr},  // nothing to name the entry by
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.product_code);
    // A fresh fixture per row keeps one row's registry entry and restart request out of the next
    // row.
    ScriptFixture f;
    f.SetScript({{row.command, {}}});
    f.engine().script.product_code = row.product_code;
    // The tail becomes the resume arguments, so the expected entry is the executable path plus "
    // /s X=1".
    f.engine().settings.tail = "/s X=1";
    // With ALLUSERS FALSE the entry belongs under HKCU. The last check confirms nothing lands in
    // HKLM's RunOnce.
    f.vars().AssignVariable("ALLUSERS", "FALSE", "test");
    f.engine().log.SetPath("C:\\trace.log");
    auto ctx = f.At(0);
    Handler(row.command)(ctx);
    std::string bytes;
    ASSERT_EQ(f.machine().Files().ReadWholeFile("C:\\trace.log", &bytes), 0u);
    std::u16string units;  // the trace log is UTF-16LE
    // Pairs bytes little-endian into UTF-16 units. An odd trailing byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    const std::string trace = base::Utf16ToUtf8(units);
    EXPECT_TRUE(f.run().end_requested);
    EXPECT_TRUE(platform::sim::PendingRestartRequest(f.machine().Store()).has_value());
    EXPECT_NE(trace.find("<Restart> " + std::string(row.command) + ": restart requested"), std::string::npos)
        << trace;
    for (const char* key : {run_once, run}) {
      auto value = f.machine().Registry().ReadString(RegRoot::kCurrentUser, key, "12345678", RegView::kDefault);
      // Compares pointers, which works because each row's key is one of the same two constants.
      if (row.key == key) {
        ASSERT_TRUE(value.has_value()) << key;
        EXPECT_EQ(*value, f.engine().paths.executable + " /s X=1");
      } else {
        EXPECT_FALSE(value.has_value()) << key;
      }
    }
    EXPECT_FALSE(f.machine().Registry().ReadString(RegRoot::kLocalMachine, run_once, "12345678").has_value());
  }
}

}  // namespace
}  // namespace kestrawl::script
