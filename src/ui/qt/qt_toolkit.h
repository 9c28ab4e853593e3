// The Qt toolkit: starts the application object on a platform that has a
// display (see ui/display_probe.h), builds pages and draws them to files.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit.h"

namespace kestrawl::ui::qt {

// A toolkit on the application object that exists already, or on a new one
// started on the platform ChooseDisplayPlatform picks. Null with *error when
// there is no display or the platform's plug-in is missing.
std::unique_ptr<Toolkit> CreateQtToolkit(std::string* error);

}  // namespace kestrawl::ui::qt
