/*
 * Registers and removes Games Explorer and Media Center entries by writing HKLM keys in the 64-bit
 * registry view, and answers "Find All Computers" from the machine facts the platform already
 * holds. The Games Explorer path reads the definition file's bytes and turns them into text with
 * DefinitionText. It then takes the title, id and play path out with case-insensitive tag and
 * attribute searches, and finds earlier registrations of the same file with RegistrationsOf so
 * that a repeat reuses the key. Each create writes its values through a lambda that stops at the
 * first registry error and keeps that error for the trace line.
 */
#include "script/commands/shell_integration_commands.h"

#include <optional>

#include "base/guid.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/utf.h"
#include "base/win_path.h"
#include "script/command_context.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using platform::Win32Error;
namespace err = platform::err;

constexpr RegRoot HKLM = RegRoot::kLocalMachine;
constexpr const char* kGameUx = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX";
constexpr const char* kMediaCenter = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center\\Extensibility";

// ---- Games Explorer --------------------------------------------------------------------

bool HasGamesExplorer(const platform::MachineFacts& f) {
  // NT workstation at version 6.1 or later: 6.0 returns false, 6.1 and 10.0 return true. A server
  // edition of any version returns false.
  return f.nt && f.product_type == platform::ProductType::kWorkstation &&
         (f.major > 6 || (f.major == 6 && f.minor >= 1));
}

// The file's text: UTF-16 with a byte-order mark, else as it is.
std::string DefinitionText(const std::string& bytes) {
  // Only the FF FE mark is recognised. The following bytes are paired low byte first into UTF-16
  // units, and an odd trailing byte is dropped. Any other text, UTF-8 included, is returned
  // unchanged.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return base::Utf16ToUtf8(wide);
  }
  return bytes;
}

std::string XmlUnescape(std::string text) {
  // "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and not "<". Every replacement ignores
  // case, and the result is trimmed.
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) text = base::ReplaceAllNoCase(text, from, to);
  return std::string(base::Trim(text));
}

// The value of attribute name in the element starting at `at` ("" when none).
std::string Attribute(const std::string& xml, size_t at, std::string_view name) {
  // The element runs from `at` to the next '>'. Without one, no attribute can be read and the
  // result is "".
  const size_t end = xml.find('>', at);
  if (end == std::string::npos) return "";
  const std::string element = xml.substr(at, end - at);
  // A hit counts only when a space comes before it and '=' follows after optional spaces. So
  // "gameID" inside "xgameID=" is skipped, and the search moves on past it.
  for (size_t p = 0; (p = base::FindNoCase(element, name, p)) != std::string::npos; p += name.size()) {
    size_t q = p + name.size();
    while (q < element.size() && element[q] == ' ') ++q;
    if (p == 0 || element[p - 1] != ' ' || q >= element.size() || element[q] != '=') continue;
    ++q;
    while (q < element.size() && element[q] == ' ') ++q;
    // The value must be quoted with ' or ". The same quote character ends it, and an unclosed
    // quote gives "".
    if (q >= element.size() || (element[q] != '"' && element[q] != '\'')) continue;
    const size_t close = element.find(element[q], q + 1);
    if (close == std::string::npos) return "";
    return XmlUnescape(element.substr(q + 1, close - q - 1));
  }
  return "";
}

struct GameDefinition {
  std::string title, game_id, play_path;
};

// What a game definition XML says; nullopt when the text is not one.
std::optional<GameDefinition> ReadGameDefinition(const std::string& xml) {
  // Both tags must be present. The space in "<GameDefinition " keeps it from matching
  // "<GameDefinitionFile".
  const size_t definition = base::FindNoCase(xml, "<GameDefinition ");
  if (base::FindNoCase(xml, "<GameDefinitionFile") == std::string::npos || definition == std::string::npos)
    return std::nullopt;
  GameDefinition g;
  g.game_id = Attribute(xml, definition, "gameID");
  // <Name> is searched from the GameDefinition element onward, and 6 is the length of "<Name>".
  // The title is set only when both the opening and closing tags are found.
  const size_t name = base::FindNoCase(xml, "<Name>", definition);
  const size_t name_end = name == std::string::npos ? name : base::FindNoCase(xml, "</Name>", name);
  if (name_end != std::string::npos) g.title = XmlUnescape(xml.substr(name + 6, name_end - name - 6));
  const size_t primary = base::FindNoCase(xml, "<Primary>", definition);
  // The play task is the first "<FileTask" found after "<Primary>". When either tag is missing,
  // play_path stays empty and AppExePath is not written.
  const size_t task = primary == std::string::npos ? primary : base::FindNoCase(xml, "<FileTask", primary);
  if (task != std::string::npos) g.play_path = Attribute(xml, task, "path");
  return g;
}

// The scope key is "Games" for all users, or the current user's SID from the machine facts.
std::string GameScope(const CommandContext& ctx, bool all_users) {
  return std::string(kGameUx) + "\\" + (all_users ? std::string("Games") : ctx.engine.platform.System().Facts().user_sid);
}

// The instance keys (full paths) of the scope that register this definition file.
std::vector<std::string> RegistrationsOf(platform::Registry& reg, const std::string& scope, const std::string& definition) {
  std::vector<std::string> keys, out;
  // When the scope cannot be enumerated, for instance before its first registration, the list is
  // empty and Create makes a new key.
  if (reg.EnumKeys(HKLM, scope, RegView::k64, &keys) != err::kSuccess) return out;
  for (const std::string& key : keys) {
    const std::optional<std::string> path = reg.ReadString(HKLM, scope + "\\" + key, "GDFBinaryPath", RegView::k64);
    // GDFBinaryPath is compared to the definition path as given, ignoring case only, so
    // "C:\G\a.gdf" matches "c:\g\A.GDF".
    if (path && base::EqualsNoCase(*path, definition)) out.push_back(scope + "\\" + key);
  }
  return out;
}

void CreateGamesExplorerCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  if (!HasGamesExplorer(machine.System().Facts())) {
    ctx.Trace("GamesExplorer", "the Games Explorer is not part of this system");
    return;
  }
  const std::string definition = ctx.Path("definition");
  const std::string folder = base::ExcludeTrailingBackslash(ctx.Path("folder"));
  std::string bytes;
  if (definition.empty() || !machine.Files().FileExists(definition) ||
      machine.Files().ReadWholeFile(definition, &bytes) != err::kSuccess) {
    ctx.Trace("GamesExplorer", "cannot read the game definition \"" + definition + "\"");
    return;
  }
  GameDefinition game;
  // A file that is not a definition still registers. Each empty field then falls back on its own:
  // the title to the file name, the id to a fresh GUID.
  if (std::optional<GameDefinition> read = ReadGameDefinition(DefinitionText(bytes))) game = *read;
  if (game.title.empty()) game.title = base::ExtractFileName(definition);
  if (game.game_id.empty()) game.game_id = base::NewGuid();

  platform::Registry& reg = machine.Registry();
  const std::string scope = GameScope(ctx, base::ToBoolean(ctx.engine.variables.GetVariable("ALLUSERS")));
  const std::vector<std::string> existing = RegistrationsOf(reg, scope, definition);
  // The first earlier registration is reused and overwritten. Further duplicates in the same scope
  // are left as they are.
  const std::string key = existing.empty() ? scope + "\\" + base::NewGuid() : existing.front();
  bool created = false;
  // `created` records whether this call made the key. Once `e` holds an error, every later put is
  // skipped, so `e` keeps the first failure.
  Win32Error e = reg.CreateKey(HKLM, key, RegView::k64, &created);
  auto put = [&](const std::string& name, const std::string& value) {
    if (e == err::kSuccess) e = reg.SetValue(HKLM, key, name, RegView::k64, RegValue::String(value));
  };
  put("Title", game.title);
  put("ApplicationId", game.game_id);
  put("ConfigApplicationPath", folder);
  put("GDFBinaryPath", definition);
  if (!game.play_path.empty())
    put("AppExePath", base::IsAbsolutePath(game.play_path) ? game.play_path : base::JoinPath(folder, game.play_path));
  if (e != err::kSuccess) {
    // Only a key this call created is removed, so a failed rewrite of an earlier registration
    // keeps that key.
    if (created) platform::IgnoreError(reg.DeleteTree(HKLM, key, RegView::k64));  // best-effort clean-up
    ctx.Trace("GamesExplorer", "cannot register " + definition + ": " + platform::SystemMessage(e));
    return;
  }
  ctx.Trace("GamesExplorer", game.title + " registered");
}

void DeleteGamesExplorerCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  if (!HasGamesExplorer(machine.System().Facts())) {
    ctx.Trace("GamesExplorer", "the Games Explorer is not part of this system");
    return;
  }
  const std::string definition = ctx.Path("definition");
  platform::Registry& reg = machine.Registry();
  // The all-users registrations come first, then the current user's, and all of them are collected
  // before anything is deleted.
  std::vector<std::string> keys = RegistrationsOf(reg, GameScope(ctx, true), definition);
  for (const std::string& key : RegistrationsOf(reg, GameScope(ctx, false), definition)) keys.push_back(key);
  // An empty definition path is refused even when some key's GDFBinaryPath is empty and would
  // match.
  if (definition.empty() || keys.empty()) {
    ctx.Trace("GamesExplorer", "\"" + definition + "\" is not registered");
    return;
  }
  for (const std::string& key : keys) {
    if (Win32Error e = reg.DeleteTree(HKLM, key, RegView::k64); e != err::kSuccess) {
      ctx.Trace("GamesExplorer", "cannot unregister " + definition + ": " + platform::SystemMessage(e));
      return;
    }
  }
  ctx.Trace("GamesExplorer", definition + " unregistered");
}

// ---- Media Center ----------------------------------------------------------------------

// "{ID}" from the identifier; "" when it cannot name a key.
std::string MediaCenterId(const std::string& text) {
  // A backslash would add a level to the key path, so such an identifier is refused. Braces are
  // added only when the first character is not '{': "abc" becomes "{abc}".
  std::string id(base::Trim(text));
  if (id.empty() || id.find('\\') != std::string::npos) return "";
  if (id.front() != '{') id = "{" + id + "}";
  return id;
}

std::string ApplicationKey(const std::string& id) { return std::string(kMediaCenter) + "\\Applications\\" + id; }
std::string StartMenuKey(const std::string& id) {
  return std::string(kMediaCenter) + "\\Categories\\Start Menu\\More Programs\\" + id;
}

void CreateMediaCenterCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  platform::Registry& reg = machine.Registry();
  const std::string id = MediaCenterId(ctx.Text("identifier"));
  if (id.empty()) {
    ctx.Trace("MediaCenter", "invalid application identifier \"" + ctx.Text("identifier") + "\"");
    return;
  }
  const std::string title = ctx.Text("title");
  // Seconds since 1970-01-01 (UTC).
  const uint32_t stamp = static_cast<uint32_t>((machine.System().Now() - 116444736000000000ull) / 10000000ull);
  Win32Error e = err::kSuccess;
  // Same first-error pattern as Games Explorer. Values written before a failure are left in place.
  auto put = [&](const std::string& key, const std::string& name, const RegValue& value) {
    if (e == err::kSuccess) e = reg.WriteValue(HKLM, key, name, RegView::k64, value);
  };
  put(ApplicationKey(id), "Title", RegValue::String(title));
  put(ApplicationKey(id), "TimeStamp", RegValue::Dword(stamp));
  const std::string entry = StartMenuKey(id);
  put(entry, "Title", RegValue::String(title));
  put(entry, "AppId", RegValue::String(id));
  put(entry, "Run", RegValue::String(ctx.Path("program")));
  put(entry, "Context", RegValue::String(ctx.Text("context")));
  put(entry, "ImageUrl", RegValue::String(ctx.Path("image")));
  put(entry, "TimeStamp", RegValue::Dword(stamp));
  if (e != err::kSuccess) {
    ctx.Trace("MediaCenter", "cannot register " + id + ": " + platform::SystemMessage(e));
    return;
  }
  ctx.Trace("MediaCenter", id + " registered");
}

void DeleteMediaCenterCommand(CommandContext& ctx) {
  platform::Registry& reg = ctx.engine.platform.Registry();
  const std::string id = MediaCenterId(ctx.Text("identifier"));
  // The command goes on when either key exists, and reports "not registered" only when neither
  // does.
  if (id.empty() || (reg.KeyExists(HKLM, ApplicationKey(id), RegView::k64) != err::kSuccess &&
                     reg.KeyExists(HKLM, StartMenuKey(id), RegView::k64) != err::kSuccess)) {
    ctx.Trace("MediaCenter", "\"" + ctx.Text("identifier") + "\" is not registered");
    return;
  }
  for (const std::string& key : {ApplicationKey(id), StartMenuKey(id)}) {
    const Win32Error e = reg.DeleteTree(HKLM, key, RegView::k64);
    // File-not-found is tolerated because only one of the two keys may exist.
    if (e != err::kSuccess && e != err::kFileNotFound) {
      ctx.Trace("MediaCenter", "cannot remove " + key + ": " + platform::SystemMessage(e));
      return;
    }
  }
  ctx.Trace("MediaCenter", id + " removed");
}

// ---- Find All Computers ----------------------------------------------------------------

// "corp.example.test" -> "DC=corp,DC=example,DC=test".
std::string SearchBase(const std::string& name) {
  // Empty parts are dropped: "corp..test." gives "DC=corp,DC=test", while "" or "..." gives "".
  std::vector<std::string> parts;
  for (const std::string& part : base::Split(name, '.'))
    if (!part.empty()) parts.push_back(part);
  return parts.empty() ? "" : "DC=" + base::Join(parts, ",DC=");
}

void FindAllComputersCommand(CommandContext& ctx) {
  platform::System& system = ctx.engine.platform.System();
  const platform::MachineFacts& facts = system.Facts();
  const std::string result = ctx.ResultName("result");
  // Backslashes are removed because LOGONSERVER usually holds "\\NAME": "\\DC1" becomes "DC1" and
  // then "DC=DC1".
  std::string source = ctx.Flag("logon_server") ? system.GetEnv("LOGONSERVER") : system.GetEnv("USERDNSDOMAIN");
  std::erase(source, '\\');
  const std::string base = SearchBase(source);
  // Each failure path still sets the result, to an empty string, so the variable is written on
  // every path.
  auto empty = [&](const std::string& why) {
    ctx.Trace("Directory", why);
    ctx.SetResult(result, "");
  };
  if (base.empty()) {
    empty("no domain to search");
    return;
  }
  if (facts.dns_domain.empty()) {
    empty("LDAP://" + base + ": this computer is not in a domain");
    return;
  }
  // The base must equal the converted DNS domain or the converted logon server, ignoring case. For
  // example, "DC=corp,DC=test" matches dns_domain "CORP.test".
  if (!base::EqualsNoCase(base, SearchBase(facts.dns_domain)) &&
      !base::EqualsNoCase(base, SearchBase(facts.logon_server))) {
    empty("LDAP://" + base + ": no directory answers");
    return;
  }
  const bool controllers_only = ctx.Flag("controllers_only");
  std::vector<std::string> names;
  for (const platform::DirectoryComputer& c : facts.directory_computers)
    if (!controllers_only || c.primary_group_id == 516) names.push_back(c.dns_host_name);
  ctx.Trace("Directory", "LDAP://" + base + ": " + std::to_string(names.size()) + " computers");
  // No matches join to "", which is the same result the failure paths give.
  ctx.SetResult(result, base::Join(names, "$NEWLINE$"));
}

}  // namespace

std::vector<HandlerEntry> ShellIntegrationCommandHandlers() {
  return {
      {"Create Games Explorer", CreateGamesExplorerCommand},
      {"Delete Games Explorer", DeleteGamesExplorerCommand},
      {"Create Media Center", CreateMediaCenterCommand},
      {"Delete Media Center", DeleteMediaCenterCommand},
      {"Find All Computers", FindAllComputersCommand},
  };
}

}  // namespace kestrawl::script
