/*
 * Turns a compiled script's text into its fields by reading them in one fixed order through a
 * forward-only line reader. Lists run to a "$" line, strings take one line, and integers are
 * trimmed before parsing. Parameter entries have their escaped dollar signs restored before the
 * table is stored. LoadCompiledScript reads the whole file through the platform's file system and
 * hands the text to the parser.
 */
#include "script/compiled_script_reader.h"

#include <utility>
#include <vector>

#include "base/number_text.h"

namespace kestrawl::script {
namespace {

// The UTF-8 byte-order mark. It is skipped once at the start, and a text holding only this mark
// counts as empty.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line without its terminator; empty once the text is used up.
  std::string_view ReadLine() {
    // Past the end, every read gives an empty line, so each field after a cut-off point reads as
    // empty or 0 rather than failing.
    if (pos_ >= text_.size()) return {};
    size_t end = text_.find('\n', pos_);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, end - pos_);
      // Steps over the LF so the next read starts on the following line.
      pos_ = end + 1;
    }
    // Drops the CR of CR LF, and of a CR LF cut off after its CR at the end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::string ReadString() { return std::string(ReadLine()); }

  // Lines up to (not including) a line "$", or to the end of the text.
  std::vector<std::string> ReadList() {
    std::vector<std::string> lines;
    // A list that starts at the end of the text is empty. Empty lines inside a list are kept as
    // entries.
    while (pos_ < text_.size()) {
      std::string_view line = ReadLine();
      // Only an exact "$" ends the list. It is consumed and not returned, so the next field starts
      // after it.
      if (line == "$") break;
      lines.emplace_back(line);
    }
    return lines;
  }

  template <typename Int>
  Int ReadInteger() {
    std::string_view line = ReadLine();
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // Blanks and tabs around the number are ignored and a leading plus is accepted. Text that does
    // not parse gives 0, for example " 42 " reads 42 and "4x" reads 0.
    return base::ParseInteger<Int>(line, {.plus = true}).value_or(0);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A parameter that is a dollar sign is stored escaped, because "$" ends a list.
void UndoParameterEscapes(std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    // Both escaped spellings turn back into a single "$".
    if (line == "$WILD_DOLLAR$" || line == "$DOLLAR$") line = "$";
  }
}

}  // namespace

CompiledScript ParseCompiledScript(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  LineReader in(text);
  CompiledScript script;
  // The order of these reads is the file layout. Moving or dropping one read shifts every later
  // field.
  script.command_names = in.ReadList();
  script.command_guids = in.ReadList();
  std::vector<std::string> parameters = in.ReadList();
  // Escapes are undone only after the list is read, so an escaped dollar never ends the parameter
  // list early.
  UndoParameterEscapes(parameters);
  script.SetParameterTable(std::move(parameters));
  script.disable_flags = in.ReadList();
  script.product_code = in.ReadString();
  script.product_title = in.ReadString();
  script.plugin_commands = in.ReadList();
  script.publisher = in.ReadString();
  script.contact = in.ReadString();
  script.help_link = in.ReadString();
  script.update_info_link = in.ReadString();
  script.comments = in.ReadString();
  script.product_version = in.ReadString();
  script.web_media_blocks = in.ReadList();
  script.media_folders = in.ReadList();
  script.cache_mode = in.ReadInteger<int32_t>();
  script.component_sizes = in.ReadList();
  script.revision_code = in.ReadString();
  script.media_files = in.ReadList();
  // Only the exact line "TRUE" sets the flag. Any other text, including "true", reads as false.
  script.language_prompt = in.ReadLine() == "TRUE";
  script.default_language = in.ReadString();
  script.command_headers = in.ReadList();
  script.compiler_variables = in.ReadList();
  script.code_page = in.ReadInteger<int32_t>();
  script.source_locations = in.ReadList();
  script.total_size = in.ReadInteger<int64_t>();
  script.file_headers = in.ReadList();
  script.include_markers = in.ReadList();
  return script;
}

bool IsEmptyCompiledScript(std::string_view text) { return text.empty() || text == kByteOrderMark; }

platform::Win32Error LoadCompiledScript(platform::FileSystem& file_system,
                                        const std::string& path, CompiledScript* script) {
  std::string text;
  platform::Win32Error error = file_system.ReadWholeFile(path, &text);
  if (error != platform::err::kSuccess) return error;
  *script = ParseCompiledScript(text);
  return platform::err::kSuccess;
}

}  // namespace kestrawl::script
