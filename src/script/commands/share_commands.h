// "Create Share" and "Delete Share": file shares kept as the file server
// keeps them, one REG_MULTI_SZ value per share named after it under
// HKLM\SYSTEM\CurrentControlSet\Services\LanmanServer\Shares, with the
// items "CSCFlags=0", "MaxUses=...", "Path=...", "Permissions=0",
// "Remark=..." and "Type=0".
//
// The share definition (parameter 1) is "path|name|remark|max users":
// the folder to share (it must exist), the share name, its remark and the
// most users at a time (empty or not a positive number: no limit,
// 4294967295). "Create Share" takes the name and the remark from its
// parameters 2 and 3 when they are not empty. "Delete Share" removes the
// share of the definition's name, or, when that part is empty, the share of
// the definition's path; it also removes the share's security descriptor
// (the value of that name under ...\Shares\Security) when there is one.
//
// Failures (a missing folder, a name already taken, a share that does not
// exist, a registry error) change nothing and leave a trace-log line.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> ShareCommandHandlers();

}  // namespace kestrawl::script
