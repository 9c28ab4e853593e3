// Text booleans as settings and record fields write them.
#pragma once

#include <string_view>

namespace kestrawl::base {

// "TRUE" in any letter case or exactly "-1" is true; anything else is false.
bool ToBoolean(std::string_view text);

}  // namespace kestrawl::base
