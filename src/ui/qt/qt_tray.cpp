/*
 * Runs the tray for the Qt pages: a QSystemTrayIcon made on the first ShowIcon, balloon messages
 * through it, and the hiding and restoring of page windows. Three fields are shared by all of
 * this: current_ (the page window on screen), waiting_ (a page that asked to show while hidden)
 * and hidden_. The page toolkit calls Watch for each window, PageShowing before it shows a page
 * and PageEnded afterwards. The event filter turns a minimise into hiding in the tray and a close
 * into a restore, but only while the icon is visible.
 */
#include "ui/qt/qt_tray.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QTimer>

#include "ui/qt/control_properties.h"

namespace kestrawl::ui::qt {
namespace {

// Line breaks as Qt shows them.
QString Lines(const std::string& text) {
  QString out = ToQString(text);
  // For example "a\r\nb" becomes "a\nb"; a lone '\r' is left as it is.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

void BringUp(QWidget* window) {
  // Clears only the minimised flag, so a window that was maximised before comes back maximised.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

// The availability check asks Qt on each call, so a notification area that appears later is seen
// by the next ShowIcon.
QtTray::QtTray() : available_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

QtTray::~QtTray() = default;

bool QtTray::ShowIcon(const std::string& hint) {
  if (!available_()) return false;
  if (icon_ == nullptr) {
    QIcon picture = QApplication::windowIcon();
    // Falls back to the style's computer icon when the application has no window icon, so the tray
    // icon has a picture.
    if (picture.isNull()) picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    icon_ = std::make_unique<QSystemTrayIcon>(picture);
    // The icon is made once and kept, so this connection is made once; later calls only set the
    // tooltip and show it again.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtTray::Activated);
  }
  icon_->setToolTip(ToQString(hint));
  icon_->show();
  // Reports what Qt says after show rather than assuming the icon appeared.
  return icon_->isVisible();
}

void QtTray::HideIcon() {
  if (icon_ != nullptr) icon_->hide();
}

bool QtTray::IconVisible() const { return icon_ != nullptr && icon_->isVisible(); }

bool QtTray::ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) {
  if (!IconVisible()) return false;
  const QSystemTrayIcon::MessageIcon kind = icon == BalloonIcon::kWarning ? QSystemTrayIcon::Warning
                                            : icon == BalloonIcon::kError ? QSystemTrayIcon::Critical
                                                                          : QSystemTrayIcon::Information;
  icon_->showMessage(Lines(title), Lines(text), kind, milliseconds);
  return true;
}

void QtTray::HideWindow() {
  if (current_ != nullptr) current_->hide();
  // Set even when no window is current, so a page shown later waits for the restore.
  hidden_ = true;
}

void QtTray::RestoreWindow() {
  hidden_ = false;
  // A page that waited while hidden becomes the current one, and exchange clears waiting_ so it is
  // taken only once.
  if (waiting_ != nullptr) current_ = std::exchange(waiting_, nullptr);
  if (current_ != nullptr) BringUp(current_);
}

void QtTray::Watch(QWidget* window) { window->installEventFilter(this); }

bool QtTray::PageShowing(QWidget* window) {
  if (hidden_) {
    // Only the latest waiting page is kept; an earlier one is replaced.
    waiting_ = window;
    return false;
  }
  current_ = window;
  return true;
}

void QtTray::PageEnded(QWidget* window) {
  if (current_ == window) current_ = nullptr;
  if (waiting_ == window) waiting_ = nullptr;
}

void QtTray::Activated(QSystemTrayIcon::ActivationReason reason) {
  // Other activations, such as the context menu or a middle click, are ignored.
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
  Trace("restored by a click on the icon");
  RestoreWindow();
}

bool QtTray::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWidget*>(watched);
  // Without a visible icon there is nothing to restore from, so minimise and close behave as
  // usual.
  if (window == nullptr || !IconVisible()) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::WindowStateChange && window->isMinimized()) {
    // The minimised page goes into the tray and comes back from there.
    current_ = window;
    hidden_ = true;
    Trace("window minimised into the tray");
    // Hidden once the window system has finished minimising it.
    QTimer::singleShot(0, window, [this, window] {
      if (hidden_ && current_ == window) window->hide();
    });
  } else if (event->type() == QEvent::Close) {
    // With the icon visible, closing a page brings the setup back instead
    // of asking to cancel.
    event->ignore();
    Trace("restored by a close request");
    RestoreWindow();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrawl::ui::qt
