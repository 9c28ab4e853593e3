// A setup whose appended compiled script holds nothing but a byte-order mark
// carries no script: the engine stops as for a bare engine image.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BinPath;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::WriteHostFile;
using testing::ZPath;

TEST(ScriptPayloadTest, AByteOrderMarkAloneIsNoScript) {
  BuiltSetup setup;
  setup.WriteScript("Set Variable: variable=X value=1\n");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  // The engine image followed by a byte-order mark only; the resource
  // archive and the library stay beside it.
  WriteHostFile(setup.setup_path(), ReadHostFile(BinPath("kestrawl-engine")) + "\xEF\xBB\xBF");
  fs::permissions(setup.setup_path(), fs::perms::owner_all);

  const std::string log = setup.dir() / "trace.log";
  RunResult silent = setup.Run({"/s", "/l=" + ZPath(log)});
  EXPECT_EQ(silent.exit_code, 13);
  EXPECT_EQ(silent.err, "");
  const std::string trace = setup.TraceLog(log);
  EXPECT_NE(trace.find("    <StubSize>\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("</StubSize>"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("<RunScript>"), std::string::npos) << trace;

  RunResult shown = setup.Run({});
  EXPECT_EQ(shown.exit_code, 13);
  EXPECT_NE(shown.err.find("For internal use only"), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace kestrawl
