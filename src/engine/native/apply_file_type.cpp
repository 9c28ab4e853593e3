// "Create File Type": registers a program identifier under
// HKEY_CLASSES_ROOT (description, icon, extensions, verbs with their
// commands and DDE settings) through nested logged "Write Registry" changes,
// so each value gets its own undo entry.
#include "base/comma_list.h"
#include "engine/native/change_kinds.h"

namespace kestrawl::engine::native {

namespace {

constexpr int kClassesRoot = 0;

}  // namespace

bool Apply(NativeRun& run, const CreateFileTypeChange& change) {
  const std::string& identifier = change.prog_id;
  const std::string& program = change.program;
  const std::string& description = change.description;
  const std::string& icon_file = change.icon_file;
  const std::string& icon_index = change.icon_index;
  const std::string subject = identifier + ": " + description + "/" + program;

  // Without an identifier every value would land on HKEY_CLASSES_ROOT itself.
  if (identifier.empty()) return run.RejectRecord(std::string(change.kKind) + ": " + subject);

  if (!run.Report(subject, change.kWeight)) return false;

  const auto write = [&](const std::string& key, const std::string& data) {
    return ApplyNestedChange(run, NestedRegistryWrite(false, kClassesRoot, key, "", data, false));
  };

  if (!write(identifier, description)) return false;
  if (!icon_file.empty() &&
      !write(identifier + "\\DefaultIcon", icon_index.empty() ? icon_file : icon_file + "," + icon_index))
    return false;

  for (const std::string& extension : base::SplitCommaText(change.extensions)) {
    if (extension.empty()) continue;
    if (!write(extension, identifier)) return false;
  }

  for (const std::string& verb_text : base::SplitCommaText(change.verbs)) {
    std::vector<std::string> verb = base::SplitCommaText(verb_text);
    verb.resize(5);
    const std::string& name = verb[0];
    if (name.empty()) continue;
    const std::string shell = identifier + "\\Shell\\" + name;
    if (!write(shell + "\\Command", "\"" + program + "\" " + verb[1])) return false;
    if (verb[2].empty()) continue;
    if (!write(shell + "\\ddeexec", verb[2]) || !write(shell + "\\ddeexec\\application", verb[3]) ||
        !write(shell + "\\ddeexec\\topic", verb[4]))
      return false;
  }

  run.Trace("        < " + subject + " >");
  return true;
}

}  // namespace kestrawl::engine::native
