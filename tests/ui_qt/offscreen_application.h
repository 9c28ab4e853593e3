// The Qt application object of the toolkit tests, on the offscreen
// platform: started once, it lives as long as the process.
#pragma once

#include <QApplication>

namespace kestrawl::ui::qt {

inline void StartOffscreenApplication() {
  if (QApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_ui_qt";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace kestrawl::ui::qt
