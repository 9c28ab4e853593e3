/*
 * Records and replays answer files: numbered sections of name = value lines, one per modal page,
 * message box or language window. AnswerRecorder shows through the real hosts, then turns the
 * hinted controls, the pressed button or the chosen language into a section and hands the whole
 * rewritten text to its save callback. ReadAnswers parses the text back. AnswerPlayer consumes the
 * sections with separate cursors for pages, messages and languages. It sets control values, fires
 * the page's events and presses the recorded button, reporting mismatches through its failed or
 * noted callbacks.
 */
#include "ui/wizard/answer_file.h"

#include "base/number_text.h"
#include "base/text.h"
#include "script/substitution.h"

namespace kestrawl::ui::wizard {
namespace {

constexpr std::string_view kSeparator = " = ";
constexpr std::string_view kMarker = "$NEWLINE$";
constexpr std::string_view kMessageSection = "message";
constexpr std::string_view kLanguageSection = "language";

// Why a language section cannot be played; empty when it can: one value,
// the language or "cancel = true".
std::string LanguageSectionFault(const AnswerSection& section) {
  // Example: language = Deutsch passes; cancel = yes, or both a language and a cancel line,
  // returns a fault text.
  if (section.values.size() != 1) return "a language section holds one value: language = NAME or cancel = true";
  const auto& [name, value] = section.values.front();
  if (base::EqualsNoCase(name, "language") && !base::Trim(value).empty()) return "";
  if (base::EqualsNoCase(name, "cancel") && base::EqualsNoCase(base::Trim(value), "true")) return "";
  return "a language section holds language = NAME or cancel = true, not " + name + " = " + value;
}

std::string Joined(const Control& control, const std::vector<bool>& marks) {
  std::vector<std::string> picked;
  // Items beyond the marks count as unmarked: items A, B, C with marks true, false, true join to
  // A$NEWLINE$C.
  for (size_t i = 0; i < control.items().size() && i < marks.size(); ++i)
    if (marks[i]) picked.push_back(control.items()[i]);
  return base::Join(picked, kMarker);
}

std::vector<std::string> Split(const std::string& value) {
  std::vector<std::string> parts;
  // An empty value means nothing was picked, so it yields no parts instead of one empty item.
  if (value.empty()) return parts;
  size_t start = 0;
  for (size_t at; (at = value.find(kMarker, start)) != std::string::npos; start = at + kMarker.size())
    parts.push_back(value.substr(start, at - start));
  parts.push_back(value.substr(start));
  return parts;
}

bool IsFolderControl(const Control& c) {
  return c.IsA("TFileListBox") || c.IsA("TDirectoryListBox") || c.IsA("TPTShellTree") || c.IsA("TPTShellList") ||
         c.IsA("TPTShellCombo");
}

// The path of node texts from the root to the selected node.
std::string SelectedPath(const Control& tree) {
  std::vector<std::string> texts;
  // selected_node holds one child index per depth; an index out of range ends the walk with the
  // texts found so far.
  const std::vector<TreeNode>* level = &tree.nodes();
  for (size_t index : tree.selected_node()) {
    if (index >= level->size()) break;
    texts.push_back((*level)[index].text);
    level = &(*level)[index].children;
  }
  // Indexes {0, 2}, with first root node Program whose third child is Docs, give Program\Docs.
  return base::Join(texts, "\\");
}

bool FindNode(const std::vector<TreeNode>& nodes, const std::vector<std::string>& texts, size_t depth,
              std::vector<size_t>* path) {
  // Depth-first, one text per level; a dead end pops its index, so *path holds only the matching
  // route, the first one found among duplicate texts.
  if (depth == texts.size()) return true;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].text != texts[depth]) continue;
    path->push_back(i);
    if (FindNode(nodes[i].children, texts, depth + 1, path)) return true;
    path->pop_back();
  }
  return false;
}

std::string ResultText(const Page& page) {
  switch (page.result_code) {
    case page_result::kNext: return "NEXT";
    case page_result::kBack: return "BACK";
    case page_result::kCancel: return "CANCEL";
    case page_result::kCustom: return page.custom_name;
    default: return "";
  }
}

}  // namespace

std::string WriteAnswers(const std::vector<AnswerSection>& sections) {
  std::string text = "; Kestrawl answer file: one section per page shown, in order\r\n";
  for (size_t i = 0; i < sections.size(); ++i) {
    const AnswerSection& s = sections[i];
    const std::string name = s.message ? std::string(kMessageSection) : s.language ? std::string(kLanguageSection) : s.page;
    // The number is only the 1-based position; ReadAnswers skips it and relies on the order of the
    // sections.
    text += "\r\n[" + std::to_string(i + 1) + " " + name + "]\r\n";
    // LinesToMarker keeps multi-line values on one line; the player undoes it with MarkerToLines.
    for (const auto& [name, value] : s.values) text += name + std::string(kSeparator) + script::LinesToMarker(value) + "\r\n";
    if (s.language) continue;
    if (s.message)
      text += "button" + std::string(kSeparator) + s.button + "\r\n";
    else
      text += "result" + std::string(kSeparator) + s.result + "\r\n";
  }
  return text;
}

bool ReadAnswers(std::string_view text, std::vector<AnswerSection>* sections, std::string* error) {
  sections->clear();
  size_t number = 0;
  size_t section_line = 0;  // where the last section started
  // A language section is checked once all its values are read.
  const auto language_fault = [&]() -> bool {
    if (sections->empty() || !sections->back().language) return false;
    const std::string fault = LanguageSectionFault(sections->back());
    if (fault.empty()) return false;
    *error = "line " + std::to_string(section_line) + ": " + fault;
    return true;
  };
  for (const std::string& raw : base::TextLines(text)) {
    ++number;
    const std::string line(base::Trim(raw));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (language_fault()) return false;
      section_line = number;
      const size_t blank = line.find(' ');
      if (line.back() != ']' || blank == std::string::npos) {
        *error = "line " + std::to_string(number) + ": a section reads [number page]";
        return false;
      }
      // The page name is everything between the first blank and the closing bracket: [3 setup
      // page.kfm] gives setup page.kfm.
      AnswerSection section{line.substr(blank + 1, line.size() - blank - 2), {}, "", false, ""};
      section.message = base::EqualsNoCase(section.page, kMessageSection);
      section.language = base::EqualsNoCase(section.page, kLanguageSection);
      sections->push_back(std::move(section));
      continue;
    }
    // The separator must be space, equals sign, space in the untrimmed line, so name=value is
    // rejected.
    const size_t separator = raw.find(kSeparator);
    if (separator == std::string::npos || sections->empty()) {
      *error = "line " + std::to_string(number) + (sections->empty() ? ": a value before the first section"
                                                                       : ": a value line reads name = value");
      return false;
    }
    const std::string name(base::Trim(raw.substr(0, separator)));
    // The value keeps its leading and trailing blanks so recorded texts survive the round trip;
    // only button is trimmed.
    const std::string value = raw.substr(separator + kSeparator.size());
    // button in a message section and result in a page section fill their own fields; any other
    // name becomes a control value.
    if (sections->back().message && base::EqualsNoCase(name, "button"))
      sections->back().button = std::string(base::Trim(value));
    else if (!sections->back().message && !sections->back().language && base::EqualsNoCase(name, "result"))
      sections->back().result = value;
    else
      sections->back().values.emplace_back(name, value);
  }
  // The last section has no following header to trigger its language check, so it is checked here.
  return !language_fault();
}

bool AnswerOf(const Control& c, std::string* value) {
  // Tag 1 on a tree view or check list box is recorded even without a hint; every other control
  // needs a non-empty hint.
  const bool feature_control = c.Tag() == 1 && (c.IsA("TTreeView") || c.IsA("TCheckListBox"));
  if (c.Hint().empty() && !feature_control) return false;
  if (c.IsA("TEdit") || c.IsA("TMaskEdit") || c.IsA("TComboBox") || c.IsA("TMemo") || c.IsA("TRichEdit")) {
    *value = c.Get("Text");
  } else if (c.IsA("TRzCheckBox") || c.IsA("TRzRadioButton")) {
    *value = c.GetBool("Checked") ? "True" : "False";
  } else if (c.IsA("TListBox")) {
    *value = Joined(c, c.selection());
  } else if (c.IsA("TCheckListBox")) {
    *value = Joined(c, c.checks());
  } else if (c.IsA("TTrackBar")) {
    *value = std::to_string(c.GetInt("Position"));
  } else if (c.IsA("TTreeView")) {
    *value = SelectedPath(c);
  } else if (c.IsA("TDriveComboBox")) {
    *value = c.Get("Drive");
  } else if (IsFolderControl(c)) {
    *value = c.Get("Path");
  } else {
    return false;
  }
  return true;
}

void AnswerRecorder::Show(Page& page, bool modal) {
  shown_.Show(page, modal);
  // Only modal pages make a section, read after the real Show returns, when the user has finished
  // with the page.
  if (!modal) return;
  AnswerSection section{page.file_name(), {}, ResultText(page), false, ""};
  for (Control* control : page.Controls()) {
    std::string value;
    if (AnswerOf(*control, &value)) section.values.emplace_back(control->name(), value);
  }
  Add(std::move(section));
}

void AnswerRecorder::Add(AnswerSection section) {
  sections_.push_back(std::move(section));
  // save receives the whole file after each section, so the saved text covers every window shown
  // so far.
  if (save_) save_(WriteAnswers(sections_));
}

LanguageWindow* AnswerRecorder::Language() {
  // A language window is offered only when the wrapped host has one, and then it is the recording
  // wrapper.
  return shown_.Language() != nullptr ? &recording_language_ : nullptr;
}

std::optional<size_t> AnswerRecorder::RecordingLanguage::Choose(const LanguageChoice& choice) {
  const std::optional<size_t> chosen = recorder_.shown_.Language()->Choose(choice);
  AnswerSection section{std::string(kLanguageSection), {}, "", false, "", true};
  // No choice, or one out of range, is recorded as cancel = true.
  if (chosen && *chosen < choice.languages.size())
    section.values.emplace_back("language", choice.languages[*chosen]);
  else
    section.values.emplace_back("cancel", "true");
  recorder_.Add(std::move(section));
  return chosen;
}

std::optional<size_t> AnswerPlayer::Choosing::Choose(const LanguageChoice& choice) {
  AnswerPlayer& p = player_;
  size_t at = p.next_language_;
  while (at < p.sections_.size() && !p.sections_[at].language) ++at;
  std::string reason;
  if (at == p.sections_.size()) {
    reason = "the answer file has no answer for the language window";
  } else {
    p.next_language_ = at + 1;
    reason = LanguageSectionFault(p.sections_[at]);
    if (reason.empty()) {
      const auto& [name, value] = p.sections_[at].values.front();
      if (base::EqualsNoCase(name, "cancel")) return std::nullopt;
      const std::string wanted(base::Trim(value));
      for (size_t i = 0; i < choice.languages.size(); ++i)
        if (base::EqualsNoCase(choice.languages[i], wanted)) return i;
      reason = "the language window does not offer the language " + wanted;
    }
  }
  if (p.failed_) p.failed_(reason);
  return std::nullopt;
}

MessageHost* AnswerRecorder::Messages() { return shown_.Messages() != nullptr ? &recording_ : nullptr; }

int AnswerRecorder::Recording::Show(const MessageRequest& request) {
  const int pressed = recorder_.shown_.Messages()->Show(request);
  AnswerSection section{std::string(kMessageSection), {}, "", true, ""};
  section.values.emplace_back("caption", request.caption);
  // Caption and text are written for every box so the file shows which box each answer belongs to.
  if (request.task_dialog && !request.instruction.empty()) section.values.emplace_back("instruction", request.instruction);
  section.values.emplace_back("text", request.text);
  section.button = AnswerName(pressed);
  recorder_.Add(std::move(section));
  return pressed;
}

int AnswerPlayer::Playing::Show(const MessageRequest& request) {
  AnswerPlayer& p = player_;
  size_t at = p.next_message_;
  while (at < p.sections_.size() && !p.sections_[at].message) ++at;
  std::string reason;
  int code = answer::kNone;
  if (at == p.sections_.size()) {
    reason = "the answer file has no answer for the message box \"" + request.caption + "\"";
  } else {
    p.next_message_ = at + 1;
    // The recorded button name is turned back into a code, which the box must offer.
    code = AnswerCode(p.sections_[at].button);
    if (!Offers(request.buttons, code)) {
      reason = "the message box \"" + request.caption + "\" cannot be answered with " +
               (p.sections_[at].button.empty() ? "no button" : p.sections_[at].button);
    }
  }
  if (reason.empty()) return code;
  // A script's message box fails the playback; a box the engine raises itself only notes the
  // reason and is answered with EndingAnswer for its buttons.
  if (request.from_script) {
    if (p.failed_) p.failed_(reason);
    return answer::kNone;
  }
  if (p.noted_) p.noted_(reason);
  return EndingAnswer(request.buttons);
}

PageView* AnswerPlayer::Build(Page&, PageEvents& events, std::string*) {
  // The player is its own page view; Build only keeps the events so Show can fire them.
  events_ = &events;
  return this;
}

void AnswerPlayer::Fail(Page& page, const std::string& reason) {
  if (failed_) failed_(reason);
  page.result_code = page_result::kCancel;
}

void AnswerPlayer::Show(Page& page, bool modal) {
  if (!modal) return;
  // The next section of this page: sections of pages that were not shown
  // this time (their condition differs) are passed over.
  size_t at = next_;
  // Example: with sections A, B, A and page B not shown this time, the second showing of A scans
  // past B to the third section.
  while (at < sections_.size() &&
         (sections_[at].message || sections_[at].language || !base::EqualsNoCase(sections_[at].page, page.file_name())))
    ++at;
  if (at == sections_.size()) {
    Fail(page, "the answer file has no answers for the page " + page.file_name());
    return;
  }
  next_ = at + 1;
  const AnswerSection& section = sections_[at];
  PageEvents& binding = *events_;
  for (const auto& [name, raw] : section.values) {
    Control* found = page.Find(name);
    if (found == nullptr) {
      Fail(page, "the page " + page.file_name() + " has no control " + name);
      return;
    }
    Control& c = *found;
    const std::string value = script::MarkerToLines(raw);
    if (c.IsA("TEdit") || c.IsA("TMaskEdit") || c.IsA("TComboBox") || c.IsA("TMemo") || c.IsA("TRichEdit")) {
      c.Set("Text", value);
      // Each value fires the event a user's edit would, so the page's handlers run as in the
      // recorded session.
      binding.OnChange(page, c);
    } else if (c.IsA("TRzCheckBox") || c.IsA("TRzRadioButton")) {
      const bool checked = base::EqualsNoCase(value, "True");
      // Checking a radio button first unchecks the radio buttons under the same parent.
      if (c.IsA("TRzRadioButton") && checked) {
        for (Control* other : page.Controls())
          if (other != &c && other->IsA("TRzRadioButton") && other->parent() == c.parent()) other->SetBool("Checked", false);
      }
      c.SetBool("Checked", checked);
      binding.OnClick(page, c);
    } else if (c.IsA("TListBox") || c.IsA("TCheckListBox")) {
      // The raw value is split, since list items are separated by the marker itself, which
      // MarkerToLines would turn into line breaks.
      const std::vector<std::string> wanted = Split(raw);
      for (size_t i = 0; i < c.items().size(); ++i) {
        const bool on = std::find(wanted.begin(), wanted.end(), c.items()[i]) != wanted.end();
        if (c.IsA("TListBox")) c.SetSelected(i, on); else c.SetCheck(i, on);
      }
      if (c.IsA("TListBox")) binding.OnClick(page, c); else binding.OnCheck(page, c);
    } else if (c.IsA("TTrackBar")) {
      c.SetInt("Position", base::ParseInteger<int64_t>(value).value_or(0));
      binding.OnChange(page, c);
    } else if (c.IsA("TTreeView")) {
      std::vector<size_t> path;
      // An unmatched path leaves the selection unchanged but still fires OnChange.
      if (FindNode(c.nodes(), base::Split(value, '\\'), 0, &path)) c.SelectNode(path);
      binding.OnChange(page, c);
    } else if (c.IsA("TDriveComboBox")) {
      c.Set("Drive", value);
      binding.OnChange(page, c);
    } else if (IsFolderControl(c)) {
      c.Set("Path", value);
      binding.OnChange(page, c);
    }
  }
  // Press the button the page was ended with: a control with that role
  // (a feature tree or a progress bar may carry the same tag).
  const std::string& result = section.result;
  // NEXT, BACK and CANCEL map to tags 1, 2 and 3; any other result to tag 5, a custom button
  // matched by its name.
  const int tag = base::EqualsNoCase(result, "NEXT") ? 1 : base::EqualsNoCase(result, "BACK") ? 2
                  : base::EqualsNoCase(result, "CANCEL") ? 3 : 5;
  Control* button = nullptr;
  for (Control* c : page.Controls()) {
    // The first enabled control with a role and the tag, in control order, is pressed.
    if (c->Tag() != tag || !c->Enabled() || !HasRole(*c)) continue;
    if (tag == 5 && !base::EqualsNoCase(c->name(), result)) continue;
    button = c;
    break;
  }
  if (button != nullptr) binding.OnClick(page, *button);
  else if (tag == 3) binding.OnClose(page);
  // A result still at -1 means neither the click nor the close ended the page.
  if (page.result_code == -1)
    Fail(page, "the page " + page.file_name() + " cannot be ended with " + (result.empty() ? "no button" : result) +
                   " (no such button, or it is disabled)");
}

}  // namespace kestrawl::ui::wizard
