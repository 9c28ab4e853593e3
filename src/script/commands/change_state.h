// What the change commands keep between commands in Windows Installer mode.
#pragma once

#include <cstddef>
#include <set>

namespace kestrawl::script {

struct ChangeCommandState {
  // Positions (1-based) of the change commands that ran.
  std::set<size_t> executed_positions;
};

}  // namespace kestrawl::script
