// A test hook that plays a user on the real page windows: with
// KESTRAWL_TEST_UI_DRIVER=FILE in the environment, each modal page runs the
// file's next actions on its widgets, as clicks and typing would:
//
//   page welcome.dfm          the page now shown must be this one
//   type Folder C:\Apps       replace an edit's text, as typed
//   click Next                click a button, check box or radio button
//   scroll License end        scroll a viewer to its end
//   answer yes                the next message box or question is answered
//                             with this button: ok, cancel, yes, no, retry,
//                             close, abort, ignore, yestoall, notoall
//   screenshot-box /tmp/b.png a picture of the next message box, before
//                             its answer
//   pick C:\Apps              the next folder picker chooses this folder
//   close                     the window's close button
//   screenshot /tmp/p.png     a picture of the page (a host path)
//   progress Bar              wait until the progress bar Bar has moved
//   frames /tmp/frames        the next page shown writes each frame of its
//                             transition as /tmp/frames/frame-000.png,
//                             frame-001.png, ... (the folder is made with
//                             the first frame: none when no effect runs)
//
// A page that stays on screen while the script goes on (not modal) plays
// its section, if the next step names it, from the event loop the engine
// turns while it works: up to the next "page" step.
// Actions run until one of them ends the page. A step that cannot be done
// (another page, no such control) is reported on the error stream and ends
// the process with exit code 70, so a test sees it at once.
//
// The language window, shown before the first page, takes the steps at
// the start of the file: any number of "screenshot FILE" (of the window),
// then one of
//
//   language German           choose this language (letter case ignored)
//                             and press OK
//   cancel                    press Cancel
//   close                     the window's close button
//
// "answer" and "screenshot-box" wait for the next box that comes up. A box
// shown with none of them waiting takes the next steps itself: any number
// of "screenshot FILE" (of the box) or "screenshot-box FILE", then
// "answer BUTTON"; another step there is a failure.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrawl::ui::qt {

class UiDriver {
 public:
  // The driver the environment asks for; null without the hook.
  static UiDriver* FromEnvironment();

  // Plays the actions for the page just shown (file name `page`, window
  // `window`); `ended` tells whether the page has ended.
  void Play(const std::string& page, QWidget* window, const std::function<bool()>& ended);
  // Plays the steps for a page shown without waiting (`page`, `window`).
  void PlayWhileShown(const std::string& page, QWidget* window);
  // Plays the steps for the language window that waits.
  void PlayLanguage(QDialog* window);
  // Plays the steps for a message box that waits (once per box).
  void PlayBox(QMessageBox* box);

  // What a "frames" step asked the next page shown to do with the frames
  // of its transition: write them to files. Empty without such a step; the
  // step is used up by the call.
  std::function<void(const QImage& frame)> TakeFrameRecorder();

 private:
  explicit UiDriver(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  [[noreturn]] void Fail(const std::string& message) const;
  // Queues a step for the next box and makes sure one comes to it.
  void WaitForBox(QWidget* window, const std::string& verb, const std::string& value);
  // Runs one box step; true once the box was answered.
  bool BoxStep(QMessageBox* box, const std::string& verb, const std::string& value);

  std::vector<std::string> lines_;
  size_t next_ = 0;
  // A "progress" step is not met yet: play on later.
  bool waiting_ = false;
  std::string resume_page_;
  std::vector<std::pair<std::string, std::string>> box_steps_;  // verb, value
  QPointer<QTimer> box_poll_;
  std::string frames_folder_;  // from a "frames" step, until the next page is shown
};

}  // namespace kestrawl::ui::qt
