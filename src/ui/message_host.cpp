#include "ui/message_host.h"

namespace kestrawl::ui {

int ConsoleMessageHost::ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                                    MessageButtons buttons) {
  std::lock_guard<std::mutex> lock(mu_);
  const char* kind = icon == MessageIcon::kError     ? "error"
                     : icon == MessageIcon::kWarning ? "warning"
                                                     : "message";
  out_ << "[" << caption << "] " << kind << ": " << text << std::endl;
  // Nobody can answer a question here: take the answer that goes on
  // without it (No, Cancel, Abort), never one that asks again.
  switch (buttons) {
    case MessageButtons::kOk:
      return answer::kOk;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
    case MessageButtons::kRetryCancel:
      return answer::kCancel;
    case MessageButtons::kYesNo:
      return answer::kNo;
    case MessageButtons::kAbortRetryIgnore:
      return answer::kAbort;
    case MessageButtons::kYesNoCancelToAll:
      return answer::kNo;
  }
  return answer::kOk;
}

}  // namespace kestrawl::ui
