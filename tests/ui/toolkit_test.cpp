// The toolkit module as the programs use it: found and loaded by
// LoadToolkit, refusing clearly when it is missing, damaged or has no
// display, and drawing a page to a PNG under the offscreen platform.
#include "ui/toolkit.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/page_objects.h"
#include "support/test_support.h"

namespace kestrawl::ui {
namespace {

namespace page = testing::page;
using testing::BinPath;
using testing::TempDir;

TEST(ToolkitLoaderTest, ReportsAModuleThatCannotServe) {
  TempDir dir;
  testing::WriteHostFile(dir / "not-a-module.so", "plain text\n");
  struct Case {
    const char* what;
    std::string path;
    std::string error_part;
  };
  const Case cases[] = {
      {"missing", dir / "kestrawl-ui-qt.so", "is missing"},
      {"not a shared object", dir / "not-a-module.so", "cannot be loaded"},
      // A real shared library that is not the toolkit.
      {"no factory", BinPath("zel.lib"), "has no kestrawl_create_toolkit function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(LoadToolkit(c.path, &error), nullptr);
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST(ToolkitLoaderTest, FindsTheModuleBesideTheProgram) {
  // The test programs are built into the same folder as the module.
  EXPECT_EQ(ProgramFolder() + "/" + kToolkitModuleName, BinPath(kToolkitModuleName));
}

// Without a display the module refuses to start instead of ending the
// process: a fresh process with none of the display variables gets the
// error, exits with its own code and does not hang.
TEST(ToolkitLoaderTest, WithoutADisplayTheToolkitRefusesToStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        alarm(30);  // a hang ends the process by a signal, failing the test
        std::string error;
        auto toolkit = LoadToolkit("", &error);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(toolkit == nullptr ? 3 : 0);
      },
      ::testing::ExitedWithCode(3), "the user interface cannot start: no display to show the setup's pages on");
}

// An RGBA picture read back from a PNG file.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 3> At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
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

class ToolkitRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string error;
    toolkit_ = LoadToolkit("", &error);
    ASSERT_NE(toolkit_, nullptr) << error;
  }
  TempDir dir_;
  std::unique_ptr<Toolkit> toolkit_;
};

// A page with the common controls; the panel is yellow and holds a red shape.
page::Object CommonControlsPage() {
  return page::Page(
      400, 300,
      {
          page::Placed("TLabel", "Label1", 10, 10, 120, 16, {{"Caption", page::Str("&Install folder:")}}),
          page::Placed("TEdit", "Edit1", 10, 30, 250, 21, {{"Text", page::Str("C:\\Program Files\\App")}}),
          page::Placed("TButton", "Button1", 270, 28, 90, 25, {{"Caption", page::Str("&Browse...")}}),
          page::Placed("TRzCheckBox", "Check1", 10, 60, 150, 17,
                       {{"Caption", page::Str("Create a shortcut")}, {"Checked", page::Bool(true)}}),
          page::Placed("TListBox", "List1", 10, 85, 150, 80, {{"Items.Strings", page::Strings({"One", "Two"})}}),
          page::Placed("TMemo", "Memo1", 170, 85, 190, 80, {{"Lines.Strings", page::Strings({"Line 1", "Line 2"})}}),
          page::Placed("TProgressBar", "Bar1", 10, 175, 350, 17, {{"Position", page::Int(60)}}),
          page::Placed("TPanel", "Panel1", 10, 200, 200, 80, {{"Color", page::Ident("clYellow")}},
                       {page::Placed("TShape", "Shape1", 10, 10, 40, 40,
                                     {{"Brush.Color", page::Ident("clRed")}, {"Pen.Color", page::Ident("clRed")}})}),
      },
      {{"Caption", page::Str("Choose a folder")}});
}

TEST_F(ToolkitRenderTest, DrawsAPageAtItsClientSize) {
  const std::string png = dir_ / "page.png";
  std::string error;
  ASSERT_TRUE(toolkit_->RenderPage(CommonControlsPage(), PageContext{}, png, &error)) << error;
  Picture picture;
  ASSERT_TRUE(ReadPng(png, &picture));
  EXPECT_EQ(picture.width, 400);
  EXPECT_EQ(picture.height, 300);

  const auto background = picture.At(390, 290);
  EXPECT_EQ(picture.At(300, 250), background) << "the empty part of the page";
  // Inside the panel, yellow; the shape on it, red.
  EXPECT_EQ(picture.At(150, 260), (std::array<int, 3>{255, 255, 0}));
  EXPECT_EQ(picture.At(40, 240), (std::array<int, 3>{255, 0, 0}));

  // Each control draws something other than the background in its box.
  struct Box {
    const char* control;
    int left, top, width, height;
  };
  const Box boxes[] = {
      {"label", 10, 10, 120, 16},   {"edit", 10, 30, 250, 21},  {"button", 270, 28, 90, 25},
      {"check box", 10, 60, 20, 17}, {"list box", 10, 85, 150, 80}, {"memo", 170, 85, 190, 80},
      {"progress bar", 10, 175, 200, 17},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.control);
    int differing = 0;
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) differing += picture.At(x, y) != background;
    }
    EXPECT_GT(differing, box.width * box.height / 20) << "pixels that differ from the background";
  }
}

TEST_F(ToolkitRenderTest, DescribesThePageAndRefusesUnknownClasses) {
  std::string description;
  std::string error;
  ASSERT_TRUE(toolkit_->DescribePage(CommonControlsPage(), PageContext{}, &description, &error)) << error;
  EXPECT_NE(description.find("page Page1 400x300\n"), std::string::npos) << description;
  EXPECT_NE(description.find("Edit1 TEdit QLineEdit 10,30 250x21\n"), std::string::npos) << description;
  EXPECT_NE(description.find("Shape1 TShape QWidget 10,10 40x40\n"), std::string::npos) << description;

  const auto page = page::Page(100, 100, {page::Placed("TFancyWidget", "Fancy1", 0, 0, 10, 10)});
  EXPECT_FALSE(toolkit_->RenderPage(page, PageContext{}, dir_ / "no.png", &error));
  EXPECT_EQ(error, "unknown control class TFancyWidget (Fancy1)");
  EXPECT_NE(access((dir_ / "no.png").c_str(), F_OK), 0) << "no picture of a page that was not built";
}

}  // namespace
}  // namespace kestrawl::ui
