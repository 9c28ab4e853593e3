/*
 * Reads what a page viewer needs from HTML text by plain string search, with no parser: where a
 * clicked link leads, the page a meta refresh asks for, and the title. A local link is cut, split
 * into file and parameters, turned into a machine name by LocalFileName (escapes decoded, scheme
 * dropped, slashes turned) and resolved against the current page by ResolveAgainstPage. Attribute
 * and DecodeCharacterReferences serve FindMetaRefresh, and DecodeCharacterReferences also serves
 * DocumentTitle. Tag and attribute names are matched in any letter case.
 */
#include "ui/html_document.h"

#include <algorithm>
#include <cctype>

#include "base/number_text.h"
#include "base/text.h"
#include "base/utf.h"
#include "base/win_path.h"

namespace kestrawl::ui {
namespace {

constexpr size_t kMaxLocalLink = 255;

// Only "%" followed by two hex digits becomes a byte: "my%20file" gives "my file", while "%zz"
// stays as written.
std::string DecodePercentEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = base::HexDigitValue(text[i + 1]);
      const int low = base::HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The value of attribute `name` in a tag's text (quoted with " or ', or
// bare); none when the tag lacks it.
std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
  size_t at = 0;
  while ((at = base::FindNoCase(tag, name, at)) != std::string_view::npos) {
    // The match must follow whitespace, so "content" inside "data-content" is skipped; a name not
    // followed by "=" is skipped too and the search goes on past it.
    const bool starts_word = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (!starts_word || i >= tag.size() || tag[i] != '=') {
      at += name.size();
      continue;
    }
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    // A quoted value runs to the matching quote, or to the end of the tag text when it is never
    // closed.
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const size_t end = tag.find(tag[i], i + 1);
      return std::string(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    }
    size_t end = i;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    return std::string(tag.substr(i, end - i));
  }
  return std::nullopt;
}

std::string DecodeCharacterReferences(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    // Only "&" with a ";" at most ten characters on is tried; anything else, unknown names
    // included, is copied as written.
    if (end == std::string_view::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    std::optional<uint32_t> code;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      code = base::ParseInteger<uint32_t>(name.substr(hex ? 2 : 1), {.radix = hex ? 16 : 10});
    }
    // Zero, surrogate code points and values past U+10FFFF are not decoded.
    if (code && *code > 0 && *code < 0x110000 && (*code < 0xD800 || *code > 0xDFFF)) {
      std::u16string unit;
      if (*code >= 0x10000) {
        // Encoded as a UTF-16 pair first: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and
        // 0xDE00.
        unit += static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10));
        unit += static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
      } else {
        unit += static_cast<char16_t>(*code);
      }
      out += base::Utf16ToUtf8(unit);
      i = end;
      continue;
    }
    const auto* named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                     [&](const auto& entry) { return base::EqualsNoCase(entry.first, name); });
    if (named != std::end(kNamed)) {
      out += named->second;
      i = end;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string LocalFileName(std::string_view target) {
  std::string name = DecodePercentEscapes(target);
  for (std::string_view scheme : {"file:///", "file://"}) {
    if (base::StartsWithNoCase(name, scheme)) {
      name.erase(0, scheme.size());
      break;
    }
  }
  // The slash test looks at the undecoded target, so a "/" present only as "%2F" turns nothing.
  if (target.find('/') != std::string_view::npos) {
    std::replace(name.begin(), name.end(), '|', ':');
    std::replace(name.begin(), name.end(), '/', '\\');
  }
  return name;
}

std::string ResolveAgainstPage(std::string_view name, std::string_view current_page) {
  if (base::IsAbsolutePath(name)) return base::NormalizeWindowsPath(name);
  return base::NormalizeWindowsPath(base::JoinPath(base::ExtractFilePath(current_page), name));
}

HotSpot ClassifyHotSpot(std::string_view link, std::string_view current_page) {
  const std::string upper = base::AsciiUpper(link);
  const size_t colon = upper.find(':');
  // No scheme, or a drive letter ("C:"), or a file: link: a local file.
  if (colon == std::string::npos || colon <= 1 || upper.find("FILE:") != std::string::npos) {
    const std::string_view cut = link.substr(0, std::min(link.size(), kMaxLocalLink));
    size_t split = cut.find(' ');
    // "?" splits only when there is no blank: "page.htm?x=1" gives file "page.htm" and parameters
    // "x=1".
    if (split == std::string_view::npos) split = cut.find('?');
    const std::string_view file = cut.substr(0, split);
    HotSpot spot;
    spot.target = ResolveAgainstPage(LocalFileName(file), current_page);
    if (split != std::string_view::npos) spot.parameters = std::string(cut.substr(split + 1));
    // The extension is compared in upper case; other local files keep kind kViewer.
    const std::string extension = base::AsciiUpper(base::ExtractFileExt(spot.target));
    if (extension == ".WAV") spot.kind = HotSpot::Kind::kSound;
    else if (extension == ".EXE") spot.kind = HotSpot::Kind::kProgram;
    return spot;
  }
  if (upper.find("MAILTO:") != std::string::npos || upper.find("HTTP:") != std::string::npos)
    return HotSpot{HotSpot::Kind::kShell, std::string(link), ""};
  return HotSpot{HotSpot::Kind::kViewer, std::string(link), ""};
}

std::optional<MetaRefresh> FindMetaRefresh(std::string_view html) {
  size_t at = 0;
  while ((at = base::FindNoCase(html, "<meta", at)) != std::string_view::npos) {
    const size_t end = html.find('>', at);
    const std::string_view tag = html.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Moving past "<meta" keeps the search going when a tag is skipped.
    at += 5;
    const std::optional<std::string> equiv = Attribute(tag, "http-equiv");
    if (!equiv || !base::EqualsNoCase(base::Trim(*equiv), "refresh")) continue;
    const std::optional<std::string> content = Attribute(tag, "content");
    if (!content) continue;
    // "N; url=TARGET", the target possibly quoted.
    const size_t separator = content->find_first_of(";,");
    if (separator == std::string::npos) continue;
    MetaRefresh refresh;
    // A negative or unreadable delay counts as 0: "5; URL='next.htm'" gives 5 seconds and target
    // next.htm.
    refresh.seconds = std::max(0, base::ParseInteger<int32_t>(base::Trim(content->substr(0, separator))).value_or(0));
    std::string_view rest = base::Trim(std::string_view(*content).substr(separator + 1));
    if (base::StartsWithNoCase(rest, "url")) {
      rest = base::Trim(rest.substr(3));
      if (!rest.empty() && rest.front() == '=') rest = base::Trim(rest.substr(1));
    }
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') && rest.back() == rest.front())
      rest = rest.substr(1, rest.size() - 2);
    refresh.target = DecodeCharacterReferences(rest);
    // A tag with an empty target is passed over for the next one.
    if (refresh.target.empty()) continue;
    return refresh;
  }
  return std::nullopt;
}

std::string DocumentTitle(std::string_view html) {
  // Only the first "<title" is read, up to "</title" or the document's end.
  const size_t open = base::FindNoCase(html, "<title");
  if (open == std::string_view::npos) return "";
  const size_t start = html.find('>', open);
  if (start == std::string_view::npos) return "";
  const size_t close = base::FindNoCase(html, "</title", start);
  const std::string_view raw =
      html.substr(start + 1, close == std::string_view::npos ? std::string_view::npos : close - start - 1);
  std::string collapsed;
  bool blank = false;
  // Trimmed, then each whitespace run becomes one blank: "  My\n  Page " gives "My Page";
  // references are decoded only afterwards.
  for (const char c : base::Trim(raw)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank) collapsed += ' ';
    blank = false;
    collapsed += c;
  }
  return DecodeCharacterReferences(collapsed);
}

}  // namespace kestrawl::ui
