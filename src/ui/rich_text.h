// Rich text (RTF) to the small HTML subset that the toolkit's text views
// show. Understood: paragraphs (\par, \line, \pard with \ql \qc \qr \qj),
// bold, italic, underline and strike-out (\b \i \ul \strike, "0" ends them;
// \ulnone, \plain), font size in half points (\fs), text colour (\cf with
// the \colortbl), Unicode characters (\u with the \uc fallback count,
// negative values and surrogate pairs), \'hh characters of code page 1252,
// the escaped \{ \} \\ and a few named characters (\tab, \emdash, \bullet,
// quotes). Groups that hold no text are skipped: {\*\...} and the font,
// style, information and picture groups among others. Damaged input
// (unbalanced braces, cut-off escapes) gives what could be read; text is
// HTML-escaped.
#pragma once

#include <string>
#include <string_view>

namespace kestrawl::ui {

// True when the text starts like a rich text document ("{\rtf").
bool LooksLikeRichText(std::string_view text);

// The HTML of a rich text document: one <p> per paragraph, <br> per \line,
// <b> <i> <u> <s> and <span style="font-size:..pt;color:#rrggbb"> around runs.
std::string RichTextToHtml(std::string_view rtf);

}  // namespace kestrawl::ui
