// `kestrawl form text FILE` prints a page definition (binary or text) in its
// text form; `kestrawl form binary FILE -o OUT` writes its binary form with
// the resource header (the one it was read with, else the default one;
// --bare writes the component stream alone). A definition that cannot be
// read gives "FILE:OFFSET: message" or "FILE:LINE:COLUMN: message" on the
// error stream and exit code 1. `kestrawl form render FILE -o PAGE.png`
// draws the page offscreen (--set NAME=VALUE fills its variable markers).
#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace kestrawl::tools {

void AddFormCommands(CLI::App& app, int& exit_code);

// The two commands without the command line: returns the exit code.
int FormToText(const std::string& file, std::ostream& out, std::ostream& err);
int FormToBinary(const std::string& file, const std::string& output, bool bare, std::ostream& err);
int FormRender(const std::string& file, const std::string& output, const std::vector<std::string>& assignments,
               std::ostream& err);

}  // namespace kestrawl::tools
