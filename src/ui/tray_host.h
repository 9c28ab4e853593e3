// The setup's tray icon and the hiding of its window into the tray.
//
// A run keeps one tray host: the toolkit that shows its pages provides one
// (the Qt toolkit: a tray icon where the desktop has a notification area),
// and a run without windows (silent, answer files) keeps a WindowlessTray,
// which has no icon and only remembers whether the setup is hidden in the
// tray. The script commands ("System Tray", "MessageBalloon") work on this
// interface alone, so they are testable with a double.
#pragma once

#include <functional>
#include <string>

namespace kestrawl::ui {

enum class BalloonIcon { kInformation, kWarning, kError };

class TrayHost {
 public:
  virtual ~TrayHost() = default;

  // Makes the tray icon visible with `hint` as its tooltip. False when there
  // is no notification area to put it in (the icon stays invisible).
  virtual bool ShowIcon(const std::string& hint) = 0;
  virtual void HideIcon() = 0;
  virtual bool IconVisible() const = 0;
  // A balloon at the visible icon for `milliseconds`; false when it cannot
  // be shown.
  virtual bool ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                           int milliseconds) = 0;

  // Hides the current progress window (when there is one); the setup is
  // then hidden in the tray.
  virtual void HideWindow() = 0;
  // Ends the hiding: a page that waited for it becomes the current window,
  // which is shown, raised, un-minimised and activated.
  virtual void RestoreWindow() = 0;
  virtual bool HiddenInTray() const = 0;

  // Where the host notes what the user did to it (a window minimised into
  // the tray, a click that restored it); none by default.
  void SetTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 protected:
  void Trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

 private:
  std::function<void(const std::string&)> trace_;
};

// No notification area and no window: the icon cannot be shown, hiding
// and restoring only change the state.
class WindowlessTray : public TrayHost {
 public:
  bool ShowIcon(const std::string&) override { return false; }
  void HideIcon() override {}
  bool IconVisible() const override { return false; }
  bool ShowBalloon(const std::string&, const std::string&, BalloonIcon, int) override { return false; }
  void HideWindow() override { hidden_ = true; }
  void RestoreWindow() override { hidden_ = false; }
  bool HiddenInTray() const override { return hidden_; }

 private:
  bool hidden_ = false;
};

}  // namespace kestrawl::ui
