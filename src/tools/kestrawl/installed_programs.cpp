/*
 * Reads the registry's uninstall entries into a sorted list of installed programs and searches
 * that list. ListInstalledPrograms walks each place Sources returns: on a 64-bit system that is
 * the machine key in both views plus the user's key. It keeps entries that have a text DisplayName
 * and are not marked SystemComponent=1, then sorts them. FindPrograms matches a name exactly,
 * falling back to keys, and CloseProgramNames ranks near names by edit distance over case-folded
 * UTF-16 text.
 */
#include "tools/kestrawl/installed_programs.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"

namespace kestrawl::tools {

using namespace kestrawl::platform;

namespace {

// Both machine sources open this same path and let the view pick the branch; kUninstallKey32
// serves only as the path shown for entries read through the 32-bit view.
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallKey32[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One place entries are read from.
struct Source {
  RegRoot root;
  RegView view;
  const char* shown_path;  // the key as a 64-bit program names it (for "key")
  // "machine" or "user", copied into every program found through this source.
  const char* scope;
};

// HKEY_LOCAL_MACHINE\SOFTWARE is split between the views on a 64-bit machine;
// the user's uninstall key is the same in both, so reading it twice would
// only list its entries twice. On a 32-bit machine there is one view.
std::vector<Source> Sources(bool os64) {
  // On a 64-bit system the machine key is read once per view, and each entry is reported under the
  // path a 64-bit program would use for it.
  if (os64)
    return {{RegRoot::kLocalMachine, RegView::k64, kUninstallKey, "machine"},
            {RegRoot::kLocalMachine, RegView::k32, kUninstallKey32, "machine"},
            {RegRoot::kCurrentUser, RegView::k64, kUninstallKey, "user"}};
  return {{RegRoot::kLocalMachine, RegView::kDefault, kUninstallKey, "machine"},
          {RegRoot::kCurrentUser, RegView::kDefault, kUninstallKey, "user"}};
}

// Returns the first value whose name matches case-insensitively, as registry value names compare,
// or null when none does.
const RegValue* FindValue(const std::vector<RegNamedValue>& values, std::string_view name) {
  for (const auto& v : values)
    if (base::EqualsNoCase(v.name, name)) return &v.value;
  return nullptr;
}

bool IsText(const RegValue* v) {
  // A null pointer counts as not text, so callers can pass FindValue's result straight in.
  return v && (v->type == regtype::kSz || v->type == regtype::kExpandSz);
}

// A text value; values of other types count as absent.
std::string Text(const std::vector<RegNamedValue>& values, std::string_view name) {
  const RegValue* v = FindValue(values, name);
  return IsText(v) ? v->AsString() : std::string();
}

// An entry is hidden only when SystemComponent is a DWORD equal to 1; the value 0, other numbers
// and other types keep it listed.
bool Hidden(const std::vector<RegNamedValue>& values) {
  const RegValue* v = FindValue(values, "SystemComponent");
  return v && v->type == regtype::kDword && v->AsDword() == 1;
}

// Edit distance between two texts, counted in UTF-16 code units.
size_t Distance(const std::u16string& a, const std::u16string& b) {
  // Single-row Levenshtein: after row i, row[j] is the distance from the first i units of a to the
  // first j units of b, and diagonal keeps the old row[j-1] before it is overwritten. For example,
  // "cat" against "cut" ends at 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<InstalledProgram> ListInstalledPrograms(Platform& machine) {
  std::vector<InstalledProgram> programs;
  for (const Source& source : Sources(machine.System().Facts().os64)) {
    std::vector<std::string> names;
    // A source whose key cannot be listed is skipped, so a missing user key still leaves the
    // machine's entries.
    if (machine.Registry().EnumKeys(source.root, kUninstallKey, source.view, &names) != err::kSuccess) continue;
    for (const std::string& sub : names) {
      std::vector<RegNamedValue> values;
      // An entry whose values cannot be read is dropped rather than failing the whole list.
      if (machine.Registry().EnumValues(source.root, std::string(kUninstallKey) + "\\" + sub, source.view, &values) !=
          err::kSuccess)
        continue;
      InstalledProgram p;
      p.name = Text(values, "DisplayName");
      // Entries without a text DisplayName, and hidden ones, never reach the list, so every listed
      // program has a non-empty name.
      if (p.name.empty() || Hidden(values)) continue;
      p.version = Text(values, "DisplayVersion");
      p.publisher = Text(values, "Publisher");
      p.uninstall = Text(values, "UninstallString");
      const RegValue* uninstall = FindValue(values, "UninstallString");
      // True only when UninstallString is stored as REG_EXPAND_SZ, so callers know how the text
      // was stored.
      p.uninstall_expand = IsText(uninstall) && uninstall->type == regtype::kExpandSz;
      // The key is built from shown_path, so a 32-bit entry shows the WOW6432Node path and differs
      // from a 64-bit entry with the same subkey name.
      p.key = RegRootName(source.root) + "\\" + source.shown_path + "\\" + sub;
      p.scope = source.scope;
      programs.push_back(std::move(p));
    }
  }
  // Sorted case-insensitively by name, then by key, so same-named entries from different views or
  // scopes sit together in a fixed order.
  std::stable_sort(programs.begin(), programs.end(), [](const InstalledProgram& a, const InstalledProgram& b) {
    int by_name = base::CompareNoCase(a.name, b.name);
    if (by_name != 0) return by_name < 0;
    return base::CompareNoCase(a.key, b.key) < 0;
  });
  return programs;
}

std::vector<const InstalledProgram*> FindPrograms(const std::vector<InstalledProgram>& programs,
                                                  const std::string& name) {
  std::vector<const InstalledProgram*> found;
  // Every exact case-insensitive name match is returned, because one name can appear under several
  // keys.
  for (const auto& p : programs)
    if (base::EqualsNoCase(p.name, name)) found.push_back(&p);
  // Keys are tried only when no name matched, so a full key path can single out one entry among
  // entries with the same name.
  if (found.empty()) {
    for (const auto& p : programs)
      if (base::EqualsNoCase(p.key, name)) found.push_back(&p);
  }
  return found;
}

std::vector<std::string> CloseProgramNames(const std::vector<InstalledProgram>& programs,
                                           const std::string& name, size_t limit) {
  // Both sides are case-folded before conversion, so the distance ignores letter case.
  std::u16string wanted = base::Utf8ToUtf16(base::CaseFold(name));
  std::vector<std::tuple<size_t, std::string>> close;
  for (const auto& p : programs) {
    std::u16string candidate = base::Utf8ToUtf16(base::CaseFold(p.name));
    size_t d = Distance(wanted, candidate);
    bool contains = !wanted.empty() && (candidate.find(wanted) != std::u16string::npos ||
                                        wanted.find(candidate) != std::u16string::npos);
    // A name counts as close when it is within max(2, a third of the wanted length) edits, or when
    // either name contains the other. For example, "notepad" (7 units) allows 2 edits, so "notpad"
    // at distance 1 qualifies.
    if (d <= std::max<size_t>(2, wanted.size() / 3) || contains) close.emplace_back(d, p.name);
  }
  // Tuples sort by distance, then by name, so the nearest names come first.
  std::sort(close.begin(), close.end());
  std::vector<std::string> names;
  for (const auto& [d, n] : close) {
    // Stops at limit distinct names, so a limit of 0 returns an empty list.
    if (names.size() == limit) break;
    // A name listed under several keys is offered once.
    if (std::none_of(names.begin(), names.end(), [&](const std::string& x) { return x == n; })) names.push_back(n);
  }
  return names;
}

}  // namespace kestrawl::tools
