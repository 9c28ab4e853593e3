// A test hook that plays a user on the real page windows: with
// KESTRAWL_TEST_UI_DRIVER=FILE in the environment, each modal page runs the
// file's next actions on its widgets, as clicks and typing would:
//
//   page welcome.dfm          the page now shown must be this one
//   type Folder C:\Apps       replace an edit's text, as typed
//   click Next                click a button, check box or radio button
//   scroll License end        scroll a viewer to its end
//   answer yes                the next question box is answered Yes (or no)
//   pick C:\Apps              the next folder picker chooses this folder
//   close                     the window's close button
//   screenshot /tmp/p.png     a picture of the page (a host path)
//   frames /tmp/frames        the next page shown writes each frame of its
//                             transition as /tmp/frames/frame-000.png,
//                             frame-001.png, ... (the folder is made with
//                             the first frame: none when no effect runs)
//
// Actions run until one of them ends the page. A step that cannot be done
// (another page, no such control) is reported on the error stream and ends
// the process with exit code 70, so a test sees it at once.
#pragma once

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

  // What a "frames" step asked the next page shown to do with the frames
  // of its transition: write them to files. Empty without such a step; the
  // step is used up by the call.
  std::function<void(const QImage& frame)> TakeFrameRecorder();

 private:
  explicit UiDriver(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  [[noreturn]] void Fail(const std::string& message) const;

  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string frames_folder_;  // from a "frames" step, until the next page is shown
};

}  // namespace kestrawl::ui::qt
