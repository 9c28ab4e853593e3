/*
 * Works out which shipped page definitions a setup must carry, and copies them into the staging
 * folder. NeededStandardPages walks the enabled "Display Dialog" commands and reads each one's
 * dialog parameter. It skips names the project's support folder already gives as NAME.dfm, and
 * maps the rest onto the .dfm files of the pages folder, letter case ignored; StandardPageNames
 * lists those files in wizard order. StageStandardPages converts each needed page through
 * StageSupportFile and adds its .zelf rule file. Because the rule check looks in the staging
 * folder, the project's own support files should already be staged before it runs.
 */
#include "tools/kestrawl/standard_pages.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "script/command_table.h"
#include "tools/kestrawl/support_files.h"

namespace kestrawl::tools {
namespace {

namespace fs = std::filesystem;

// The order of the pages in a usual wizard: how the build error lists them.
constexpr std::string_view kWizardOrder[] = {"welcome", "license",  "destination", "features",
                                             "ready",   "progress", "finish"};

// A name the wizard order does not know gets the position one past the end (7), so it sorts after
// every known page; for example "Welcome" is 0 and "custom" is 7.
size_t WizardPosition(const std::string& name) {
  const auto* at = std::find_if(std::begin(kWizardOrder), std::end(kWizardOrder),
                                [&](std::string_view known) { return base::EqualsNoCase(known, name); });
  return static_cast<size_t>(at - std::begin(kWizardOrder));
}

// The "dialog" parameter of a Display Dialog command.
std::string DialogName(const ProjectCommand& c) {
  // Parameters are matched by position: the command table's spec gives the index of the parameter
  // named "dialog", and that index picks the value from c.params. An unknown command or a shorter
  // parameter list gives "".
  const script::CommandSpec* def = script::FindCommand(c.name);
  for (size_t k = 0; def != nullptr && k < def->params.size() && k < c.params.size(); ++k)
    if (def->params[k].name == "dialog") return c.params[k];
  return "";
}

// Every file below `support` as the engine names it inside its support
// folder: the relative path with backslashes, lower case.
std::set<std::string> SupportFileKeys(const fs::path& support) {
  std::set<std::string> keys;
  std::error_code ec;
  if (!fs::is_directory(support, ec)) return keys;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(support)) {
    if (entry.is_directory()) continue;
    // For example "Pages/License.DFM" becomes "pages\license.dfm"; a page lookup uses a bare
    // "name.dfm" key, so only top-level files can match it.
    std::string key = fs::relative(entry.path(), support).generic_string();
    std::replace(key.begin(), key.end(), '/', '\\');
    keys.insert(base::AsciiLower(key));
  }
  return keys;
}

}  // namespace

fs::path StandardPagesFolder(const fs::path& bin_dir) { return bin_dir / "pages"; }

std::vector<std::string> StandardPageNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    // Only regular files ending in ".dfm", in any letter case, count; cutting the last four
    // characters keeps the name's stored case.
    if (entry.is_regular_file() && base::EndsWithNoCase(file, ".dfm")) names.push_back(file.substr(0, file.size() - 4));
  }
  // All unknown names share position 7, so among them the lower-cased name decides: "Zeta" and
  // "alpha" come out as alpha, Zeta.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const size_t pa = WizardPosition(a), pb = WizardPosition(b);
    return pa != pb ? pa < pb : base::AsciiLower(a) < base::AsciiLower(b);
  });
  return names;
}

std::vector<std::string> NeededStandardPages(const Project& project, const fs::path& support, const fs::path& folder) {
  const std::set<std::string> own = SupportFileKeys(support);
  const std::vector<std::string> standard = StandardPageNames(folder);
  std::vector<std::string> needed;
  for (const ProjectCommand& c : project.commands) {
    if (c.disabled || c.name != "Display Dialog") continue;
    const std::string name = DialogName(c);
    // The project's own top-level NAME.dfm wins, whatever its letter case, and no standard page is
    // added for it.
    if (own.count(base::AsciiLower(name) + ".dfm") != 0) continue;
    const auto found = std::find_if(standard.begin(), standard.end(),
                                    [&](const std::string& s) { return base::EqualsNoCase(s, name); });
    if (found == standard.end()) {
      // The error lists every standard page, or says "none in FOLDER" when the folder is missing
      // or holds no .dfm.
      const std::string list = standard.empty() ? "none in " + folder.string() : base::Join(standard, ", ");
      throw EProjectError(c.project_file, c.source_line + 1,
                          "no page definition support/" + name + ".dfm, and no standard page of that name (standard pages: " +
                              list + ")");
    }
    // The file takes the standard page's stored name, not the command's spelling, so "LICENSE" in
    // the script stages "license.dfm". A page several commands show is listed once, in order of
    // first use.
    const std::string file = *found + ".dfm";
    if (std::find(needed.begin(), needed.end(), file) == needed.end()) needed.push_back(file);
  }
  return needed;
}

void StageStandardPages(const std::vector<std::string>& pages, const fs::path& folder, const fs::path& staging) {
  std::error_code ec;
  for (const std::string& page : pages) {
    StageSupportFile(folder / page, staging / page);
    // A rule file the project has for this page stays the project's.
    const fs::path rules = folder / (page + ".zelf");
    // The rule file is "NAME.dfm.zelf", the suffix StageSupportFile checks. Staging is rescanned
    // for each page, so a rule file already staged from the project's support folder is kept, not
    // overwritten.
    if (fs::is_regular_file(rules, ec) && SupportFileKeys(staging).count(base::AsciiLower(page) + ".zelf") == 0)
      StageSupportFile(rules, staging / (page + ".zelf"));
  }
}

}  // namespace kestrawl::tools
