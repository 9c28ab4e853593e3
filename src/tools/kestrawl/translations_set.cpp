/*
 * Builds a project's translation set from its listed commands and the captions of its shipped
 * pages, matches it against each language's translation file, and writes the result as parallel
 * line files into the staging folder. TranslationLines yields the ordered lines that both
 * StageTranslations and ExtractEntries walk, and a line finds its entry through SameText on the
 * key. StageTranslations writes the keys, map and original files once, then one translated file
 * per language, then copies the shared engine message files after checking their shape.
 * ExtractEntries rebuilds the entry list a translator edits and keeps unmatched old entries at its
 * end.
 */
#include "tools/kestrawl/translations_set.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/engine_messages.h"
#include "base/text.h"
#include "base/utf.h"
#include "script/command_table.h"
#include "tools/kestrawl/standard_pages.h"
#include "ui/forms/form_file.h"
#include "ui/wizard/page.h"

namespace kestrawl::tools {

namespace fs = std::filesystem;

namespace {

// A file that fails to open leaves the input stream failed, and the check after the copy turns
// that into EProjectError; an empty file yields "".
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  if (!in) throw EProjectError(path.string() + ": cannot read the file");
  return data.str();
}

// Truncates any earlier content; a failed open or write throws std::runtime_error, not
// EProjectError.
void WriteBytes(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A line file as the engine reads it: byte-order mark, CR LF after each line.
std::string LineFile(const std::vector<std::string>& lines) {
  std::string out = "\xEF\xBB\xBF";
  // Every line, the last included, ends in CR LF; an empty list gives the byte-order mark alone.
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Strips one pair of dollar signs around the trimmed name and upper-cases it, so " $greet$ "
// becomes "GREET"; a lone "$" stays as it is, since both ends must be dollar signs and the size
// must be at least 2.
std::string LocalizationVariableName(const std::string& written) {
  std::string name(base::Trim(written));
  if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
  return base::ToUpper(name);
}

// The controls whose caption the wizard takes from the page definition and
// translates (besides the page's own caption).
bool HasTranslatedCaption(const ui::wizard::Control& c) {
  // The first listed class the control IsA decides; a control of any other class adds no caption
  // to the set.
  for (const char* cls : {"TLabel", "TPanel", "TGroupBox", "TStaticText", "TButton", "TRzBmpButton", "TBitBtn",
                          "TSpeedButton", "TTabSheet", "TRzCheckBox", "TRzRadioButton", "TGlowLabel"})
    if (c.IsA(cls)) return true;
  return false;
}

// A caption on one line: its line breaks as the $NEWLINE$ variable, which
// the wizard expands when it shows the caption.
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair counts as one break: the CR is skipped so only the LF is replaced, while a lone
    // CR or LF is replaced too; "a\r\nb" becomes "a$NEWLINE$b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n')
      out += "$NEWLINE$";
    else
      out += text[i];
  }
  return out;
}

fs::path TranslationsFolder(const Project& project) { return fs::path(project.folder) / "translations"; }

// The regular files of a folder, sorted by name.
std::vector<fs::path> FilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing here and gives an empty
  // list.
  if (!fs::is_directory(folder, ec)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Sorting by path makes the order of files, and so the order of lines and languages built from
  // them, independent of the directory's listing order.
  std::sort(files.begin(), files.end());
  return files;
}

bool IsEngineMessageFileName(const fs::path& file) {
  return base::EqualsNoCase(file.filename().string(), "engine-messages.txt");
}

}  // namespace

bool HasTranslations(const Project& project) {
  std::error_code ec;
  return fs::is_directory(TranslationsFolder(project), ec);
}

// The project's own .dfm files (any letter case) come first, by sorted name, then the names
// NeededStandardPages returns, read from the standard pages folder.
std::vector<PageFile> ShippedPages(const Project& project, const fs::path& bin_dir) {
  std::vector<PageFile> pages;
  const fs::path support = fs::path(project.folder) / "support";
  for (const fs::path& file : FilesOf(support))
    if (base::EndsWithNoCase(file.filename().string(), ".dfm")) pages.push_back({file.filename().string(), file});
  const fs::path standard = StandardPagesFolder(bin_dir);
  for (const std::string& name : NeededStandardPages(project, support, standard))
    pages.push_back({name, standard / name});
  return pages;
}

std::vector<TranslationLine> TranslationLines(const Project& project, const std::vector<std::string>& guids,
                                              const std::vector<PageFile>& pages) {
  std::vector<TranslationLine> lines;
  for (size_t i = 0; i < project.commands.size(); ++i) {
    const ProjectCommand& c = project.commands[i];
    const script::CommandSpec* listed = script::FindCommand(c.name);
    // A command FindCommand does not list adds no line; `i` still indexes both commands and guids,
    // so later GUIDs stay aligned.
    if (listed == nullptr) continue;  // a plug-in command
    // A parameter the command leaves out reads as "".
    auto param = [&](size_t j) { return j < c.params.size() ? c.params[j] : std::string(); };
    if (c.name == "Localization Variable") {
      const std::string name = LocalizationVariableName(param(0));
      // A localization variable gives exactly one line: no map, the normalised name as owner and
      // its second parameter as the original.
      lines.push_back({"PELLAMOR$" + name + "$PELLAMOR", "", {TextKind::kVariable, name, "", param(1)}, true});
      continue;
    }
    int highest = 0;
    // The highest translation number among the listed parameters sets how many lines the command
    // gets; parameters numbered 0 are never translated. Parameters numbered 1 and 3 give three
    // lines, the second a filler with an empty item and original and translatable false, all keyed
    // by the command's GUID.
    for (const script::ParamSpec& p : listed->params) highest = std::max(highest, p.translation);
    for (int n = 1; n <= highest; ++n) {
      // guids.at throws std::out_of_range when there are fewer GUIDs than commands.
      TranslationLine line{guids.at(i), "", {TextKind::kCommand, c.name, "", ""}, false};
      for (size_t j = 0; j < listed->params.size(); ++j) {
        // When two parameters share a number, the later one overwrites the earlier on the same
        // line.
        if (listed->params[j].translation != n) continue;
        line.text.item = std::string(listed->params[j].name);
        line.text.original = param(j);
        line.translatable = true;
      }
      lines.push_back(std::move(line));
    }
  }
  for (const PageFile& page : pages) {
    ui::forms::Object root;
    ui::forms::FormError error;
    if (!ui::forms::ParseFormDefinition(ReadBytes(page.path), &root, &error))
      throw EProjectError(page.path.string() + ":" + error.Text());
    const std::unique_ptr<ui::wizard::Page> model = ui::wizard::Page::FromDefinition(root, page.file_name);
    // The page's form goes first, so its own caption precedes its controls' captions in the set.
    std::vector<const ui::wizard::Control*> controls = {&model->form()};
    for (const ui::wizard::Control* c : model->Controls())
      if (HasTranslatedCaption(*c)) controls.push_back(c);
    for (const ui::wizard::Control* c : controls) {
      const std::string caption = OneLine(c->Get("Caption"));
      // The caption is made one line before the emptiness test; a control without a name or
      // caption adds no line.
      if (c->name().empty() || caption.empty()) continue;
      lines.push_back({c->name(), page.file_name, {TextKind::kPage, page.file_name, c->name(), caption}, true});
    }
  }
  return lines;
}

std::vector<LanguageFile> ReadLanguageFiles(const Project& project) {
  std::vector<LanguageFile> languages;
  for (const fs::path& file : FilesOf(TranslationsFolder(project))) {
    // The engine message file is skipped, and subfolders such as shared/ are not regular files, so
    // they never reach here.
    if (!base::EndsWithNoCase(file.filename().string(), ".txt") || IsEngineMessageFileName(file)) continue;
    const std::string language = file.stem().string();
    // Language names compare without case, so German.txt and german.txt clash; the one reached
    // second in sorted order throws.
    for (const LanguageFile& other : languages)
      if (base::EqualsNoCase(other.language, language))
        throw EProjectError(file.string() + ": a second translation file for " + other.language + " (" +
                            other.file.path + ")");
    languages.push_back({language, ReadTranslationFile(file.string())});
  }
  // The path order is case-sensitive, so this re-sort is needed: "Italian" sorts before "german"
  // by path but after it here.
  std::sort(languages.begin(), languages.end(), [](const LanguageFile& a, const LanguageFile& b) {
    return base::CompareNoCase(a.language, b.language) < 0;
  });
  return languages;
}

void CheckEngineMessageFile(const std::string& data, const std::string& path) {
  // A round trip through UTF-16 that changes the bytes marks the data as not UTF-8.
  if (base::Utf16ToUtf8(base::Utf8ToUtf16(data)) != data)
    throw EProjectError(path + ": the file is not valid UTF-8 text; save it as UTF-8");
  const size_t n = base::TextLines(data).size();
  const size_t block = base::kEngineMessageCount;
  // With B lines per block, a valid count is B plus any number of blocks of B + 1: B and 2B + 1
  // lines pass, B + 1 and fewer than B fail.
  if (n < block || (n - block) % (block + 1) != 0)
    throw EProjectError(path + ": an engine message file holds " + std::to_string(block) +
                        " lines, then blocks of a language name line and " + std::to_string(block) +
                        " lines; this one has " + std::to_string(n) + " lines");
}

// The first file named engine-messages.txt in any case is checked and returned; the default file
// is read without the shape check, and a missing one throws std::runtime_error.
std::string EngineMessageFileFor(const Project& project, const fs::path& default_file) {
  for (const fs::path& file : FilesOf(TranslationsFolder(project))) {
    if (!IsEngineMessageFileName(file)) continue;
    std::string data = ReadBytes(file);
    CheckEngineMessageFile(data, file.string());
    return data;
  }
  std::error_code ec;
  if (!fs::is_regular_file(default_file, ec))
    throw std::runtime_error("engine message file not found: " + default_file.string());
  return ReadBytes(default_file);
}

std::vector<std::string> StageTranslations(const Project& project, const std::vector<std::string>& guids,
                                           const std::vector<PageFile>& pages, const fs::path& staging) {
  std::vector<std::string> warnings;
  // Without a translations folder nothing is written and no warnings are returned.
  if (!HasTranslations(project)) return warnings;
  const std::vector<LanguageFile> languages = ReadLanguageFiles(project);
  const std::vector<TranslationLine> lines = TranslationLines(project, guids, pages);
  std::vector<std::string> keys, map, original;
  for (const TranslationLine& line : lines) {
    keys.push_back(line.key);
    map.push_back(line.map);
    original.push_back(line.text.original);
  }
  // These three files do not depend on the language and get one line per translation line, just
  // like each language file below.
  WriteBytes(staging / (project.title + ".mtx"), LineFile(keys));
  WriteBytes(staging / "translations.Map", LineFile(map));
  WriteBytes(staging / "translations.Original", LineFile(original));
  for (const LanguageFile& language : languages) {
    const std::vector<TranslationEntry>& entries = language.file.entries;
    // Marks the entries that matched some line; the rest are reported as stale.
    std::vector<bool> used(entries.size(), false);
    std::vector<std::string> translated;
    for (const TranslationLine& line : lines) {
      std::string text = line.text.original;
      // A filler line never matches and keeps its empty original. Only the first matching entry
      // counts, and an entry with an empty text is still marked used but leaves the original in
      // place.
      for (size_t e = 0; line.translatable && e < entries.size(); ++e) {
        if (!SameText(entries[e].key, line.text)) continue;
        used[e] = true;
        if (!entries[e].text.empty()) text = entries[e].text;
        break;
      }
      translated.push_back(text);
    }
    for (size_t e = 0; e < entries.size(); ++e)
      if (!used[e])
        warnings.push_back(language.file.path + ":" + std::to_string(entries[e].line) + ": warning: [" +
                           SectionOf(entries[e].key) + "] \"" + entries[e].key.original +
                           "\" is no longer in the project; the entry is stale and not used");
    // The language part of the name is the file name's stem as written, for example
    // translations.German.
    WriteBytes(staging / ("translations." + language.language), LineFile(translated));
  }
  // Only .txt files directly in shared/ are taken; each must pass the same shape check and is
  // copied byte for byte.
  for (const fs::path& file : FilesOf(TranslationsFolder(project) / "shared")) {
    if (!base::EndsWithNoCase(file.filename().string(), ".txt")) continue;
    const std::string data = ReadBytes(file);
    CheckEngineMessageFile(data, file.string());
    WriteBytes(staging / ("shared.translations." + file.stem().string()), data);
  }
  return warnings;
}

std::vector<TranslationEntry> ExtractEntries(const std::vector<TranslationLine>& lines,
                                             const std::vector<TranslationEntry>& existing, size_t* stale_count) {
  std::vector<TranslationEntry> entries;
  std::vector<bool> used(existing.size(), false);
  for (const TranslationLine& line : lines) {
    // Filler lines and texts with an empty original get no entry.
    if (!line.translatable || line.text.original.empty()) continue;
    // A text that appears in several places, such as the same parameter with the same original in
    // two commands, gets a single entry.
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const TranslationEntry& e) { return SameText(e.key, line.text); });
    if (known) continue;
    TranslationEntry entry{line.text, "", 0};
    // Takes the text of the first matching old entry, even when that text is empty.
    for (size_t e = 0; e < existing.size(); ++e) {
      if (!SameText(existing[e].key, line.text)) continue;
      used[e] = true;
      entry.text = existing[e].text;
      break;
    }
    entries.push_back(std::move(entry));
  }
  size_t stale = 0;
  // Unmatched old entries follow the current texts in their file order and keep their line
  // numbers.
  for (size_t e = 0; e < existing.size(); ++e) {
    if (used[e]) continue;
    // The same stale text twice in a file cannot happen (the reader refuses it).
    entries.push_back(existing[e]);
    ++stale;
  }
  // The count is optional; a null pointer skips it.
  if (stale_count != nullptr) *stale_count = stale;
  return entries;
}

}  // namespace kestrawl::tools
