// Wizard pages in Qt windows: each page's widgets are built from its
// definition, show the page model's properties as they change, and report
// what the user does to the page binding; a modal page runs the event loop
// until its result code is set.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit.h"
#include "ui/wizard/page_toolkit.h"

namespace kestrawl::ui::qt {

// On the application object that `application` started (CreateQtToolkit).
std::unique_ptr<wizard::PageToolkit> CreateQtPageToolkit(std::unique_ptr<Toolkit> application);

}  // namespace kestrawl::ui::qt
