/*
 * Registers the "translations extract" subcommand of the command-line tool. Its callback reads the
 * project and compiles it in memory to get the command GUIDs. It then collects every translatable
 * line, including those of the pages shipped beside the program. It merges in the entries of an
 * existing translation file of the same language. Finally it writes the result, under a header
 * comment, to the output file or to standard output. Project errors are printed and set exit code
 * 1; any other exception goes to the caller.
 */
#include "tools/kestrawl/translations_command.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/text.h"
#include "tools/kestrawl/command_headers.h"
#include "tools/kestrawl/setup_builder.h"
#include "tools/kestrawl/translations_set.h"

namespace kestrawl::tools {

namespace fs = std::filesystem;

namespace {

std::string OwnFolder() {
  char buf[4096];
  // readlink does not end the text with a zero, so its length builds the string; on failure the
  // current folder "." is used. The program's folder is where ShippedPages looks for the shipped
  // pages.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
}

// The file whose translations are kept: the project's file of the language
// (letter case ignored), else the output file when it exists.
std::string ExistingFile(const Project& project, const std::string& language, const std::string& output) {
  std::error_code ec;
  const fs::path folder = fs::path(project.folder) / "translations";
  // Matching is by the file name "LANG.txt", letter case ignored, so "--language de" finds
  // translations/DE.txt; the first match the directory listing yields wins.
  if (!language.empty() && fs::is_directory(folder, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && base::EqualsNoCase(entry.path().filename().string(), language + ".txt"))
        return entry.path().string();
  }
  // The output file serves only when it already exists as a regular file; "" means there are no
  // translations to keep.
  if (!output.empty() && fs::is_regular_file(output, ec)) return output;
  return "";
}

}  // namespace

void AddTranslationsCommands(CLI::App& app, int& exit_code) {
  // These are static because CLI11 runs the callback after parsing, long after this function has
  // returned, so the bound storage must outlive it.
  static std::string project_dir, output, language;
  CLI::App* group = app.add_subcommand("translations", "Translation files of a setup project");
  group->require_subcommand(1);
  CLI::App* extract = group->add_subcommand(
      "extract", "Write every translatable text of a project as a translation file to fill in");
  extract->add_option("PROJECT", project_dir, "Project folder")->required();
  extract->add_option("-o,--output", output, "Output file (default: standard output)");
  extract->add_option("--language", language, "Language (default: the output file's name without .txt)");
  // exit_code is captured by reference, so the caller's int must live until the app has run.
  extract->callback([&exit_code] {
    try {
      const Project project = ReadProject(project_dir);
      // The language comes from --language first, else from the output file's stem ("-o fr.txt"
      // gives "fr"), else it is empty. An empty language skips the lookup in the project's
      // translations folder.
      const std::string lang = !language.empty() ? language : output.empty() ? "" : fs::path(output).stem().string();
      const script::CompiledScript compiled = CompileProject(project);
      const std::vector<TranslationLine> lines =
          TranslationLines(project, compiled.command_guids, ShippedPages(project, OwnFolder()));
      const std::string existing_path = ExistingFile(project, lang, output);
      std::vector<TranslationEntry> existing;
      if (!existing_path.empty()) existing = ReadTranslationFile(existing_path).entries;
      size_t stale = 0;
      // stale counts the existing entries that match no current text; the header tells the
      // translator they are the last ones.
      const std::vector<TranslationEntry> entries = ExtractEntries(lines, existing, &stale);
      std::string header = "Translation of " + project.title + (lang.empty() ? "" : " into " + lang) +
                           ": fill in each 'text =' line; an empty one keeps the original.";
      if (stale > 0)
        header += stale == 1 ? "\nThe last entry matches no text of the project any more."
                             : "\nThe last " + std::to_string(stale) + " entries match no text of the project any more.";
      const std::string text = WriteTranslationFile(entries, header);
      if (output.empty()) {
        std::cout << text;
      } else {
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw EProjectError(output + ": cannot write the file");
        // The summary goes to standard error, so it never mixes with the file contents.
        std::cerr << "Wrote " << entries.size() << " entries to " << output << "\n";
      }
    } catch (const EProjectError& e) {
      std::cerr << e.what() << "\n";
      exit_code = 1;
    }
  });
}

}  // namespace kestrawl::tools
