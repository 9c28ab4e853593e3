/*
 * Parses a setup project's script text into a Project, checking each line as it is read and
 * throwing EProjectError, which names the file and line, at the first problem. [setup] lines fill
 * header fields once each, the list sections append in file order, and [script] lines become
 * commands checked against the command table or the [plugins] names. "Include Script" lines inline
 * another file's commands recursively; the parser's current file and line are swapped while that
 * file is read and restored afterwards. After the last line the required header fields are
 * checked, and ReadProject wraps all of this for a folder's setup.kws, deriving a default name
 * from the folder.
 */
#include "tools/kestrawl/project.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/number_text.h"
#include "base/text.h"
#include "script/command_context.h"
#include "script/command_table.h"
#include "tools/kestrawl/install_file_plan.h"

namespace kestrawl::tools {

namespace {

// Braces and hyphens must match the shape exactly, and each X position must be a hex digit; Header
// passes the value upper-cased and stores that form.
bool IsGuid(const std::string& s) {
  static const char* kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (s.size() != 38) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] == 'X') {
      if (base::HexDigitValue(s[i]) < 0) return false;
    } else if (s[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

bool HasParam(const script::CommandSpec& def, std::string_view name) {
  for (const auto& ps : def.params)
    if (ps.name == name) return true;
  return false;
}

// True when the bytes are well-formed UTF-8 (a bad sequence does not survive
// the round trip: it turns into U+FFFD).
bool IsUtf8(const std::string& bytes) { return base::Utf16ToUtf8(base::Utf8ToUtf16(bytes)) == bytes; }

// An unreadable file gives empty text; IncludeFile checks that the file exists before reading it.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Parser {
 public:
  Parser(const std::string& file, const std::string& folder) : file_(file), folder_(folder) {}

  Project Parse(const std::string& text) {
    Project p;
    std::vector<std::string> lines = base::Split(text, '\n');
    // A UTF-8 byte order mark is dropped first, so it neither fails the UTF-8 check nor becomes
    // part of the first key.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0] = lines[0].substr(3);
    std::string section;
    std::set<std::string> seen_keys;
    for (size_t i = 0; i < lines.size(); ++i) {
      // line_ is one-based for error messages, while commands store the zero-based index i as
      // source_line.
      line_ = static_cast<int>(i) + 1;
      std::string raw = lines[i];
      // Drops the carriage return of CRLF line ends; a carriage return elsewhere in the line
      // stays.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      CheckUtf8(raw);
      std::string t(base::Trim(raw));
      if (t.empty() || t[0] == '#') continue;
      // The bracketed name is not trimmed, so "[ setup ]" is reported as an unknown section.
      if (t.front() == '[' && t.back() == ']') {
        section = t.substr(1, t.size() - 2);
        // Only the first [setup] line is remembered, and seen_keys spans every [setup] section, so
        // a key repeated in a second section is still an error.
        if (section == "setup" && !setup_line_) setup_line_ = line_;
        if (section != "setup" && section != "compiler-variables" && section != "plugins" &&
            section != "components" && section != "web-media" && section != "script")
          Fail("unknown section [" + section +
               "] (known: [setup], [compiler-variables], [plugins], [components], [web-media], [script])");
        continue;
      }
      if (section.empty()) Fail("text before the first section; start with [setup]");
      if (section == "setup") {
        auto [key, value] = KeyValue(t);
        if (!seen_keys.insert(key).second) Fail("'" + key + "' is given twice");
        Header(p, key, value);
      } else if (section == "compiler-variables") {
        auto [key, value] = KeyValue(t);
        // A carriage return left inside the line survives the split on '\n' and is rejected here.
        if (value.find('\r') != std::string::npos) Fail("a value cannot hold a line break");
        p.compiler_variables.emplace_back(key, value);
      } else if (section == "plugins") {
        // The whole trimmed line is taken as the plug-in command name.
        p.plugin_commands.push_back(t);
      } else if (section == "web-media") {
        auto [key, value] = KeyValue(t);
        // The block name is used as a file name when the block is packed, so characters that file
        // names cannot hold are refused.
        if (key.find_first_of("\\/:*?\"<>|") != std::string::npos)
          Fail("web media block name must be a legal file name: '" + key + "'");
        p.web_media_passwords.emplace_back(key, value);
      } else if (section == "components") {
        auto [key, value] = KeyValue(t);
        // Leading blanks and a plus sign are accepted, so "+4096" gives 4096; anything that is not
        // a number, or not in the 64-bit unsigned range, fails.
        const std::optional<uint64_t> size =
            base::ParseInteger<uint64_t>(value, {.plus = true, .blanks = base::Blanks::kLeading});
        if (!size) Fail("the size of component '" + key + "' must be a number of bytes, not '" + value + "'");
        p.components.emplace_back(key, *size);
      } else {
        // Lines of the main script get depth 0 and the include result "0".
        ScriptLine(t, i, p, 0, "0");
      }
    }
    // When the text ends with a newline, the empty piece after it is not counted, so "a\nb\n"
    // counts 2.
    p.line_count = static_cast<int>(lines.size()) - (!lines.empty() && lines.back().empty() ? 1 : 0);
    // A header field that is missing is reported at the [setup] section
    // (or at the top of the file when there is none).
    line_ = setup_line_ ? setup_line_ : 1;
    if (p.title.empty()) Fail("the [setup] header needs a title");
    if (p.product_code.empty()) Fail("the [setup] header needs a product-code");
    if (p.revision_code.empty()) Fail("the [setup] header needs a revision-code");
    return p;
  }

 private:
  // Always throws with the current file_ and line_, which is why Parse sets line_ before its final
  // checks.
  [[noreturn]] void Fail(const std::string& message) { throw EProjectError(file_, line_, message); }

  void CheckUtf8(const std::string& line) {
    if (!IsUtf8(line)) Fail("the line is not valid UTF-8 text; save the file as UTF-8");
  }

  std::pair<std::string, std::string> KeyValue(const std::string& t) {
    size_t eq = t.find('=');
    if (eq == std::string::npos) Fail("expected NAME = VALUE");
    std::string key(base::Trim(std::string_view(t).substr(0, eq)));
    std::string value(base::Trim(std::string_view(t).substr(eq + 1)));
    if (key.empty()) Fail("missing name before '='");
    // Only a value that both starts and ends with a quote is unquoted; `"a` stays as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = Unquote(value);
    return {key, value};
  }

  // Drops the outer quotes and turns each doubled inner quote into one: `"say ""hi"""` gives `say
  // "hi"`. The test i + 2 < size stops the closing quote from pairing with an inner one, so `"a""`
  // fails.
  std::string Unquote(const std::string& v) {
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '"') {
        if (i + 2 < v.size() && v[i + 1] == '"') {
          out.push_back('"');
          ++i;
        } else {
          Fail("a quote inside a quoted value must be doubled");
        }
      } else {
        out.push_back(v[i]);
      }
    }
    return out;
  }

  // The value must fit a signed 32-bit integer; a value out of that range fails like text that is
  // not a number.
  int Integer(const std::string& key, const std::string& value) {
    const std::optional<int32_t> v =
        base::ParseInteger<int32_t>(value, {.plus = true, .blanks = base::Blanks::kLeading});
    if (!v) Fail("'" + key + "' must be a whole number, not '" + value + "'");
    return *v;
  }

  void Header(Project& p, const std::string& key, const std::string& value) {
    // The upper-cased value is both checked and stored, so codes written in either case end up the
    // same.
    auto guid = [&](std::string& field) {
      std::string upper = base::AsciiUpper(value);
      if (!IsGuid(upper)) Fail("'" + key + "' must be a GUID like {01234567-89AB-CDEF-0123-456789ABCDEF}, not '" +
                               value + "'");
      field = upper;
    };
    if (key == "name") {
      if (value.empty() || value.find_first_of("/\\") != std::string::npos)
        Fail("'name' must be a plain file name");
      p.name = value;
    } else if (key == "title") p.title = value;
    else if (key == "version") p.version = value;
    else if (key == "publisher") p.publisher = value;
    else if (key == "contact") p.contact = value;
    else if (key == "help-link") p.help_link = value;
    else if (key == "update-link") p.update_link = value;
    else if (key == "comments") p.comments = value;
    else if (key == "product-code") guid(p.product_code);
    else if (key == "revision-code") guid(p.revision_code);
    else if (key == "cache-mode") p.cache_mode = Integer(key, value);
    else if (key == "code-page") p.code_page = Integer(key, value);
    else if (key == "media-compression") {
      if (value != "store" && value != "fast" && value != "normal" && value != "maximum")
        Fail("'media-compression' must be store, fast, normal or maximum, not '" + value + "'");
      p.media_compression = value;
    }
    else if (key == "default-language") p.default_language = value;
    else if (key == "language-prompt") {
      // true and false are accepted in any case.
      std::string v = base::AsciiLower(value);
      if (v != "true" && v != "false") Fail("'language-prompt' must be true or false");
      p.language_prompt = v == "true";
    } else {
      Fail("unknown header field '" + key +
           "' (known: name, title, version, publisher, contact, help-link, update-link, comments, "
           "product-code, revision-code, cache-mode, code-page, media-compression, language-prompt, "
           "default-language)");
    }
  }

  // One line of a script: a command, or "Include Script: file=F result=V",
  // which inlines the commands of F one include level deeper.
  void ScriptLine(const std::string& t, size_t index, Project& p, int depth, const std::string& result) {
    // "Include Script:" is 15 characters long; substr(14) keeps the colon, so Command still finds
    // the name before it.
    if (t.rfind("Include Script:", 0) == 0) {
      // include=true selects the built-in spec with the file and result parameters, which are not
      // in the command table.
      ProjectCommand inc = Command("Include Script" + t.substr(14), index, p, /*include=*/true);
      IncludeFile(inc, p, depth + 1);
      return;
    }
    ProjectCommand c = Command(t, index, p);
    c.depth = depth;
    c.include_result = result;
    p.commands.push_back(std::move(c));
  }

  // The first include is at depth 1, and more than 16 levels fails, which also ends a file that
  // includes itself. The path is relative to the project folder, not to the including file. Every
  // nonblank, non-comment line of the file is a script command, since sections are not recognized
  // here.
  void IncludeFile(const ProjectCommand& directive, Project& p, int depth) {
    if (depth > 16) Fail("include scripts nest too deeply (more than 16 levels)");
    // Both indexes exist because the include spec has two parameters and Command sizes params to
    // the spec.
    const std::string file = directive.params[0];
    const std::string result = directive.params[1];
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder_) / file;
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(path, ec)) Fail("include script not found: " + path.string());
    const std::string text = ReadText(path.string());
    // Errors inside the included file name it and its lines; when Fail throws, the saved values
    // are not restored, but the parse ends anyway.
    const std::string saved_file = file_;
    const int saved_line = line_;
    file_ = path.string();
    std::vector<std::string> lines = base::Split(text, '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
      line_ = static_cast<int>(i) + 1;
      std::string raw = lines[i];
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (i == 0 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw = raw.substr(3);
      CheckUtf8(raw);
      std::string line(base::Trim(raw));
      if (line.empty() || line[0] == '#') continue;
      // Commands of this file return into this include's result variable; a nested include passes
      // its own result variable to its commands.
      ScriptLine(line, i, p, depth, result);
    }
    file_ = saved_file;
    line_ = saved_line;
  }

  // NAME [param=value ...] where a value is a bare word or "quoted ""text""".
  ProjectCommand Command(const std::string& text, size_t index, const Project& p, bool include = false) {
    ProjectCommand c;
    // source_file keeps only the file name for run-time errors; project_file keeps the full host
    // path.
    c.source_file = std::filesystem::path(file_).filename().string();
    c.source_line = static_cast<int>(index);
    c.project_file = file_;
    std::string t = text;
    // A leading '~' disables the command, but it is still parsed and checked. Callers skip empty
    // lines, so t[0] exists.
    if (t[0] == '~') {
      c.disabled = true;
      t = std::string(base::Trim(std::string_view(t).substr(1)));
    }
    // The name is everything before the first colon; with no colon the whole line is the name and
    // there are no parameters.
    size_t colon = t.find(':');
    std::string name(base::Trim(std::string_view(t).substr(0, colon)));
    std::string rest = colon == std::string::npos ? std::string() : t.substr(colon + 1);
    c.name = name;
    static const script::CommandSpec kInclude{
        "Include Script", "control", script::BlockRole::kNone, false, false, "inlines another script file",
        {{"file", script::ParamReading::kRaw, false, "script file, relative to the project folder"},
         {"result", script::ParamReading::kResultVariable, true, "variable that receives the returned value"}},
        ""};
    const script::CommandSpec* def = include ? &kInclude : script::FindCommand(name);
    bool plugin = false;
    // Only [plugins] lines read so far count, so a [plugins] section must come before the script
    // lines that use its commands. A name found in the table uses the table's spec even when it is
    // listed in [plugins].
    for (const auto& pc : p.plugin_commands) plugin = plugin || pc == name;
    if (!def && !plugin) Fail("unknown command '" + name + "'");

    // Parse name=value pairs.
    std::vector<std::pair<std::string, std::string>> given;
    size_t i = 0;
    while (i < rest.size()) {
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
      if (i >= rest.size()) break;
      size_t eq = rest.find('=', i);
      if (eq == std::string::npos) Fail("expected name=value after the command name, found '" + rest.substr(i) + "'");
      std::string pname(base::Trim(std::string_view(rest).substr(i, eq - i)));
      if (pname.empty() || pname.find_first_of(" \t\"") != std::string::npos)
        Fail("bad parameter name '" + pname + "'");
      i = eq + 1;
      std::string value;
      // A quoted value may hold blanks and doubled quotes: text="a ""b"" c" gives a "b" c. A bare
      // value runs to the next blank, and `x=` gives an empty value.
      if (i < rest.size() && rest[i] == '"') {
        ++i;
        bool closed = false;
        while (i < rest.size()) {
          if (rest[i] == '"') {
            if (i + 1 < rest.size() && rest[i + 1] == '"') {
              value.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          value.push_back(rest[i++]);
        }
        if (!closed) Fail("the value of '" + pname + "' has no closing quote");
        // Text glued to the closing quote, as in x="a"b, is refused.
        if (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') Fail("expected a blank after the quoted value of '" + pname + "'");
      } else {
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') value.push_back(rest[i++]);
      }
      for (const auto& g : given)
        if (g.first == pname) Fail("parameter '" + pname + "' is given twice");
      given.emplace_back(pname, value);
    }

    // A plug-in command has no spec, so the parameter names are dropped and the values are kept in
    // the order written.
    if (!def) {  // plug-in command: parameters in the order written
      for (const auto& g : given) c.params.push_back(g.second);
      return c;
    }
    // A file-group command without a stored "build_options" line still
    // takes build options; they are used by the build and not stored.
    if (IsFileGroupCommand(name) && !HasParam(*def, "build_options")) {
      for (auto g = given.begin(); g != given.end(); ++g) {
        if (g->first == "build_options") {
          c.build_options = g->second;
          // Removing the pair keeps the unknown-parameter check below from rejecting it.
          given.erase(g);
          break;
        }
      }
    }
    // Values are placed by the spec's order, not the line's, and parameters that are not given
    // stay empty.
    c.params.assign(def->params.size(), std::string());
    for (const auto& [pname, value] : given) {
      size_t k = 0;
      while (k < def->params.size() && def->params[k].name != pname) ++k;
      if (k == def->params.size()) {
        std::string names;
        for (const auto& ps : def->params) names += (names.empty() ? "" : ", ") + std::string(ps.name);
        Fail("'" + name + "' has no parameter '" + pname + "'" +
             (names.empty() ? " (it takes none)" : " (it takes: " + names + ")"));
      }
      c.params[k] = value;
    }
    for (size_t k = 0; k < def->params.size(); ++k) {
      // A required parameter given as an empty value counts as missing.
      if (!def->params[k].optional && c.params[k].empty())
        Fail("'" + name + "' needs the parameter '" + std::string(def->params[k].name) + "'");
      // A number is read as written (no substitution): anything else stops
      // the run when the command comes.
      int32_t number = 0;
      // Only nonempty values are checked; the parsed number is not kept, and the text is stored.
      if (def->params[k].reading == script::ParamReading::kNumber && !c.params[k].empty() &&
          !script::ParseInt32(c.params[k], &number))
        Fail("the parameter '" + std::string(def->params[k].name) + "' of '" + name +
             "' must be a whole number, not '" + c.params[k] + "'");
      // When the spec has its own build_options parameter, its value also goes to build_options.
      if (def->params[k].name == "build_options") c.build_options = c.params[k];
    }
    return c;
  }

  std::string file_;
  std::string folder_;
  int line_ = 0;
  int setup_line_ = 0;  // line of the [setup] section, 0 before it
};

}  // namespace

Project ParseProject(const std::string& text, const std::string& file_label, const std::string& folder) {
  return Parser(file_label, folder).Parse(text);
}

Project ReadProject(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path script = fs::path(folder) / "setup.kws";
  std::ifstream in(script, std::ios::binary);
  if (!in) throw EProjectError("cannot read " + script.string() + " (a project folder holds setup.kws)");
  std::stringstream ss;
  ss << in.rdbuf();
  Project p = ParseProject(ss.str(), script.string(), folder);
  p.folder = folder;
  p.script_path = script.string();
  // The name defaults to the folder's last component. For "proj/", the normal form ends in an
  // empty file name, so the next line takes the parent's name instead: "/home/x/proj/" gives
  // "proj".
  if (p.name.empty()) p.name = fs::absolute(folder).lexically_normal().filename().string();
  if (p.name.empty()) p.name = fs::absolute(folder).lexically_normal().parent_path().filename().string();
  return p;
}

}  // namespace kestrawl::tools
