// Answer files: what a user did on each page, written while the pages are
// shown (/record=FILE) and played back without showing anything
// (/answers=FILE), for unattended runs and tests.
//
// The file is text, one section per page in the order the pages were shown:
//
//   [1 destination.dfm]
//   Folder = C:\Program Files\Orbit
//   Desktop = True
//   result = NEXT
//
// A value line names a bound control and the value it was left with (line
// breaks as "$NEWLINE$"); "result" is how the page ended: NEXT, BACK, CANCEL
// or the name of the custom button. Playing a section fills the controls,
// runs their handlers and rules as if the user had typed, then presses the
// recorded button.
//
// Every message box shown (the engine's own and the script's "MessageBox")
// has a section too, in the same sequence:
//
//   [2 message]
//   caption = Orbit Setup
//   text = Install the sample files?
//   button = YES
//
// "caption" and "text" (with "instruction", a task dialog's main
// instruction) are there to be read; playing takes only "button" (OK,
// CANCEL, ABORT, RETRY, IGNORE, YES, NO, YESTOALL, NOTOALL, the code the box
// reports). Boxes take the message sections in order, and pages their page
// sections, each with its own place in the file.
//
// The language window, shown before the first command, has a section of
// its own with the language chosen, or "cancel = true" when it was
// cancelled:
//
//   [1 language]
//   language = German
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/language_window.h"
#include "ui/message_host.h"
#include "ui/wizard/wizard.h"

namespace kestrawl::ui::wizard {

struct AnswerSection {
  std::string page;  // the definition's file name; "message" for a box
  std::vector<std::pair<std::string, std::string>> values;  // control name, value
  std::string result;
  bool message = false;  // a message box: values caption, text; the button
  std::string button;
  bool language = false;  // the language window: value "language" or "cancel"
};

std::string WriteAnswers(const std::vector<AnswerSection>& sections);
// False, with "line N: ..." in *error, when the text is not an answer file
// (also a language section with neither a language nor "cancel = true", or
// with another value).
bool ReadAnswers(std::string_view text, std::vector<AnswerSection>* sections, std::string* error);

// The value a control was left with, as an answer file keeps it; false for
// controls that carry no answer.
bool AnswerOf(const Control& control, std::string* value);

// Shows pages through another toolkit and keeps what the user did on each
// modal page; `save` receives the whole file after every page, so a run that
// ends early still leaves what it recorded.
class AnswerRecorder : public PageToolkit {
 public:
  AnswerRecorder(PageToolkit& shown, std::function<void(const std::string& text)> save)
      : shown_(shown), save_(std::move(save)) {}
  PageView* Build(Page& page, PageEvents& events, std::string* error) override {
    return shown_.Build(page, events, error);
  }
  void Show(Page& page, bool modal) override;
  void Hide(Page& page) override { shown_.Hide(page); }
  uint64_t WindowHandle(const Page& page) override { return shown_.WindowHandle(page); }
  void ProcessEvents() override { shown_.ProcessEvents(); }

  // Shows boxes through the other toolkit's host and records each; null
  // when that toolkit has none (its boxes are then not recorded).
  MessageHost* Messages() override;
  TrayHost* Tray() override { return shown_.Tray(); }
  void SetTransition(const PageTransition& transition) override { shown_.SetTransition(transition); }
  // Shows the other toolkit's language window and records the choice; null
  // when that toolkit has none.
  LanguageWindow* Language() override;

  const std::vector<AnswerSection>& sections() const { return sections_; }

 private:
  class Recording : public RequestMessageHost {
   public:
    explicit Recording(AnswerRecorder& recorder) : recorder_(recorder) {}
    int Show(const MessageRequest& request) override;

   private:
    AnswerRecorder& recorder_;
  };
  class RecordingLanguage : public LanguageWindow {
   public:
    explicit RecordingLanguage(AnswerRecorder& recorder) : recorder_(recorder) {}
    std::optional<size_t> Choose(const LanguageChoice& choice) override;

   private:
    AnswerRecorder& recorder_;
  };
  void Add(AnswerSection section);

  PageToolkit& shown_;
  std::function<void(const std::string& text)> save_;
  std::vector<AnswerSection> sections_;
  Recording recording_{*this};
  RecordingLanguage recording_language_{*this};
};

// Plays an answer file: no window is shown. For a page without a section of
// its own, or whose recorded button cannot be pressed, `failed` is called
// with the reason (it may throw to end the run); otherwise the page ends
// with Cancel. A "MessageBox" without a message section, or whose recorded
// button is not one of its own, fails the same way and then reports no
// button. The engine's own boxes (errors, retry questions) do not fail the
// run: without a usable answer they take the answer that ends the question
// (EndingAnswer, as nobody answered) and `noted` gets the reason. The
// language window takes the next language section; without one, or with a
// language the window does not offer, it fails the same way and then reports
// Cancel.
class AnswerPlayer : public PageToolkit, public WindowlessPageView {
 public:
  AnswerPlayer(std::vector<AnswerSection> sections, std::function<void(const std::string&)> failed,
               std::function<void(const std::string&)> noted = {})
      : sections_(std::move(sections)), failed_(std::move(failed)), noted_(std::move(noted)) {}

  PageView* Build(Page& page, PageEvents& events, std::string* error) override;
  void Show(Page& page, bool modal) override;
  void Hide(Page&) override {}
  uint64_t WindowHandle(const Page&) override { return 0; }
  MessageHost* Messages() override { return &playing_; }
  LanguageWindow* Language() override { return &choosing_; }

 private:
  class Playing : public RequestMessageHost {
   public:
    explicit Playing(AnswerPlayer& player) : player_(player) {}
    int Show(const MessageRequest& request) override;

   private:
    AnswerPlayer& player_;
  };
  class Choosing : public LanguageWindow {
   public:
    explicit Choosing(AnswerPlayer& player) : player_(player) {}
    std::optional<size_t> Choose(const LanguageChoice& choice) override;

   private:
    AnswerPlayer& player_;
  };
  void Fail(Page& page, const std::string& reason);

  std::vector<AnswerSection> sections_;
  size_t next_ = 0;          // the next page section
  size_t next_message_ = 0;  // the next message section
  size_t next_language_ = 0;  // the next language section
  std::function<void(const std::string&)> failed_;
  std::function<void(const std::string&)> noted_;
  PageEvents* events_ = nullptr;
  Playing playing_{*this};
  Choosing choosing_{*this};
};

}  // namespace kestrawl::ui::wizard
