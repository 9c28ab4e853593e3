#include "script/commands/tray_commands.h"

#include <algorithm>
#include <chrono>

#include "script/command_context.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

// A switch of "System Tray": on only for exactly "TRUE" as written.
bool SwitchOn(const CommandContext& ctx, std::string_view param) { return ctx.Raw(param) == "TRUE"; }

void Trace(EngineContext& e, const std::string& tag, const std::string& text) {
  e.log.Write("      <" + tag + "> " + text);
}

// Shows the icon with the setup's title as its hint and puts the overlay on
// the taskbar button; false when the desktop has no notification area.
bool ShowIcon(EngineContext& e, const std::string& title) {
  if (!e.tray->ShowIcon(title)) {
    Trace(e, "SystemTray", "no notification area: no tray icon");
    return false;
  }
  e.taskbar.SetOverlay(true, title);
  Trace(e, "SystemTray", "icon shown: " + title);
  return true;
}

void Restore(EngineContext& e) {
  e.tray->RestoreWindow();
  Trace(e, "SystemTray", "window restored");
}

void SystemTrayCommand(CommandContext& ctx) {
  EngineContext& e = ctx.engine;
  const bool silent = IsSilent(e);
  const std::string title = e.variables.GetVariable("TITLE");
  if (SwitchOn(ctx, "hide_into_tray")) {
    // The window never disappears without an icon to bring it back; a silent
    // run has neither and only notes the state.
    if (silent || ShowIcon(e, title)) {
      e.tray->HideWindow();
      Trace(e, "SystemTray", "window hidden in the tray");
    } else {
      Trace(e, "SystemTray", "the window stays on screen");
    }
  }
  if (SwitchOn(ctx, "show_icon") && !silent) ShowIcon(e, title);
  if (SwitchOn(ctx, "restore")) Restore(e);
  if (SwitchOn(ctx, "remove_icon")) {
    e.tray->HideIcon();
    e.taskbar.SetOverlay(false, title);
    Trace(e, "SystemTray", "icon removed");
    Restore(e);
  }
}

// Line breaks as the trace log shows them: one entry, one line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') out += "$NEWLINE$";
    else out += text[i];
  }
  return out;
}

void MessageBalloonCommand(CommandContext& ctx) {
  EngineContext& e = ctx.engine;
  const std::string title = ctx.Text("title");
  const std::string text = ctx.Text("text");
  const int32_t icon_number = ctx.Number("icon");
  int32_t seconds = 10;
  if (!ParseInt32(ctx.Text("seconds"), &seconds)) seconds = 10;
  seconds = std::clamp(seconds, 10, 30);
  if (IsSilent(e)) return;

  const ui::BalloonIcon icon = icon_number == 1   ? ui::BalloonIcon::kWarning
                               : icon_number == 2 ? ui::BalloonIcon::kError
                                                  : ui::BalloonIcon::kInformation;
  const int milliseconds = seconds * 1000;
  const std::string shown = OneLine(title) + ": " + OneLine(text);
  // A balloon only informs: without a notification area it goes to the
  // trace log and the run goes on.
  if (!e.tray->ShowIcon(e.variables.GetVariable("TITLE")) ||
      !e.tray->ShowBalloon(title, text, icon, milliseconds)) {
    Trace(e, "MessageBalloon", "no notification area: " + shown);
    return;
  }
  Trace(e, "MessageBalloon", shown + " (" + std::to_string(seconds) + " s)");
  // The taskbar shows "paused" while the balloon is up.
  e.taskbar.SetState(true);
  e.loop.StartTimer(kBalloonTimer, std::chrono::milliseconds(milliseconds), [&e] { e.taskbar.SetState(false); });
}

}  // namespace

std::vector<HandlerEntry> TrayCommandHandlers() {
  return {{"System Tray", SystemTrayCommand}, {"MessageBalloon", MessageBalloonCommand}};
}

}  // namespace kestrawl::script
