// Standard pages: page definitions shipped with the tool, in `pages/`
// beside the kestrawl program, for the wizard pages a project shows but does
// not define. Each "Display Dialog" command names a page NAME; when the
// project's support/ folder has no NAME.dfm (letter case ignored, as the
// engine finds its files), the standard page of that name travels in the
// setup instead, with its rule file. A project's own page always wins.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/kestrawl/project.h"

namespace kestrawl::tools {

// The standard pages folder of a tool whose program lives in `bin_dir`.
std::filesystem::path StandardPagesFolder(const std::filesystem::path& bin_dir);

// The names of the standard pages in `folder` (file names without ".dfm"),
// in the order a wizard shows them, those the order does not know last.
std::vector<std::string> StandardPageNames(const std::filesystem::path& folder);

// The standard pages (file names NAME.dfm, as stored in `folder`) the
// project's enabled "Display Dialog" commands, include scripts' too, show
// and `support` lacks (`support` may be missing). Throws EProjectError at
// the first command whose page is in neither place.
std::vector<std::string> NeededStandardPages(const Project& project, const std::filesystem::path& support,
                                             const std::filesystem::path& folder);

// Writes each page in its binary form, and its rule file when it has one,
// into `staging`.
void StageStandardPages(const std::vector<std::string>& pages, const std::filesystem::path& folder,
                        const std::filesystem::path& staging);

}  // namespace kestrawl::tools
