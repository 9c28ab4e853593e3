// Page transitions in a built setup run interactively (Qt's offscreen
// platform, the engine's test hook playing the user): with FX=SLIDE the
// first page (red) slides out to the left while the second (blue) slides in,
// and back the other way after Back; with FX=FADE the two are blended; with
// FX empty the page is just shown. The hook's "frames" step writes every
// frame of the next transition as a PNG, read back here with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;

constexpr int kWidth = 300;
constexpr int kHeight = 120;

// A page of one colour with its role buttons in the bottom row.
std::string ColouredPage(const std::string& name, const std::string& colour, bool back) {
  std::string page = "object " + name + ": TForm\n  Caption = '" + name + "'\n  ClientWidth = " +
                     std::to_string(kWidth) + "\n  ClientHeight = " + std::to_string(kHeight) +
                     "\n  Color = " + colour + "\n";
  page +=
      "  object Next: TButton\n    Left = 215\n    Top = 90\n    Width = 75\n    Height = 25\n"
      "    Caption = 'Next'\n    Tag = 1\n  end\n";
  if (back) {
    page +=
        "  object Back: TButton\n    Left = 135\n    Top = 90\n    Width = 75\n    Height = 25\n"
        "    Caption = 'Back'\n    Tag = 2\n  end\n";
  }
  return page + "end\n";
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

bool ReadPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

// The frames a "frames" step recorded, in order.
std::vector<Picture> Frames(const std::string& folder) {
  std::vector<std::string> paths;
  if (fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Picture> frames;
  for (size_t i = 0; i < paths.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03zu.png", i);
    EXPECT_EQ(fs::path(paths[i]).filename(), name);
    Picture picture;
    EXPECT_TRUE(ReadPng(paths[i], &picture)) << paths[i];
    frames.push_back(std::move(picture));
  }
  return frames;
}

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Where a row above the buttons turns from the `left` colour to the `right`
// one (0: all `right`, the width: all `left`); -1 when the row is not one
// run of each.
int Boundary(const Picture& frame, uint32_t left, uint32_t right) {
  const int y = 10;
  int x = 0;
  while (x < frame.width && frame.At(x, y) == left) ++x;
  const int boundary = x;
  while (x < frame.width && frame.At(x, y) == right) ++x;
  return x == frame.width ? boundary : -1;
}

class TransitionRunTest : public ::testing::Test {
 protected:
  // Builds the two pages in a wizard loop with FX and FXTIME as given.
  void Build(const std::string& fx) {
    setup_.WriteProjectFile("support/first.dfm", ColouredPage("First", "clRed", false));
    setup_.WriteProjectFile("support/second.dfm", ColouredPage("Second", "clBlue", true));
    setup_.WriteScript("Set Variable: variable=FX value=\"" + fx +
                           "\"\n"
                           "Set Variable: variable=FXTIME value=300\n"
                           "Wizard Loop\n"
                           "  Display Dialog: dialog=first result=WIZARD modal=TRUE\n"
                           "  Display Dialog: dialog=second result=WIZARD modal=TRUE\n"
                           "End\n",
                       "", "Slides");
    const RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  RunResult Interactive(const std::string& steps) {
    const std::string driver = setup_.dir() / "driver.txt";
    testing::WriteHostFile(driver, steps);
    return setup_.Run({}, {"QT_QPA_PLATFORM=offscreen", "KESTRAWL_TEST_UI_DRIVER=" + driver});
  }
  std::string Folder(const std::string& name) { return setup_.dir() / name; }

  BuiltSetup setup_;
};

TEST_F(TransitionRunTest, ASlideShowsBothPagesSideBySideForwardAndBackward) {
  Build("SLIDE");
  const RunResult r = Interactive(
      "page first.dfm\n"
      "frames " + Folder("forward") + "\n"
      "click Next\n"
      "page second.dfm\n"
      "frames " + Folder("backward") + "\n"
      "click Back\n"
      "page first.dfm\n"
      "click Next\n"
      "page second.dfm\n"
      "screenshot " + Folder("second.png") + "\n"
      "click Next\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Forward: the first page leaves to the left, the second follows it in.
  const std::vector<Picture> forward = Frames(Folder("forward"));
  ASSERT_GE(forward.size(), 2u);
  for (const Picture& frame : forward) {
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_EQ(frame.height, kHeight);
  }
  // The first step is at the very start: the first page as it was.
  EXPECT_EQ(Boundary(forward.front(), kRed, kBlue), kWidth);
  const int middle = Boundary(forward[forward.size() / 2], kRed, kBlue);
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, kWidth);
  // The line between the pages only moves to the left.
  int last = kWidth;
  for (const Picture& frame : forward) {
    const int boundary = Boundary(frame, kRed, kBlue);
    ASSERT_GE(boundary, 0);
    EXPECT_LE(boundary, last);
    last = boundary;
  }

  // Backward (after Back): the second page leaves to the right, the first
  // comes in from the left.
  const std::vector<Picture> backward = Frames(Folder("backward"));
  ASSERT_GE(backward.size(), 2u);
  EXPECT_EQ(Boundary(backward.front(), kRed, kBlue), 0);
  const int back_middle = Boundary(backward[backward.size() / 2], kRed, kBlue);
  EXPECT_GT(back_middle, 0);
  EXPECT_LT(back_middle, kWidth);

  // The page shown after its transition has its controls and colour.
  Picture second;
  ASSERT_TRUE(ReadPng(Folder("second.png"), &second));
  EXPECT_EQ(second.At(5, 5), kBlue);
  EXPECT_NE(second.At(250, 100), kBlue);  // the Next button
}

TEST_F(TransitionRunTest, AFadeBlendsThePages) {
  Build("FADE");
  const RunResult r = Interactive(
      "page first.dfm\n"
      "frames " + Folder("fade") + "\n"
      "click Next\n"
      "page second.dfm\n"
      "click Next\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Picture> frames = Frames(Folder("fade"));
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.front().At(5, 5), kRed);
  const uint32_t middle = frames[frames.size() / 2].At(5, 5);
  EXPECT_GT((middle >> 16) & 0xFF, 0u) << std::hex << middle;  // some red
  EXPECT_EQ((middle >> 8) & 0xFF, 0u) << std::hex << middle;
  EXPECT_GT(middle & 0xFF, 0u) << std::hex << middle;  // some blue
}

TEST_F(TransitionRunTest, WithoutAnEffectThePageIsJustShown) {
  Build("");
  const RunResult r = Interactive(
      "page first.dfm\n"
      "frames " + Folder("none") + "\n"
      "click Next\n"
      "page second.dfm\n"
      "click Next\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Frames(Folder("none")).empty());
  EXPECT_FALSE(fs::exists(Folder("none")));
}

}  // namespace
}  // namespace kestrawl
