// Walks the #include "..." lines of every file under src/ and checks that no
// layer includes one above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace kestrawl::testing {
namespace {

namespace fs = std::filesystem;

// The layers of src/, lowest first: a file may include its own layer and the
// layers with a lower rank. Layers of equal rank may not include each other.
// A layer with a list of folders may include only those (and itself).
struct Layer {
  std::string_view folder;  // under src/, with a trailing slash
  int rank;
  std::string_view only = {};  // space-separated folders; empty: every lower layer
};
constexpr Layer kLayers[] = {
    {"base/", 0},
    {"platform/", 1},  // the interfaces
    {"platform/sim/", 2},
    {"archive/", 3},  // the separate archive library
    {"media/", 4},
    {"ui/forms/", 5},  // page definitions (no toolkit)
    // Message host, UI loop and the toolkit interface (which takes page
    // definitions); the engine layers of equal rank never include it.
    {"ui/", 6},
    {"engine/native/", 6},
    {"maintenance/", 7},
    {"script/", 8},  // with script/commands/
    {"ui/wizard/", 9},  // page model and binding
    // The toolkit: base, the machine's interfaces, ui, ui/forms and the page
    // model only; only the programs include it.
    {"ui/qt/", 10, "base/ platform/ ui/ ui/forms/ ui/wizard/"},
    {"bootstrap/", 10},
    {"main/", 11},
    {"tools/", 11},
};

// The layer of a path relative to src/ (longest matching folder), or null.
const Layer* LayerOf(std::string_view path) {
  const Layer* found = nullptr;
  for (const Layer& layer : kLayers) {
    if (path.starts_with(layer.folder) &&
        (found == nullptr || layer.folder.size() > found->folder.size())) {
      found = &layer;
    }
  }
  return found;
}

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string included;
};

// Every #include "..." line of every file under `src_root`.
std::vector<Include> IncludesUnder(const fs::path& src_root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(src_root)) {
    if (!entry.is_regular_file()) continue;
    std::string file = entry.path().lexically_relative(src_root).generic_string();
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch match;
      if (std::regex_search(text, match, kInclude)) {
        includes.push_back({file, line, match[1].str()});
      }
    }
  }
  std::sort(includes.begin(), includes.end(), [](const Include& a, const Include& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return includes;
}

bool ListsFolder(std::string_view folders, std::string_view folder) {
  while (!folders.empty()) {
    const size_t space = folders.find(' ');
    if (folders.substr(0, space) == folder) return true;
    if (space == std::string_view::npos) break;
    folders.remove_prefix(space + 1);
  }
  return false;
}

// One line per include that breaks the layer order ("file:line -> header").
// Includes from or to a folder that is not a layer are reported too, so a new
// folder gets its place in the table.
std::vector<std::string> UpwardIncludes(const std::vector<Include>& includes) {
  std::vector<std::string> found;
  for (const Include& include : includes) {
    const Layer* from = LayerOf(include.file);
    const Layer* to = LayerOf(include.included);
    std::string where = include.file + ":" + std::to_string(include.line) + " -> " + include.included;
    if (from == nullptr || to == nullptr) {
      found.push_back(where + " (folder is not a layer)");
    } else if (from != to && to->rank >= from->rank) {
      found.push_back(where);
    } else if (from != to && !from->only.empty() && !ListsFolder(from->only, to->folder)) {
      found.push_back(where + " (not a layer this one may include)");
    }
  }
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "  " + line + "\n";
  return text;
}

fs::path SourceRoot() { return fs::path(SourcePath("src")); }

TEST(IncludeOrderTest, NoFileIncludesAHigherLayer) {
  const auto includes = IncludesUnder(SourceRoot());
  ASSERT_FALSE(includes.empty()) << "no include lines found under " << SourceRoot();
  const auto upward = UpwardIncludes(includes);
  EXPECT_TRUE(upward.empty()) << "includes that point to a higher layer:\n" << Lines(upward);
}

// Qt's headers ("#include <QWidget>", "<QtCore/...>") are included only by
// the toolkit module's folder, so nothing else can come to need Qt.
TEST(IncludeOrderTest, OnlyTheToolkitIncludesQt) {
  static const std::regex kQtInclude(R"(^\s*#\s*include\s*<Q[A-Za-z]*[>/])");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
    if (!entry.is_regular_file()) continue;
    const std::string file = entry.path().lexically_relative(SourceRoot()).generic_string();
    if (file.starts_with("ui/qt/")) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      if (std::regex_search(text, kQtInclude)) found.push_back(file + ":" + std::to_string(line) + " " + text);
    }
  }
  EXPECT_TRUE(found.empty()) << "Qt headers outside src/ui/qt:\n" << Lines(found);
}

TEST(IncludeOrderTest, ReportsEachUpwardIncludeOfATree) {
  TempDir tree;
  struct Case {
    const char* file;
    const char* included;
    bool reported;
  };
  const Case cases[] = {
      {"base/a.h", "script/b.h", true},
      {"platform/a.h", "platform/sim/b.h", true},
      {"main/a.cpp", "tools/b.h", true},
      {"media/a.cpp", "lib/b.h", true},
      {"engine/native/a.h", "script/run_state.h", true},
      {"maintenance/a.cpp", "script/b.h", true},
      {"script/commands/a.cpp", "script/b.h", false},
      {"platform/sim/a.cpp", "platform/b.h", false},
      {"tools/a.cpp", "bootstrap/b.h", false},
      {"ui/qt/a.cpp", "ui/forms/b.h", false},
      {"ui/qt/b.cpp", "platform/file_system.h", false},
      {"ui/qt/c.cpp", "platform/sim/b.h", true},
      {"ui/qt/d.cpp", "script/b.h", true},
      {"bootstrap/a.cpp", "ui/qt/b.h", true},
      {"script/a.cpp", "ui/qt/b.h", true},
      {"main/b.cpp", "ui/qt/b.h", false},
  };
  for (const Case& c : cases) {
    fs::path file = fs::path(tree.path()) / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::app) << "#include <string>\n#include \"" << c.included << "\"\n";
  }
  const auto upward = UpwardIncludes(IncludesUnder(tree.path()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.included);
    std::string expected = std::string(c.file) + ":2 -> " + c.included;
    bool reported = std::any_of(upward.begin(), upward.end(), [&](const std::string& line) {
      return line.starts_with(expected);
    });
    EXPECT_EQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace kestrawl::testing
