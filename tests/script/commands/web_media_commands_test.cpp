// The "Web Media Block" command: blocks recorded per name.
#include "script/commands/web_media_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/web_media_blocks.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::ScriptFixture;

// Returns nullptr when no entry has this name, which the ASSERT at 529 catches.
CommandHandler WebMediaBlockHandler() {
  for (const HandlerEntry& e : WebMediaCommandHandlers())
    if (e.name == "Web Media Block") return e.handler;
  return nullptr;
}

// URLs are split on line breaks, blank lines are dropped, spaces are trimmed and variables are
// substituted. The third parameter is not used. Lookup ignores letter case and a trailing
// backslash. A second block for the same name replaces the first, and an empty name yields a block
// with no URLs.
TEST(WebMediaCommandTest, RecordsBlocksPerNameAndReplacesThem) {
  ScriptFixture f;
  CommandHandler handler = WebMediaBlockHandler();
  ASSERT_NE(handler, nullptr);
  f.vars().DeclareVariable("HOST", "example.test", "Initialization");
  kestrawl::testing::RunCommand(f, handler, "Web Media Block",
                                {"Data1", "http://$HOST$/a.7zip\r\n\r\n  http://b.test/a.7zip \n", "ignored"});
  const WebMediaBlock* block = f.run().web_media.Find("DATA1\\");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->urls, (std::vector<std::string>{"http://example.test/a.7zip", "http://b.test/a.7zip"}));

  kestrawl::testing::RunCommand(f, handler, "Web Media Block", {"data1", "http://c.test/x", ""});
  ASSERT_EQ(f.run().web_media.blocks.size(), 1u);
  EXPECT_EQ(f.run().web_media.Find("Data1")->urls, std::vector<std::string>{"http://c.test/x"});

  kestrawl::testing::RunCommand(f, handler, "Web Media Block", {"", "http://d.test/x", ""});
  ASSERT_NE(f.run().web_media.Find(""), nullptr);
  EXPECT_TRUE(f.run().web_media.Find("")->urls.empty());
  EXPECT_EQ(f.run().web_media.Find("Data2"), nullptr);
}

}  // namespace
}  // namespace kestrawl::script
