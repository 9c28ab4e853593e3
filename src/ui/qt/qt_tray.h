// The tray icon of the Qt toolkit and the hiding of the page windows into
// it. The icon is a QSystemTrayIcon where the desktop has a notification
// area; elsewhere (the offscreen platform, desktops without one) the icon
// cannot be shown, so nothing is ever hidden.
//
// The current progress window is the page window shown last: kept while a
// non-modal page stays on screen, cleared when a modal page ends or the
// page is hidden. While the setup is hidden in the tray, a page that is to
// be shown waits for the restore; a restore (the script's, a click on the
// icon, a page's close request while the icon is visible) shows it as the
// current window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "ui/tray_host.h"

namespace kestrawl::ui::qt {

class QtTray : public QObject, public TrayHost {
 public:
  QtTray();
  ~QtTray() override;

  // Whether the desktop has a notification area; QSystemTrayIcon's answer
  // unless a test says otherwise.
  void SetAvailability(std::function<bool()> available) { available_ = std::move(available); }

  bool ShowIcon(const std::string& hint) override;
  void HideIcon() override;
  bool IconVisible() const override;
  bool ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override;
  void HideWindow() override;
  void RestoreWindow() override;
  bool HiddenInTray() const override { return hidden_; }

  // --- the page toolkit's part ---
  // Watches a page window: minimised while the icon is visible, it hides
  // into the tray; its close request then restores instead.
  void Watch(QWidget* window);
  // A page window is to be shown: true when it may appear; while hidden in
  // the tray it waits for the restore instead.
  bool PageShowing(QWidget* window);
  // A modal page ended or a page was hidden: it is neither current nor
  // waiting any more.
  void PageEnded(QWidget* window);
  // The icon was clicked (a click or a double click restores).
  void Activated(QSystemTrayIcon::ActivationReason reason);

  QWidget* current_window() const { return current_; }
  QSystemTrayIcon* icon() const { return icon_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> available_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QPointer<QWidget> current_;
  QPointer<QWidget> waiting_;
  bool hidden_ = false;
};

}  // namespace kestrawl::ui::qt
