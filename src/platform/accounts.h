// The local user and group accounts of the machine, as the account manager
// of Windows keeps them: users and groups with SIDs, group members by SID.
// Names compare case-insensitively. Besides the machine's own accounts,
// lookups know the well-known principals (Everyone, SYSTEM, CREATOR OWNER,
// ...) and the built-in groups by their English names, so a setup finds
// "Administrators" whatever the system's language calls it. A name may be
// written "COMPUTER\name", ".\name", "BUILTIN\name" or "NT AUTHORITY\name".
// Calls return the Win32 and network error codes of the real calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kestrawl::platform {

namespace accounts_err {
inline constexpr Win32Error kNoneMapped = 1332;        // no account has that name or SID
inline constexpr Win32Error kBuiltInAccount = 1371;    // a built-in account cannot be removed
inline constexpr Win32Error kNoSuchAlias = 1376;       // no such local group
inline constexpr Win32Error kMemberInAlias = 1378;     // already a member
inline constexpr Win32Error kAliasExists = 1379;       // a local group of that name exists
inline constexpr Win32Error kInvalidAccountName = 1315;
inline constexpr Win32Error kInvalidSid = 1337;
inline constexpr Win32Error kMemberNotInAlias = 1377;
inline constexpr Win32Error kGroupNotFound = 2220;     // NERR_GroupNotFound
inline constexpr Win32Error kUserNotFound = 2221;      // NERR_UserNotFound
inline constexpr Win32Error kUserExists = 2224;        // NERR_UserExists
inline constexpr Win32Error kCallNotImplemented = 120;
}  // namespace accounts_err

// User account flags (the UF_ bits of the account manager).
namespace userflag {
inline constexpr uint32_t kDisabled = 0x0002;
inline constexpr uint32_t kPasswordCannotChange = 0x0040;
inline constexpr uint32_t kNormalAccount = 0x0200;
inline constexpr uint32_t kPasswordNeverExpires = 0x10000;
}  // namespace userflag

enum class AccountKind { kUser, kGroup, kWellKnown };

struct AccountInfo {
  AccountKind kind = AccountKind::kUser;
  std::string name;     // stored case
  std::string domain;   // the computer's name, "BUILTIN" or "NT AUTHORITY" ("" for Everyone and the like)
  std::string sid;
};

struct NewUser {
  std::string name;
  std::string full_name;
  std::string comment;
  std::string password;  // never stored in readable form
  uint32_t flags = userflag::kNormalAccount;
};

class Accounts {
 public:
  virtual ~Accounts() = default;
  // 0 for this computer (empty, ".", "\\.", its own name); kBadNetPath
  // (53) for any other.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error CheckComputer(const std::string& computer) = 0;
  // NetUserAdd: kUserExists, kAliasExists when a group has the name,
  // kInvalidAccountName for an empty name or one with \ / [ ] : ; | = , + * ? < > ".
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error AddUser(const NewUser& user) = 0;
  // NetUserDel: kUserNotFound; kBuiltInAccount for Administrator and Guest.
  // The user leaves every group.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error DeleteUser(const std::string& name) = 0;
  // NetLocalGroupAdd: kAliasExists, kUserExists when a user has the name.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error AddGroup(const std::string& name, const std::string& comment) = 0;
  // NetLocalGroupDel: kGroupNotFound; kBuiltInAccount for a built-in group.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error DeleteGroup(const std::string& name) = 0;
  // NetLocalGroupAddMembers with one member (a name or a SID text):
  // kGroupNotFound, kNoneMapped for an unknown member, kMemberInAlias.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error AddMember(const std::string& group, const std::string& member) = 0;
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error RemoveMember(const std::string& group, const std::string& member) = 0;
  // LookupAccountName (a name, or a SID text, which is looked up as a SID).
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error LookupName(const std::string& name, AccountInfo* info) = 0;
  // LookupAccountSid.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error LookupSid(const std::string& sid, AccountInfo* info) = 0;
  // Member SIDs of a local group.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error Members(const std::string& group, std::vector<std::string>* sids) = 0;
  // Whether the account (name or SID) is a direct member of the group.
  virtual bool IsMember(const std::string& group, const std::string& account) = 0;
  // The SIDs of the running process's token: its user, Everyone, the
  // logon's groups and the local groups it belongs to. Administrators only
  // counts when the token is elevated (or on systems before Vista).
  virtual std::vector<std::string> TokenSids() = 0;
};

// An account manager that knows nothing: every call fails with
// kCallNotImplemented; the token is Everyone alone.
Accounts& UnavailableAccounts();

}  // namespace kestrawl::platform
