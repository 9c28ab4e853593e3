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
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "ui/qt/folder_picker.h"

namespace kestrawl::ui::qt {
namespace {

constexpr int kDriverFailure = 70;

QWidget* FindControl(QWidget* window, const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// Answers the question box on screen, if one is up, with `yes`.
bool AnswerQuestion(bool yes) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return false;
  QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
  if (button == nullptr) return false;
  button->click();
  return true;
}

}  // namespace

UiDriver* UiDriver::FromEnvironment() {
  static std::unique_ptr<UiDriver> driver = []() -> std::unique_ptr<UiDriver> {
    const char* file = std::getenv("KESTRAWL_TEST_UI_DRIVER");
    if (file == nullptr || *file == '\0') return nullptr;
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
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
  std::_Exit(kDriverFailure);
}

std::function<void(const QImage& frame)> UiDriver::TakeFrameRecorder() {
  if (frames_folder_.empty()) return {};
  const QString folder = QString::fromStdString(std::exchange(frames_folder_, std::string()));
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
    const std::string value = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "page") {
      if (QString::fromStdString(rest).compare(QString::fromStdString(page), Qt::CaseInsensitive) != 0)
        Fail("expected the page " + rest + ", but " + page + " is shown");
    } else if (verb == "answer") {
      // The box comes up inside the next step; answer it from the event loop.
      const bool yes = rest == "yes";
      auto* timer = new QTimer(window);
      QObject::connect(timer, &QTimer::timeout, timer, [timer, yes] {
        if (AnswerQuestion(yes)) timer->deleteLater();
      });
      timer->start(10);
    } else if (verb == "pick") {
      // The folder picker comes up inside the next step: choose the folder.
      const QString folder = QString::fromStdString(rest);
      auto* timer = new QTimer(window);
      QObject::connect(timer, &QTimer::timeout, timer, [timer, folder] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != QLatin1String(kFolderPickerName)) return;
        if (auto* path = dialog->findChild<QLineEdit*>(QLatin1String(kFolderPickerPathName))) path->setText(folder);
        dialog->accept();
        timer->deleteLater();
      });
      timer->start(10);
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
          QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), control->mapToGlobal(QPointF(1, 1)),
                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
          QApplication::sendEvent(control, &release);
        }
      } else if (verb == "type") {
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
          edit->setText(QString::fromStdString(value));
          Q_EMIT edit->textEdited(edit->text());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
          memo->setPlainText(QString::fromStdString(value));
        } else {
          Fail(name + " takes no typing");
        }
      } else if (verb == "scroll") {
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        if (area == nullptr) Fail(name + " does not scroll");
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      } else {
        Fail("unknown step: " + line);
      }
    }
    QApplication::processEvents();
  }
}

}  // namespace kestrawl::ui::qt
