/*
 * Converts pictures between QImage and the transition's own pixel buffer, and runs a page-to-page
 * effect on Qt windows. ShowWithTransition picks the effect kind from the transition's variables.
 * When there is no effect, or no visible previous window distinct from the next one, it only shows
 * and focuses the next window. Otherwise it shows the next window fully transparent and lets
 * Animate paint frames over the previous window. It then moves the new window to the old window's
 * position and makes it opaque. HideAfterTransition is the matching exit for the window that gave
 * way.
 */
#include "ui/qt/page_transition_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kestrawl::ui::qt {
namespace {

// Covers the previous page while the effect runs and paints the frame.
class FrameOverlay : public QWidget {
 public:
  // The overlay is a child of the previous page's window and ignores the mouse, so clicks pass to
  // whatever lies beneath it.
  explicit FrameOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kestrawlTransitionFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void SetFrame(const QImage& frame) { frame_ = frame; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The frame is drawn unscaled at the origin; Animate gives each frame the grab's device pixel
    // ratio, so a high-DPI grab still covers the logical size.
    painter.drawImage(QPointF(0, 0), frame_);
  }

 private:
  QImage frame_;
};

// Uses a steady clock, so changes to the wall clock do not stretch or cut short an effect.
int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Focus(QWidget* window) {
  window->raise();
  window->activateWindow();
}

// Shows the window; without activating it when `background`.
void ShowWindow(QWidget* window, bool background) {
  if (!background) {
    window->show();
    Focus(window);
    return;
  }
  // The show-without-activating attribute is set only for this one show and restored afterwards,
  // so later shows of the window behave as before.
  const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, was);
}

// Runs the steps of the effect on the previous page's window.
void Animate(QWidget* previous, QWidget* next, TransitionKind kind, int64_t duration,
             const TransitionFrames& frames) {
  // Pages laid out as shown (tab pages lay out their sheets on showing).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The QImage is kept, not only its converted form, because its device pixel ratio is applied to
  // every composed frame.
  const QImage before_picture = previous->grab().toImage();
  const TransitionImage before = FromQImage(before_picture);
  const TransitionImage after = FromQImage(next->grab().toImage());
  // If either grab is empty (for example a window of zero size), nothing is hidden or painted; the
  // caller still moves the new window and makes it opaque.
  if (before.empty() || after.empty()) return;

  // QPointer turns null if a child is deleted while events are processed between frames, so the
  // restore loop skips it.
  std::vector<QPointer<QWidget>> hidden;
  for (QWidget* child : previous->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Only visible, non-window direct children are hidden, so a control that was already hidden
    // stays hidden afterwards.
    if (child->isWindow() || !child->isVisible()) continue;
    child->hide();
    hidden.emplace_back(child);
  }
  auto* overlay = new FrameOverlay(previous);
  overlay->setGeometry(previous->rect());
  overlay->show();
  overlay->raise();

  const QScreen* screen = previous->screen();
  // With no screen the refresh rate passed is 0.0, and TransitionFramePeriod decides the pause.
  const int period = TransitionFramePeriod(screen != nullptr ? screen->refreshRate() : 0.0);
  const int64_t start = NowMilliseconds();
  // t starts at start+1, so the first frame already has x > 0. Each later pass reads the clock
  // again, and the loop ends once more than `duration` ms have passed. For example, with duration
  // 400, a pass 100 ms in gives x = 0.25 before easing.
  for (int64_t t = start + 1; t <= start + duration; t = NowMilliseconds()) {
    const double x = std::min(1.0, static_cast<double>(t - start) / static_cast<double>(duration));
    QImage frame = ToQImage(ComposeFrame(before, after, kind, TransitionEasing(x)));
    frame.setDevicePixelRatio(before_picture.devicePixelRatio());
    overlay->SetFrame(frame);
    overlay->repaint();
    // The hook sees each frame after it has been painted on the overlay.
    if (frames) frames(frame);
    // The frame reaches the display (and other windows keep painting); what
    // the user does waits until the new page is up.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (period > 0) std::this_thread::sleep_for(std::chrono::milliseconds(period));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The overlay is removed before the children return, so the restored controls are not covered.
  delete overlay;
  for (const QPointer<QWidget>& child : hidden) {
    if (child != nullptr) child->show();
  }
}

}  // namespace

// Converts to ARGB32 and copies row by row through constScanLine, so QImage's own row stride is
// never assumed.
TransitionImage FromQImage(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TransitionImage out(argb.width(), argb.height());
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(&out.At(0, y), argb.constScanLine(y), static_cast<size_t>(out.width) * sizeof(uint32_t));
  }
  return out;
}

// An empty buffer gives a null QImage rather than one of zero size.
QImage ToQImage(const TransitionImage& image) {
  if (image.empty()) return QImage();
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    const size_t row = static_cast<size_t>(image.width);
    std::memcpy(out.scanLine(y), image.pixels.data() + static_cast<size_t>(y) * row, row * sizeof(uint32_t));
  }
  return out;
}

bool ShowWithTransition(QWidget* previous, QWidget* next, const wizard::PageTransition& transition,
                        const TransitionFrames& frames) {
  const TransitionKind kind = TransitionKindOf(transition.fx, transition.wizard);
  if (previous == nullptr || previous == next || !previous->isVisible() || kind == TransitionKind::kNone) {
    // Restores full opacity in case an earlier call left the window transparent.
    if (next->windowOpacity() != 1.0) next->setWindowOpacity(1.0);  // a page hidden transparent
    next->show();
    Focus(next);
    return false;
  }
  // The old position is read before anything else moves, because the new window takes it after the
  // effect.
  const QPoint position = previous->pos();
  // The new window is shown transparent, so it does not hide the frames painted on the old one.
  next->setWindowOpacity(0.0);
  ShowWindow(next, TransitionInBackground(transition.fx_ground));
  const int64_t duration = TransitionDuration(transition.fx_time);
  // A duration of 0 skips the frames, yet the function still returns true.
  if (duration > 0) Animate(previous, next, kind, duration, frames);
  next->move(position);
  next->setWindowOpacity(1.0);
  Focus(next);
  return true;
}

void HideAfterTransition(QWidget* window, const wizard::PageTransition& transition) {
  if (TransitionKindOf(transition.fx, transition.wizard) == TransitionKind::kNone) {
    window->hide();
    return;
  }
  // Going transparent before hiding means the old window does not flash above the page that
  // replaced it; opacity is restored once it is hidden.
  window->setWindowOpacity(0.0);
  window->hide();
  window->setWindowOpacity(1.0);
}

}  // namespace kestrawl::ui::qt
