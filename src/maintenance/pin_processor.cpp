/*
 * Pins or unpins shortcuts by copying each file into a shell pin folder, or deleting that copy,
 * and traces every attempt. Each index of `lists` maps to one folder. Indexes 0 and 1 are the
 * taskbar and start menu pin folders, used only on version 6.1 or later. Index 2 is Quick Launch
 * on any version, and any later index maps to no folder.
 */
#include "maintenance/pin_processor.h"

#include "base/win_path.h"

namespace kestrawl::maintenance {

namespace {

namespace err = platform::err;

// The folder list `list` pins into ("" for lists that pin nothing here).
std::string PinFolder(platform::Platform& machine, size_t list) {
  const platform::MachineFacts& f = machine.System().Facts();
  // For example, version 6.0 gives false, and both 6.1 and 10.0 give true.
  const bool seven = f.major > 6 || (f.major == 6 && f.minor >= 1);
  std::string appdata;
  // If the roaming application data folder cannot be found, every list is skipped.
  if (machine.System().SpecialFolder(platform::csidl::kAppData, &appdata) != err::kSuccess) return "";
  const std::string quick_launch = appdata + "\\Microsoft\\Internet Explorer\\Quick Launch";
  switch (list) {
    case 0: return seven ? quick_launch + "\\User Pinned\\TaskBar" : "";
    case 1: return seven ? quick_launch + "\\User Pinned\\StartMenu" : "";
    case 2: return quick_launch;
    default: return "";
  }
}

}  // namespace

void ProcessPins(platform::Platform& machine, const std::vector<std::vector<std::string>>& lists, PinAction action,
                 const std::function<void(const std::string&)>& trace) {
  platform::FileSystem& files = machine.Files();
  for (size_t list = 0; list < lists.size(); ++list) {
    if (lists[list].empty()) continue;
    const std::string folder = PinFolder(machine, list);
    if (folder.empty()) continue;
    for (const std::string& shortcut : lists[list]) {
      const std::string name = base::ExtractFileName(shortcut);
      // A path ending in a backslash has no file name and is skipped.
      if (name.empty()) continue;
      const std::string pinned = folder + "\\" + name;
      platform::Win32Error e = err::kSuccess;
      if (action == PinAction::kPin) {
        e = files.CreateFolderTree(folder);
        if (e == err::kSuccess) e = files.CopyFile(shortcut, pinned, false);
      } else if (files.FileExists(pinned)) {
        e = files.DeleteFile(pinned);
      } else {
        continue;
      }
      // A failure is only traced with its system message, and the loop continues with the next
      // shortcut.
      trace(std::string("      <Pins> ") + (action == PinAction::kPin ? "pin " : "unpin ") + shortcut + " -> " +
            pinned + (e == err::kSuccess ? "" : ": " + platform::SystemMessage(e)));
    }
  }
}

}  // namespace kestrawl::maintenance
