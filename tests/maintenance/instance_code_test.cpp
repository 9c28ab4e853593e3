// The code of the running instance, shared by the engine cache, the source
// check and the native engine's host.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "maintenance/engine_cache_location.h"

namespace kestrawl::maintenance {
namespace {

TEST(InstanceCodeTest, ProductCodeVariableFirstThenTheSetupsOwnCode) {
  struct Case {
    std::string variable, expected;
  };
  const Case cases[] = {{"{SET}", "{SET}"}, {"", "{BUILT}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const std::map<std::string, std::string> variables = {{"PRODUCTCODE", c.variable}};
    const SettingReader setting = [&variables](const std::string& name) {
      auto it = variables.find(name);
      return it == variables.end() ? std::string() : it->second;
    };
    EXPECT_EQ(CurrentInstanceCode(setting, "{BUILT}"), c.expected);
  }
}

}  // namespace
}  // namespace kestrawl::maintenance
