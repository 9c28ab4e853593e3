// Page transitions in Qt windows: the new page's window takes the place of
// the one shown before while the old picture slides out and the new one
// slides in, or the two cross-fade (ui/page_transition.h says which effect
// the variables ask for and composes each frame).
//
// The effect runs on the previous page's window: its pictures of both
// pages are taken first (QWidget::grab), its visible child controls are
// hidden and a frame overlay covers it; each frame is composed, painted at
// once, and followed by a pause of one screen refresh (between 30 and 200
// Hz) and 1 millisecond. Afterwards the controls come back, and the new
// page, transparent until then, moves to the previous page's position,
// becomes opaque and gets the focus.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "ui/page_transition.h"
#include "ui/wizard/page_toolkit.h"

namespace kestrawl::ui::qt {

// A picture as the transition composes it (Format_ARGB32), and back.
TransitionImage FromQImage(const QImage& image);
QImage ToQImage(const TransitionImage& image);

// Receives every frame composed (a test hook writes them to files).
using TransitionFrames = std::function<void(const QImage& frame)>;

// Shows `next` in place of `previous` (null when no page is on screen)
// with the effect `transition` asks for. Without a visible previous window,
// with `previous` the same window, or without an effect, `next` is just
// shown and focused. True when an effect was asked for and ran (also one
// of no steps, FXTIME 0, or of no pictures, an empty page).
bool ShowWithTransition(QWidget* previous, QWidget* next, const wizard::PageTransition& transition,
                        const TransitionFrames& frames = {});

// Hides a page's window; transparent first when `transition` asks for an
// effect, so that hiding it from under the page that replaced it does not
// flash. Its opacity is restored once it is hidden.
void HideAfterTransition(QWidget* window, const wizard::PageTransition& transition);

}  // namespace kestrawl::ui::qt
