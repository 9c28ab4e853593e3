/*
 * Implements the local account and access-control script commands that AccountCommandHandlers
 * registers by name. Each handler reads its parameters through the command context, calls the
 * platform's accounts or object-security layer, and reports any failure through the trace log
 * before returning early without raising a fault. The four account handlers first check the target
 * computer with OnThisComputer. "Set Access Control" resolves the object, builds a rights mask
 * suited to its kind, looks up the trustee's SID and reads the binary descriptor. It then edits
 * the descriptor with ChangeAccess and writes it back.
 */
#include "script/commands/account_commands.h"

#include <algorithm>

#include "base/text.h"
#include "engine/native/change_log.h"
#include "platform/accounts.h"
#include "platform/platform.h"
#include "script/command_context.h"
#include "script/run_state.h"

namespace kestrawl::script {

namespace {

namespace sec = platform::security;
using platform::Win32Error;

// Every trace from these commands goes under the "Accounts" category.
void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("Accounts", what); }

// Traces a failed call; true when it failed.
bool Failed(const CommandContext& ctx, Win32Error e, const std::string& what) {
  // Success returns false and writes nothing; any other code logs the system message followed by
  // the numeric code in parentheses.
  if (e == platform::err::kSuccess) return false;
  Trace(ctx, what + " failed: " + platform::SystemMessage(e) + " (" + std::to_string(e) + ")");
  return true;
}

// Only this computer has accounts the engine can change.
bool OnThisComputer(const CommandContext& ctx, const std::string& computer) {
  // Whatever error CheckComputer reports is traced, and the calling handler returns without
  // acting.
  return !Failed(ctx, ctx.engine.platform.Accounts().CheckComputer(computer), "connecting to computer '" + computer + "'");
}

// Group names in one line: separated by commas, "|" or line breaks.
std::vector<std::string> GroupNames(const std::string& text) {
  // For example, "Users, Admins|\r\nPower Users" yields "Users", "Admins" and "Power Users".
  // Pieces that are empty or blank, such as the gap inside a "\r\n" pair, are dropped.
  std::vector<std::string> names;
  std::string current;
  auto flush = [&] {
    const size_t first = current.find_first_not_of(" \t");
    // Only spaces and tabs are trimmed, from both ends of the piece.
    if (first != std::string::npos) names.push_back(current.substr(first, current.find_last_not_of(" \t") - first + 1));
    current.clear();
  };
  for (char c : text) {
    if (c == ',' || c == '|' || c == '\r' || c == '\n') flush();
    else current += c;
  }
  // Picks up the last name, which has no separator after it.
  flush();
  return names;
}

void CreateUserCommand(CommandContext& ctx) {
  platform::Accounts& accounts = ctx.engine.platform.Accounts();
  if (!OnThisComputer(ctx, ctx.Text("computer"))) return;
  platform::NewUser user;
  user.name = ctx.Text("user");
  user.full_name = ctx.Text("full_name");
  user.comment = ctx.Text("description");
  user.password = ctx.Text("password");
  // Every new account starts as a normal account; each true flag parameter below adds one more
  // flag.
  user.flags = platform::userflag::kNormalAccount;
  if (ctx.Flag("password_never_expires")) user.flags |= platform::userflag::kPasswordNeverExpires;
  if (ctx.Flag("cannot_change_password")) user.flags |= platform::userflag::kPasswordCannotChange;
  if (ctx.Flag("disabled")) user.flags |= platform::userflag::kDisabled;
  const Win32Error added = accounts.AddUser(user);
  // An account that already exists still joins the groups asked for.
  if (added != platform::accounts_err::kUserExists && Failed(ctx, added, "adding user '" + user.name + "'")) return;
  if (added == platform::err::kSuccess) Trace(ctx, "user '" + user.name + "' added");
  else Trace(ctx, "user '" + user.name + "' exists");
  for (const std::string& group : GroupNames(ctx.Text("groups"))) {
    const Win32Error joined = accounts.AddMember(group, user.name);
    // kMemberInAlias is skipped silently. Any other error is traced, and the loop still moves on
    // to the next group.
    if (joined == platform::accounts_err::kMemberInAlias) continue;
    if (!Failed(ctx, joined, "adding '" + user.name + "' to group '" + group + "'"))
      Trace(ctx, "'" + user.name + "' joined group '" + group + "'");
  }
}

void DeleteUserCommand(CommandContext& ctx) {
  if (!OnThisComputer(ctx, ctx.Text("computer"))) return;
  const std::string name = ctx.Text("user");
  if (!Failed(ctx, ctx.engine.platform.Accounts().DeleteUser(name), "deleting user '" + name + "'"))
    Trace(ctx, "user '" + name + "' deleted");
}

void CreateGroupCommand(CommandContext& ctx) {
  if (!OnThisComputer(ctx, ctx.Text("computer"))) return;
  const std::string name = ctx.Text("group");
  if (!Failed(ctx, ctx.engine.platform.Accounts().AddGroup(name, ctx.Text("description")),
              "adding group '" + name + "'"))
    Trace(ctx, "group '" + name + "' added");
}

void DeleteGroupCommand(CommandContext& ctx) {
  if (!OnThisComputer(ctx, ctx.Text("computer"))) return;
  const std::string name = ctx.Text("group");
  if (!Failed(ctx, ctx.engine.platform.Accounts().DeleteGroup(name), "deleting group '" + name + "'"))
    Trace(ctx, "group '" + name + "' deleted");
}

// ---- Set Access Control -------------------------------------------------------------

struct RightMasks {
  uint32_t read, write, execute, all;
};

// A file mask is the fallback for kFile and for any kind not listed. For a registry key, execute
// uses the same mask as read.
RightMasks MasksOf(platform::SecurableKind kind) {
  switch (kind) {
    case platform::SecurableKind::kRegistryKey:
      return {sec::right::kKeyRead, sec::right::kKeyWrite, sec::right::kKeyRead, sec::right::kKeyAll};
    case platform::SecurableKind::kService:
      return {sec::right::kServiceRead, sec::right::kServiceWrite, sec::right::kServiceExecute,
              sec::right::kServiceAll};
    case platform::SecurableKind::kShare:
      // Read, change and full control, as the share dialog offers them.
      return {0x001200A9, 0x001301BF, 0x001200A9, sec::right::kFileAll};
    case platform::SecurableKind::kFile:
      break;
  }
  return {sec::right::kFileRead, sec::right::kFileWrite, sec::right::kFileExecute, sec::right::kFileAll};
}

bool IsRegistryPath(const std::string& text) {
  // The match ignores case and needs the trailing backslash, so a bare "HKLM" is not treated as a
  // registry path.
  for (const char* prefix : {"HKCR\\", "HKCU\\", "HKLM\\", "HKU\\", "HKCC\\"})
    if (base::StartsWithNoCase(text, prefix)) return true;
  return false;
}

// The object named by parameter 1 and the kind switches (9 to 13); without
// a kind switch, a registry prefix names a key and anything else a file or
// folder.
std::optional<platform::SecurableObject> ObjectOf(const CommandContext& ctx, const std::string& text) {
  using platform::SecurableObject;
  bool key = ctx.Flag("is_registry_key");
  // The service and share switches win over every other switch, including is_registry_key.
  if (ctx.Flag("is_service")) return SecurableObject::Service(text);
  if (ctx.Flag("is_share")) return SecurableObject::Share(text);
  if (!key && !ctx.Flag("is_file") && !ctx.Flag("is_folder")) key = IsRegistryPath(text);
  if (!key) return SecurableObject::File(CollapseBackslashes(text));
  platform::RegRoot root;
  std::string subkey;
  // With is_registry_key set, text that lacks a registry prefix or fails to parse gives nullopt
  // instead of a file object.
  if (!IsRegistryPath(text) || !platform::ParseRegKeyPath(text, &root, &subkey)) return std::nullopt;
  // The registry view is derived from the run's bitness together with the system facts.
  return SecurableObject::Key(root, subkey,
                              engine::native::ViewOfBitness(ctx.engine.platform.System().Facts(), ctx.run.bitness));
}

void SetAccessControlCommand(CommandContext& ctx) {
  platform::Platform& platform = ctx.engine.platform;
  const std::string object_text = ctx.Text("object");
  const std::string trustee = ctx.Text("trustee");
  const auto object = ObjectOf(ctx, object_text);
  if (!object) {
    // ObjectOf returns nullopt only on its registry-key path, which is why this message lists only
    // the registry prefixes.
    Trace(ctx, "'" + object_text + "' is not a registry key (HKCR\\, HKCU\\, HKLM\\, HKU\\ or HKCC\\)");
    return;
  }
  // When several switches are set, revoke takes precedence over deny, and deny over grant.
  const AccessAction action = ctx.Flag("revoke") ? AccessAction::kRevoke
                              : ctx.Flag("deny") ? AccessAction::kDeny
                                                 : AccessAction::kGrant;
  const RightMasks masks = MasksOf(object->kind);
  uint32_t mask = 0;
  if (ctx.Flag("right_read")) mask |= masks.read;
  if (ctx.Flag("right_write")) mask |= masks.write;
  if (ctx.Flag("right_execute")) mask |= masks.execute;
  if (ctx.Flag("right_full")) mask |= masks.all;
  // A revoke may have no rights chosen, because ChangeAccess ignores the mask for that action.
  if (mask == 0 && action != AccessAction::kRevoke) {
    Trace(ctx, "no rights chosen for '" + object_text + "'");
    return;
  }
  uint8_t flags = 0;
  if (ctx.Flag("inherit_containers")) flags |= sec::aceflag::kContainerInherit;
  if (ctx.Flag("inherit_objects")) flags |= sec::aceflag::kObjectInherit;

  platform::AccountInfo account;
  // Each step returns on failure, so the descriptor is written only after the lookup, the read and
  // the parse have all succeeded.
  if (Failed(ctx, platform.Accounts().LookupName(trustee, &account), "looking up trustee '" + trustee + "'")) return;
  std::string binary;
  if (Failed(ctx, platform.Security().GetDescriptor(*object, &binary), "reading the security of '" + object_text + "'"))
    return;
  auto descriptor = sec::FromBinary(binary);
  if (!descriptor) {
    // Failed serves here only to trace a fixed error code for a descriptor that did not parse; its
    // result is not used.
    Failed(ctx, platform::security_err::kInvalidSecurityDescriptor, "reading the security of '" + object_text + "'");
    return;
  }
  ChangeAccess(&*descriptor, action, account.sid, mask, flags);
  if (Failed(ctx, platform.Security().SetDescriptor(*object, sec::ToBinary(*descriptor)),
             "changing the security of '" + object_text + "'"))
    return;
  // Logs the resulting descriptor in SDDL form.
  Trace(ctx, "'" + object_text + "': " + sec::FormatSddl(*descriptor));
}

}  // namespace

void ChangeAccess(sec::Descriptor* d, AccessAction action, const std::string& sid, uint32_t mask, uint8_t flags) {
  if (!d->has_dacl) {
    // An object without an access list gets an empty one, which the chosen action then edits.
    d->has_dacl = true;
    d->dacl.clear();
  }
  auto own = [&](const sec::Ace& ace, uint8_t type) {
    // Matches only this trustee's explicit entries of the given type; inherited entries never
    // match, so every action leaves them in place.
    return ace.sid == sid && ace.type == type && !(ace.flags & sec::aceflag::kInherited);
  };
  switch (action) {
    case AccessAction::kRevoke:
      // Removes both allow and deny entries and ignores the mask and flags.
      std::erase_if(d->dacl, [&](const sec::Ace& ace) {
        return own(ace, sec::kAccessAllowed) || own(ace, sec::kAccessDenied);
      });
      return;
    case AccessAction::kDeny:
      // No merging is done: each deny call inserts a new first entry, even when the trustee
      // already has an identical one.
      d->dacl.insert(d->dacl.begin(), sec::Ace{sec::kAccessDenied, flags, mask, sid});
      return;
    case AccessAction::kGrant: {
      // Only allow entries with exactly the same flags are merged. For example, an existing mask
      // 0x1 plus a new mask 0x4 becomes one entry with 0x5. Allow entries with other flags stay
      // separate.
      uint32_t merged = mask;
      for (const sec::Ace& ace : d->dacl)
        if (own(ace, sec::kAccessAllowed) && ace.flags == flags) merged |= ace.mask;
      std::erase_if(d->dacl, [&](const sec::Ace& ace) { return own(ace, sec::kAccessAllowed) && ace.flags == flags; });
      // Explicit entries come before inherited ones.
      auto at = std::find_if(d->dacl.begin(), d->dacl.end(),
                             [](const sec::Ace& ace) { return (ace.flags & sec::aceflag::kInherited) != 0; });
      // When there are no inherited entries, at is end(), so the entry is appended.
      d->dacl.insert(at, sec::Ace{sec::kAccessAllowed, flags, merged, sid});
      return;
    }
  }
}

std::vector<HandlerEntry> AccountCommandHandlers() {
  // These names must match the command table's names exactly, letter case included, because
  // dispatch compares them exactly.
  return {{"Create User", CreateUserCommand},
          {"Delete User", DeleteUserCommand},
          {"Create Group", CreateGroupCommand},
          {"Delete Group", DeleteGroupCommand},
          {"Set Access Control", SetAccessControlCommand}};
}

}  // namespace kestrawl::script
