/*
 * Reads and writes the translation file format: [kind: owner / item] sections, each followed by
 * "original =" and "text =" lines. ParseTranslationFile goes line by line, opening a
 * TranslationEntry at each section line and filling its key's original and its text from the key
 * lines. Its finish step runs before each new section and at the end. It checks that the entry
 * just closed has an original and does not repeat an earlier entry's text. WriteTranslationFile
 * writes the same layout, quoting values whose edge blanks or opening quote would otherwise be
 * lost when the line is read back.
 */
#include "tools/kestrawl/translations_file.h"

#include <fstream>
#include <sstream>

#include "base/text.h"
#include "base/utf.h"
#include "tools/kestrawl/project.h"

namespace kestrawl::tools {

namespace {

// A line counts as UTF-8 when converting it to UTF-16 and back gives the same bytes.
bool IsUtf8(const std::string& bytes) { return base::Utf16ToUtf8(base::Utf8ToUtf16(bytes)) == bytes; }

// Quotes are needed only when trimming would strip a leading or trailing space or tab, or when an
// opening quote would be read as quoting; " hi" is written as "\" hi\"". An empty value is written
// bare.
bool NeedsQuotes(const std::string& v) {
  if (v.empty()) return false;
  return v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"';
}

std::string Quote(const std::string& v) {
  if (!NeedsQuotes(v)) return v;
  std::string out = "\"";
  for (char c : v) {
    // Inner quotes are doubled, the form the parser undoes: ` a"b` becomes `" a""b"`.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char* KindWord(TextKind kind) {
  switch (kind) {
    case TextKind::kCommand: return "command";
    case TextKind::kVariable: return "variable";
    case TextKind::kPage: return "page";
  }
  return "";
}

}  // namespace

// The original text always compares exactly. Command names and parameters compare exactly too,
// while variable and page names ignore letter case.
bool SameText(const TextKey& a, const TextKey& b) {
  if (a.kind != b.kind || a.original != b.original) return false;
  if (a.kind == TextKind::kCommand) return a.owner == b.owner && a.item == b.item;
  return base::EqualsNoCase(a.owner, b.owner) && base::EqualsNoCase(a.item, b.item);
}

std::string SectionOf(const TextKey& key) {
  std::string s = std::string(KindWord(key.kind)) + ": " + key.owner;
  // A variable section names only its owner, "[variable: NAME]"; the other kinds add " / ITEM".
  if (key.kind != TextKind::kVariable) s += " / " + key.item;
  return s;
}

TranslationFile ParseTranslationFile(const std::string& data, const std::string& path) {
  TranslationFile file;
  file.path = path;
  int number = 0;
  bool has_original = false;
  // fail reads `number` at the moment of the call, so finish first sets it to the entry's section
  // line, which points the error there and not at the current line.
  auto fail = [&](const std::string& message) { throw EProjectError(path, number, message); };
  auto finish = [&] {
    if (file.entries.empty()) return;
    if (!has_original) {
      number = file.entries.back().line;
      fail("the entry [" + SectionOf(file.entries.back().key) + "] has no 'original =' line");
    }
    const TranslationEntry& last = file.entries.back();
    // The closed entry is compared with every earlier one. A repeat is reported at its own section
    // line and names the line of the first entry.
    for (size_t i = 0; i + 1 < file.entries.size(); ++i)
      if (SameText(file.entries[i].key, last.key)) {
        number = last.line;
        fail("the text of [" + SectionOf(last.key) + "] already has an entry at line " +
             std::to_string(file.entries[i].line));
      }
  };
  for (const std::string& raw : base::TextLines(data)) {
    ++number;
    // The raw line is tested before trimming; the error carries this line's number.
    if (!IsUtf8(raw)) fail("the line is not valid UTF-8 text; save the file as UTF-8");
    const std::string line(base::Trim(raw));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') fail("a section line ends with ']'");
      finish();
      // The word before the first colon picks the kind, letter case ignored. Without a colon the
      // rest is empty, which then fails as naming nothing, or as lacking " / ".
      const std::string section(base::Trim(std::string_view(line).substr(1, line.size() - 2)));
      const size_t colon = section.find(':');
      const std::string word = colon == std::string::npos ? section : std::string(base::Trim(section.substr(0, colon)));
      const std::string rest = colon == std::string::npos ? "" : std::string(base::Trim(section.substr(colon + 1)));
      TranslationEntry entry;
      entry.line = number;
      if (base::EqualsNoCase(word, "variable")) {
        entry.key.kind = TextKind::kVariable;
        entry.key.owner = rest;
      } else {
        // The last " / " splits the rest, so an owner may contain " / " but an item may not:
        // "command: Copy / Files / Title" gives the owner "Copy / Files" and the item "Title".
        const size_t slash = rest.rfind(" / ");
        if (base::EqualsNoCase(word, "command"))
          entry.key.kind = TextKind::kCommand;
        else if (base::EqualsNoCase(word, "page"))
          entry.key.kind = TextKind::kPage;
        else
          fail("unknown section [" + section + "] (expected [command: NAME / PARAMETER], [variable: NAME] or [page: FILE / CONTROL])");
        if (slash == std::string::npos) fail("the section [" + section + "] needs ' / ' between its two names");
        entry.key.owner = std::string(base::Trim(rest.substr(0, slash)));
        entry.key.item = std::string(base::Trim(rest.substr(slash + 3)));
      }
      // This holds for every kind, e.g. "[variable:]" or "[page: / X]".
      if (entry.key.owner.empty()) fail("the section [" + section + "] names nothing");
      file.entries.push_back(std::move(entry));
      // The reset makes each new section need its own "original =" line.
      has_original = false;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) fail("expected 'original = ...', 'text = ...' or a [section]");
    if (file.entries.empty()) fail("'" + line + "' comes before the first [section]");
    // Key names are trimmed and ignore letter case. The value is everything after the first '=',
    // so a value may itself contain '='.
    const std::string name = base::AsciiLower(base::Trim(line.substr(0, eq)));
    std::string value(base::Trim(line.substr(eq + 1)));
    // A value is unquoted only when it both starts and ends with a quote; a lone `"` stays as it
    // is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      std::string unquoted;
      for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '"') {
          // A quote just before the closing one cannot be doubled, since the pair would take the
          // closing quote: `"ab""` fails here, while `"a""b"` reads as a"b.
          if (i + 2 >= value.size() || value[i + 1] != '"') fail("a quote inside a quoted value must be doubled");
          ++i;
        }
        unquoted += value[i];
      }
      value = unquoted;
    }
    TranslationEntry& entry = file.entries.back();
    // A repeated original or text line overwrites the earlier one. An entry with no text line
    // keeps an empty text.
    if (name == "original") {
      entry.key.original = value;
      has_original = true;
    } else if (name == "text") {
      entry.text = value;
    } else {
      fail("unknown key '" + name + "' (expected 'original' or 'text')");
    }
  }
  // No section follows the last entry, so it is checked here; an empty file gives no entries and
  // no error.
  finish();
  return file;
}

TranslationFile ReadTranslationFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  if (!in) throw EProjectError(path + ": cannot read the file");
  return ParseTranslationFile(data.str(), path);
}

std::string WriteTranslationFile(const std::vector<TranslationEntry>& entries, const std::string& header_comment) {
  std::string out;
  if (!header_comment.empty()) {
    // Each header line gets "# ", which the parser skips as a comment, so the header never turns
    // into an entry.
    for (const std::string& line : base::TextLines(header_comment)) out += "# " + line + "\n";
  }
  for (const TranslationEntry& e : entries) {
    // A blank line separates the sections, but none is added when there is no header, so the
    // output never starts with an empty line.
    if (!out.empty()) out += "\n";
    out += "[" + SectionOf(e.key) + "]\n";
    out += "original = " + Quote(e.key.original) + "\n";
    out += "text = " + Quote(e.text) + "\n";
  }
  return out;
}

}  // namespace kestrawl::tools
