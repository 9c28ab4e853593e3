/*
 * Answers the numbered items of "Get System Settings" from the machine facts the platform layer
 * gathers, the registry, and the version resource of one system file. SystemSettingsItem first
 * derives the OS version, the server flag and the registry view that matches the run's bitness,
 * then handles the contiguous item ranges arithmetically and every other item through one switch.
 * Boolean items come back as "TRUE" or "FALSE", text items as read, and an unknown number as
 * nullopt. The helpers in the unnamed namespace only read and never change the machine.
 */
#include "script/commands/system_settings_items.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_log.h"
#include "platform/file_version.h"
#include "platform/platform.h"
#include "script/commands/system_info_commands.h"
#include "script/run_state.h"
#include "script/substitution.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegView;
using Version = std::array<uint16_t, 4>;

std::string Bool(bool value) { return value ? "TRUE" : "FALSE"; }

// True when the version is major.minor or later. For example, 6.1 against (6, 0) passes on the
// minor, and 10.0 against (6, 4) passes on the major alone.
bool AtLeast(const OsVersion& v, uint32_t major, uint32_t minor) {
  return v.major > major || (v.major == major && v.minor >= minor);
}

// Member of Administrators as the machine's accounts say (its facts when
// it keeps no accounts); a filtered token of Windows Vista and later holds
// the group only for deny, so it counts only when elevated.
bool AdministratorsMember(platform::Platform& platform, const platform::MachineFacts& facts) {
  // Systems that are not NT have no accounts or groups, so every user counts as an administrator
  // there.
  if (!facts.nt) return true;
  // The machine facts are the fallback, used when the group cannot be listed.
  bool member = facts.administrator;
  std::vector<std::string> members;
  // A successful listing overrides the fallback, so a user missing from the listed members is not
  // counted even when the facts say administrator.
  if (platform.Accounts().Members("S-1-5-32-544", &members) == platform::err::kSuccess)
    member = std::find(members.begin(), members.end(), facts.user_sid) != members.end();
  // Before major version 6 there is no filtered token, so membership alone is enough. From 6 on,
  // the user must also be elevated.
  return member && (facts.major < 6 || facts.elevated);
}

std::string RegistryText(platform::Platform& platform, const std::string& key, const std::string& name,
                         RegView view) {
  // A missing value and any exception from the registry both become "", so callers cannot tell an
  // empty value from an absent one.
  try {
    return platform.Registry().ReadString(RegRoot::kLocalMachine, key, name, view).value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

// A dotted text of up to four numbers; nullopt when a part is not a number.
std::optional<Version> VersionOf(const std::string& text) {
  // An empty text has no version at all. This keeps an absent registry value from reading as
  // 0.0.0.0.
  if (text.empty()) return std::nullopt;
  Version parts{};
  size_t at = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t dot = text.find('.', at);
    // Without a further dot the rest of the text is one part. At most four parts are read, and
    // anything after a fourth dot is ignored.
    const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    int32_t value = 0;
    // Each part must parse and fit in 16 bits. For example, "8.00.6001.18702" gives {8, 0, 6001,
    // 18702}, while "8.x" or "70000" gives nullopt.
    if (!ParseInt32(part, &value) || value < 0 || value > 0xFFFF) return std::nullopt;
    parts[i] = static_cast<uint16_t>(value);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts;
}

// The web server's version as major * 10 + minor; nullopt without one.
std::optional<uint32_t> WebServerVersion(platform::Platform& platform, RegView view) {
  // Both values must be present. A failure or an exception means no web server, so callers treat
  // every web-server item as absent.
  try {
    platform::Registry& reg = platform.Registry();
    platform::RegValue major, minor;
    const std::string key = "SOFTWARE\\Microsoft\\InetStp";
    if (reg.GetValue(RegRoot::kLocalMachine, key, "MajorVersion", view, &major) != platform::err::kSuccess ||
        reg.GetValue(RegRoot::kLocalMachine, key, "MinorVersion", view, &minor) != platform::err::kSuccess)
      return std::nullopt;
    // For example, MajorVersion 7 and MinorVersion 5 give 75, which the items compare with
    // thresholds such as 70 or 80.
    return major.AsDword() * 10 + minor.AsDword();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The base board's manufacturer and product, lower-cased, as the firmware
// reports them (mirrored under HARDWARE\DESCRIPTION\System\BIOS).
std::string BaseBoardText(platform::Platform& platform) {
  const std::string key = "HARDWARE\\DESCRIPTION\\System\\BIOS";
  const std::string manufacturer = RegistryText(platform, key, "BaseBoardManufacturer", RegView::kDefault);
  const std::string product = RegistryText(platform, key, "BaseBoardProduct", RegView::kDefault);
  // When only one of the two is present, the text keeps the joining space. This does not affect
  // the substring searches the callers make.
  if (manufacturer.empty() && product.empty()) return "";
  // Lower-casing lets callers search for fixed words such as "microsoft" whatever case the
  // firmware used.
  return base::AsciiLower(manufacturer + " " + product);
}

std::string LanguageName(uint32_t language) {
  // Only these language identifiers have a name. Any other gives "".
  switch (language) {
    case 0x0407: return "German (Germany)";
    case 0x0409: return "English (United States)";
    case 0x040C: return "French (France)";
    case 0x0410: return "Italian (Italy)";
    case 0x0411: return "Japanese (Japan)";
    case 0x0809: return "English (United Kingdom)";
    case 0x0C0A: return "Spanish (Spain, International Sort)";
    default: return "";
  }
}

std::string ArchitectureName(const std::string& architecture) {
  if (base::EqualsNoCase(architecture, "x86")) return "X86";
  // "x64" and "amd64" both map to "AMD64".
  if (base::EqualsNoCase(architecture, "x64") || base::EqualsNoCase(architecture, "amd64")) return "AMD64";
  if (base::EqualsNoCase(architecture, "ia64")) return "IA64";
  // An empty architecture counts as X86. Any other unlisted text gives "UNKNOWN".
  return architecture.empty() ? "X86" : "UNKNOWN";
}

// The anonymous account of a web server: IUSR from version 7 on, before
// that IUSR_ followed by the computer name.
std::string AnonymousWebUser(platform::Platform& platform, RegView view) {
  const std::optional<uint32_t> version = WebServerVersion(platform, view);
  // Without a web server there is no anonymous account, and the item is "".
  if (!version) return "";
  if (*version >= 70) return "IUSR";
  return "IUSR_" + platform.System().Facts().computer_name;
}

// Whether the volume of TARGETDIR is a solid-state disk. The machine knows
// this of its system drive only.
bool TargetOnSolidState(const CommandContext& ctx) {
  // TARGETDIR is expanded through the script's variables, and repeated backslashes are collapsed
  // before the drive letter is checked.
  const std::string target =
      CollapseBackslashes(Expand(ctx.engine.variables, ctx.engine.variables.GetVariable("TARGETDIR")));
  // Only a path with a drive letter qualifies. A UNC path or a relative path gives false.
  if (target.size() < 2 || target[1] != ':') return false;
  // Only drive C can be true, because the facts record solid-state status for the system disk
  // alone.
  return std::toupper(static_cast<unsigned char>(target[0])) == 'C' &&
         ctx.engine.platform.System().Facts().solid_state_system_disk;
}

// Minimum shell versions in descending order: item 37 needs the first entry and item 52 the last.
// Comparison is lexicographic over the four parts.
constexpr Version kShellVersions[] = {
    {6, 0, 2800, 1106}, {6, 0, 2600, 0},   {5, 5, 4807, 2300}, {5, 5, 4522, 1800},
    {5, 5, 4134, 100},  {5, 0, 3502, 5400}, {5, 0, 3314, 2100}, {5, 0, 2919, 6307},
    {5, 0, 2014, 213},  {4, 72, 3612, 1707}, {4, 72, 3110, 3}, {4, 72, 2106, 7},
    {4, 71, 1712, 5},   {4, 70, 1300, 0},  {4, 70, 1215, 0},   {4, 70, 1155, 0},
};

}  // namespace

// The view chosen from ctx.run.bitness decides whether registry reads see the 32-bit or the 64-bit
// tree.
std::optional<std::string> SystemSettingsItem(const CommandContext& ctx, int32_t item) {
  platform::Platform& platform = ctx.engine.platform;
  platform::System& sys = platform.System();
  const platform::MachineFacts& facts = sys.Facts();
  const OsVersion v = ReadOsVersion(facts);
  const bool server = IsServer(facts);
  const RegView view = engine::native::ViewOfBitness(facts, ctx.run.bitness);

  if (item >= 1 && item <= 7) {
    // Memory thresholds double per item: item 1 is 32 MB, item 3 is 128 MB and item 7 is 2048 MB.
    const uint64_t mb = uint64_t{32} << (item - 1);
    // A 2 MB margin is allowed below each threshold. For example, item 3 needs at least 126 *
    // 1048576 bytes.
    return Bool(facts.physical_memory >= (mb - 2) * 1048576);
  }
  if (item >= 8 && item <= 12) {
    static constexpr uint32_t kSizes[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
    const uint32_t w = kSizes[item - 8][0], h = kSizes[item - 8][1];
    const uint32_t sw = facts.screen_width, sh = facts.screen_height;
    // Either orientation passes. Item 8 asks for 800x600, so a 600-wide, 800-high screen also
    // counts.
    return Bool((sw >= w && sh >= h) || (sh >= w && sw >= h));
  }
  // Item 13 needs 8 bits per pixel, item 14 needs 16, item 15 needs 24 and item 16 needs 32.
  if (item >= 13 && item <= 16) return Bool(facts.color_depth >= static_cast<uint32_t>(8 * (item - 12)));
  // Item 27 needs service pack 1, and item 32 needs service pack 6.
  if (item >= 27 && item <= 32) return Bool(v.service_pack >= static_cast<uint32_t>(item - 26));
  if (item >= 37 && item <= 52) {
    // The Windows folder's System32 is the fallback path. It is replaced below when the system
    // folder itself can be looked up.
    const std::string shdocvw = base::IncludeTrailingBackslash(sys.WindowsFolder()) + "System32\\shdocvw.dll";
    std::string system_folder;
    std::string path = shdocvw;
    if (sys.SpecialFolder(platform::csidl::kSystem, &system_folder) == platform::err::kSuccess)
      path = base::IncludeTrailingBackslash(system_folder) + "shdocvw.dll";
    const platform::FileVersion found = platform::ReadFileVersion(platform.Files(), path);
    // The file's four version parts are compared against the table entry for this item.
    return Bool(found.parts >= kShellVersions[item - 37]);
  }

  switch (item) {
    case 0: return Bool(AdministratorsMember(platform, facts));
    case 17: return Bool(!v.nt);
    case 18: return Bool(v.nt);
    case 19:
    // Items 19 and 23 test the same version, 4.0.
    case 23: return Bool(AtLeast(v, 4, 0));
    case 20: return Bool(AtLeast(v, 4, 10));
    case 21: return Bool(AtLeast(v, 4, 11));
    case 22: return Bool(AtLeast(v, 4, 90));
    case 24: return Bool(AtLeast(v, 5, 0));
    case 25: return Bool(AtLeast(v, 5, 1));
    // Version 5.2 or later, on a server only.
    case 26: return Bool(AtLeast(v, 5, 2) && server);
    // Only the language identifier in the low 16 bits is used. For example, 0x0409 gives "1033".
    case 33: return std::to_string(facts.ui_language & 0xFFFF);
    case 34: return LanguageName(facts.ui_language & 0xFFFF);
    case 35:
    case 36: {
      // The registration values sit under a different key on NT systems than on older systems.
      const std::string key = v.nt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                   : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
      return RegistryText(platform, key, item == 35 ? "RegisteredOwner" : "RegisteredOrganization", view);
    }
    // Each item is a minimum web-server version in major * 10 + minor form.
    case 53: case 54: case 55: case 56: case 57: case 58: case 73: case 80: case 89: {
      uint32_t wanted = 0;
      switch (item) {
        case 73: wanted = 70; break;
        case 80: wanted = 75; break;
        case 89: wanted = 80; break;
        default: {
          // Items 53 to 58 map in order to 6.0, 5.1, 5.0, 4.0, 3.0 and 2.0.
          static constexpr uint32_t kOld[] = {60, 51, 50, 40, 30, 20};
          wanted = kOld[item - 53];
        }
      }
      const std::optional<uint32_t> version = WebServerVersion(platform, view);
      return Bool(version && *version >= wanted);
    }
    case 59: return AnonymousWebUser(platform, view);
    case 60: return facts.user_name;
    // At most the first 15 characters, in upper case.
    case 61: return base::AsciiUpper(facts.computer_name.substr(0, 15));
    // A domain is reported on NT systems only.
    case 62: return v.nt ? facts.domain : "";
    case 63:
      // Non-NT systems always answer "ADMIN".
      if (!v.nt || AdministratorsMember(platform, facts)) return std::string("ADMIN");
      return std::string("USER");
    // A DPI of 0 means unknown and is reported as "-1".
    case 64: return facts.screen_dpi ? std::to_string(facts.screen_dpi) : "-1";
    case 65: return Bool(facts.os64);
    case 66: return Bool(facts.tablet_pc);
    case 67: return Bool(facts.media_center);
    case 68: return Bool(server);
    case 69: return Bool(AtLeast(v, 6, 0));
    case 70: return Bool(facts.vmware_guest);
    case 71: return Bool(facts.virtual_pc_guest);
    // Each item is a minimum browser version. The registry text is parsed with VersionOf, and an
    // absent or unparsable version gives "FALSE".
    case 72: case 78: case 85: case 86: case 94: {
      Version wanted{};
      switch (item) {
        case 72: wanted = {7, 0, 5730, 11}; break;
        case 78: wanted = {8, 0, 6001, 18702}; break;
        case 85: wanted = {9, 0, 8112, 16421}; break;
        case 86: wanted = {9, 10, 8102, 0}; break;
        default: wanted = {9, 11, 9431, 0};
      }
      const std::optional<Version> browser =
          VersionOf(RegistryText(platform, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", view));
      return Bool(browser && *browser >= wanted);
    }
    case 74:
      // True only when neither hypervisor flag is set and the base board text does not mention
      // "microsoft".
      return Bool(!facts.vmware_guest && !facts.virtual_pc_guest &&
                  BaseBoardText(platform).find("microsoft") == std::string::npos);
    case 75: return ArchitectureName(facts.architecture);
    case 76:
      // A server at 6.1 or later, or at 6.0 with service pack 1 or later.
      return Bool(server && (v.major > 6 || (v.major == 6 && v.minor > 0) ||
                             (v.major == 6 && v.service_pack >= 1)));
    case 77: return Bool(facts.elevated);
    case 79: return Bool(AtLeast(v, 6, 1));
    case 81: return Bool(server && AtLeast(v, 6, 1));
    case 82: return std::to_string(facts.screen_width);
    case 83: return std::to_string(facts.screen_height);
    // Memory in MB, rounded to the nearest: adding 524288 (half a MB) before dividing makes 1.5 MB
    // report as 2.
    case 84: return std::to_string((facts.physical_memory + 524288) / 1048576);
    case 87: return Bool(AtLeast(v, 6, 2));
    case 88: return Bool(server && AtLeast(v, 6, 2));
    case 90: {
      const std::string board = BaseBoardText(platform);
      // True when the board names "microsoft", is not a "surface pro", and the machine is not a
      // Virtual PC guest.
      return Bool(board.find("microsoft") != std::string::npos && board.find("surface pro") == std::string::npos &&
                  !facts.virtual_pc_guest);
    }
    case 91: return std::to_string(facts.processors);
    case 92: return Bool(AtLeast(v, 6, 3));
    case 93: return Bool(server && AtLeast(v, 6, 3));
    // At 6.3 exactly, the BuildLabEx revision must show Update 1. Version 6.4 and later pass
    // without that check.
    case 95: return Bool(AtLeast(v, 6, 3) && (AtLeast(v, 6, 4) || HasUpdate1(platform)));
    case 96: return Bool(TargetOnSolidState(ctx));
    case 97: return Bool(server && AtLeast(v, 6, 3) && (AtLeast(v, 6, 4) || HasUpdate1(platform)));
    case 98: return Bool(AtLeast(v, 6, 4));
    case 99: return Bool(server && AtLeast(v, 6, 4));
    // From 10.1 on this passes directly. Below that, at 6.4 or later, IsLateWindows10 decides from
    // the facts.
    case 100: return Bool(AtLeast(v, 6, 4) && (AtLeast(v, 10, 1) || IsLateWindows10(facts)));
    default: return std::nullopt;
  }
}

}  // namespace kestrawl::script
