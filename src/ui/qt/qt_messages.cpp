/*
 * Maps a MessageRequest to a QMessageBox icon and standard buttons, runs the box modally, and
 * turns the clicked button back into an answer code. BoxButtons and BoxAnswer must agree:
 * BoxAnswer rejects any button that is not in BoxButtons' set. In the task dialog form, the Cancel
 * and Close answers come from TaskDialogAnswer. Show parents the box on the window the owner
 * callback returns, and under a test driver lets the driver play the box.
 */
#include "ui/qt/qt_messages.h"

#include <QAbstractButton>
#include <QTimer>

#include "ui/qt/ui_driver.h"

namespace kestrawl::ui::qt {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError: return QMessageBox::Critical;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kQuestion: return QMessageBox::Question;
    // kNone falls through to NoIcon below.
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox::StandardButtons BoxButtons(const MessageRequest& r) {
  using B = QMessageBox;
  switch (r.buttons) {
    case MessageButtons::kOk: return B::Ok;
    case MessageButtons::kOkCancel: return B::Ok | B::Cancel;
    case MessageButtons::kYesNo: return B::Yes | B::No;
    case MessageButtons::kYesNoCancel: return B::Yes | B::No | B::Cancel;
    case MessageButtons::kRetryCancel: return B::Retry | B::Cancel;
    case MessageButtons::kAbortRetryIgnore:
      // The task dialog form of abort-retry-ignore shows Cancel, Retry and Close instead of Abort,
      // Retry and Ignore.
      return r.task_dialog ? B::Cancel | B::Retry | B::Close : B::Abort | B::Retry | B::Ignore;
    case MessageButtons::kYesNoCancelToAll: return B::Yes | B::YesToAll | B::No | B::NoToAll | B::Cancel;
  }
  // Reached only for a value outside the enumeration; a single Ok button.
  return B::Ok;
}

int BoxAnswer(const MessageRequest& r, QMessageBox::StandardButton clicked) {
  // A button outside the request's set gives kNone; for example, Close on a kOk request.
  if ((BoxButtons(r) & clicked) == 0) return answer::kNone;
  switch (clicked) {
    case QMessageBox::Ok: return answer::kOk;
    case QMessageBox::Cancel: return r.task_dialog ? TaskDialogAnswer(r.buttons, TaskButton::kCancel) : answer::kCancel;
    case QMessageBox::Abort: return answer::kAbort;
    case QMessageBox::Retry: return answer::kRetry;
    case QMessageBox::Ignore: return answer::kIgnore;
    // Close is in the set only for the task dialog abort-retry-ignore group, so TaskDialogAnswer
    // sees only that group here.
    case QMessageBox::Close: return TaskDialogAnswer(r.buttons, TaskButton::kClose);
    case QMessageBox::Yes: return answer::kYes;
    case QMessageBox::No: return answer::kNo;
    case QMessageBox::YesToAll: return answer::kYesToAll;
    case QMessageBox::NoToAll: return answer::kNoToAll;
    default: return answer::kNone;
  }
}

int QtMessageHost::Show(const MessageRequest& r) {
  QWidget* owner = owner_ ? owner_() : nullptr;
  QMessageBox box(BoxIcon(r.icon), Q(r.caption), Q(r.task_dialog ? r.instruction : r.text), BoxButtons(r), owner);
  if (r.task_dialog) box.setInformativeText(Q(r.text));
  if (UiDriver* driver = UiDriver::FromEnvironment()) {
    // A test plays the user once the box waits.
    QTimer::singleShot(0, &box, [driver, &box] { driver->PlayBox(&box); });
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No recorded button (the box closed without one) gives kNone.
  return clicked == nullptr ? answer::kNone : BoxAnswer(r, box.standardButton(clicked));
}

}  // namespace kestrawl::ui::qt
