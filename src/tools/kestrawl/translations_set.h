// The translations of a project as a setup carries them. A project's
// `translations/` folder holds one translation file per language
// (translations_file.h), named by the language's English name
// (`German.txt`), optionally an engine message file per language
// (`shared/<Language>.txt`) and one for the archive library
// (`engine-messages.txt`).
//
// From these the build writes the setup's translation set into its support
// files, four kinds of parallel line files (line i of each belongs to the
// same text; UTF-8 with a byte-order mark, CR LF line ends):
//   <title>.mtx             keys: a command's GUID on the line of its first
//                           translatable parameter (and on the lines of the
//                           others), PELLAMOR$NAME$PELLAMOR for a
//                           localization variable, the control name of a
//                           page caption
//   translations.Map        the page's file name for a caption, else empty
//   translations.Original   the text as the compiled script or the page holds it
//   translations.<Language> its translation, or the original without one
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/kestrawl/project.h"
#include "tools/kestrawl/translations_file.h"

namespace kestrawl::tools {

// One line of the translation set: where the text is and what it says.
struct TranslationLine {
  std::string key;
  std::string map;
  TextKey text;        // the text as an author and a translator see it
  bool translatable;   // false for the filler line of a parameter the command leaves out
};

// A page definition a setup ships: its file name as the engine names the
// page ("welcome.dfm") and the host file it is read from (text or binary form).
struct PageFile {
  std::string file_name;
  std::filesystem::path path;
};

// The project's own page definitions (support/*.dfm) and the standard
// pages its script shows and it lacks, in that order.
std::vector<PageFile> ShippedPages(const Project& project, const std::filesystem::path& bin_dir);

// Every line of the project's translation set, in file order: the
// commands' texts in compiled order (`guids[i]` is the GUID of command i),
// then the page captions. Throws EProjectError for a page that cannot be read.
std::vector<TranslationLine> TranslationLines(const Project& project, const std::vector<std::string>& guids,
                                              const std::vector<PageFile>& pages);

// A language's translation file, with its language name (the file name
// without ".txt").
struct LanguageFile {
  std::string language;
  TranslationFile file;
};

// The translation files of `<project>/translations/` (none when there is no
// such folder), sorted by language. Throws EProjectError for a broken file or
// two files of the same language.
std::vector<LanguageFile> ReadLanguageFiles(const Project& project);

// Writes the translation set into `staging` (the support files the setup
// ships) when the project has a `translations/` folder, and the engine
// message files of `translations/shared/` as shared.translations.<Language>.
// Returns warnings, one per stale entry ("<file>:<line>: warning: ...").
std::vector<std::string> StageTranslations(const Project& project, const std::vector<std::string>& guids,
                                           const std::vector<PageFile>& pages, const std::filesystem::path& staging);

// True when the project has a `translations/` folder.
bool HasTranslations(const Project& project);

// The engine message file the archive library of the setup carries: the
// project's `translations/engine-messages.txt`, else `default_file`.
// Throws EProjectError when the project's file is not an unnamed block of
// 126 lines followed by blocks of a name line and 126 lines.
std::string EngineMessageFileFor(const Project& project, const std::filesystem::path& default_file);

// Checks the shape of an engine message file (see EngineMessageFileFor).
void CheckEngineMessageFile(const std::string& data, const std::string& path);

// The entries a translator fills in: every text of `lines` once, with the
// translation `existing` has for it; then the entries of `existing` that
// match no text any more, so no translation is lost.
std::vector<TranslationEntry> ExtractEntries(const std::vector<TranslationLine>& lines,
                                             const std::vector<TranslationEntry>& existing, size_t* stale_count);

}  // namespace kestrawl::tools
