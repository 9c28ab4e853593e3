/*
 * Add scans the whole list case-insensitively, so "path" after "PATH" is dropped.
 */
#include "script/saved_variables.h"

#include "base/text.h"

namespace kestrawl::script {

void SavedVariables::Add(const std::string& name) {
  for (const auto& n : names)
    if (base::EqualsNoCase(n, name)) return;
  names.push_back(name);
}

}  // namespace kestrawl::script
