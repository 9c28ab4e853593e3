// The variables a run saves for maintenance runs and in feature selections
// ("Set Variable" with its save flag, "Load Feature Selections").
#pragma once

#include <string>
#include <vector>

namespace kestrawl::script {

struct SavedVariables {
  // No duplicates (names compare without regard to case), insertion order.
  std::vector<std::string> names;

  // Appends the name unless it is listed already.
  void Add(const std::string& name);
};

}  // namespace kestrawl::script
