/*
 * Runs the script's MessageBox command. MessageBoxStyle packs the script's icon and button codes
 * into a style word with the icon in the high nibble and the buttons in the low one, and
 * MessageBoxRequest decodes that word into a ui::MessageRequest. MessageBoxCommand does nothing
 * when the run is silent; otherwise it shows the request and stores the name of the pressed
 * button.
 */
#include "script/commands/message_commands.h"

#include "script/command_context.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {
namespace {

constexpr uint32_t kIconMask = 0xF0, kButtonsMask = 0x0F;

ui::MessageIcon IconOf(uint32_t style) {
  switch (style & kIconMask) {
    case 0x10: return ui::MessageIcon::kError;
    case 0x20: return ui::MessageIcon::kQuestion;
    case 0x30: return ui::MessageIcon::kWarning;
    case 0x40: return ui::MessageIcon::kInformation;
    default: return ui::MessageIcon::kNone;
  }
}

ui::MessageButtons ButtonsOf(uint32_t style) {
  switch (style & kButtonsMask) {
    case 1: return ui::MessageButtons::kOkCancel;
    case 2: return ui::MessageButtons::kAbortRetryIgnore;
    case 3: return ui::MessageButtons::kYesNoCancel;
    case 4: return ui::MessageButtons::kYesNo;
    case 5: return ui::MessageButtons::kRetryCancel;
    default: return ui::MessageButtons::kOk;
  }
}

}  // namespace

uint32_t MessageBoxStyle(int32_t icon_code, int32_t buttons_code) {
  // Each code indexes a table; a code out of range adds 0, which decodes to no icon or to a lone
  // OK button. Icon 1 with buttons 2 gives 0x20 | 1 = 0x21: a question icon with OK and Cancel.
  constexpr uint32_t kIcons[] = {0x40, 0x20, 0x30, 0x10};
  constexpr uint32_t kButtons[] = {2, 0, 1, 5, 4, 3};
  const uint32_t icon = icon_code >= 0 && icon_code <= 3 ? kIcons[icon_code] : 0;
  const uint32_t buttons = buttons_code >= 0 && buttons_code <= 5 ? kButtons[buttons_code] : 0;
  return icon | buttons;
}

ui::MessageRequest MessageBoxRequest(uint32_t style, const std::string& title, const std::string& text,
                                     uint32_t windows_major, const std::string& window_caption) {
  ui::MessageRequest request;
  request.from_script = true;
  request.buttons = ButtonsOf(style);
  request.icon = IconOf(style);
  // Below major version 6 a plain box shows title as its caption; otherwise a task dialog takes
  // the window caption, shows title as its instruction and drops a question icon.
  if (windows_major < 6) {
    request.caption = title;
    request.text = text;
    return request;
  }
  request.task_dialog = true;
  request.caption = window_caption;
  request.instruction = title;
  request.text = text;
  if (request.icon == ui::MessageIcon::kQuestion) request.icon = ui::MessageIcon::kNone;
  return request;
}

void MessageBoxCommand(CommandContext& ctx) {
  EngineContext& e = ctx.engine;
  if (IsSilent(e)) return;
  const uint32_t style = MessageBoxStyle(ctx.Number("icon"), ctx.Number("buttons"));
  const ui::MessageRequest request = MessageBoxRequest(style, ctx.Text("title"), ctx.Text("text"),
                                                       e.platform.System().Facts().major,
                                                       MessageBoxTitle(e.variables));
  const int pressed = e.messages.Show(request);
  // A box that could not be shown, or ended without one of its buttons,
  // leaves the variable empty.
  ctx.SetResultParam("result", ui::Offers(request.buttons, pressed) ? std::string(ui::AnswerName(pressed)) : "");
}

std::vector<HandlerEntry> MessageCommandHandlers() { return {{"MessageBox", MessageBoxCommand}}; }

}  // namespace kestrawl::script
