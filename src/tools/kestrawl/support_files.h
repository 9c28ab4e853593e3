// The project's support files as a setup ships them: every file of
// support/ with its path kept; page definitions (*.dfm, text or binary)
// checked and converted to their binary form, and their rule files
// (*.dfm.zelf) checked line by line.
#pragma once

#include <filesystem>

namespace kestrawl::tools {

// Copies `support` to `staging` (created afresh; left empty when `support`
// is empty). Throws EProjectError naming the broken file as FILE:offset,
// FILE:line:column or FILE:line.
void StageSupportFiles(const std::filesystem::path& support, const std::filesystem::path& staging);
// The same for one file: a page definition is written in its binary form,
// a rule file checked, any other file copied.
void StageSupportFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kestrawl::tools
