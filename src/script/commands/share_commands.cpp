/*
 * Creates and deletes file shares by editing the file server's registry values under HKLM
 * directly, always in the 64-bit view. Both commands start from ParseDefinition, which splits the
 * "path|name|remark|max users" parameter. Create checks the name, then the folder, then that the
 * name is free, and only then writes one multi-string value. Delete finds the share by its name,
 * or through ShareOfPath by comparing each share's Path item. Each outcome in the shown code ends
 * in a Trace line and a return, not a raised error.
 */
#include "script/commands/share_commands.h"

#include <optional>

#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "script/command_context.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
namespace err = platform::err;

// The Security key sits below the Shares key, and both hold one value per share name, so Delete
// removes the value of the same name from each.
constexpr const char* kSharesKey = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
constexpr const char* kSecurityKey = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares\\Security";

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("Shares", what); }

struct ShareDefinition {
  std::string path, name, remark;
  // This default is written as MaxUses when the fourth part is missing, zero or not a number.
  uint32_t max_uses = 0xFFFFFFFFu;
};

// Example: "C:\Data\|Docs||5" gives path "C:\Data", name "Docs", remark "" and max_uses 5, because
// ExcludeTrailingBackslash drops the backslash and each part is trimmed.
ShareDefinition ParseDefinition(const std::string& text) {
  const std::vector<std::string> parts = base::Split(text, '|');
  // A part past the end of the split, as in a definition with no '|', reads as the empty string
  // rather than failing.
  auto part = [&](size_t i) { return i < parts.size() ? std::string(base::Trim(parts[i])) : std::string(); };
  ShareDefinition d;
  d.path = base::ExcludeTrailingBackslash(part(0));
  // "C:\" stays a drive root.
  if (d.path.size() == 2 && d.path[1] == ':') d.path += '\\';
  d.name = part(1);
  d.remark = part(2);
  const std::optional<uint32_t> users = base::ParseInteger<uint32_t>(part(3));
  // A value of 0, or text that does not parse, keeps the no-limit default set in the struct.
  if (users && *users > 0) d.max_uses = *users;
  return d;
}

// What the share value of a name says, item by item ("Path" -> "C:\...").
std::optional<std::string> ShareItem(const RegValue& value, std::string_view item) {
  // Each line of the value is "Item=value". The item is compared case-insensitively up to the
  // first '=', so a value may itself hold '='. The first matching line wins.
  for (const std::string& line : value.AsMultiString()) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && base::EqualsNoCase(std::string_view(line).substr(0, eq), item))
      return line.substr(eq + 1);
  }
  return std::nullopt;
}

// A share name the file server accepts: not empty, at most 80 characters,
// none of the characters it refuses.
bool ValidShareName(const std::string& name) {
  // The 80 limit counts UTF-16 units, not bytes: 50 two-byte UTF-8 characters are 100 bytes but 50
  // units, so they pass.
  if (name.empty() || base::Utf16Length(name) > 80) return false;
  // Only control characters below 32 and the listed punctuation are refused. Bytes of 128 and
  // above, which are non-ASCII UTF-8, pass.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|+[];,=").find(c) != std::string_view::npos)
      return false;
  return true;
}

void CreateShareCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  ShareDefinition d = ParseDefinition(ctx.Path("definition"));
  // Parameters 2 and 3 replace the definition's name and remark only when they are not empty, so a
  // blank parameter keeps the definition's part.
  if (const std::string name = ctx.Text("name"); !name.empty()) d.name = name;
  if (const std::string remark = ctx.Text("remark"); !remark.empty()) d.remark = remark;
  if (!ValidShareName(d.name)) {
    Trace(ctx, "invalid share name \"" + d.name + "\"");
    return;
  }
  // The folder must be an absolute path that exists. A relative path is refused even when it would
  // resolve to a folder.
  if (d.path.empty() || !base::IsAbsolutePath(d.path) || !machine.Files().FolderExists(d.path)) {
    Trace(ctx, "the folder \"" + d.path + "\" of share " + d.name + " does not exist");
    return;
  }
  platform::Registry& reg = machine.Registry();
  RegValue existing;
  // Any value of that name, whatever its type, counts as a share that already exists.
  if (reg.GetValue(RegRoot::kLocalMachine, kSharesKey, d.name, RegView::k64, &existing) == err::kSuccess) {
    Trace(ctx, "the share name " + d.name + " is already in use");
    return;
  }
  const RegValue value = RegValue::MultiString({
      "CSCFlags=0",
      "MaxUses=" + std::to_string(d.max_uses),
      "Path=" + d.path,
      "Permissions=0",
      "Remark=" + d.remark,
      "Type=0",
  });
  const platform::Win32Error e = reg.WriteValue(RegRoot::kLocalMachine, kSharesKey, d.name, RegView::k64, value);
  if (e != err::kSuccess) {
    Trace(ctx, "cannot create share " + d.name + ": " + platform::SystemMessage(e));
    return;
  }
  Trace(ctx, "share " + d.name + " created for " + d.path);
}

// The name of the share whose folder is path ("" when none).
std::string ShareOfPath(platform::Registry& reg, const std::string& path) {
  std::vector<platform::RegNamedValue> values;
  // A Shares key that cannot be enumerated is treated the same as no matching share.
  if (reg.EnumValues(RegRoot::kLocalMachine, kSharesKey, RegView::k64, &values) != err::kSuccess) return "";
  for (const platform::RegNamedValue& v : values) {
    if (v.value.type != platform::regtype::kMultiSz) continue;
    const std::optional<std::string> shared = ShareItem(v.value, "Path");
    // Trailing backslashes are dropped on both sides and case is ignored, so "C:\Data\" matches a
    // share of "c:\data". The first match in enumeration order is returned.
    if (shared && base::EqualsNoCase(base::ExcludeTrailingBackslash(*shared), base::ExcludeTrailingBackslash(path)))
      return v.name;
  }
  return "";
}

void DeleteShareCommand(CommandContext& ctx) {
  platform::Registry& reg = ctx.engine.platform.Registry();
  const ShareDefinition d = ParseDefinition(ctx.Path("definition"));
  // A non-empty name always wins; the path is searched only when the name part is empty. When both
  // are empty, the name stays empty and the command only traces.
  const std::string name = d.name.empty() && !d.path.empty() ? ShareOfPath(reg, d.path) : d.name;
  if (name.empty()) {
    Trace(ctx, "no share of \"" + ctx.Path("definition") + "\"");
    return;
  }
  // The share value is deleted first. If that fails, the command returns before touching the
  // security value.
  const platform::Win32Error e = reg.DeleteValue(RegRoot::kLocalMachine, kSharesKey, name, RegView::k64);
  if (e != err::kSuccess) {
    Trace(ctx, "cannot delete share " + name + ": " + platform::SystemMessage(e));
    return;
  }
  // The share's security descriptor goes with it.
  RegValue security;
  // A share with no security value is not an error; the delete is tried only when the read
  // succeeds.
  if (reg.GetValue(RegRoot::kLocalMachine, kSecurityKey, name, RegView::k64, &security) == err::kSuccess) {
    if (const platform::Win32Error s = reg.DeleteValue(RegRoot::kLocalMachine, kSecurityKey, name, RegView::k64);
        s != err::kSuccess)
      Trace(ctx, "cannot delete the security of share " + name + ": " + platform::SystemMessage(s));
  }
  Trace(ctx, "share " + name + " deleted");
}

}  // namespace

std::vector<HandlerEntry> ShareCommandHandlers() {
  return {
      {"Create Share", CreateShareCommand},
      {"Delete Share", DeleteShareCommand},
  };
}

}  // namespace kestrawl::script
