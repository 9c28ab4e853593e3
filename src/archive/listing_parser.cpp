/*
 * Turns 7-Zip's technical listing, lines of the form "key = value", into ArchiveEntry records,
 * starting a new record at each Path line. Helpers convert the Modified timestamp into 100 ns
 * units since 1601, attribute text into Windows attribute bits, and mode or attribute text into a
 * link flag; each returns 0 or false for text it cannot read.
 */
#include "archive/listing_parser.h"

#include <ctime>

namespace kestrawl::zel {
namespace {

// Reads only the leading decimal digits: "4096" gives 4096, "12 KB" gives 12, and text starting
// with a non-digit gives 0.
uint64_t ParseNumber(std::string_view s) {
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// The date is read as local time; tm_isdst = -1 lets mktime decide whether daylight saving
// applies.
uint64_t ParseListingTime(std::string_view text) {
  // yyyy-mm-dd hh:mm:ss[.fffffff]
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return 0;
  std::tm tm{};
  tm.tm_year = static_cast<int>(ParseNumber(text.substr(0, 4))) - 1900;
  tm.tm_mon = static_cast<int>(ParseNumber(text.substr(5, 2))) - 1;
  tm.tm_mday = static_cast<int>(ParseNumber(text.substr(8, 2)));
  tm.tm_hour = static_cast<int>(ParseNumber(text.substr(11, 2)));
  tm.tm_min = static_cast<int>(ParseNumber(text.substr(14, 2)));
  tm.tm_sec = static_cast<int>(ParseNumber(text.substr(17, 2)));
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return 0;
  uint64_t fraction = 0;  // in 100 ns units, seven digits
  // Up to seven fraction digits are read and padded: ".5" becomes 5,000,000, half a second in 100
  // ns units.
  if (text.size() > 20 && text[19] == '.') {
    std::string_view digits = text.substr(20, 7);
    int count = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') break;
      fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
      ++count;
    }
    for (; count < 7; ++count) fraction *= 10;
  }
  constexpr int64_t kEpochDifference = 11644473600;  // 1601-01-01 to 1970-01-01
  const int64_t since_1601 = static_cast<int64_t>(seconds) + kEpochDifference;
  // A time before 1601 cannot be expressed and yields 0, like a malformed one.
  if (since_1601 < 0) return 0;
  return static_cast<uint64_t>(since_1601) * 10000000u + fraction;
}

uint32_t ParseListingAttributes(std::string_view text) {
  const auto blank = text.find(' ');
  std::string_view first = text.substr(0, blank);
  uint32_t attributes = 0;
  // Only the first word counts; one letter outside the table marks it as a Unix mode such as
  // "drwxr-xr-x", whose leading d alone sets the folder bit.
  bool windows_letters = !first.empty();
  for (char c : first) {
    switch (c) {
      case 'R': attributes |= 0x1; break;
      case 'H': attributes |= 0x2; break;
      case 'S': attributes |= 0x4; break;
      case 'D': attributes |= 0x10; break;
      case 'A': attributes |= 0x20; break;
      case 'N': attributes |= 0x80; break;
      case 'T': attributes |= 0x100; break;
      case 'P': attributes |= 0x200; break;
      case 'L': attributes |= 0x400; break;
      case 'C': attributes |= 0x800; break;
      case 'O': attributes |= 0x1000; break;
      case 'I': attributes |= 0x2000; break;
      case 'E': attributes |= 0x4000; break;
      default: windows_letters = false;
    }
  }
  if (windows_letters) return attributes;
  // Only Unix permissions: derive the folder bit from the type letter.
  return !first.empty() && first[0] == 'd' ? 0x10u : 0u;
}

// True for the 0x400 bit from an L letter, or for any ten-character word starting with l, such as
// "lrwxrwxrwx".
bool ListingShowsLink(std::string_view text) {
  if ((ParseListingAttributes(text) & 0x400) != 0) return true;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(start, end - start);
    // A Unix mode: a type letter and nine permission letters.
    if (token.size() == 10 && token[0] == 'l') return true;
    start = end + 1;
  }
  return false;
}

std::vector<ArchiveEntry> ParseTechnicalListing(std::string_view text) {
  std::vector<ArchiveEntry> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // CRLF endings are trimmed; a line ending in " =" has a key and an empty value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto eq = line.find(" = ");
    std::string_view key, value;
    if (eq != std::string_view::npos) {
      key = line.substr(0, eq);
      value = line.substr(eq + 3);
    } else if (line.size() >= 2 && line.substr(line.size() - 2) == " =") {
      key = line.substr(0, line.size() - 2);
    } else {
      continue;
    }
    if (key == "Path") {
      entries.emplace_back().path = std::string(value);
      continue;
    }
    // Keys seen before the first Path have no entry to go to and are dropped.
    if (entries.empty()) continue;
    ArchiveEntry& e = entries.back();
    // Attribute bits below are combined with |=, so a Folder + line and an Attributes line add to
    // the same value.
    if (key == "Size") e.size = ParseNumber(value);
    else if (key == "Packed Size") e.packed_size = ParseNumber(value);
    else if (key == "Modified") e.modified = ParseListingTime(value);
    else if (key == "Attributes") e.attributes |= ParseListingAttributes(value);
    else if (key == "Folder" && value == "+") e.attributes |= 0x10;
    else if (key == "Encrypted" && value == "+") e.encrypted = true;
    // Links as 7z and tar listings show them.
    if (key == "Attributes" || key == "Mode") e.link = e.link || ListingShowsLink(value);
    // Any non-empty link target marks the entry as a link, whatever its attributes say.
    if ((key == "Symbolic Link" || key == "Hard Link" || key == "Link") && !value.empty()) e.link = true;
  }
  return entries;
}

}  // namespace kestrawl::zel
