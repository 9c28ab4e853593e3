/*
 * Turns message box answers between codes and names, states which codes each button group can end
 * with, picks the answer that ends a question nobody can answer, and maps task dialog buttons to
 * codes. MessageHost::Show folds a task dialog request into one classic box. ConsoleMessageHost
 * prints each box under a lock and answers it with EndingAnswer. EngineMessageHost sends each
 * request through the host given to Use, or the fallback, while a taskbar bracket is held.
 */
#include "ui/message_host.h"

#include "base/text.h"
#include "ui/taskbar_state.h"

namespace kestrawl::ui {
namespace {

// One table for both directions; the codes are unique, so order does not matter.
constexpr std::pair<int, std::string_view> kNames[] = {
    {answer::kOk, "OK"},       {answer::kCancel, "CANCEL"}, {answer::kAbort, "ABORT"},
    {answer::kRetry, "RETRY"}, {answer::kIgnore, "IGNORE"}, {answer::kYes, "YES"},
    {answer::kNo, "NO"},       {answer::kNoToAll, "NOTOALL"}, {answer::kYesToAll, "YESTOALL"},
};

}  // namespace

std::string_view AnswerName(int code) {
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "";
}

int AnswerCode(std::string_view name) {
  for (const auto& [c, n] : kNames)
    if (base::EqualsNoCase(n, name)) return c;
  // Case-insensitive: "yes" gives 6, an unknown name 0.
  return answer::kNone;
}

bool Offers(MessageButtons buttons, int code) {
  using namespace answer;
  switch (buttons) {
    case MessageButtons::kOk: return code == kOk;
    case MessageButtons::kOkCancel: return code == kOk || code == kCancel;
    case MessageButtons::kYesNo: return code == kYes || code == kNo;
    case MessageButtons::kYesNoCancel: return code == kYes || code == kNo || code == kCancel;
    case MessageButtons::kRetryCancel: return code == kRetry || code == kCancel;
    case MessageButtons::kAbortRetryIgnore: return code == kAbort || code == kRetry || code == kIgnore;
    case MessageButtons::kYesNoCancelToAll:
      return code == kYes || code == kNo || code == kCancel || code == kYesToAll || code == kNoToAll;
  }
  // Reached only for values outside the enumeration.
  return false;
}

int EndingAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk: return answer::kOk;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
    case MessageButtons::kRetryCancel: return answer::kCancel;
    case MessageButtons::kYesNo:
    case MessageButtons::kYesNoCancelToAll: return answer::kNo;
    case MessageButtons::kAbortRetryIgnore: return answer::kAbort;
  }
  return answer::kOk;
}

int TaskDialogAnswer(MessageButtons buttons, TaskButton pressed) {
  switch (pressed) {
    case TaskButton::kOk: return answer::kOk;
    // Close gives Ignore in every group.
    case TaskButton::kCancel: return buttons == MessageButtons::kAbortRetryIgnore ? answer::kAbort : answer::kCancel;
    case TaskButton::kRetry: return answer::kRetry;
    case TaskButton::kYes: return answer::kYes;
    case TaskButton::kNo: return answer::kNo;
    case TaskButton::kClose: return answer::kIgnore;
  }
  return answer::kNone;
}

int MessageHost::Show(const MessageRequest& r) {
  // The instruction is used only for a task dialog and when it is not empty; with empty text it
  // stands alone, else a blank line separates it from the text.
  const std::string text = r.task_dialog && !r.instruction.empty()
                               ? (r.text.empty() ? r.instruction : r.instruction + "\n\n" + r.text)
                               : r.text;
  return ShowMessage(r.caption, text, r.icon, r.buttons);
}

int ConsoleMessageHost::ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                                    MessageButtons buttons) {
  // The lock keeps lines from boxes shown on other threads from interleaving; std::endl flushes
  // each one.
  std::lock_guard<std::mutex> lock(mu_);
  const char* kind = icon == MessageIcon::kError     ? "error"
                     : icon == MessageIcon::kWarning ? "warning"
                                                     : "message";
  out_ << "[" << caption << "] " << kind << ": " << text << std::endl;
  // Nobody can answer a question here: take the answer that goes on
  // without it (No, Cancel, Abort), never one that asks again.
  return EndingAnswer(buttons);
}

int EngineMessageHost::Show(const MessageRequest& request) {
  // A script box with an error icon counts as an error only with OK alone: YesNo with an error
  // icon gives the paused state.
  const bool error = request.icon == MessageIcon::kError &&
                     (!request.from_script || request.buttons == MessageButtons::kOk);
  // The bracket lives until Show returns, covering the whole box.
  TaskbarState::Bracket bracket(taskbar_, error);
  // One atomic read: a Use call made meanwhile affects only later boxes.
  MessageHost* host = host_.load();
  return (host != nullptr ? *host : fallback_).Show(request);
}

}  // namespace kestrawl::ui
