// Message boxes as Qt windows (offscreen): both forms show their texts and
// buttons over the owner given, and the button clicked comes back as the
// box's code (a task dialog's Cancel and Close as Abort and Ignore in the
// abort-retry-ignore group).
#include "ui/qt/qt_messages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "ui_qt/offscreen_application.h"

namespace kestrawl::ui::qt {
namespace {

// Every request is a warning with both an instruction and a text, so each case can check which of
// the two a form puts in the box's main text and which in its informative text.
MessageRequest Request(MessageButtons buttons, bool task_dialog) {
  MessageRequest r;
  r.caption = "Orbit - Kestrawl Wizard";
  r.instruction = "Copy the samples";
  r.text = "They take 2 MB.";
  r.icon = MessageIcon::kWarning;
  r.buttons = buttons;
  r.task_dialog = task_dialog;
  return r;
}

TEST(QtMessagesTest, ShownBoxesGiveTheCodeOfTheButtonClicked) {
  StartOffscreenApplication();
  QWidget owner;
  owner.show();
  QtMessageHost host([&owner] { return &owner; });
  // Each case gives the buttons the box must show and the one to click; a task dialog's
  // abort-retry-ignore group shows Cancel and Close, and these must still come back as kAbort and
  // kIgnore.
  struct Case {
    MessageButtons buttons;
    bool task_dialog;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton clicked;
    int code;
  } cases[] = {
      {MessageButtons::kAbortRetryIgnore, true, QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::Close,
       QMessageBox::Cancel, answer::kAbort},
      {MessageButtons::kAbortRetryIgnore, true, QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::Close,
       QMessageBox::Close, answer::kIgnore},
      {MessageButtons::kAbortRetryIgnore, false, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
       QMessageBox::Ignore, answer::kIgnore},
      {MessageButtons::kRetryCancel, true, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel,
       answer::kCancel},
      {MessageButtons::kYesNoCancel, false, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No,
       answer::kNo},
      {MessageButtons::kOk, true, QMessageBox::Ok, QMessageBox::Ok, answer::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.clicked));
    const MessageRequest request = Request(c.buttons, c.task_dialog);
    QMessageBox::StandardButtons seen;
    QString text, informative, title;
    QWidget* parent = nullptr;
    // Show runs the box modally and returns only after a click, so the answer has to come from
    // this timer firing inside that modal loop; a tick before the box is the active modal widget
    // does nothing.
    QTimer poll;  // answers the box once it is up
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Stopping first keeps later ticks from clicking again once the box is gone or the next case
      // has begun.
      poll.stop();
      // The box's buttons, texts and owner are read before the click, since the click ends the
      // box.
      seen = box->standardButtons();
      text = box->text();
      informative = box->informativeText();
      title = box->windowTitle();
      parent = box->parentWidget();
      box->button(c.clicked)->click();
    });
    poll.start(10);
    EXPECT_EQ(host.Show(request), c.code);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(title.toStdString(), request.caption);
    EXPECT_EQ(parent, &owner);
    // A task dialog splits the instruction and the text between the two fields; a plain box shows
    // only the text and leaves the informative text empty.
    if (c.task_dialog) {
      EXPECT_EQ(text.toStdString(), "Copy the samples");
      EXPECT_EQ(informative.toStdString(), "They take 2 MB.");
    } else {
      EXPECT_EQ(text.toStdString(), "They take 2 MB.");
      EXPECT_TRUE(informative.isEmpty());
    }
  }
}

}  // namespace
}  // namespace kestrawl::ui::qt
