// The folder picker of the browse buttons: the machine's drives and
// folders (from its FolderSource) as a tree that opens as it is expanded,
// with the chosen path in an edit line that also takes a typed path (a
// folder that does not exist yet).
#pragma once

#include <QWidget>

#include <string>

#include "ui/folder_source.h"

namespace kestrawl::ui::qt {

// The object name of the picker's dialog and of its path line (for tests).
inline constexpr char kFolderPickerName[] = "FolderPicker";
inline constexpr char kFolderPickerPathName[] = "FolderPickerPath";

// Shows the picker over `owner`, starting at *folder; false when cancelled.
bool PickFolder(QWidget* owner, FolderSource* folders, std::string* folder);

}  // namespace kestrawl::ui::qt
