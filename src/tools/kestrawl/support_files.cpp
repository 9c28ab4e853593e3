/*
 * Turns a project's support folder into a staging copy ready for packing. StageSupportFiles
 * recreates the staging folder, mirrors the folder tree and hands each file to StageSupportFile.
 * That function rewrites page definitions in binary form after parsing them, checks each non-blank
 * line of a rule file against the page-rule grammar, and copies any other file byte for byte. The
 * first broken file throws, and no later file is staged.
 */
#include "tools/kestrawl/support_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/text.h"
#include "tools/kestrawl/project.h"
#include "ui/forms/form_binary.h"
#include "ui/forms/form_file.h"
#include "ui/wizard/page_rule.h"

namespace kestrawl::tools {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  // A file that cannot be opened leaves `in` failed, so this throws; an empty file reads as "".
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return data.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void CheckRules(const fs::path& path, const std::string& text) {
  int number = 0;
  for (const std::string& line : base::TextLines(text)) {
    ++number;
    // Blank lines are skipped but still counted, so the error names the line as an editor numbers
    // it, starting at 1.
    if (base::Trim(line).empty()) continue;
    if (!ui::wizard::ParsePageRule(line))
      throw EProjectError(path.string() + ":" + std::to_string(number) +
                               ": not a rule (IF (Control.Property = value)  THEN  Control.Property := value;)");
  }
}

}  // namespace

void StageSupportFile(const fs::path& source, const fs::path& target) {
  const std::string data = ReadFile(source);
  // The name is lower-cased only for the suffix tests; the target keeps the caller's spelling.
  const std::string name = base::AsciiLower(source.filename().string());
  if (base::EndsWithNoCase(name, ".dfm")) {
    ui::forms::FormDefinition form;
    ui::forms::FormError error;
    if (!ui::forms::ReadFormDefinition(data, &form, &error))
      throw EProjectError(source.string() + ":" + error.Text());
    WriteFile(target, ui::forms::WriteBinaryForm(form));
    return;
  }
  // Only "NAME.dfm.zelf" files are checked; any other file goes to the target unchanged.
  if (base::EndsWithNoCase(name, ".dfm.zelf")) CheckRules(source, data);
  WriteFile(target, data);
}

void StageSupportFiles(const fs::path& support, const fs::path& staging) {
  std::error_code ec;
  // Removing first keeps files left from an earlier build out of the archive; only the error of
  // create_directories is checked.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) throw std::runtime_error("cannot create " + staging.string() + ": " + ec.message());
  // An empty path leaves the staging folder empty, for a project with no support folder of its
  // own.
  if (support.empty()) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(support)) {
    const fs::path target = staging / fs::relative(entry.path(), support);
    if (entry.is_directory())
      fs::create_directories(target, ec);
    else
      StageSupportFile(entry.path(), target);
  }
}

}  // namespace kestrawl::tools
