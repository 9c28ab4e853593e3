// The items of "Get System Settings": one fact about the machine, the
// user or the engine's process per item number.
#pragma once

#include <optional>
#include <string>

#include "script/command_context.h"

namespace kestrawl::script {

// The text of one item; nullopt for an item number without a meaning.
std::optional<std::string> SystemSettingsItem(const CommandContext& ctx, int32_t item);

}  // namespace kestrawl::script
