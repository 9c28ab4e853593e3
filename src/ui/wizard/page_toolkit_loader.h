// The toolkit that shows a run's pages in real windows, from the user
// interface module (ui/toolkit.h says how the module is found and loaded).
#pragma once

#include <memory>
#include <string>

#include "ui/wizard/page_toolkit.h"

namespace kestrawl::ui::wizard {

// The function the module exports for it, and its interface version.
inline constexpr char kPageToolkitFactorySymbol[] = "kestrawl_create_page_toolkit";
inline constexpr int kPageToolkitInterfaceVersion = 1;
using PageToolkitFactory = PageToolkit* (*)(int interface_version, std::string* error);

// Null with *error when the module is missing or cannot show pages (no
// display).
std::unique_ptr<PageToolkit> LoadPageToolkit(const std::string& module_path, std::string* error);

}  // namespace kestrawl::ui::wizard
