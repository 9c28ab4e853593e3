// The simulated machine's local users and groups, kept in the registry
// where the account manager of Windows keeps its database, in a readable
// form of this machine's own (all under HKLM\SAM\SAM\Domains, 64-bit view):
//
//   Account                    SID (REG_SZ: the computer's domain SID),
//                              NextRID (REG_DWORD: the next free RID)
//   Account\Users\<RID>        one key per user, the RID as 8 hex digits:
//                              Name, FullName, Comment (REG_SZ),
//                              Flags (REG_DWORD, userflag:: bits)
//   Account\Users\Names\<name> RID (REG_DWORD)
//   Account\Aliases\<RID>      one key per local group: Name, Comment
//                              (REG_SZ), Members (REG_MULTI_SZ of SIDs)
//   Account\Aliases\Names\<name>  RID (REG_DWORD)
//   Builtin\Aliases\<RID>      the built-in groups (S-1-5-32-<RID>), the
//   Builtin\Aliases\Names\<name>  same values
//
// A user's SID is the domain SID followed by its RID. Passwords are never
// stored. The well-known principals (Everyone, SYSTEM, ...) are not stored;
// lookups know them. A machine made before accounts existed has no SAM key:
// lookups still know the built-in groups, and Administrators holds the
// running user exactly when the machine's facts say it is an administrator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace kestrawl::platform::sim {

inline constexpr const char* kSamDomainsKey = "SAM\\SAM\\Domains";

class SimAccounts : public Accounts {
 public:
  SimAccounts(Registry& registry, System& system);

  // Writes the accounts a new machine starts with: Administrator (500),
  // Guest (501), the profile's user (its SID from the facts; a member of
  // Administrators when the facts say so, and of Users) and the built-in
  // groups. Throws std::runtime_error when the registry refuses a write.
  static void WriteInitial(Registry& registry, const MachineFacts& facts);

  Win32Error CheckComputer(const std::string& computer) override;
  Win32Error AddUser(const NewUser& user) override;
  Win32Error DeleteUser(const std::string& name) override;
  Win32Error AddGroup(const std::string& name, const std::string& comment) override;
  Win32Error DeleteGroup(const std::string& name) override;
  Win32Error AddMember(const std::string& group, const std::string& member) override;
  Win32Error RemoveMember(const std::string& group, const std::string& member) override;
  Win32Error LookupName(const std::string& name, AccountInfo* info) override;
  Win32Error LookupSid(const std::string& sid, AccountInfo* info) override;
  Win32Error Members(const std::string& group, std::vector<std::string>* sids) override;
  bool IsMember(const std::string& group, const std::string& account) override;
  std::vector<std::string> TokenSids() override;

 private:
  // A stored user or group: the key it lives in and what it holds.
  struct Stored {
    AccountKind kind = AccountKind::kUser;
    bool builtin = false;     // Builtin\Aliases
    std::string key;          // below HKLM
    std::string rid_text;     // the key's name
    std::string name;
    std::string sid;
  };

  bool HasDatabase();
  std::string DomainSid();
  std::vector<Stored> All(bool users, bool groups);
  std::optional<Stored> FindByName(const std::string& name);
  std::optional<Stored> FindBySid(const std::string& sid);
  std::optional<Stored> FindGroup(const std::string& name_or_sid);
  // Strips "COMPUTER\", ".\", "BUILTIN\", "NT AUTHORITY\"; false for
  // another domain.
  bool LocalName(const std::string& name, std::string* plain);
  Win32Error ResolveMember(const std::string& member, std::string* sid);
  Win32Error NewRid(uint32_t* rid);

  Registry& registry_;
  System& system_;
};

}  // namespace kestrawl::platform::sim
