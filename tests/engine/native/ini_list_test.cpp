// Removing a value from the comma-separated list of an INI entry: which
// form of the value goes, whole items only, and when the key is to go.
#include "engine/native/ini_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrawl::engine::native {
namespace {

TEST(IniListTest, RemovesTheValueAsAWholeItem) {
  struct Case {
    std::string entry, value;
    std::optional<std::string> rest;  // nullopt: nothing to do; "": delete the key
  };
  const Case cases[] = {
      {"a, b, c", "b", "a, c"},
      {"b, a", "B", "a"},          // any letter case
      {"b,a", "b", "a"},           // separator after without a blank
      {"a, b", "b", "a"},          // separator before
      {"a,b", "b", "a"},
      {"a,b, c", "b", "a,c"},      // the form with the separator after goes first
      {"b", "b", ""},              // the only item: the key goes
      {"  B\t", "b", ""},
      {"ab, c", "b", std::nullopt},  // part of another item
      {"a, bc", "b", std::nullopt},
      {"ab", "b", std::nullopt},
      {"a, c", "b", std::nullopt},
      {"", "b", std::nullopt},
      {"a, b", "", std::nullopt},  // an empty value is never removed
      {"ab, b, c", "b", "ab, c"},  // the first bounded occurrence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.value + "' from '" + c.entry + "'");
    EXPECT_EQ(RemoveFromIniList(c.entry, c.value), c.rest);
  }
}

}  // namespace
}  // namespace kestrawl::engine::native
