#include "tools/kestrawl/form_command.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "ui/forms/form_binary.h"
#include "ui/forms/form_file.h"
#include "ui/forms/form_text.h"

namespace kestrawl::tools {

namespace {

using ui::forms::FormDefinition;
using ui::forms::FormError;

// Reads and parses the file; on failure reports it and returns nothing.
std::optional<FormDefinition> Load(const std::string& file, std::ostream& err) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << file << ": cannot open the file\n";
    return std::nullopt;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << file << ": cannot read the file\n";
    return std::nullopt;
  }
  FormDefinition form;
  FormError error;
  if (!ui::forms::ReadFormDefinition(data, &form, &error)) {
    err << file << ":" << error.Text() << "\n";
    return std::nullopt;
  }
  return form;
}

}  // namespace

int FormToText(const std::string& file, std::ostream& out, std::ostream& err) {
  const std::optional<FormDefinition> form = Load(file, err);
  if (!form) return 1;
  out << ui::forms::WriteTextForm(*form);
  return out ? 0 : 1;
}

int FormToBinary(const std::string& file, const std::string& output, bool bare, std::ostream& err) {
  std::optional<FormDefinition> form = Load(file, err);
  if (!form) return 1;
  if (bare)
    form->resource.reset();
  else if (!form->resource)
    form->resource = ui::forms::DefaultResourceHeader(form->root);
  const std::string bytes = ui::forms::WriteBinaryForm(*form);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    err << output << ": cannot write the file\n";
    return 1;
  }
  return 0;
}

void AddFormCommands(CLI::App& app, int& exit_code) {
  static std::string text_file, binary_file, output;
  static bool bare = false;
  CLI::App* form = app.add_subcommand("form", "Convert page definitions between their binary and text forms");
  form->require_subcommand(1);
  CLI::App* text = form->add_subcommand("text", "Print a page definition (binary or text) in its text form");
  text->add_option("FILE", text_file, "Page definition")->required();
  text->callback([&exit_code] { exit_code = FormToText(text_file, std::cout, std::cerr); });
  CLI::App* binary = form->add_subcommand("binary", "Write a page definition (binary or text) in its binary form");
  binary->add_option("FILE", binary_file, "Page definition")->required();
  binary->add_option("-o,--output", output, "Binary file to write")->required();
  binary->add_flag("--bare", bare, "Write the component stream without the resource header");
  binary->callback([&exit_code] { exit_code = FormToBinary(binary_file, output, bare, std::cerr); });
}

}  // namespace kestrawl::tools
