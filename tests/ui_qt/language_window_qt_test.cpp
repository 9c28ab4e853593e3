// The language window in Qt (offscreen): its fixed layout, the languages
// with the pre-selected one, the texts of the choice, and how it ends: OK
// gives the selected index, Cancel, Escape and the close button none.
#include "ui/qt/language_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <QImage>

#include "ui_qt/offscreen_application.h"

namespace kestrawl::ui::qt {
namespace {

// Builds the choice that every test here uses: three languages, so valid indices run from 0 to 2.
// The defaults pre-select German (index 1) and ask for the modern icon. Passing 7 as `preselected`
// gives a pre-selection outside that range.
LanguageChoice Choice(size_t preselected = 1, bool modern_icon = true) {
  LanguageChoice c;
  c.caption = "Select Setup Language";
  c.text = "Select the language for this installation from the choices below.";
  c.ok = "&OK";
  c.cancel = "&Cancel";
  c.languages = {"English", "German", "French"};
  c.preselected = preselected;
  c.modern_icon = modern_icon;
  return c;
}

TEST(LanguageWindowQtTest, TheWindowShowsTheChoiceInAFixedDialog) {
  StartOffscreenApplication();
  LanguageDialog dialog(Choice());
  EXPECT_EQ(dialog.objectName(), QStringLiteral("TSetLanguage"));
  // The client size is fixed at 241x127. Equal minimum and maximum sizes on the next line mean the
  // user cannot resize the window. The UI driver test expects its screenshot to have this same
  // size.
  EXPECT_EQ(dialog.size(), QSize(241, 127));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Setup Language"));
  EXPECT_EQ(dialog.font().pixelSize(), 11);
  EXPECT_EQ(dialog.icon()->geometry(), QRect(8, 8, 32, 32));
  EXPECT_FALSE(dialog.icon()->pixmap().isNull());
  EXPECT_TRUE(dialog.label()->wordWrap());
  EXPECT_EQ(dialog.label()->text().toStdString(), Choice().text);
  EXPECT_EQ(dialog.list()->objectName(), QStringLiteral("LangCombo"));
  EXPECT_FALSE(dialog.list()->isEditable());
  ASSERT_EQ(dialog.list()->count(), 3);
  EXPECT_EQ(dialog.list()->itemText(2), QStringLiteral("French"));
  EXPECT_EQ(dialog.list()->currentIndex(), 1);
  EXPECT_EQ(dialog.ok()->text(), QStringLiteral("&OK"));
  EXPECT_TRUE(dialog.ok()->isDefault());
  EXPECT_EQ(dialog.cancel()->text(), QStringLiteral("&Cancel"));
  // Every widget inside the client area.
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
  // Older systems get the other icon.
  LanguageDialog older(Choice(1, false));
  // Compares the pixels of the two icons rather than the pixmap objects. A dialog built with
  // `modern_icon` false must draw a different picture.
  EXPECT_NE(older.icon()->pixmap().toImage(), dialog.icon()->pixmap().toImage());
}

// Each case pairs a pre-selection with a simulated user action and the index that `Choose` must
// return. An empty optional means nothing was chosen.
TEST(LanguageWindowQtTest, OkGivesTheSelectedLanguageAndEveryOtherEndingNone) {
  StartOffscreenApplication();
  const struct {
    const char* ending;
    size_t preselected;
    std::function<void(LanguageDialog&)> user;
    std::optional<size_t> chosen;
  } cases[] = {
      {"ok on the pre-selected", 2, [](LanguageDialog& d) { d.ok()->click(); }, 2},
      {"another language, then ok", 1,
       [](LanguageDialog& d) {
         d.list()->setCurrentIndex(0);
         d.ok()->click();
       },
       0},
      {"enter", 1,
       [](LanguageDialog& d) {
         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(&d, &enter);
       },
       1},
      {"cancel", 1, [](LanguageDialog& d) { d.cancel()->click(); }, std::nullopt},
      {"escape", 1,
       [](LanguageDialog& d) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &escape);
       },
       std::nullopt},
      {"close button", 1, [](LanguageDialog& d) { d.close(); }, std::nullopt},
      {"a pre-selection out of range", 7, [](LanguageDialog& d) { d.ok()->click(); }, 0},
  };
  // `Choose` blocks in a modal loop until the dialog ends, so the user must be played from a timer
  // started before it. The timer fires every 5 ms inside that loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    bool acted = false;
    QTimer poll;  // plays the user once the window waits
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<LanguageDialog*>(QApplication::activeModalWidget());
      // The `acted` flag limits the action to one per case. Later ticks can still see the dialog
      // while it closes, and acting twice would send a second click or key.
      if (dialog == nullptr || acted) return;
      acted = true;
      c.user(*dialog);
    });
    poll.start(5);
    QtLanguageWindow window;
    // In the out-of-range case, pre-selection 7 and OK give index 0: the first language ends up
    // selected.
    EXPECT_EQ(window.Choose(Choice(c.preselected)), c.chosen);
    // Confirms that the timer found the modal dialog. Without this check, a `Choose` that returned
    // without waiting could still match the cases that expect no choice.
    EXPECT_TRUE(acted);
  }
}

// The UI driver plays the window in a process of its own (it reads its
// steps once per process): the exit code tells the index chosen (10 + it)
// or none (9); a step it cannot do ends the process with 70.
TEST(LanguageWindowQtTest, TheUiDriverChoosesCancelsOrPicturesTheWindow) {
  // The threadsafe style re-runs the test binary for each child process. Each child therefore
  // starts its own Qt application, and the driver reads its steps file afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string steps = ::testing::TempDir() + "kestrawl-language-steps.txt";
  const std::string picture = ::testing::TempDir() + "kestrawl-language-window.png";
  const struct {
    std::string steps;
    int code;
  } cases[] = {
      {"screenshot " + picture + "\nlanguage german\n", 11},
      {"cancel\n", 9},
      {"close\n", 9},
      {"language Dutch\n", 70},
      {"click OK\n", 70},
  };
  // Removes any picture left from an earlier run. Otherwise the size check below could pass on a
  // stale file.
  std::remove(picture.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child process reads it.
    std::ofstream(steps) << c.steps;
    ::setenv("KESTRAWL_TEST_UI_DRIVER", steps.c_str(), 1);
    // Maps the result to an exit code. For example, "language german" picks German at index 1, so
    // the child exits with 10 + 1 = 11. The test expects "language Dutch" and "click OK" to end
    // the process with 70.
    EXPECT_EXIT(
        {
          StartOffscreenApplication();
          const std::optional<size_t> chosen = QtLanguageWindow().Choose(Choice());
          std::_Exit(chosen ? 10 + static_cast<int>(*chosen) : 9);
        },
        ::testing::ExitedWithCode(c.code), "");
    ::unsetenv("KESTRAWL_TEST_UI_DRIVER");
    // Only the screenshot case writes a picture. It must have the dialog's fixed 241x127 size.
    if (c.steps.starts_with("screenshot")) {
      EXPECT_EQ(QImage(QString::fromStdString(picture)).size(), QSize(241, 127));
    }
  }
}

}  // namespace
}  // namespace kestrawl::ui::qt
