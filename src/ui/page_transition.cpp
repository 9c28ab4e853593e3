/*
 * Builds the frames of an animated change between two wizard pages. The FX settings strings are
 * read into a kind, a duration in milliseconds and a background flag, TransitionEasing shapes the
 * share of time gone, and TransitionFramePeriod gives the pause between frames. ComposeFrame draws
 * the previous and next page images into a new frame at that share, faded or slid sideways,
 * through Draw, which clips to the frame, and Blend, which lays one ARGB pixel (alpha in the top
 * byte) over another.
 */
#include "ui/page_transition.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"

namespace kestrawl::ui {
namespace {

// Used when the time text does not read as an int32, such as "" or "fast".
constexpr int64_t kDefaultDuration = 1000;

// Draws `src` with `opacity` (0 to 255) over `dst`, as ComposeFrame says.
void Blend(uint32_t& dst, uint32_t src, int opacity) {
  const uint32_t src_alpha = src >> 24;
  if (opacity >= 255 && src_alpha == 255) {
    dst = src;
    return;
  }
  // Source-over mixing: an opaque pixel at opacity 128 over an opaque one gives s about 0.502 and
  // a of 1, so each channel is 0.502 of source plus 0.498 of destination.
  const double s = (src_alpha / 255.0) * (opacity / 255.0);
  if (s <= 0.0) return;
  const double da = (dst >> 24) / 255.0;
  const double a = s + da * (1.0 - s);
  if (a <= 0.0) {
    dst = 0;
    return;
  }
  uint32_t out = static_cast<uint32_t>(std::clamp<long>(std::lround(a * 255.0), 0, 255)) << 24;
  for (const int shift : {16, 8, 0}) {
    const double sc = (src >> shift) & 0xFF;
    const double dc = (dst >> shift) & 0xFF;
    const double c = (sc * s + dc * da * (1.0 - s)) / a;
    out |= static_cast<uint32_t>(std::clamp<long>(std::lround(c), 0, 255)) << shift;
  }
  dst = out;
}

// Draws `image` into `frame` with its left edge at `left`, cut off at the
// frame's edges.
void Draw(TransitionImage& frame, const TransitionImage& image, int64_t left, int opacity) {
  if (image.empty() || opacity <= 0) return;
  // Clipped to the frame: width 100 with left -30 draws x 0 to 69 from image columns 30 to 99.
  const int64_t from = std::max<int64_t>(0, left);
  const int64_t to = std::min<int64_t>(frame.width, left + image.width);
  const int rows = std::min(frame.height, image.height);
  for (int y = 0; y < rows; ++y) {
    for (int64_t x = from; x < to; ++x) {
      Blend(frame.At(static_cast<int>(x), y), image.At(static_cast<int>(x - left), y), opacity);
    }
  }
}

// A share of 0.5 rounds to 128.
int Opacity(double share) { return static_cast<int>(std::clamp<long>(std::lround(share * 255.0), 0, 255)); }

}  // namespace

// Negative sizes become 0, giving an empty image.
TransitionImage::TransitionImage(int width, int height, uint32_t color)
    : width(std::max(0, width)),
      height(std::max(0, height)),
      pixels(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)), color) {}

TransitionKind TransitionKindOf(std::string_view fx, std::string_view wizard) {
  if (fx == "FADE") return TransitionKind::kFade;
  // Matching is exact and case-sensitive; "SLIDE" slides backward only with wizard "BACK".
  if (fx == "SLIDE") return wizard == "BACK" ? TransitionKind::kSlideBackward : TransitionKind::kSlideForward;
  return TransitionKind::kNone;
}

int64_t TransitionDuration(std::string_view fx_time) {
  return base::ParseInteger<int32_t>(fx_time).value_or(kDefaultDuration);
}

bool TransitionInBackground(std::string_view fx_ground) { return fx_ground == "BACKGROUND"; }

double TransitionEasing(double x) {
  const double p = -0.15 * x + 3.45 * x * x - 2.3 * x * x * x;
  // The curve gives 0 at 0, 0.5 at 0.5 and 1 at 1; it dips below 0 just after 0, where it is held
  // at 0.
  if (!(p > 0.0)) return 0.0;  // also for a share that is not a number
  return std::min(p, 1.0);
}

int TransitionFramePeriod(double refresh_rate) {
  // 0 or 1 reads as 60 Hz; 60 gives 16 ms, 144 gives 6, and rates outside 30 to 200 give 0.
  const double rate = refresh_rate == 0.0 || refresh_rate == 1.0 ? 60.0 : refresh_rate;
  if (!(rate > 30.0 && rate <= 200.0)) return 0;
  return static_cast<int>(1000.0 / rate);
}

TransitionImage ComposeFrame(const TransitionImage& previous, const TransitionImage& next, TransitionKind kind,
                             double p) {
  p = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
  // The frame takes the previous page's size; an empty one comes back at once.
  TransitionImage frame(previous.width, previous.height);
  if (frame.empty()) return frame;
  const int64_t width = previous.width;
  // Width 400 at share 0.25 gives a shift of 100 pixels.
  const int64_t shift = std::llround(static_cast<double>(width) * p);
  switch (kind) {
    case TransitionKind::kNone:
      // Without a transition only the previous page is drawn, whatever the share.
      Draw(frame, previous, 0, 255);
      break;
    case TransitionKind::kFade:
      Draw(frame, previous, 0, Opacity(1.0 - p));
      Draw(frame, next, 0, Opacity(p));
      break;
    case TransitionKind::kSlideForward:
      // Forward: the previous page leaves to the left while the next enters from the right edge,
      // reaching 0 at share 1; backward mirrors it.
      Draw(frame, previous, -shift, 255);
      Draw(frame, next, -shift + width, 255);
      break;
    case TransitionKind::kSlideBackward:
      Draw(frame, previous, shift, 255);
      Draw(frame, next, shift - width, 255);
      break;
  }
  return frame;
}

}  // namespace kestrawl::ui
