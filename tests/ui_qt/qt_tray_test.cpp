// The Qt tray with real page windows (offscreen): the offscreen platform has
// no notification area, so the icon cannot be shown there; told that there
// is one, the tray hides the current page window, keeps a page shown
// meanwhile for the restore, hides a minimised page and brings it back on a
// click, a double click or a close request.
#include "ui/qt/qt_tray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "support/page_objects.h"
#include "support/test_support.h"
#include "ui/qt/qt_pages.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/wizard/page_binding.h"
#include "ui_qt/offscreen_application.h"

namespace kestrawl::ui::qt {
namespace {

namespace page = testing::page;

class QtTrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApplication(); }

  void SetUp() override {
    std::string error;
    std::unique_ptr<Toolkit> application = CreateQtToolkit(&error);
    ASSERT_TRUE(application) << error;
    toolkit_ = CreateQtPageToolkit(std::move(application));
    tray_ = dynamic_cast<QtTray*>(toolkit_->Tray());
    ASSERT_NE(tray_, nullptr);
    tray_->SetTrace([this](const std::string& line) { trace_.push_back(line); });
    for (const char* name : {"Progress", "Finish"}) pages_.push_back(Build(name));
  }

  std::unique_ptr<wizard::Page> Build(const std::string& name) {
    auto built = wizard::Page::FromDefinition(
        page::Control("TForm", name,
                      {{"ClientWidth", page::Int(300)}, {"ClientHeight", page::Int(120)}},
                      {page::Placed("TButton", "Next", 200, 80, 75, 25, {{"Tag", page::Int(1)}})}),
        name + ".dfm");
    std::string error;
    wizard::PageView* view = toolkit_->Build(*built, binding_, &error);
    EXPECT_NE(view, nullptr) << error;
    built->SetView(view);
    binding_.Prepare(*built);
    return built;
  }
  QWidget* Window(const wizard::Page& shown) {
    return reinterpret_cast<QWidget*>(static_cast<uintptr_t>(toolkit_->WindowHandle(shown)));
  }

  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  script::VariableStore variables_;
  script::ComponentStore components_;
  wizard::BindingContext context_{variables_, components_, machine_->Files(), "C:\\Support\\"};
  wizard::PageBinding binding_{context_};
  std::unique_ptr<wizard::PageToolkit> toolkit_;
  QtTray* tray_ = nullptr;
  std::vector<std::unique_ptr<wizard::Page>> pages_;
  std::vector<std::string> trace_;
};

TEST_F(QtTrayTest, WithoutANotificationAreaTheIconCannotBeShown) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(tray_->ShowIcon("Orbit"));
  EXPECT_FALSE(tray_->IconVisible());
  EXPECT_FALSE(tray_->ShowBalloon("Done", "Ready", BalloonIcon::kInformation, 10000));

  // Minimising a page without an icon leaves it on the desktop.
  toolkit_->Show(*pages_[0], false);
  QWidget* window = Window(*pages_[0]);
  window->setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(tray_->HiddenInTray());
}

TEST_F(QtTrayTest, HiddenPagesAndPagesShownMeanwhileComeBackOnAClick) {
  tray_->SetAvailability([] { return true; });
  wizard::Page& progress = *pages_[0];
  wizard::Page& finish = *pages_[1];
  toolkit_->Show(progress, false);
  ASSERT_TRUE(tray_->ShowIcon("Orbit"));
  EXPECT_EQ(tray_->icon()->toolTip(), QStringLiteral("Orbit"));
  EXPECT_TRUE(tray_->ShowBalloon("Done", "Ready\r\nNow", BalloonIcon::kWarning, 10000));

  tray_->HideWindow();
  EXPECT_FALSE(Window(progress)->isVisible());
  EXPECT_TRUE(tray_->HiddenInTray());

  // A page shown while hidden waits for the restore.
  toolkit_->Show(finish, false);
  EXPECT_FALSE(Window(finish)->isVisible());
  emit tray_->icon()->activated(QSystemTrayIcon::Context);  // not a restore
  EXPECT_FALSE(Window(finish)->isVisible());
  emit tray_->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(Window(finish)->isVisible());
  EXPECT_FALSE(Window(progress)->isVisible());
  EXPECT_EQ(tray_->current_window(), Window(finish));
  EXPECT_FALSE(tray_->HiddenInTray());

  // Minimised with the icon visible, the page goes into the tray; a double
  // click brings it back, no longer minimised.
  Window(finish)->setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window(finish)->isVisible());
  EXPECT_TRUE(tray_->HiddenInTray());
  emit tray_->icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(Window(finish)->isVisible());
  EXPECT_FALSE(Window(finish)->isMinimized());

  // A close request while the icon is visible restores instead of asking.
  tray_->HideWindow();
  bool asked = false;
  QTimer::singleShot(50, [&asked] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = true;
      box->button(QMessageBox::No)->click();
    }
  });
  Window(finish)->close();
  EXPECT_FALSE(asked);
  EXPECT_TRUE(Window(finish)->isVisible());
  EXPECT_FALSE(tray_->HiddenInTray());
  EXPECT_EQ(finish.result_code, -1);  // not cancelled

  EXPECT_EQ(trace_, (std::vector<std::string>{"restored by a click on the icon", "window minimised into the tray",
                                              "restored by a click on the icon", "restored by a close request"}));
  tray_->HideIcon();
  EXPECT_FALSE(tray_->IconVisible());
}

TEST_F(QtTrayTest, AModalPageShownWhileHiddenWaitsForTheRestoreAndThenEnds) {
  tray_->SetAvailability([] { return true; });
  ASSERT_TRUE(tray_->ShowIcon("Orbit"));
  tray_->HideWindow();
  wizard::Page& finish = *pages_[1];
  bool shown_before_restore = true;
  QTimer::singleShot(0, [&] {
    shown_before_restore = Window(finish)->isVisible();
    emit tray_->icon()->activated(QSystemTrayIcon::Trigger);
    QTest::mouseClick(Window(finish)->findChild<QPushButton*>(QStringLiteral("Next")), Qt::LeftButton);
  });
  toolkit_->Show(finish, true);
  EXPECT_FALSE(shown_before_restore);
  EXPECT_EQ(finish.result_code, 6);
  // The modal page ended: it is no longer the window the tray hides.
  EXPECT_EQ(tray_->current_window(), nullptr);
}

}  // namespace
}  // namespace kestrawl::ui::qt
