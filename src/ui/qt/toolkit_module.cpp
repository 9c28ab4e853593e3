// The one function the toolkit module exports: LoadToolkit (ui/toolkit.h)
// finds it by name and calls it to get the toolkit.
#include <exception>
#include <string>

#include "ui/qt/qt_toolkit.h"
#include "ui/toolkit.h"

extern "C" __attribute__((visibility("default"))) kestrawl::ui::Toolkit* kestrawl_create_toolkit(
    int interface_version, std::string* error) {
  if (interface_version != kestrawl::ui::kToolkitInterfaceVersion) {
    *error = "the user interface module speaks interface version " +
             std::to_string(kestrawl::ui::kToolkitInterfaceVersion) + ", not " + std::to_string(interface_version);
    return nullptr;
  }
  try {
    return kestrawl::ui::qt::CreateQtToolkit(error).release();
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}
