#include "ui/rich_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/number_text.h"

namespace kestrawl::ui {
namespace {

// Code page 1252 at 0x80..0x9F (0 where the code page has no character).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 up pass through as the code point of the same value, which is
// where code page 1252 matches Latin-1. Bytes in 0x80..0x9F are looked up in the table, and its
// zero holes come out as U+FFFD.
char32_t FromCp1252(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    const char32_t mapped = kCp1252High[byte - 0x80];
    return mapped == 0 ? 0xFFFD : mapped;
  }
  return byte;
}

// Groups whose text is never shown.
constexpr std::string_view kSkippedDestinations[] = {
    "fonttbl",  "stylesheet", "info",    "pict",      "filetbl",  "listtable", "listoverridetable",
    "revtbl",   "rsidtbl",    "generator", "header",  "headerl",  "headerr",   "headerf",
    "footer",   "footerl",    "footerr", "footerf",   "footnote", "object",    "nonshppict",
    "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "fldinst",
    "private",  "bkmkstart",  "bkmkend", "field_inst",
};

// Named characters.
struct NamedChar {
  std::string_view word;
  char32_t ch;
};
constexpr NamedChar kNamedChars[] = {
    {"tab", U'\t'},         {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},
    {"lquote", 0x2018},     {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    {"emspace", 0x2003},    {"enspace", 0x2002},   {"qmspace", 0x2005},
};

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The character format of a run.
struct Format {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  // Stored in half points, so \fs21 gives 10.5pt when the writer prints it.
  int half_points = 0;          // 0: the view's own size
  std::optional<Rgb> color;     // none: the view's own colour
  bool operator==(const Format&) const = default;
};

enum class Align { kDefault, kLeft, kCenter, kRight, kJustify };

// What a group carries: its format, whether its text is skipped, and the
// Unicode fallback count.
struct GroupState {
  Format format;
  bool skip = false;
  bool color_table = false;  // inside \colortbl
  int unicode_skip = 1;      // \ucN
};

// Surrogates and values above 0x10FFFF are turned into U+FFFD before encoding, so every input
// gives well-formed UTF-8. For example, U+2014 takes the three-byte branch and gives E2 80 94.
void AppendUtf8(std::string* out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  if (c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the low four bits are used, so the caller shifts right by four to get the high digit. For
// example, 0xAB gives 'a' then 'b'.
char HexDigit(int value) { return "0123456789abcdef"[value & 0xF]; }

// Builds the HTML: paragraphs of runs, each run opened with the tags of its
// format and closed when the format changes.
class HtmlWriter {
 public:
  // Control characters other than tab, and U+FFFF, are dropped before a run is opened, so they
  // never leave an empty tag pair behind.
  void Char(char32_t c, const Format& format) {
    if (c == 0xFFFF || (c < 0x20 && c != U'\t')) return;
    OpenRun(format);
    switch (c) {
      case U'&': paragraph_ += "&amp;"; break;
      case U'<': paragraph_ += "&lt;"; break;
      case U'>': paragraph_ += "&gt;"; break;
      case U'"': paragraph_ += "&quot;"; break;
      default: AppendUtf8(&paragraph_, c);
    }
    has_content_ = true;
  }
  // The <br> is written into the current run and does not open a new one. It marks the paragraph
  // as having content, so a paragraph holding only a line break does not get &nbsp;.
  void LineBreak() {
    paragraph_ += "<br>";
    has_content_ = true;
  }
  // The open run is closed first so that every tag stays inside this <p>. The alignment used is
  // the one in force when the paragraph ends, not when it began.
  void EndParagraph(Align align) {
    CloseRun();
    html_ += "<p";
    switch (align) {
      case Align::kLeft: html_ += " align=\"left\""; break;
      case Align::kCenter: html_ += " align=\"center\""; break;
      case Align::kRight: html_ += " align=\"right\""; break;
      case Align::kJustify: html_ += " align=\"justify\""; break;
      case Align::kDefault: break;
    }
    html_ += ">";
    // An empty paragraph keeps its line.
    html_ += has_content_ ? paragraph_ : std::string("&nbsp;");
    html_ += "</p>";
    paragraph_.clear();
    has_content_ = false;
  }
  std::string Finish(Align align) {
    // A trailing paragraph with no closing \par is written only if it holds something. An empty
    // trailing paragraph is dropped instead of becoming &nbsp;.
    if (has_content_) EndParagraph(align);
    return std::move(html_);
  }

 private:
  // An equal format keeps the current run open, so \b\b does not split the text. For example,
  // half_points 21 with colour (255,0,16) gives the style "font-size:10.5pt;color:#ff0010".
  void OpenRun(const Format& format) {
    if (open_ && *open_ == format) return;
    CloseRun();
    std::string style;
    if (format.half_points > 0) {
      style += "font-size:" + std::to_string(format.half_points / 2) + (format.half_points % 2 ? ".5pt" : "pt");
    }
    if (format.color) {
      if (!style.empty()) style += ";";
      style += "color:#";
      for (uint8_t part : {format.color->red, format.color->green, format.color->blue}) {
        style += HexDigit(part >> 4);
        style += HexDigit(part);
      }
    }
    if (!style.empty()) paragraph_ += "<span style=\"" + style + "\">";
    if (format.bold) paragraph_ += "<b>";
    if (format.italic) paragraph_ += "<i>";
    if (format.underline) paragraph_ += "<u>";
    if (format.strike) paragraph_ += "<s>";
    open_ = format;
  }
  // Tags close in the reverse order of OpenRun so they nest. The span closes under the same
  // condition that made OpenRun write it.
  void CloseRun() {
    if (!open_) return;
    if (open_->strike) paragraph_ += "</s>";
    if (open_->underline) paragraph_ += "</u>";
    if (open_->italic) paragraph_ += "</i>";
    if (open_->bold) paragraph_ += "</b>";
    if (open_->half_points > 0 || open_->color) paragraph_ += "</span>";
    open_.reset();
  }

  std::string html_;
  std::string paragraph_;
  bool has_content_ = false;
  std::optional<Format> open_;
};

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : in_(rtf) {}

  std::string Run() {
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '{') {
        ++at_;
        skip_fallback_ = 0;
        groups_.push_back(state_);
        group_start_ = true;
        continue;
      }
      if (c == '}') {
        ++at_;
        skip_fallback_ = 0;
        if (!groups_.empty()) {
          state_ = groups_.back();
          groups_.pop_back();
        }
        group_start_ = false;
        continue;
      }
      const bool was_group_start = group_start_;
      group_start_ = false;
      if (c == '\\') {
        ControlSequence(was_group_start);
        continue;
      }
      ++at_;
      if (c == '\r' || c == '\n') continue;
      if (state_.color_table) {
        if (c == ';') {
          colors_.push_back(pending_color_);
          pending_color_ = std::nullopt;
        }
        continue;
      }
      Text(static_cast<uint8_t>(c));
    }
    return html_.Finish(align_);
  }

 private:
  // One character of the document (a byte of code page 1252, or a decoded
  // character), after any \u fallback still to be skipped.
  void Text(uint8_t byte) { Emit(FromCp1252(byte), true); }

  void Emit(char32_t c, bool counts_as_fallback) {
    if (counts_as_fallback && skip_fallback_ > 0) {
      --skip_fallback_;
      return;
    }
    if (state_.skip) return;
    if (high_surrogate_ != 0) {
      // A high surrogate without its low half.
      high_surrogate_ = 0;
      html_.Char(0xFFFD, state_.format);
    }
    html_.Char(c, state_.format);
  }

  void Unicode(int64_t value) {
    if (value < 0) value += 65536;
    const char32_t c = static_cast<char32_t>(std::clamp<int64_t>(value, 0, 0xFFFF));
    if (!state_.skip) {
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (high_surrogate_ != 0) html_.Char(0xFFFD, state_.format);
        high_surrogate_ = c;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        if (high_surrogate_ != 0) {
          const char32_t full = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (c - 0xDC00);
          high_surrogate_ = 0;
          html_.Char(full, state_.format);
        } else {
          html_.Char(0xFFFD, state_.format);
        }
      } else {
        Emit(c, false);
      }
    }
    // This is set even inside a skipped group, so the fallback characters there are still used up.
    skip_fallback_ = std::max(0, state_.unicode_skip);
  }

  // A control symbol is one non-letter character. A control word has up to 32 letters, then an
  // optional numeric parameter that may be negative, then one space, which is taken as the word's
  // delimiter and not shown.
  void ControlSequence(bool at_group_start) {
    ++at_;  // the backslash
    if (at_ >= in_.size()) return;
    const char c = in_[at_];
    if (!IsLetter(c)) {
      ++at_;
      switch (c) {
        case '\\':
        case '{':
        case '}':
          Text(static_cast<uint8_t>(c));
          return;
        case '\'': {
          // Each digit is checked for the end of input separately, so \'4 at the very end falls
          // into the cut-off case below.
          const int high = at_ < in_.size() ? base::HexDigitValue(in_[at_]) : -1;
          const int low = at_ + 1 < in_.size() ? base::HexDigitValue(in_[at_ + 1]) : -1;
          if (high < 0 || low < 0) {
            // A cut-off escape: drop it and the one digit it may have.
            if (high >= 0) ++at_;
            return;
          }
          at_ += 2;
          Text(static_cast<uint8_t>(high * 16 + low));
          return;
        }
        case '~':
          Emit(0xA0, true);
          return;
        case '_':
          Emit(0x2011, true);
          return;
        case '-':
          CountFallback();
          return;
        case '*':
          // {\*\destination ...}: a group the reader may ignore.
          if (at_group_start) state_.skip = true;
          return;
        // A backslash followed by a line end counts as a paragraph break, the same as \par.
        case '\r':
        case '\n':
          Paragraph();
          return;
        // Any other control symbol is not shown, but it still uses up one fallback character.
        default:
          CountFallback();
          return;
      }
    }
    const size_t word_start = at_;
    while (at_ < in_.size() && IsLetter(in_[at_]) && at_ - word_start < 32) ++at_;
    const std::string_view word = in_.substr(word_start, at_ - word_start);
    std::optional<int64_t> parameter;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows it. Otherwise it stays in the input and is
    // read as text.
    if (at_ < in_.size() && in_[at_] == '-' && at_ + 1 < in_.size() && IsDigit(in_[at_ + 1])) {
      negative = true;
      ++at_;
    }
    if (at_ < in_.size() && IsDigit(in_[at_])) {
      int64_t value = 0;
      size_t digits = 0;
      while (at_ < in_.size() && IsDigit(in_[at_])) {
        // Digits after the tenth are read but not added, so the value stays at most 9,999,999,999
        // and cannot overflow int64.
        if (digits++ < 10) value = value * 10 + (in_[at_] - '0');
        ++at_;
      }
      parameter = negative ? -value : value;
    }
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;
    Word(word, parameter);
  }

  // A control word read as a \u fallback character.
  void CountFallback() {
    if (skip_fallback_ > 0) --skip_fallback_;
  }

  // The fallback count is cleared here too. Inside a skipped group no paragraph is written.
  void Paragraph() {
    skip_fallback_ = 0;
    if (!state_.skip) html_.EndParagraph(align_);
  }

  void Word(std::string_view word, std::optional<int64_t> parameter) {
    if (word == "u" && parameter) {
      if (skip_fallback_ > 0) {
        --skip_fallback_;
        return;
      }
      Unicode(*parameter);
      return;
    }
    // This check comes before the colour-table and skip checks, so any control word, wherever it
    // appears, can be consumed as fallback.
    if (skip_fallback_ > 0) {
      --skip_fallback_;
      return;
    }
    if (state_.color_table) {
      if (word == "red" || word == "green" || word == "blue") {
        if (!pending_color_) pending_color_ = Rgb{};
        // Each part is clamped to 0..255. A bare \red counts as 0.
        const auto part = static_cast<uint8_t>(std::clamp<int64_t>(parameter.value_or(0), 0, 255));
        (word == "red" ? pending_color_->red : word == "green" ? pending_color_->green : pending_color_->blue) = part;
      }
      return;
    }
    if (state_.skip) return;
    if (word == "colortbl") {
      // Setting skip as well keeps the table's digits and separators out of the text. color_table
      // is the flag Run checks to collect ';'.
      state_.color_table = true;
      state_.skip = true;
      return;
    }
    Format& f = state_.format;
    // With no parameter or a nonzero one the format is turned on: \b turns bold on and \b0 turns
    // it off.
    const bool on = !parameter || *parameter != 0;
    if (word == "par") {
      Paragraph();
    } else if (word == "line") {
      if (!state_.skip) html_.LineBreak();
    } else if (word == "b") {
      f.bold = on;
    } else if (word == "i") {
      f.italic = on;
    } else if (word == "ul") {
      f.underline = on;
    } else if (word == "ulnone") {
      f.underline = false;
    } else if (word == "strike") {
      f.strike = on;
    } else if (word == "plain") {
      f = Format{};
    } else if (word == "fs") {
      // \fs and \fs0 both go back to the view's own size.
      f.half_points = parameter ? static_cast<int>(std::clamp<int64_t>(*parameter, 0, 3276)) : 0;
    } else if (word == "cf") {
      const int64_t index = parameter.value_or(0);
      // Index 0, a negative index or one past the table gives no colour, which means the view's
      // own colour. A stored entry can also be empty.
      f.color = index > 0 && static_cast<size_t>(index) < colors_.size() ? colors_[index] : std::nullopt;
    } else if (word == "uc") {
      state_.unicode_skip = static_cast<int>(std::clamp<int64_t>(parameter.value_or(1), 0, 16));
    } else if (word == "pard") {
      // align_ belongs to the whole reader and is not part of GroupState, so a '}' does not
      // restore it. \pard only resets the alignment.
      align_ = Align::kDefault;
    } else if (word == "ql") {
      align_ = Align::kLeft;
    } else if (word == "qc") {
      align_ = Align::kCenter;
    } else if (word == "qr") {
      align_ = Align::kRight;
    } else if (word == "qj") {
      align_ = Align::kJustify;
    } else if (std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
               std::end(kSkippedDestinations)) {
      state_.skip = true;
    } else {
      // A word not in any list is ignored, and its text is not shown.
      for (const NamedChar& named : kNamedChars) {
        if (word == named.word) {
          Emit(named.ch, false);
          return;
        }
      }
    }
  }

  // in_ is only a view, so the caller's text must outlive the reader. RichTextToHtml meets this by
  // using the reader within one call.
  std::string_view in_;
  size_t at_ = 0;
  GroupState state_;
  std::vector<GroupState> groups_;
  bool group_start_ = false;         // the last thing read was '{'
  int skip_fallback_ = 0;            // \u fallback characters still to skip
  char32_t high_surrogate_ = 0;      // a \u high surrogate waiting for its pair
  std::vector<std::optional<Rgb>> colors_;
  std::optional<Rgb> pending_color_;
  Align align_ = Align::kDefault;
  HtmlWriter html_;
};

}  // namespace

bool LooksLikeRichText(std::string_view text) {
  // Leading whitespace is allowed. The "{\rtf" match is case-sensitive.
  const size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text.substr(start).starts_with("{\\rtf");
}

std::string RichTextToHtml(std::string_view rtf) { return RtfReader(rtf).Run(); }

}  // namespace kestrawl::ui
