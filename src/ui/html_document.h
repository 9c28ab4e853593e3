// What the wizard needs to know about the HTML pages its viewer shows:
// where a link leads, the page a meta refresh asks for, and the title.
// Pure text functions; the toolkit loads and shows the documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrawl::ui {

// A link the user clicked, sorted by what the wizard does with it.
struct HotSpot {
  enum class Kind {
    kViewer,   // left to the viewer (another page, an anchor, a picture)
    kSound,    // a .wav file: played, the viewer stays
    kProgram,  // an .exe file: opened through the shell with its parameters
    kShell,    // a mailto: or http: link: opened with the default program
  };
  Kind kind = Kind::kViewer;
  std::string target;      // the file's full name, or the link itself
  std::string parameters;  // what followed the file name
};

// Sorts a link. Local links ("page.htm", "C:\x\setup.exe /q",
// "file:///C:/x/tune.wav") are cut to 255 characters, split at the first
// blank (or, with none, the first "?") into file and parameters, and the
// file is made a full name relative to the folder of `current_page`.
HotSpot ClassifyHotSpot(std::string_view link, std::string_view current_page);

// A link or meta refresh target as a machine file name: "%XX" escapes
// decoded, a leading "file:///" or "file://" dropped, and, when the target
// used "/", "|" read as ":" and "/" as "\".
std::string LocalFileName(std::string_view target);

// A local name relative to the folder of `current_page` ("..", "." resolved);
// an absolute name is returned normalised.
std::string ResolveAgainstPage(std::string_view name, std::string_view current_page);

struct MetaRefresh {
  int seconds = 0;
  std::string target;  // as written in the document
};
// The first <meta http-equiv="refresh" content="N; url=TARGET"> of a
// document; none when there is no such tag or it names no target.
std::optional<MetaRefresh> FindMetaRefresh(std::string_view html);

// The text of the document's <title>, blanks collapsed and character
// references decoded; empty when it has none.
std::string DocumentTitle(std::string_view html);

}  // namespace kestrawl::ui
