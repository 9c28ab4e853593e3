// Page transitions between two offscreen windows: the frames are painted
// over the previous page with its controls hidden, then the controls come
// back and the new page takes the previous page's place, opaque; without
// an effect, a previous window or steps, the new page is just shown.
#include "ui/qt/page_transition_qt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

#include "ui_qt/offscreen_application.h"

namespace kestrawl::ui::qt {
namespace {

// A page window of one colour with a button.
std::unique_ptr<QWidget> Page(const QColor& colour, QPoint position) {
  auto page = std::make_unique<QWidget>();
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, colour);
  page->setPalette(palette);
  page->setAutoFillBackground(true);
  page->resize(120, 60);
  page->move(position);
  auto* button = new QPushButton(QStringLiteral("Next"), page.get());
  button->setObjectName(QStringLiteral("Next"));
  button->setGeometry(60, 30, 50, 20);
  return page;
}

class PageTransitionQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApplication(); }
  void SetUp() override { previous_->show(); }

  std::unique_ptr<QWidget> previous_ = Page(Qt::red, QPoint(40, 50));
  std::unique_ptr<QWidget> next_ = Page(Qt::blue, QPoint(300, 200));
};

TEST_F(PageTransitionQtTest, ImagesConvertBothWaysAsArgb) {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  image.setPixel(2, 1, qRgb(200, 100, 50));
  const TransitionImage converted = FromQImage(image);
  ASSERT_EQ(converted.width, 3);
  ASSERT_EQ(converted.height, 2);
  EXPECT_EQ(converted.At(0, 0), 0xFF0A141Eu);
  EXPECT_EQ(converted.At(2, 1), 0xFFC86432u);
  const QImage back = ToQImage(converted);
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back.pixel(2, 1), qRgb(200, 100, 50));
  EXPECT_TRUE(ToQImage(TransitionImage()).isNull());
}

TEST_F(PageTransitionQtTest, ASlidePaintsFramesOverThePreviousPageThenTheNewOneTakesItsPlace) {
  auto* button = previous_->findChild<QPushButton*>(QStringLiteral("Next"));
  std::vector<QImage> frames;
  bool controls_hidden = true;
  QImage on_screen;
  const wizard::PageTransition slide{"SLIDE", "120", "BACKGROUND", "NEXT"};
  EXPECT_TRUE(ShowWithTransition(previous_.get(), next_.get(), slide, [&](const QImage& frame) {
    frames.push_back(frame);
    controls_hidden = controls_hidden && !button->isVisible();
    if (frames.size() == 2) on_screen = previous_->grab().toImage();
  }));
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(controls_hidden);
  // What the previous window shows is the frame.
  EXPECT_EQ(on_screen.convertToFormat(QImage::Format_ARGB32), frames[1]);
  EXPECT_EQ(frames.front().size(), previous_->size());
  EXPECT_EQ(frames.front().pixel(5, 5), QColor(Qt::red).rgb());

  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(previous_->findChildren<QWidget*>().size(), 1);  // the frame's overlay is gone
  EXPECT_TRUE(next_->isVisible());
  EXPECT_EQ(next_->pos(), previous_->pos());
  EXPECT_EQ(next_->windowOpacity(), 1.0);

  // The caller hides the previous page transparent; it comes back opaque.
  HideAfterTransition(previous_.get(), slide);
  EXPECT_FALSE(previous_->isVisible());
  EXPECT_EQ(previous_->windowOpacity(), 1.0);
}

TEST_F(PageTransitionQtTest, WithoutAnEffectOrStepsNoFrameIsComposed) {
  const struct {
    const char* name;
    bool with_previous;
    wizard::PageTransition transition;
    bool effect;
  } cases[] = {
      {"no effect", true, {"", "100", "", "NEXT"}, false},
      {"lower case", true, {"fade", "100", "", "NEXT"}, false},
      {"no previous page", false, {"FADE", "100", "", "NEXT"}, false},
      {"no steps", true, {"FADE", "0", "", "NEXT"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    next_->hide();
    next_->move(300, 200);
    int frames = 0;
    EXPECT_EQ(ShowWithTransition(c.with_previous ? previous_.get() : nullptr, next_.get(), c.transition,
                                 [&](const QImage&) { ++frames; }),
              c.effect);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(next_->isVisible());
    EXPECT_EQ(next_->windowOpacity(), 1.0);
    // Only an effect moves the new page to the previous one's place.
    EXPECT_EQ(next_->pos(), c.effect ? previous_->pos() : QPoint(300, 200));
  }
  // The same window, or one that is not on screen, is no previous page.
  int frames = 0;
  const auto count = [&](const QImage&) { ++frames; };
  EXPECT_FALSE(ShowWithTransition(next_.get(), next_.get(), {"SLIDE", "100", "", ""}, count));
  previous_->hide();
  EXPECT_FALSE(ShowWithTransition(previous_.get(), next_.get(), {"SLIDE", "100", "", ""}, count));
  EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace kestrawl::ui::qt
