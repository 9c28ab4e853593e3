/*
 * Plays a test script, named by KESTRAWL_TEST_UI_DRIVER, against the Qt pages; each line is a step
 * "verb rest", taken in order through the shared index next_. PlayWhileShown plays the steps from
 * a "page NAME" line up to the next "page" line while that page is up. Steps that wait for
 * something (a progress bar moving, a message box, the folder picker) are retried from timers, so
 * the event loop keeps running. Message box steps queue in box_steps_ and are played by PlayBox,
 * whether a message host hands it the box or a poll finds it. A step that cannot be played ends
 * the process with status 70 and a message on standard error.
 */
#include "ui/qt/ui_driver.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "ui/qt/folder_picker.h"
#include "ui/qt/language_window_qt.h"

namespace kestrawl::ui::qt {
namespace {

constexpr int kDriverFailure = 70;

// Searches all descendants, not only direct children, ignores case and returns the first match, so
// "next" finds a widget named "Next".
QWidget* FindControl(QWidget* window, const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// Marks a message box that is already being played, so the poll and the message host never both
// play it.
constexpr const char* kDrivenProperty = "kestrawlDriven";

// The standard button an "answer" step names; NoButton for another name.
QMessageBox::StandardButton ButtonNamed(const std::string& name) {
  // Matching ignores case, so "YesToAll" and "yestoall" both give YesToAll.
  static const std::pair<const char*, QMessageBox::StandardButton> kButtons[] = {
      {"ok", QMessageBox::Ok},         {"cancel", QMessageBox::Cancel},     {"yes", QMessageBox::Yes},
      {"no", QMessageBox::No},         {"retry", QMessageBox::Retry},       {"close", QMessageBox::Close},
      {"abort", QMessageBox::Abort},   {"ignore", QMessageBox::Ignore},     {"yestoall", QMessageBox::YesToAll},
      {"notoall", QMessageBox::NoToAll}};
  for (const auto& [text, button] : kButtons)
    if (QString::fromStdString(name).compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return button;
  return QMessageBox::NoButton;
}

}  // namespace

UiDriver* UiDriver::FromEnvironment() {
  // Read once per process; an unset or empty variable means no driver, and a file that cannot be
  // read gives a driver with no steps.
  static std::unique_ptr<UiDriver> driver = []() -> std::unique_ptr<UiDriver> {
    const char* file = std::getenv("KESTRAWL_TEST_UI_DRIVER");
    if (file == nullptr || *file == '\0') return nullptr;
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // A trailing '\r' is stripped so CRLF files work; blank lines and '#' lines are dropped, so
      // step numbers in Fail messages count only real steps.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      lines.push_back(line);
    }
    return std::unique_ptr<UiDriver>(new UiDriver(std::move(lines)));
  }();
  return driver.get();
}

void UiDriver::Fail(const std::string& message) const {
  std::cerr << "ui driver: step " << next_ << ": " << message << std::endl;
  // _Exit ends at once without running destructors; endl has already flushed the message.
  std::_Exit(kDriverFailure);
}

std::function<void(const QImage& frame)> UiDriver::TakeFrameRecorder() {
  // The folder is handed out once: exchange empties it, so later calls return an empty function
  // until another "frames" step.
  if (frames_folder_.empty()) return {};
  const QString folder = QString::fromStdString(std::exchange(frames_folder_, std::string()));
  // The counter is shared by the copies of the recorder; the folder is made before the first
  // frame, and files are named frame-000.png, frame-001.png and so on.
  auto count = std::make_shared<int>(0);
  return [this, folder, count](const QImage& frame) {
    if (*count == 0 && !QDir().mkpath(folder)) Fail("cannot make the folder " + folder.toStdString());
    const QString path = folder + QString::asprintf("/frame-%03d.png", (*count)++);
    if (!frame.save(path, "PNG")) Fail("cannot write " + path.toStdString());
  };
}

void UiDriver::Play(const std::string& page, QWidget* window, const std::function<bool()>& ended) {
  while (!ended()) {
    if (next_ >= lines_.size()) Fail("no more steps, and the page " + page + " is still waiting");
    const std::string line = lines_[next_++];
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const size_t second = rest.find(' ');
    const std::string name = rest.substr(0, second);
    // "type Folder /opt/my app" gives verb "type", name "Folder" and value "/opt/my app"; verbs
    // that take one argument use rest, here "Folder /opt/my app".
    const std::string value = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "page") {
      if (QString::fromStdString(rest).compare(QString::fromStdString(page), Qt::CaseInsensitive) != 0)
        Fail("expected the page " + rest + ", but " + page + " is shown");
    } else if (verb == "answer" || verb == "screenshot-box") {
      // The box comes up inside a later step; played from the event loop.
      WaitForBox(window, verb, rest);
    } else if (verb == "pick") {
      // The folder picker comes up inside the next step: choose the folder.
      const QString folder = QString::fromStdString(rest);
      // Parented to the window; every 10 ms it checks for the picker as the active modal dialog,
      // fills in its path, accepts it, and then deletes itself.
      auto* timer = new QTimer(window);
      QObject::connect(timer, &QTimer::timeout, timer, [timer, folder] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != QLatin1String(kFolderPickerName)) return;
        if (auto* path = dialog->findChild<QLineEdit*>(QLatin1String(kFolderPickerPathName))) path->setText(folder);
        dialog->accept();
        timer->deleteLater();
      });
      timer->start(10);
    } else if (verb == "progress") {
      auto* bar = qobject_cast<QProgressBar*>(FindControl(window, rest));
      if (bar == nullptr) Fail("the page " + page + " has no progress bar " + rest);
      if (!window->isVisible()) Fail("the page " + page + " went away before its progress bar " + rest + " moved");
      // A bar whose range is empty or whose value is still at its minimum has not moved: the step
      // is put back and waiting_ makes PlayWhileShown try again after 50 ms.
      if (bar->maximum() == bar->minimum() || bar->value() <= bar->minimum()) {
        --next_;
        waiting_ = true;
        return;
      }
    } else if (verb == "close") {
      window->close();
    } else if (verb == "frames") {
      frames_folder_ = rest;
    } else if (verb == "screenshot") {
      if (!window->grab().save(QString::fromStdString(rest), "PNG")) Fail("cannot write " + rest);
    } else {
      QWidget* control = FindControl(window, name);
      if (control == nullptr) Fail("the page " + page + " has no control " + name);
      if (verb == "click") {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
          if (!button->isEnabled()) Fail(name + " is disabled");
          button->click();
        } else {
          // Controls that are not buttons get only a left-button release at their point (1,1).
          QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), control->mapToGlobal(QPointF(1, 1)),
                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
          QApplication::sendEvent(control, &release);
        }
      } else if (verb == "type") {
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
          edit->setText(QString::fromStdString(value));
          // setText does not emit textEdited, so it is emitted here and the handlers for user
          // edits run.
          Q_EMIT edit->textEdited(edit->text());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
          memo->setPlainText(QString::fromStdString(value));
        } else {
          Fail(name + " takes no typing");
        }
      } else if (verb == "scroll") {
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        if (area == nullptr) Fail(name + " does not scroll");
        // Scrolls to the bottom.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      } else {
        Fail("unknown step: " + line);
      }
    }
    // Lets the effects of each step run before ended() is checked again.
    QApplication::processEvents();
  }
}

void UiDriver::PlayWhileShown(const std::string& page, QWidget* window) {
  // A fresh call plays only if the next step is "page NAME" for this page, and it takes that line;
  // a resumed call skips this because its page line was taken already.
  if (resume_page_ != page) {
    if (next_ >= lines_.size() || QString::fromStdString(lines_[next_])
                                          .compare(QString::fromStdString("page " + page), Qt::CaseInsensitive) != 0)
      return;
    ++next_;
  }
  resume_page_.clear();
  // Stops at the end of the script or at the next "page " line, which is left for the next page.
  Play(page, window, [this] { return next_ >= lines_.size() || lines_[next_].rfind("page ", 0) == 0; });
  if (waiting_) {
    waiting_ = false;
    resume_page_ = page;
    // The window is the timer's context, so the retry is dropped if the window is deleted.
    QTimer::singleShot(50, window, [this, page, window] { PlayWhileShown(page, window); });
  }
}

void UiDriver::PlayLanguage(QDialog* window) {
  // Screenshots repeat; exactly one other step (a choice, cancel or close) is played, and then the
  // window is left to react.
  for (;;) {
    if (next_ >= lines_.size()) Fail("no more steps, and the language window waits");
    const std::string line = lines_[next_++];
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (verb == "screenshot") {
      if (!window->grab().save(QString::fromStdString(rest), "PNG")) Fail("cannot write " + rest);
      continue;
    }
    if (verb == "language") {
      auto* list = window->findChild<QComboBox*>(QLatin1String(kLanguageListName));
      // MatchFixedString compares the whole text and ignores case.
      const int index = list == nullptr ? -1 : list->findText(QString::fromStdString(rest), Qt::MatchFixedString);
      if (index < 0) Fail("the language window does not offer " + rest);
      list->setCurrentIndex(index);
      window->findChild<QPushButton*>(QLatin1String(kLanguageOkName))->click();
    } else if (verb == "cancel") {
      window->findChild<QPushButton*>(QLatin1String(kLanguageCancelName))->click();
    } else if (verb == "close") {
      window->close();
    } else {
      Fail("the language window waits; the step is " + line);
    }
    return;
  }
}

void UiDriver::WaitForBox(QWidget* window, const std::string& verb, const std::string& value) {
  // An answer is checked against the button names when its step is read, not when the box appears.
  if (verb == "answer" && ButtonNamed(value) == QMessageBox::NoButton) Fail("no such button: " + value);
  box_steps_.emplace_back(verb, value);
  // A single poll serves all later box steps.
  if (box_poll_) return;
  // Boxes shown by the message host come to PlayBox themselves; this finds
  // the others (the page's cancel question).
  box_poll_ = new QTimer(window);
  QObject::connect(box_poll_, &QTimer::timeout, box_poll_, [this] {
    if (box_steps_.empty()) return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) PlayBox(box);
  });
  box_poll_->start(10);
}

bool UiDriver::BoxStep(QMessageBox* box, const std::string& verb, const std::string& value) {
  if (verb == "screenshot" || verb == "screenshot-box") {
    if (!box->grab().save(QString::fromStdString(value), "PNG")) Fail("cannot write " + value);
    return false;
  }
  if (verb != "answer") Fail("a message box (" + box->windowTitle().toStdString() + ") waits; the step is " + verb);
  QAbstractButton* button = box->button(ButtonNamed(value));
  if (button == nullptr) Fail("the message box " + box->windowTitle().toStdString() + " has no button " + value);
  button->click();
  return true;
}

// PlayBox plays the queued steps first and then reads further lines from the script until one of
// them answers the box.
void UiDriver::PlayBox(QMessageBox* box) {
  // A box that is already being played is left alone.
  if (box->property(kDrivenProperty).toBool()) return;
  box->setProperty(kDrivenProperty, true);
  while (!box_steps_.empty()) {
    const auto [verb, value] = box_steps_.front();
    box_steps_.erase(box_steps_.begin());
    // BoxStep is true once a button was clicked; after a screenshot the box stays up and the next
    // step is played.
    if (BoxStep(box, verb, value)) return;
  }
  for (;;) {
    // Once the queue is used up without an answer, the script's next lines are read, so a box that
    // is up can be shot and answered by later steps.
    if (next_ >= lines_.size()) Fail("no more steps, and the message box " + box->windowTitle().toStdString() + " waits");
    const std::string line = lines_[next_++];
    const size_t blank = line.find(' ');
    if (BoxStep(box, line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1))) return;
  }
}

}  // namespace kestrawl::ui::qt
