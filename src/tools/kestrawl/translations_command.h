// `kestrawl translations extract PROJECT [-o FILE] [--language NAME]`: every
// translatable text of a project in the translation file format
// (translations_file.h), with empty translations for a translator to fill
// in. The translations an existing file of that language already has are
// kept: the project's translations/<NAME>.txt, else the output file. Entries
// of that file that match no text any more follow at the end, so that no
// translation is lost (the build reports them as stale).
#pragma once

#include <CLI/CLI.hpp>

namespace kestrawl::tools {

void AddTranslationsCommands(CLI::App& app, int& exit_code);

}  // namespace kestrawl::tools
