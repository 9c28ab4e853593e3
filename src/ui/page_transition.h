// Page transitions: when a wizard page replaces another, the old page's
// picture slides out while the new one slides in, or the two cross-fade.
// This is the toolkit-free part: which effect the script's variables ask
// for, how long it runs, the easing curve, the pause between frames, and
// the composition of one frame from the two pages' pictures. The toolkit
// (ui/qt/page_transition_qt.h) captures the pictures and shows the frames.
//
// The variables, compared as exact text (case-sensitive, no blanks
// trimmed, as the script writes them):
//   FX       "SLIDE" or "FADE"; anything else (also "slide" or empty): none
//   FXTIME   the duration in milliseconds; text that is not a decimal
//            integer (optional '-', digits only, within 32 bits) means 1000;
//            0 or less: no animation steps
//   FXGROUND "BACKGROUND": the new page is shown without being activated
//            until the effect has run
//   WIZARD   a slide runs backwards when it holds "BACK"
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrawl::ui {

// A picture: width x height pixels, row by row from the top left, each
// 0xAARRGGBB with straight (not premultiplied) alpha, as Qt's
// QImage::Format_ARGB32 keeps them.
struct TransitionImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  TransitionImage() = default;
  // A picture of one colour (0x00000000, transparent, by default).
  TransitionImage(int width, int height, uint32_t color = 0);

  bool empty() const { return width <= 0 || height <= 0; }
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }
  uint32_t At(int x, int y) const { return pixels[Index(x, y)]; }
  uint32_t& At(int x, int y) { return pixels[Index(x, y)]; }
};

enum class TransitionKind { kNone, kFade, kSlideForward, kSlideBackward };

// FADE: a cross-fade; SLIDE: a slide, backward when `wizard` is "BACK".
TransitionKind TransitionKindOf(std::string_view fx, std::string_view wizard);
// FXTIME as milliseconds: its integer, else 1000.
int64_t TransitionDuration(std::string_view fx_time);
// FXGROUND: true for "BACKGROUND".
bool TransitionInBackground(std::string_view fx_ground);

// The progress of the effect at the share x (0 to 1) of its time:
// -0.15x + 3.45x^2 - 2.3x^3, kept within 0 and 1 (it dips below 0 just
// after the start and overshoots 1 just before the end).
double TransitionEasing(double x);

// How long to wait after a frame for a screen refreshed `refresh_rate`
// times a second (0 or 1: unknown, taken as 60): 1000 / rate milliseconds,
// cut to whole milliseconds, for rates above 30 and at most 200; 0 for
// others. The animation sleeps 1 millisecond more after every frame.
int TransitionFramePeriod(double refresh_rate);

// One frame at progress p (0 to 1), the size of `previous`: the frame is
// cleared (transparent), then
//   kFade: `previous` drawn with opacity round((1 - p) * 255), then `next`
//          with opacity round(p * 255);
//   kSlideForward: a = -round(W * p) (W: the width of `previous`);
//          `previous` at x offset a, `next` at a + W;
//   kSlideBackward: a = round(W * p); `previous` at a, `next` at a - W;
//   kNone: `previous` as it is.
// Pictures are drawn at y 0, cut off at the frame's edges, with "source
// over" blending. With alphas as shares of 255, a source pixel of alpha sa
// drawn with opacity o covers the destination by s = sa * o; the result
// has alpha a = s + da * (1 - s) and colour (sc * s + dc * da * (1 - s)) / a
// (0 where a is 0), each rounded to the nearest integer. An opaque pixel at
// full opacity is copied as it is.
TransitionImage ComposeFrame(const TransitionImage& previous, const TransitionImage& next, TransitionKind kind,
                             double p);

}  // namespace kestrawl::ui
