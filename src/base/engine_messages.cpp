/*
 * Keeps the engine's 126 message lines in one process-wide table that starts as the English
 * defaults. EngineMessage reads a line under a shared lock and returns a copy. ResetEngineMessages
 * and LoadEngineMessages replace the whole table under an exclusive lock, so a reader sees either
 * the old set or the new one, never a mix. LoadEngineMessages parses the file into a local vector
 * before it takes the lock. DefaultEngineMessage reads the constant array directly and needs no
 * lock.
 */
#include "base/engine_messages.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/text.h"

namespace kestrawl::base {

namespace {

// Line n is at index n - 1. Lines 54 to 87 are the download status texts
// (status 0 to 33); 91 to 111 are reserved.
constexpr std::array<const char*, kEngineMessageCount> kDefaults = {
    /*   1 */ "Please install the common controls update from Microsoft before attempting to install this product.",
    /*   2 */ "Setup resource not found",
    /*   3 */ "Setup resource decompression failure",
    /*   4 */ "Setup database not found",
    /*   5 */ "Runtime error in install: ",
    /*   6 */ "bytes",
    /*   7 */ "KB",
    /*   8 */ "MB",
    /*   9 */ "Attempting to get value of undefined variable ",
    /*  10 */ "Attempting to set value of undefined variable ",
    /*  11 */ "Copying: ",
    /*  12 */ "Unable to copy installation data to local folders",
    /*  13 */ "Downloading Web Media: ",
    /*  14 */ "Unable to download installation data from the web",
    /*  15 */ "Extracting Web Media: ",
    /*  16 */ "Unable to extract installation data downloaded from the web",
    /*  17 */ "Please locate your original setup sources to continue operation",
    /*  18 */ "Original setup sources required to complete operation, sources not found",
    /*  19 */ "General setup failure",
    /*  20 */ "Runtime error in setup script:",
    /*  21 */ "% complete",
    /*  22 */ "bytes received",
    /*  23 */ "Kestrawl Wizard",
    /*  24 */ "Kestrawl is preparing the Kestrawl Wizard which will install this application. Please wait.",
    /*  25 */ "Retry Download?",
    /*  26 */ "Downloading of installation data from the web has failed. Would you like to try again?",
    /*  27 */ " Proxy Information (optional) ",
    /*  28 */ "Proxy &Server:",
    /*  29 */ "Proxy &Port:",
    /*  30 */ "If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    /*  31 */ "&Yes",
    /*  32 */ "&No",
    /*  33 */ "Retry Extraction?",
    /*  34 */ "Extraction of installation data downloaded from the web has failed. What would you like to do?",
    /*  35 */ "&Download a fresh copy of the installation data.",
    /*  36 */ "Try to &extract the existing download data again.",
    /*  37 */ "If you choose Cancel, setup will exit. Your existing download data will be preserved.",
    /*  38 */ "&OK",
    /*  39 */ "&Cancel",
    /*  40 */ "Are you sure you want to cancel?",
    /*  41 */ "Proxy &User:",
    /*  42 */ "Proxy Pass&word:",
    /*  43 */ "Fatal Error",
    /*  44 */ "Error",
    /*  45 */ "Warning",
    /*  46 */ "Message",
    /*  47 */ "Files in Use",
    /*  48 */ "Out of Disk Space",
    /*  49 */ "Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.",
    /*  50 */ "Would you like to:",
    /*  51 */ "Try to &resume the broken download?",
    /*  52 */ "Download a &new copy of the data instead?",
    /*  53 */ "If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
    /*  54 */ "",
    /*  55 */ "Locating resource",
    /*  56 */ "Connecting to",
    /*  57 */ "Redirecting to",
    /*  58 */ "Beginning data transfer",
    /*  59 */ "Transferring data",
    /*  60 */ "Finishing data transfer",
    /*  61 */ "Beginning component download",
    /*  62 */ "Installing components",
    /*  63 */ "Finishing component download",
    /*  64 */ "Resuming broken download",
    /*  65 */ "Requesting data",
    /*  66 */ "CLASSID available",
    /*  67 */ "Download data recognized",
    /*  68 */ "Saving download information",
    /*  69 */ "Beginning synchronous operation",
    /*  70 */ "Finishing synchronous operation",
    /*  71 */ "Beginning data upload",
    /*  72 */ "Uploading data",
    /*  73 */ "Finishing data upload",
    /*  74 */ "Protocol CLASSID",
    /*  75 */ "Encoding",
    /*  76 */ "Download data recognized and verified",
    /*  77 */ "Class install location",
    /*  78 */ "Decoding",
    /*  79 */ "Loading data handler",
    /*  80 */ "Content disposition attach",
    /*  81 */ "Download data filtered",
    /*  82 */ "CLSID can instantiate",
    /*  83 */ "COM services unavailable",
    /*  84 */ "Direct bind",
    /*  85 */ "Unrecognized download data",
    /*  86 */ "Detecting proxy information",
    /*  87 */ "Accept ranges",
    /*  88 */ "A previously executed setup still has pending operations on the system. Please restart your computer before attempting to install this product.",
    /*  89 */ "Select Setup Language",
    /*  90 */ "Please select the language to use during the installation:",
    /*  91 */ "",
    /*  92 */ "",
    /*  93 */ "",
    /*  94 */ "",
    /*  95 */ "",
    /*  96 */ "",
    /*  97 */ "",
    /*  98 */ "",
    /*  99 */ "",
    /* 100 */ "",
    /* 101 */ "",
    /* 102 */ "",
    /* 103 */ "",
    /* 104 */ "",
    /* 105 */ "",
    /* 106 */ "",
    /* 107 */ "",
    /* 108 */ "",
    /* 109 */ "",
    /* 110 */ "",
    /* 111 */ "",
    /* 112 */ "Unable to play Flash movie",
    /* 113 */ "Will be &installed on local hard drive",
    /* 114 */ "&Entire feature will be installed on local hard drive",
    /* 115 */ "Entire feature will be &unavailable",
    /* 116 */ "Setup cancelled",
    /* 117 */ "Would you like to try again?",
    /* 118 */ "Unable to create shortcut",
    /* 119 */ "Old file date: ",
    /* 120 */ "Old file version: ",
    /* 121 */ "New file date: ",
    /* 122 */ "New file version: ",
    /* 123 */ "Overwrite",
    /* 124 */ "Would you like to overwrite this file?",
    /* 125 */ "<unknown date>",
    /* 126 */ "<no version information>",
};

// The live texts, indexed by line - 1, with kEngineMessageCount entries at all times: built from
// kDefaults and only ever replaced by a full assign or by a move of a block of that size.
struct Table {
  // Readers hold it shared and writers hold it exclusively, so many threads can read while a
  // replacement waits for them.
  std::shared_mutex mu;
  std::vector<std::string> lines = std::vector<std::string>(kDefaults.begin(), kDefaults.end());
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe, so a message can be read before any file is loaded.
Table& TheTable() {
  static Table table;
  return table;
}

// LoadEngineMessages still reads these lines to keep its place in the file, but it leaves their
// entries empty, which matches their empty defaults.
bool Reserved(int line) { return line >= 91 && line <= 111; }

}  // namespace

// The range check comes first, so 0, negative numbers and 127 return "" without locking; the copy
// is made while the shared lock is held, so a concurrent load cannot free the string during the
// copy.
std::string EngineMessage(int line) {
  if (line < 1 || line > kEngineMessageCount) return {};
  Table& t = TheTable();
  std::shared_lock lock(t.mu);
  return t.lines[static_cast<size_t>(line - 1)];
}

// Returns a view of a string literal that stays valid for the whole run; no lock is needed because
// kDefaults never changes.
std::string_view DefaultEngineMessage(int line) {
  if (line < 1 || line > kEngineMessageCount) return {};
  return kDefaults[static_cast<size_t>(line - 1)];
}

// Rewrites the entries in place while holding the exclusive lock, so readers wait until all 126
// defaults are back.
void ResetEngineMessages() {
  Table& t = TheTable();
  std::unique_lock lock(t.mu);
  t.lines.assign(kDefaults.begin(), kDefaults.end());
}

void LoadEngineMessages(std::string_view file_text, std::string_view user_language) {
  std::string_view text = file_text;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t at = 0;
  // Yields the next line without its LF or a CR before it, and returns false once `at` has passed
  // the text; after a last line with no LF, `at` becomes size + 1, which also ends reading.
  auto next_line = [&](std::string* line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    *line = std::string(l);
    at = end + 1;
    return true;
  };
  // Reads up to 126 lines into a fresh block of empty strings; when the text runs out early, the
  // remaining entries stay empty, so an empty file gives a table of empty lines.
  auto read_block = [&] {
    std::vector<std::string> block(kEngineMessageCount);
    std::string line;
    for (int n = 1; n <= kEngineMessageCount && next_line(&line); ++n)
      if (!Reserved(n)) block[static_cast<size_t>(n - 1)] = line;
    return block;
  };
  // The first, unnamed block is what remains when no named block follows it.
  std::vector<std::string> lines = read_block();
  // Both sides go through AsciiUpper, so the comparison ignores ASCII letter case only.
  const std::string wanted = AsciiUpper(std::string(user_language));
  std::string name;
  // Each name line is followed by its block, and that block replaces `lines` before the name is
  // compared. With blocks French then German, "german" stops at German; "italian" reads both and
  // keeps German, the last one.
  while (next_line(&name)) {
    lines = read_block();
    if (AsciiUpper(name) == wanted) break;
  }
  // Only the finished block is moved in, under the exclusive lock, after all parsing is done.
  Table& t = TheTable();
  std::unique_lock lock(t.mu);
  t.lines = std::move(lines);
}

}  // namespace kestrawl::base
