/*
 * Picks a Qt platform for the display, checks that its plug-in file is installed, and starts a
 * QApplication on it. The application is wrapped in a Toolkit that builds pages with BuildPage and
 * either draws them to a PNG file or writes their widget geometry as text. CreateQtToolkit reuses
 * an application object that already exists by passing an empty platform, and the toolkit then
 * owns none. The argument strings and pointers are kept as members because QApplication reads them
 * through the pointers it is given.
 */
#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPixmap>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/display_probe.h"
#include "ui/qt/page_builder.h"

namespace kestrawl::ui::qt {
namespace {

// Whether a platform plug-in whose file name starts with `prefix` is
// installed where Qt looks for plug-ins.
bool PlatformPluginInstalled(const QString& prefix) {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
  // QT_PLUGIN_PATH is split on ':' and each entry is searched as well as the built-in folder, so
  // "/opt/qt:/usr/lib/qt" adds two folders.
  if (const char* extra = std::getenv("QT_PLUGIN_PATH")) folders += QString::fromLocal8Bit(extra).split(':');
  for (const QString& folder : folders) {
    // Matches any file in the folder's platforms subfolder whose name begins with prefix, so
    // "libqxcb*" matches "libqxcb.so".
    if (!QDir(folder + QStringLiteral("/platforms")).entryList({prefix + QStringLiteral("*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

class QtToolkit : public Toolkit {
 public:
  // Starts the application object on `platform` (empty: one exists).
  explicit QtToolkit(const std::string& platform) {
    if (platform.empty()) return;
    // argv_ points into the strings of arguments_, so arguments_ must not change size afterwards;
    // argv_ ends with a null pointer, as a C argv does, which argc_ does not count.
    arguments_ = {"kestrawl", "-platform", platform};
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = 3;
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
  }

  bool RenderPage(const forms::Object& definition, const PageContext& context, const std::string& png_path,
                  std::string* error) override {
    BuiltPage built;
    if (!BuildPage(definition, context, &built, error)) return false;
    QWidget* page = built.page.get();
    // Shown for the layout that showing triggers (tab pages, scroll areas),
    // but never on a screen.
    page->setAttribute(Qt::WA_DontShowOnScreen, true);
    page->show();
    // Runs the pending layout and paint events so the grab sees the laid-out page.
    QApplication::processEvents();
    const QPixmap picture = page->grab(page->rect());
    if (!picture.save(QString::fromStdString(png_path), "PNG")) {
      *error = "cannot write the picture " + png_path;
      return false;
    }
    return true;
  }

  bool DescribePage(const forms::Object& definition, const PageContext& context, std::string* description,
                    std::string* error) override {
    BuiltPage built;
    if (!BuildPage(definition, context, &built, error)) return false;
    const QWidget* page = built.page.get();
    description->clear();
    *description += "page " + definition.name + " " + std::to_string(page->width()) + "x" +
                    std::to_string(page->height()) + "\n";
    for (const BuiltControl& control : built.controls) {
      const QRect g = control.widget->geometry();
      *description += control.name + " " + control.class_name + " " + control.widget->metaObject()->className() +
                      " " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) +
                      "x" + std::to_string(g.height());
      if (control.widget->isHidden()) *description += " hidden";
      if (!control.widget->isEnabled()) *description += " disabled";
      *description += "\n";
    }
    return true;
  }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;  // QApplication keeps a reference to it
  // Declared after the argument members, so it is destroyed before the strings and the count it
  // points at.
  std::unique_ptr<QApplication> application_;
};

}  // namespace

std::unique_ptr<Toolkit> CreateQtToolkit(std::string* error) {
  // An application object that already exists is reused; with the empty platform this toolkit
  // starts none.
  if (QApplication::instance() != nullptr) return std::make_unique<QtToolkit>(std::string());
  SocketDisplayProbe probe;
  const std::string platform = ChooseDisplayPlatform(DisplayEnvironmentOfProcess(), probe, error);
  if (platform.empty()) return nullptr;
  // Keeps the text before the first ':', so "xcb:foo" gives "xcb"; without a colon, find returns
  // npos and the whole string is kept.
  const std::string name = platform.substr(0, platform.find(':'));
  const QString plugin = name == "xcb"           ? QStringLiteral("libqxcb")
                         : name.starts_with("wayland") ? QStringLiteral("libqwayland")
                         : name == "offscreen"   ? QStringLiteral("libqoffscreen")
                                                 : QStringLiteral("libq") + QString::fromStdString(name);
  // Checked before the application object is made, so a missing plug-in is reported through
  // *error.
  if (!PlatformPluginInstalled(plugin)) {
    *error = "no display to show the setup's pages on: the Qt platform plug-in for " + name + " is not installed";
    return nullptr;
  }
  return std::make_unique<QtToolkit>(platform);
}

}  // namespace kestrawl::ui::qt
