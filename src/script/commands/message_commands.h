// "MessageBox": shows a message box (or, on Windows 6 and later, the task
// dialog that takes its place) through the engine's message host and stores
// the name of the button pressed. A silent run shows nothing and leaves the
// result variable alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/command_dispatch.h"
#include "ui/message_host.h"

namespace kestrawl::script {

// The box's style flags: icon code 0..3 gives 0x40, 0x20, 0x30, 0x10 (another
// code: no icon); buttons code 0..5 adds 2, 0, 1, 5, 4, 3 (another code: OK
// alone, 0).
uint32_t MessageBoxStyle(int32_t icon_code, int32_t buttons_code);

// The box a style shows. Windows below 6: the classic box, caption `title`,
// text `text`. Else the task dialog: caption `window_caption`, main
// instruction `title`, content `text`; its icon has no question mark (the
// question code shows none).
ui::MessageRequest MessageBoxRequest(uint32_t style, const std::string& title, const std::string& text,
                                     uint32_t windows_major, const std::string& window_caption);

void MessageBoxCommand(CommandContext& ctx);
std::vector<HandlerEntry> MessageCommandHandlers();

}  // namespace kestrawl::script
