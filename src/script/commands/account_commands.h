// Local users and groups, and access control: "Create User", "Delete User",
// "Create Group", "Delete Group" and "Set Access Control". They act on this
// computer through the machine's accounts and object security
// (platform/accounts.h, platform/object_security.h). A failure of the
// machine is ignored: the trace log gets "    <Accounts> <command>: what
// failed" and the script goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/object_security.h"
#include "platform/security_descriptor.h"
#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> AccountCommandHandlers();

// What "Set Access Control" does to an access list.
enum class AccessAction { kGrant, kDeny, kRevoke };

// Changes a descriptor for one trustee: grant adds an allow entry (merged
// with the trustee's own allow entries), deny puts a deny entry first,
// revoke removes the trustee's own entries. Inherited entries stay. An
// object without an access list gets one.
void ChangeAccess(platform::security::Descriptor* descriptor, AccessAction action, const std::string& sid,
                  uint32_t mask, uint8_t flags);

}  // namespace kestrawl::script
