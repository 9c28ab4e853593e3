// Page transitions, the toolkit-free part: the effect the variables ask for
// (exact text), the duration, the easing curve, the pause between frames,
// and frames composed from solid-colour pictures, so each pixel is exact.
#include "ui/page_transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrawl::ui {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// The colours of row `y` from left to right, one letter each: R red, B
// blue, . transparent, ? anything else.
std::string Row(const TransitionImage& frame, int y = 0) {
  std::string row;
  for (int x = 0; x < frame.width; ++x) {
    const uint32_t c = frame.At(x, y);
    row += c == kRed ? 'R' : c == kBlue ? 'B' : c == 0 ? '.' : '?';
  }
  return row;
}

TEST(PageTransitionTest, TheKindComesFromFxAndTheWizardResultComparedAsExactText) {
  const struct {
    const char* fx;
    const char* wizard;
    TransitionKind kind;
  } cases[] = {
      {"SLIDE", "NEXT", TransitionKind::kSlideForward},
      {"SLIDE", "", TransitionKind::kSlideForward},
      {"SLIDE", "BACK", TransitionKind::kSlideBackward},
      {"SLIDE", "back", TransitionKind::kSlideForward},  // only "BACK" runs backwards
      {"FADE", "NEXT", TransitionKind::kFade},
      {"FADE", "BACK", TransitionKind::kFade},
      {"", "NEXT", TransitionKind::kNone},
      {"NONE", "BACK", TransitionKind::kNone},
      {"slide", "NEXT", TransitionKind::kNone},  // exact text: lower case is no effect
      {"Fade", "NEXT", TransitionKind::kNone},
      {" SLIDE", "NEXT", TransitionKind::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fx) + "/" + c.wizard);
    EXPECT_EQ(TransitionKindOf(c.fx, c.wizard), c.kind);
  }
  EXPECT_TRUE(TransitionInBackground("BACKGROUND"));
  EXPECT_FALSE(TransitionInBackground("background"));
  EXPECT_FALSE(TransitionInBackground(""));
}

TEST(PageTransitionTest, TheDurationIsFxTimeAsAnIntegerElseOneSecond) {
  EXPECT_EQ(TransitionDuration("300"), 300);
  EXPECT_EQ(TransitionDuration("0"), 0);
  EXPECT_EQ(TransitionDuration("-5"), -5);  // an integer: no animation steps
  EXPECT_EQ(TransitionDuration("2147483647"), 2147483647);
  for (const char* text : {"abc", "", "12ms", " 300", "1.5", "99999999999", "+300"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TransitionDuration(text), 1000);
  }
}

TEST(PageTransitionTest, TheEasingCurveIsKeptWithinZeroAndOne) {
  EXPECT_EQ(TransitionEasing(0.0), 0.0);
  EXPECT_EQ(TransitionEasing(1.0), 1.0);
  EXPECT_DOUBLE_EQ(TransitionEasing(0.5), 0.5);
  EXPECT_DOUBLE_EQ(TransitionEasing(0.25), -0.0375 + 0.215625 - 0.0359375);
  // The curve dips below 0 just after the start and overshoots 1 just
  // before the end: both are clamped.
  EXPECT_LT(-0.15 * 0.01 + 3.45 * 0.0001 - 2.3 * 0.000001, 0.0);
  EXPECT_EQ(TransitionEasing(0.01), 0.0);
  EXPECT_GT(-0.15 * 0.98 + 3.45 * 0.98 * 0.98 - 2.3 * 0.98 * 0.98 * 0.98, 1.0);
  EXPECT_EQ(TransitionEasing(0.98), 1.0);
  EXPECT_EQ(TransitionEasing(std::nan("")), 0.0);
}

TEST(PageTransitionTest, TheFramePeriodFollowsTheRefreshRateBetween30And200) {
  EXPECT_EQ(TransitionFramePeriod(60.0), 16);
  EXPECT_EQ(TransitionFramePeriod(0.0), 16);  // unknown: 60
  EXPECT_EQ(TransitionFramePeriod(1.0), 16);
  EXPECT_EQ(TransitionFramePeriod(144.0), 6);
  EXPECT_EQ(TransitionFramePeriod(200.0), 5);
  EXPECT_EQ(TransitionFramePeriod(30.5), 32);
  EXPECT_EQ(TransitionFramePeriod(30.0), 0);
  EXPECT_EQ(TransitionFramePeriod(240.0), 0);
  EXPECT_EQ(TransitionFramePeriod(-60.0), 0);
}

TEST(PageTransitionTest, AForwardSlideMovesThePreviousPageOutToTheLeft) {
  const TransitionImage previous(10, 2, kRed), next(10, 2, kBlue);
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideForward, 0.0)), "RRRRRRRRRR");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideForward, 0.5)), "RRRRRBBBBB");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideForward, 0.26)), "RRRRRRRBBB");  // round(2.6)
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideForward, 1.0)), "BBBBBBBBBB");
  const TransitionImage frame = ComposeFrame(previous, next, TransitionKind::kSlideForward, 0.5);
  EXPECT_EQ(frame.width, 10);
  EXPECT_EQ(frame.height, 2);
  EXPECT_EQ(Row(frame, 1), "RRRRRBBBBB");
}

TEST(PageTransitionTest, ABackwardSlideMovesThePreviousPageOutToTheRight) {
  const TransitionImage previous(10, 2, kRed), next(10, 2, kBlue);
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideBackward, 0.0)), "RRRRRRRRRR");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideBackward, 0.5)), "BBBBBRRRRR");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideBackward, 0.26)), "BBBRRRRRRR");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kSlideBackward, 1.0)), "BBBBBBBBBB");
}

TEST(PageTransitionTest, PicturesOfOtherSizesAreCutAtTheFramesEdges) {
  // The frame has the previous picture's size; the next one is drawn from
  // the top, where it fits.
  const TransitionImage previous(10, 3, kRed), next(4, 2, kBlue);
  const TransitionImage frame = ComposeFrame(previous, next, TransitionKind::kSlideForward, 0.8);
  EXPECT_EQ(frame.width, 10);
  EXPECT_EQ(frame.height, 3);
  EXPECT_EQ(Row(frame, 0), "RRBBBB....");
  EXPECT_EQ(Row(frame, 2), "RR........");
  EXPECT_TRUE(ComposeFrame(TransitionImage(), next, TransitionKind::kFade, 0.5).empty());
}

TEST(PageTransitionTest, ACrossFadeBlendsThePicturesWithOpposedOpacities) {
  const TransitionImage previous(3, 1, kRed), next(3, 1, kBlue);
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kFade, 0.0)), "RRR");
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kFade, 1.0)), "BBB");
  // p = 0.5: both at opacity round(127.5) = 128 on a cleared frame. Red
  // covers it by 128/255; blue then covers by s = 128/255, so alpha =
  // s + (128/255)(1 - s) = 191.75/255 and red = 255 * (128/255)(127/255) /
  // (191.75/255) = 84.8, blue = 255 * s / (191.75/255) = 170.2.
  EXPECT_EQ(ComposeFrame(previous, next, TransitionKind::kFade, 0.5).At(1, 0), 0xC05500AAu);
  // p = 0.2: red at round(204) = 204, blue at round(51) = 51.
  const uint32_t c = ComposeFrame(previous, next, TransitionKind::kFade, 0.2).At(0, 0);
  const double s = 51.0 / 255.0, da = 204.0 / 255.0, a = s + da * (1 - s);
  EXPECT_EQ(c >> 24, static_cast<uint32_t>(std::lround(a * 255)));
  EXPECT_EQ((c >> 16) & 0xFF, static_cast<uint32_t>(std::lround(255 * da * (1 - s) / a)));
  EXPECT_EQ((c >> 8) & 0xFF, 0u);
  EXPECT_EQ(c & 0xFF, static_cast<uint32_t>(std::lround(255 * s / a)));
}

TEST(PageTransitionTest, NoEffectGivesThePreviousPicture) {
  const TransitionImage previous(4, 1, kRed), next(4, 1, kBlue);
  EXPECT_EQ(Row(ComposeFrame(previous, next, TransitionKind::kNone, 0.7)), "RRRR");
}

}  // namespace
}  // namespace kestrawl::ui
