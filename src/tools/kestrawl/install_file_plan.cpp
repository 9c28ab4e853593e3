/*
 * Turns the project's file-group commands into an install file plan. PlanInstallFiles walks the
 * commands in order, and for each one a CommandPlanner parses its build options, resolves its
 * 'source' parameter against the project folder, collects the matching files and gives each its
 * second line. The files are sorted and checked for Windows-legal, case-distinct names. Each
 * group's medium name is then unified with the spelling of an earlier group, and file sizes are
 * summed into the plan total. Any problem throws EProjectError at the command's line, so one bad
 * command stops the whole plan.
 */
#include "tools/kestrawl/install_file_plan.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/text.h"
#include "base/wildcard.h"
#include "base/win_path.h"
#include "script/command_table.h"

namespace kestrawl::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFiles = "Install Files";
constexpr std::string_view kAssembly = "Install Assembly";
constexpr std::string_view kOdbcDriver = "Install ODBC Driver";

// One command's build options after ParseOptions; has_assembly records that 'assembly=' was given,
// which makes SecondLine use assembly instead of the file name.
struct BuildOptions {
  bool recurse = false;
  std::string medium;
  bool has_assembly = false;
  std::string assembly;
  std::string setup_file;
};

// Throws errors at the command's line.
class CommandPlanner {
 public:
  // Holds references only: project and command must outlive the planner, which PlanInstallFiles
  // keeps by using it within one expression.
  CommandPlanner(const Project& project, const ProjectCommand& command)
      : project_(project), command_(command) {}

  // Options are parsed first because Collect needs recurse and SecondLine needs the assembly and
  // setup values.
  FileGroup Plan(size_t index, const std::string& header) {
    FileGroup group;
    group.command_index = index;
    group.header = header;
    const BuildOptions options = ParseOptions(command_.build_options);
    group.medium = options.medium;
    Collect(SourceParameter(), options, group.files);
    for (PlannedFile& f : group.files) f.second_line = SecondLine(f, options);
    return group;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw EProjectError(command_.project_file, command_.source_line + 1, "'" + command_.name + "': " + message);
  }

  // Finds the value by position: the index of the spec parameter named "source" selects the
  // command's value at that same index. An unknown command, or one with fewer values than that
  // index, reaches the final Fail.
  std::string SourceParameter() const {
    const script::CommandSpec* def = script::FindCommand(command_.name);
    for (size_t k = 0; def && k < def->params.size() && k < command_.params.size(); ++k) {
      if (def->params[k].name == "source") {
        if (command_.params[k].empty())
          Fail("needs the parameter 'source' (the project files it installs, e.g. source=files\\*)");
        return command_.params[k];
      }
    }
    Fail("has no 'source' parameter");
  }

  // A name Windows can hold as one path component.
  static bool LegalName(const std::string& name) {
    // Rejects control characters below 0x20 and the nine characters Windows reserves in names, so
    // "a:b", "x?" and "" all fail, and so do "." and "..".
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
      if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
        return false;
    }
    return true;
  }

  BuildOptions ParseOptions(const std::string& text) const {
    BuildOptions o;
    std::string words = text;
    // Tabs count as spaces, and the empty words left by repeated spaces are skipped.
    std::replace(words.begin(), words.end(), '\t', ' ');
    for (const std::string& word : base::Split(words, ' ')) {
      if (word.empty()) continue;
      const size_t eq = word.find('=');
      const std::string key = word.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
      // Only the bare word counts: "recurse=1", like "media" without '=', falls through to the
      // unknown-option error.
      if (word == "recurse") {
        o.recurse = true;
      } else if (key == "media" && eq != std::string::npos) {
        if (!o.medium.empty()) Fail("build option 'media' is given twice");
        if (!LegalName(value)) Fail("'media=' needs a web media block name that is a legal file name, not '" + value + "'");
        if (base::EqualsNoCase(value, "offline"))
          Fail("'offline' names the setup's own media, not a web media block; leave out 'media=' for them");
        if (project_.cache_mode != 2)
          Fail("web media block '" + value + "' needs cache-mode 2 (the project has cache-mode " +
               std::to_string(project_.cache_mode) + ")");
        o.medium = value;
      } else if (key == "assembly" && eq != std::string::npos && command_.name == kAssembly) {
        if (value.empty()) Fail("'assembly=' needs an assembly name");
        o.has_assembly = true;
        o.assembly = value;
      } else if (key == "setup" && eq != std::string::npos && command_.name == kOdbcDriver) {
        if (!LegalName(value)) Fail("'setup=' needs a file name, not '" + value + "'");
        o.setup_file = value;
      } else {
        std::string known = "recurse, media=NAME";
        if (command_.name == kAssembly) known += ", assembly=NAME";
        if (command_.name == kOdbcDriver) known += ", setup=FILE";
        Fail("unknown build option '" + word + "' (known: " + known + ")");
      }
    }
    return o;
  }

  std::string SecondLine(const PlannedFile& f, const BuildOptions& o) const {
    if (command_.name == kFiles) return f.subfolder;
    // Without 'assembly=', the file name with its extension changed to empty is used.
    if (command_.name == kAssembly) return o.has_assembly ? o.assembly : base::ChangeFileExt(f.name, "");
    if (command_.name == kOdbcDriver) return o.setup_file;
    return "";  // services
  }

  void Collect(const std::string& source, const BuildOptions& o, std::vector<PlannedFile>& files) const {
    std::string text = source;
    // Both slash kinds separate parts. A leading backslash or any colon means an absolute or drive
    // path, e.g. "/x" or "C:files\*". text is never empty here, because SourceParameter fails on
    // an empty value.
    std::replace(text.begin(), text.end(), '/', '\\');
    if (text[0] == '\\' || text.find(':') != std::string::npos)
      Fail("'source' must be relative to the project folder, not '" + source + "'");
    std::vector<std::string> parts;
    for (const std::string& part : base::Split(text, '\\')) {
      if (part.empty() || part == ".") continue;
      if (part == "..") Fail("'source' must stay inside the project folder, not '" + source + "'");
      parts.push_back(part);
    }
    // Catches "files\" (suggesting "files\*") and sources made only of "." parts, which leave no
    // pattern.
    if (parts.empty() || text.back() == '\\')
      Fail("'source' names a folder; name its files, e.g. source=" + text + (text.back() == '\\' ? "" : "\\") + "*");
    // The last part is the file pattern; the parts before it form the folder, where wildcards are
    // refused.
    const std::string pattern = parts.back();
    parts.pop_back();
    fs::path folder = project_.folder.empty() ? fs::path(".") : fs::path(project_.folder);
    std::string shown;  // the folder as written, for messages
    for (const std::string& part : parts) {
      if (base::HasWildcards(part)) Fail("wildcards are allowed only in the last part of 'source': '" + source + "'");
      folder /= part;
      shown += part + "\\";
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) Fail("source folder not found: " + (shown.empty() ? "." : shown));
    // A pattern without wildcards that names a folder, e.g. "source=files\docs", is refused with
    // the suggestion "files\docs\*".
    if (!base::HasWildcards(pattern) && fs::is_directory(folder / pattern, ec))
      Fail("'source' names a folder; name its files, e.g. source=" + shown + pattern + "\\*" +
           (o.recurse ? "" : " (add 'recurse' for its subfolders)"));

    // A symbolic link in the project stands for what it points to: a file
    // link ships the file, a folder link (with recurse) the folder's files.
    // A link that points nowhere, or a folder link that leads back into its
    // own folder, is an error rather than a file left out.
    auto check_link = [&](const fs::directory_entry& entry) {
      std::error_code e;
      if (!entry.is_symlink(e)) return;
      const std::string shown_link = shown + entry.path().lexically_relative(folder).string();
      // A link to nothing counts when it could be a wanted file or folder.
      const bool wanted = o.recurse || base::WildcardMatch(pattern, entry.path().filename().string());
      if (wanted && !fs::exists(entry.path(), e))
        Fail("the link " + shown_link + " points to nothing (" + fs::read_symlink(entry.path(), e).string() + ")");
      if (!o.recurse || !entry.is_directory(e)) return;
      const fs::path target = fs::canonical(entry.path(), e);
      const fs::path parent = fs::canonical(entry.path().parent_path(), e);
      auto [ti, pi] = std::mismatch(target.begin(), target.end(), parent.begin(), parent.end());
      if (ti == target.end()) Fail("the folder link " + shown_link + " leads back into its own folder");
    };
    auto consider = [&](const fs::directory_entry& entry) {
      std::error_code e;
      check_link(entry);
      // is_regular_file follows links, so a file link passes here and is shipped under the link's
      // own name.
      if (!entry.is_regular_file(e)) return;
      const std::string name = entry.path().filename().string();
      if (!base::WildcardMatch(pattern, name)) return;
      std::string subfolder;
      // The subfolder is the path relative to the source folder, each part checked and followed by
      // a backslash: files below docs\img become "docs\img\".
      const fs::path relative = entry.path().parent_path().lexically_relative(folder);
      for (const fs::path& part : relative) {
        const std::string p = part.string();
        if (p.empty() || p == ".") continue;
        if (!LegalName(p)) Fail("the folder name '" + p + "' below " + shown + " cannot be used on Windows");
        subfolder += p + "\\";
      }
      if (!LegalName(name)) Fail("the file name '" + name + "' in " + shown + subfolder + " cannot be used on Windows");
      const uintmax_t size = entry.file_size(e);
      if (e) Fail("cannot read " + entry.path().string() + ": " + e.message());
      files.push_back({entry.path().string(), subfolder, name, static_cast<uint64_t>(size), ""});
    };
    if (o.recurse) {
      // follow_directory_symlink lets recurse enter folder links; check_link has already refused a
      // link back into its own folder before iteration descends into it.
      fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
      for (; !ec && it != end; it.increment(ec)) consider(*it);
    } else {
      fs::directory_iterator it(folder, ec), end;
      for (; !ec && it != end; it.increment(ec)) consider(*it);
    }
    // ec holds the first error from opening or advancing the iterator, which has ended the loop.
    if (ec) Fail("cannot list " + folder.string() + ": " + ec.message());
    if (files.empty())
      Fail("'source' matches no file: " + source + (o.recurse ? " (subfolders included)" : ""));

    // Byte-wise order by subfolder, then name, so the plan does not depend on the order the
    // directory listing returns.
    std::sort(files.begin(), files.end(), [](const PlannedFile& a, const PlannedFile& b) {
      return a.subfolder != b.subfolder ? a.subfolder < b.subfolder : a.name < b.name;
    });
    // Windows folders ignore letter case: two such files would overwrite each other.
    std::map<std::string, const PlannedFile*> seen;
    for (const PlannedFile& f : files) {
      // Subfolder and name are case-folded together; thanks to the sort, the first file in sorted
      // order is named first in the message.
      auto [it, added] = seen.emplace(base::CaseFold(f.subfolder + f.name), &f);
      if (!added)
        Fail("the files " + shown + it->second->subfolder + it->second->name + " and " + shown + f.subfolder +
             f.name + " differ only in letter case; on Windows one would replace the other");
    }
  }

  const Project& project_;
  const ProjectCommand& command_;
};

}  // namespace

bool IsFileGroupCommand(std::string_view name) { return script::PlacesFileGroup(name); }

InstallFilePlan PlanInstallFiles(const Project& project, const std::vector<std::string>& headers) {
  InstallFilePlan plan;
  for (size_t i = 0; i < project.commands.size(); ++i) {
    const ProjectCommand& c = project.commands[i];
    if (!IsFileGroupCommand(c.name)) continue;
    // headers is indexed by command position, not group position; a missing entry gives an empty
    // header.
    FileGroup group = CommandPlanner(project, c).Plan(i, i < headers.size() ? headers[i] : std::string());
    // Block names are compared without regard to case by the setup: one
    // block, one spelling (the first one written), one archive.
    for (const FileGroup& earlier : plan.groups)
      if (base::EqualsNoCase(earlier.medium, group.medium)) group.medium = earlier.medium;
    // The total spans every group, whatever its medium.
    for (const PlannedFile& f : group.files) plan.total_size += f.size;
    plan.groups.push_back(std::move(group));
  }
  return plan;
}

}  // namespace kestrawl::tools
