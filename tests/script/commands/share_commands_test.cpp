// "Create Share" and "Delete Share" on throw-away machines: the share list
// of the file server in the registry.
#include "script/commands/share_commands.h"

#include <gtest/gtest.h>

#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testing::ScriptFixture;

constexpr const char* kShares = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
constexpr const char* kLog = "C:\\trace.log";

class ShareCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.engine().log.SetPath(kLog);
    ASSERT_EQ(f_.machine().Files().CreateFolderTree("C:\\Data\\Reports"), 0u);
  }
  void Run(const std::string& name, std::vector<std::string> params) {
    for (const HandlerEntry& entry : ShareCommandHandlers())
      if (entry.name == name) return testing::RunCommand(f_, entry.handler, name, std::move(params));
    FAIL() << name;
  }
  // The share's items, or {} when there is no such share.
  std::vector<std::string> Share(const std::string& name, const char* key = kShares) {
    RegValue v;
    if (f_.machine().Registry().GetValue(RegRoot::kLocalMachine, key, name, RegView::k64, &v) != 0) return {};
    EXPECT_EQ(v.type, platform::regtype::kMultiSz);
    return v.AsMultiString();
  }
  std::string Trace() {
    std::string bytes;
    if (f_.machine().Files().ReadWholeFile(kLog, &bytes) != 0) return "";
    return testing::Utf16FileText(bytes);
  }
  ScriptFixture f_;
};

TEST_F(ShareCommandsTest, CreateShareWritesTheServersItems) {
  struct Case {
    std::vector<std::string> params;  // definition, name, remark
    const char* share;
    std::vector<std::string> items;
  } cases[] = {
      {{"C:\\Data\\Reports|Reports|Monthly reports|5", "", ""},
       "Reports",
       {"CSCFlags=0", "MaxUses=5", "Path=C:\\Data\\Reports", "Permissions=0", "Remark=Monthly reports", "Type=0"}},
      // The parameters win over the definition's name and remark; no limit
      // when the user count is empty or not a number; a trailing backslash goes.
      {{"C:\\Data\\|Ignored|Old remark|many", "Data$", "Translated remark"},
       "Data$",
       {"CSCFlags=0", "MaxUses=4294967295", "Path=C:\\Data", "Permissions=0", "Remark=Translated remark", "Type=0"}},
  };
  for (const Case& c : cases) {
    Run("Create Share", c.params);
    EXPECT_EQ(Share(c.share), c.items) << c.params[0];
  }
}

TEST_F(ShareCommandsTest, CreateShareRefusesQuietly) {
  Run("Create Share", {"C:\\Data|Taken|first|", "", ""});
  const std::vector<std::string> first = Share("Taken");
  ASSERT_FALSE(first.empty());
  struct Case {
    std::vector<std::string> params;
    const char* share;  // not created (or, for "Taken", unchanged)
    const char* trace;
  } cases[] = {
      {{"C:\\Missing|Missing|", "", ""}, "Missing", "does not exist"},
      {{"C:\\Data\\Reports|TAKEN|second", "", ""}, "Taken", "already in use"},
      {{"C:\\Data\\Reports||", "", ""}, "", "invalid share name"},
      {{"C:\\Data\\Reports|bad/name", "", ""}, "bad/name", "invalid share name"},
      {{"relative|Relative", "", ""}, "Relative", "does not exist"},
  };
  for (const Case& c : cases) {
    Run("Create Share", c.params);
    if (std::string(c.share) == "Taken") EXPECT_EQ(Share("Taken"), first);
    else EXPECT_TRUE(Share(c.share).empty()) << c.params[0];
    EXPECT_NE(Trace().find("<Shares> Create Share: "), std::string::npos);
    EXPECT_NE(Trace().find(c.trace), std::string::npos) << c.params[0] << "\n" << Trace();
  }
}

TEST_F(ShareCommandsTest, DeleteShareByNameOrPathTakesItsSecurityAlong) {
  Run("Create Share", {"C:\\Data\\Reports|Reports|", "", ""});
  Run("Create Share", {"C:\\Data|Data|", "", ""});
  const std::string security = std::string(kShares) + "\\Security";
  ASSERT_EQ(f_.machine().Registry().WriteValue(RegRoot::kLocalMachine, security, "Reports", RegView::k64,
                                               RegValue::Binary(std::string("\x01\x00\x04\x80", 4))),
            0u);
  Run("Delete Share", {"C:\\Data\\Reports|reports"});
  EXPECT_TRUE(Share("Reports").empty());
  RegValue v;
  EXPECT_EQ(f_.machine().Registry().GetValue(RegRoot::kLocalMachine, security, "Reports", RegView::k64, &v), 2u);
  // Without a name the share of the folder goes.
  Run("Delete Share", {"C:\\DATA\\"});
  EXPECT_TRUE(Share("Data").empty());
  // Nothing left to delete: a trace line, no error.
  Run("Delete Share", {"C:\\Data|Data"});
  EXPECT_NE(Trace().find("Delete Share: cannot delete share Data"), std::string::npos) << Trace();
}

}  // namespace
}  // namespace kestrawl::script
