// How the engine shows its own message boxes and the script's "MessageBox".
// The wizard user interface provides the real windows; until then, and in
// tests, ConsoleMessageHost prints the box's caption and text to standard
// error and, as nobody can answer there, takes the answer that ends a
// question (OK for a plain box, else No, Cancel or Abort), so that no retry
// loop asks for ever.
#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrawl::ui {

class TaskbarState;

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore,
                            // yes, no, cancel, yes to all, no to all
                            kYesNoCancelToAll };

// Results as Windows numbers them (IDOK = 1 ... IDNO = 7); 0: no box was
// shown or it was closed without one of its buttons.
namespace answer {
inline constexpr int kNone = 0;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
inline constexpr int kNoToAll = 9;
inline constexpr int kYesToAll = 10;
}  // namespace answer

// "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", "NOTOALL",
// "YESTOALL"; "" for any other code.
std::string_view AnswerName(int code);
// The code of a name AnswerName gives (any letter case); 0 for others.
int AnswerCode(std::string_view name);
// True when a box of this button group can end with `code`.
bool Offers(MessageButtons buttons, int code);
// The answer that ends a question without asking again (OK, No, Cancel or
// Abort): what a box nobody can answer gives.
int EndingAnswer(MessageButtons buttons);

// The buttons of a task dialog. Its abort-retry-ignore group shows Cancel,
// Retry and Close.
enum class TaskButton { kOk, kCancel, kRetry, kYes, kNo, kClose };
// The code a task dialog's button gives in a group: Cancel gives Abort in
// the abort-retry-ignore group (else Cancel), Close gives Ignore.
int TaskDialogAnswer(MessageButtons buttons, TaskButton pressed);

// One box. The classic form shows `text` under `caption`; the task dialog
// form shows `instruction` as its main instruction above `text`.
struct MessageRequest {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
  bool task_dialog = false;
  std::string instruction;  // task dialog only
  bool from_script = false;  // the script's "MessageBox" command
};

class MessageHost {
 public:
  virtual ~MessageHost() = default;
  // Shows a modal box and returns the button chosen.
  virtual int ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) = 0;
  // Shows either form and returns the button's code (task dialog buttons as
  // TaskDialogAnswer gives them), 0 when none was chosen. This default shows
  // a task dialog as a classic box, its instruction above its text.
  virtual int Show(const MessageRequest& request);
};

// A host that handles every box as a request: a plain box becomes a
// classic request.
class RequestMessageHost : public MessageHost {
 public:
  int ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                  MessageButtons buttons) final {
    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return Show(request);
  }
  int Show(const MessageRequest& request) override = 0;
};

class ConsoleMessageHost : public MessageHost {
 public:
  explicit ConsoleMessageHost(std::ostream& out) : out_(out) {}
  int ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                  MessageButtons buttons) override;

 private:
  std::ostream& out_;
  std::mutex mu_;
};

// The host every box of an engine goes through: it shows the box through the
// host in use (the one given at start-up until the wizard's windows provide
// their own) and brackets it with the taskbar: error for an error box
// (a "MessageBox" only for the plain error box, error icon and OK alone),
// paused for every other.
class EngineMessageHost : public RequestMessageHost {
 public:
  explicit EngineMessageHost(MessageHost& fallback) : fallback_(fallback) {}
  // The taskbar to bracket boxes with (null: none).
  void SetTaskbar(TaskbarState* taskbar) { taskbar_ = taskbar; }
  // Shows boxes through `host` from now on; null goes back to the fallback.
  void Use(MessageHost* host) { host_.store(host); }

  int Show(const MessageRequest& request) override;

 private:
  MessageHost& fallback_;
  std::atomic<MessageHost*> host_{nullptr};
  TaskbarState* taskbar_ = nullptr;
};

}  // namespace kestrawl::ui
