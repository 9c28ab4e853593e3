// "System Tray" and "MessageBalloon": the setup's tray icon, hiding its
// window into the tray and bringing it back, and balloons at the icon.
// They work on the run's tray host (EngineContext::tray); every action
// leaves a trace line.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

// The UI loop's timer that ends the taskbar's pause of a balloon.
inline constexpr char kBalloonTimer[] = "BalloonTaskbarTimer";

std::vector<HandlerEntry> TrayCommandHandlers();

}  // namespace kestrawl::script
