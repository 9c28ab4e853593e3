/*
 * Implements the three form subcommands. Each first loads a page definition through Load, which
 * reports open, read and parse failures on the error stream. The loaded page is then printed in
 * its text form, written in its binary form with or without a resource header, or has its texts
 * filled from --set variables and is rendered to a picture by the loaded toolkit. Every path
 * returns 0 or 1, and the command-line callbacks store that in the shared exit_code.
 */
#include "tools/kestrawl/form_command.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "script/substitution.h"
#include "script/variable_store.h"
#include "ui/forms/form_binary.h"
#include "ui/forms/form_file.h"
#include "ui/forms/form_text.h"
#include "ui/toolkit.h"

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
  // Reads the whole file; bad() catches a real read error, while reaching end of file is the
  // normal way out of the loop.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << file << ": cannot read the file\n";
    return std::nullopt;
  }
  FormDefinition form;
  FormError error;
  if (!ui::forms::ReadFormDefinition(data, &form, &error)) {
    // No space follows the colon, so the error's own text supplies the rest of the "FILE:OFFSET:
    // message" or "FILE:LINE:COLUMN: message" form.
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
  // The exit code follows the stream's state, so a failed write to out gives 1 even though the
  // page was read.
  return out ? 0 : 1;
}

int FormToBinary(const std::string& file, const std::string& output, bool bare, std::ostream& err) {
  std::optional<FormDefinition> form = Load(file, err);
  if (!form) return 1;
  // --bare drops any header read with the file; otherwise a header read from the file is kept and
  // only a missing one is replaced by the default built from the root object.
  if (bare)
    form->resource.reset();
  else if (!form->resource)
    form->resource = ui::forms::DefaultResourceHeader(form->root);
  const std::string bytes = ui::forms::WriteBinaryForm(*form);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failure in the final flush show up in out's state as well.
  out.close();
  if (!out) {
    err << output << ": cannot write the file\n";
    return 1;
  }
  return 0;
}

namespace {

// Every text value below the object, with the variables' values in place of
// their markers: a preview of the page as a run with those values shows it.
void ExpandTexts(ui::forms::Object& object, const script::VariableStore& variables) {
  // The lambda receives itself as self so it can recurse into list values of any depth; only the
  // four string kinds are expanded, every other kind is left untouched.
  auto expand = [&](auto&& self, ui::forms::Value& value) -> void {
    using ui::forms::ValueKind;
    switch (value.kind) {
      case ValueKind::kString:
      case ValueKind::kLString:
      case ValueKind::kWString:
      case ValueKind::kUtf8String: value.text = script::Expand(variables, value.text); break;
      case ValueKind::kList:
        for (ui::forms::Value& item : value.list) self(self, item);
        break;
      default: break;
    }
  };
  for (ui::forms::Property& property : object.properties) expand(expand, property.value);
  // Child objects are handled by calling ExpandTexts again, so the whole tree below the object is
  // covered.
  for (ui::forms::Object& child : object.children) ExpandTexts(child, variables);
}

}  // namespace

int FormRender(const std::string& file, const std::string& output, const std::vector<std::string>& assignments,
               std::ostream& err) {
  std::optional<FormDefinition> form = Load(file, err);
  if (!form) return 1;
  script::VariableStore variables;
  for (const std::string& assignment : assignments) {
    const size_t eq = assignment.find('=');
    // Splits at the first '=': "A=b=c" sets A to "b=c" and "A=" sets A to empty text, while "=x"
    // (empty name) and "x" are rejected.
    if (eq == std::string::npos || eq == 0) {
      err << "--set takes NAME=VALUE, not " << assignment << "\n";
      return 1;
    }
    variables.DeclareVariable(assignment.substr(0, eq), assignment.substr(eq + 1), "--set");
  }
  ExpandTexts(form->root, variables);
  // A picture needs no screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  std::unique_ptr<ui::Toolkit> toolkit = ui::LoadToolkit("", &error);
  // A toolkit that failed to load and a page that failed to render both end here, with the reason
  // left in error.
  if (!toolkit || !toolkit->RenderPage(form->root, ui::PageContext{}, output, &error)) {
    err << file << ": " << error << "\n";
    return 1;
  }
  return 0;
}

void AddFormCommands(CLI::App& app, int& exit_code) {
  // Static because the callbacks read these after AddFormCommands has returned.
  static std::string text_file, binary_file, output;
  static bool bare = false;
  CLI::App* form = app.add_subcommand("form", "Convert page definitions between their binary and text forms");
  // "form" alone is rejected: exactly one of text, binary or render must follow it.
  form->require_subcommand(1);
  CLI::App* text = form->add_subcommand("text", "Print a page definition (binary or text) in its text form");
  text->add_option("FILE", text_file, "Page definition")->required();
  text->callback([&exit_code] { exit_code = FormToText(text_file, std::cout, std::cerr); });
  CLI::App* binary = form->add_subcommand("binary", "Write a page definition (binary or text) in its binary form");
  binary->add_option("FILE", binary_file, "Page definition")->required();
  binary->add_option("-o,--output", output, "Binary file to write")->required();
  binary->add_flag("--bare", bare, "Write the component stream without the resource header");
  binary->callback([&exit_code] { exit_code = FormToBinary(binary_file, output, bare, std::cerr); });
  static std::string render_file, png;
  static std::vector<std::string> assignments;
  CLI::App* render = form->add_subcommand(
      "render", "Draw a page definition to a PNG picture (offscreen; --set gives variables for its markers)");
  render->add_option("FILE", render_file, "Page definition")->required();
  render->add_option("-o,--output", png, "PNG file to write")->required();
  render->add_option("--set", assignments, "NAME=VALUE for a variable marker in the page's texts");
  render->callback([&exit_code] { exit_code = FormRender(render_file, png, assignments, std::cerr); });
}

}  // namespace kestrawl::tools
