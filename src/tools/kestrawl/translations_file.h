// A translation file of a project: `translations/<Language>.txt`, UTF-8,
// one entry per translatable text, written for a translator to fill in:
//
//   [command: Set Variable / value]     a command parameter (command, parameter)
//   original = Welcome                  the text as the project holds it
//   text = Willkommen                   its translation (empty: not translated)
//
//   [variable: GREETING]                a "Localization Variable" value
//   [page: welcome.dfm / WelcomeTitle]  a caption of a page definition
//
// An entry applies while the project still holds its original text, so an
// edited text keeps no outdated translation: the entry is then stale. Values
// are written bare or between double quotes ("" for a quote inside; a value
// with blanks at either end must be quoted). Line breaks inside a page
// caption are written $NEWLINE$. Lines starting with '#' or ';' and blank
// lines are ignored.
#pragma once

#include <string>
#include <vector>

namespace kestrawl::tools {

enum class TextKind { kCommand, kVariable, kPage };

// Which text an entry translates: `owner` is the command name, the variable
// name or the page's file name; `item` the parameter name, "" or the
// control name.
struct TextKey {
  TextKind kind = TextKind::kCommand;
  std::string owner;
  std::string item;
  std::string original;
};

// Equal keys name the same text: command names, parameter names and
// originals compared exactly, variable, page and control names without
// letter case.
bool SameText(const TextKey& a, const TextKey& b);

struct TranslationEntry {
  TextKey key;
  std::string text;  // empty: no translation
  int line = 0;      // of its section line, 1-based (0 for entries not read from a file)
};

struct TranslationFile {
  std::string path;  // as named in messages
  std::vector<TranslationEntry> entries;
};

// Parses a translation file. Throws EProjectError "<path>:<line>: ..." on
// text that is not UTF-8, a line outside an entry, an unknown section or
// key, an entry without its original, or the same text twice.
TranslationFile ParseTranslationFile(const std::string& data, const std::string& path);
// Reads and parses the file at `path`.
TranslationFile ReadTranslationFile(const std::string& path);

// The file's text: an optional comment header, then one entry per text.
std::string WriteTranslationFile(const std::vector<TranslationEntry>& entries, const std::string& header_comment);

// The section line of a key, without the brackets ("command: Set Variable / value").
std::string SectionOf(const TextKey& key);

}  // namespace kestrawl::tools
