/*
 * Registers the "Web Media Block" command: it builds a block from the command's name and URL list,
 * attaches the script's password for that name, and records the block in the run state.
 */
#include "script/commands/web_media_commands.h"

#include "media/url_list.h"
#include "script/command_context.h"
#include "script/run_state.h"
#include "script/web_media_blocks.h"

namespace kestrawl::script {

namespace {

void WebMediaBlockCommand(CommandContext& ctx) {
  WebMediaBlock block;
  block.name = WebBlockName(ctx.Text("name"));
  // URLs are read only for a non-empty name, so an empty name records a block without URLs.
  if (!block.name.empty()) block.urls = media::SplitUrlList(ctx.Text("urls"));
  block.password = WebBlockPassword(ctx.engine.script, block.name);
  ctx.run.web_media.Record(std::move(block));
}

}  // namespace

std::vector<HandlerEntry> WebMediaCommandHandlers() {
  return {{"Web Media Block", WebMediaBlockCommand}};
}

}  // namespace kestrawl::script
