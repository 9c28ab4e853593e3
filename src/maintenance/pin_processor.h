// Pins and unpins the shortcuts of the pin lists ("Create Shortcut" fills
// them; the engine cache keeps them in its ".lnk" file for the removal).
// Pinning is what the shell keeps for the user, a copy of the shortcut file
// in a folder below %APPDATA%\Microsoft\Internet Explorer\Quick Launch:
//   list 0 (pin flag 1)  the taskbar, "User Pinned\TaskBar"
//   list 1 (pin flag 2)  the Start menu, "User Pinned\StartMenu"
//   list 2 (pin flag 3)  the Quick Launch bar, the folder itself
// The taskbar and Start menu pins exist from Windows 7 on. Lists 3 to 5
// (pin flags 4 and 5 and the shortcut's pin text) are kept in the engine
// cache but pin nothing. Unpinning deletes the copies. A pin that cannot be
// made or taken back leaves a trace line and changes nothing else.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrawl::maintenance {

enum class PinAction { kPin, kUnpin };

// Runs `action` for every entry of the lists; `trace` receives one line per
// pin made, taken back or failed.
void ProcessPins(platform::Platform& machine, const std::vector<std::vector<std::string>>& lists, PinAction action,
                 const std::function<void(const std::string&)>& trace);

}  // namespace kestrawl::maintenance
