// The one function the toolkit module exports: LoadToolkit (ui/toolkit.h)
// finds it by name and calls it to get the toolkit.
#include <exception>
#include <string>

#include "ui/qt/qt_pages.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/toolkit.h"
#include "ui/wizard/page_toolkit_loader.h"

// Exported unmangled with C linkage so the loader can find it by name; the caller owns the
// released toolkit, and null comes with *error set.
extern "C" __attribute__((visibility("default"))) kestrawl::ui::Toolkit* kestrawl_create_toolkit(
    int interface_version, std::string* error) {
  // A version mismatch is refused before any Qt object is made.
  if (interface_version != kestrawl::ui::kToolkitInterfaceVersion) {
    *error = "the user interface module speaks interface version " +
             std::to_string(kestrawl::ui::kToolkitInterfaceVersion) + ", not " + std::to_string(interface_version);
    return nullptr;
  }
  // Exceptions become an error message, so none crosses the C boundary into the loader.
  try {
    return kestrawl::ui::qt::CreateQtToolkit(error).release();
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

// The toolkit that shows a run's pages (LoadPageToolkit, ui/wizard).
extern "C" __attribute__((visibility("default"))) kestrawl::ui::wizard::PageToolkit* kestrawl_create_page_toolkit(
    int interface_version, std::string* error) {
  if (interface_version != kestrawl::ui::wizard::kPageToolkitInterfaceVersion) {
    *error = "the user interface module shows pages with interface version " +
             std::to_string(kestrawl::ui::wizard::kPageToolkitInterfaceVersion) + ", not " +
             std::to_string(interface_version);
    return nullptr;
  }
  try {
    std::unique_ptr<kestrawl::ui::Toolkit> application = kestrawl::ui::qt::CreateQtToolkit(error);
    // CreateQtToolkit has already set *error when it returns null.
    if (!application) return nullptr;
    // The page toolkit takes over the application toolkit and with it the QApplication.
    return kestrawl::ui::qt::CreateQtPageToolkit(std::move(application)).release();
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}
