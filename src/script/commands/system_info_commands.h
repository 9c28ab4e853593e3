// The commands that report facts about the machine into script variables,
// changing nothing: "Get System Settings" (one fact per item number, see
// system_settings_items.h), "Get OS or SP Level", "Get Folder Location",
// "Get File Version", "Check File Version", "Check Disk Space", "Does
// File/Folder Exist", "Is File Locked", "Check Process", "Check Service" and
// "Check Computer". Boolean answers are "TRUE" and "FALSE".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "script/command_context.h"
#include "script/command_dispatch.h"

namespace kestrawl::script {

// The version as the machine reports it to the engine.
struct OsVersion {
  bool nt = true;
  uint32_t major = 0, minor = 0;
  uint32_t service_pack = 0;  // highest n from 10 down to 1 found in the service-pack text
};

OsVersion ReadOsVersion(const platform::MachineFacts& facts);
bool IsServer(const platform::MachineFacts& facts);
// Windows 8.1 / Server 2012 R2 Update 1: the revision in BuildLabEx (between
// its first and second dot) is above 17030.
bool HasUpdate1(platform::Platform& platform);
// Windows 10 version 1511 and later.
bool IsLateWindows10(const platform::MachineFacts& facts);

// A dotted version text of up to four numbers: every part before the last
// dot must be an integer (EScriptError otherwise); the last part is 0 when
// not an integer; missing parts are 0.
std::array<uint16_t, 4> ParseVersionText(const std::string& text);

// The name "Get OS or SP Level" gives the version ("SEVEN", "TEN", ...).
std::string OsLevelName(platform::Platform& platform);

std::vector<HandlerEntry> SystemInfoCommandHandlers();

}  // namespace kestrawl::script
