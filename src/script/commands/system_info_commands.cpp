/*
 * Implements the system query commands: OS and service-pack level, system settings, folder
 * locations, file versions, disk space, file existence and locks, running processes, services and
 * computer reachability. Most commands first build a Wow64FileView from the run's bitness as a
 * local that lasts for the command. They then call CreateResult so the result variable exists even
 * when no answer is stored. ReadOsVersion, IsServer, HasUpdate1 and IsLateWindows10 turn machine
 * facts and the registry into version answers that OsLevelName combines. ParseVersionText turns
 * version text into four numbers for CheckFileVersion.
 */
#include "script/commands/system_info_commands.h"

#include <optional>

#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_log.h"
#include "platform/file_version.h"
#include "platform/platform.h"
#include "script/commands/system_settings_items.h"
#include "script/commands/wow64_file_view.h"
#include "script/run_state.h"
#include "script/script_error.h"
#include "script/substitution.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegView;
namespace csidl = platform::csidl;

constexpr const char* kNtCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWindowsCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Results are the texts "TRUE" and "FALSE", not numbers.
std::string Bool(bool value) { return value ? "TRUE" : "FALSE"; }

// The text value passed once more through substitution, then collapsed.
std::string TwiceSubstitutedPath(const CommandContext& ctx, std::string_view param) {
  return CollapseBackslashes(Expand(ctx.engine.variables, ctx.Text(param)));
}

// Creates the result variable when it is missing, leaving an existing one alone.
void CreateResult(const CommandContext& ctx, const std::string& variable) {
  // An existing variable keeps its value. A command that returns without SetResult, such as an
  // unknown settings item, therefore leaves the earlier value.
  if (!variable.empty() && !ctx.engine.variables.VariableExists(variable)) ctx.SetResult(variable, "");
}

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("SystemInfo", what); }

// ---- Get OS or SP Level -------------------------------------------------------------

void GetOsOrSpLevel(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  if (!ctx.Flag("os_level")) {
    // Without the os_level flag the answer is the service-pack number, "0" when none is found.
    ctx.SetResult(variable, std::to_string(ReadOsVersion(ctx.engine.platform.System().Facts()).service_pack));
    return;
  }
  ctx.SetResult(variable, OsLevelName(ctx.engine.platform));
}

// ---- Get System Settings --------------------------------------------------------------

void GetSystemSettings(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  const int32_t item = ctx.Number("item");
  // An item with no text leaves the variable as it was, which is empty when CreateResult just made
  // it.
  if (std::optional<std::string> text = SystemSettingsItem(ctx, item)) ctx.SetResult(variable, *text);
}

// ---- Get Folder Location --------------------------------------------------------------

std::string RegistryText(platform::Registry& reg, RegRoot root, const std::string& key, const std::string& name,
                         RegView view) {
  // A thrown exception and a missing value both give "", so callers only test for emptiness.
  try {
    return reg.ReadString(root, key, name, view).value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

std::string ShellFolder(platform::System& sys, int id) {
  std::string path;
  // Any failure to resolve the folder id gives "".
  if (sys.SpecialFolder(id, &path) != platform::err::kSuccess) return "";
  return path;
}

std::string WebRoot(CommandContext& ctx, RegView view) {
  platform::Registry& reg = ctx.engine.platform.Registry();
  // PathWWWRoot is expanded through the environment. When it is empty, the Virtual Roots values
  // "/" and then "/," are tried in turn, and each is cut at its first comma: "C:\wwwroot,,201"
  // gives "C:\wwwroot".
  std::string root = ctx.engine.platform.System().ExpandEnvironment(
      RegistryText(reg, RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot", view));
  const std::string roots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
  for (const char* name : {"/", "/,"}) {
    if (!root.empty()) break;
    root = RegistryText(reg, RegRoot::kLocalMachine, roots, name, view);
    root = root.substr(0, root.find(','));
  }
  return root;
}

std::string FolderLocation(CommandContext& ctx, int32_t number, bool common) {
  platform::Platform& platform = ctx.engine.platform;
  platform::System& sys = platform.System();
  // The registry view follows the run's bitness, so 32-bit runs read the same keys a 32-bit
  // program would.
  const RegView view = engine::native::ViewOfBitness(sys.Facts(), ctx.run.bitness);
  // Shell folder numbers: the per-user one, and the all-users one (-1: the same).
  struct Pair {
    int user, all;
  };
  // Command numbers missing from this table (9, 10, 20, 23, 25, 26 and 27) are handled by the
  // switch below; any other number gives "".
  static const std::pair<int32_t, Pair> kShell[] = {
      {0, {csidl::kInternetCache, -1}},   {1, {csidl::kCookies, -1}},
      {2, {csidl::kPersonal, csidl::kCommonDocuments}},
      {3, {csidl::kFavorites, csidl::kCommonFavorites}},
      {4, {csidl::kMyMusic, csidl::kCommonMusic}},
      {5, {csidl::kMyPictures, csidl::kCommonPictures}},
      {6, {csidl::kMyVideo, csidl::kCommonVideo}},
      {7, {csidl::kNetHood, -1}},         {8, {csidl::kPrintHood, -1}},
      {11, {csidl::kAdminTools, csidl::kCommonAdminTools}},
      {12, {csidl::kStartMenu, csidl::kCommonStartMenu}},
      {13, {csidl::kStartup, csidl::kCommonStartup}},
      {14, {csidl::kPrograms, csidl::kCommonPrograms}},
      {15, {csidl::kAppData, csidl::kCommonAppData}},
      {16, {csidl::kCdBurnArea, -1}},
      {17, {csidl::kDesktop, csidl::kCommonDesktopDirectory}},
      {18, {csidl::kFonts, -1}},
      {19, {csidl::kProfile, 0x3E /* CSIDL_PROFILES */}},
      {21, {csidl::kRecent, -1}},         {22, {csidl::kSendTo, -1}},
      {24, {csidl::kTemplates, -1}},      {28, {csidl::kLocalAppData, -1}},
  };
  for (const auto& [n, pair] : kShell) {
    if (n != number) continue;
    // The all-users id is used only when `common` is set and one exists. Number 1 with `common`
    // still gives the per-user cookies folder.
    const int id = common && pair.all >= 0 ? pair.all : pair.user;
    if (id == 0x3E) {
      // The folder that holds every profile: the parent of the user's own.
      return base::ExcludeTrailingBackslash(base::ExtractFilePath(ShellFolder(sys, csidl::kProfile)));
    }
    return ShellFolder(sys, id);
  }
  switch (number) {
    case 9:
      return RegistryText(platform.Registry(), RegRoot::kLocalMachine,
                          std::string(kWindowsCurrentVersion) + "\\Setup", "BootDir", view);
    case 10:
      // The first drive from A to Z whose type is CD-ROM is returned, as in "E:\". With none, the
      // result is "".
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (platform.Files().GetDriveType(root) == platform::DriveType::kCdRom) return root;
      }
      return "";
    case 20:
      // `common` picks CommonFilesDir instead of ProgramFilesDir from the same key.
      return RegistryText(platform.Registry(), RegRoot::kLocalMachine, kWindowsCurrentVersion,
                          common ? "CommonFilesDir" : "ProgramFilesDir", view);
    case 23: {
      const platform::MachineFacts& facts = sys.Facts();
      // A 32-bit run on a 64-bit OS gets the x86 system folder. When that folder is unknown it
      // falls back to Windows\System32 like every other run.
      if (facts.os64 && ctx.run.bitness == "Win32") {
        const std::string wow = ShellFolder(sys, csidl::kSystemX86);
        if (!wow.empty()) return wow;
      }
      return sys.WindowsFolder() + "\\System32";
    }
    case 25:
      return sys.WindowsFolder();
    case 26: {
      // Read from the current user's Shell Folders key in the default view, whatever the run's
      // bitness.
      const std::string app_data =
          RegistryText(platform.Registry(), RegRoot::kCurrentUser,
                       std::string(kWindowsCurrentVersion) + "\\Explorer\\Shell Folders", "AppData", RegView::kDefault);
      if (app_data.empty()) return "";
      return base::IncludeTrailingBackslash(app_data) + "Microsoft\\Internet Explorer\\Quick Launch";
    }
    case 27:
      return WebRoot(ctx, view);
    default:
      return "";
  }
}

void GetFolderLocation(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  const int32_t number = ctx.Number("folder");
  std::string folder = FolderLocation(ctx, number, ctx.Flag("common"));
  // A trailing backslash is added only to a non-empty answer, so unknown numbers give "" and not
  // "\".
  if (!folder.empty()) folder = base::IncludeTrailingBackslash(folder);
  ctx.SetResult(variable, folder);
}

// ---- file versions --------------------------------------------------------------------

void GetFileVersion(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string path = TwiceSubstitutedPath(ctx, "file");
  ctx.SetResultParam("result", platform::ReadFileVersion(ctx.engine.platform.Files(), path).ToString());
}

void CheckFileVersion(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  platform::FileSystem& files = ctx.engine.platform.Files();
  // Compares the file's version against the second file's version or against parsed text.
  // ParseVersionText throws on a bad inner part, which ends the command with a script error.
  const platform::FileVersion a = platform::ReadFileVersion(files, TwiceSubstitutedPath(ctx, "file"));
  platform::FileVersion b;
  if (ctx.Flag("compare_file")) b = platform::ReadFileVersion(files, TwiceSubstitutedPath(ctx, "second_file"));
  else b.parts = ParseVersionText(ctx.Text("version"));
  // TRUE only when the file's version is strictly greater; equal versions give FALSE.
  ctx.SetResult(variable, Bool(a > b));
}

// ---- files and volumes ----------------------------------------------------------------

void CheckDiskSpace(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string path = ctx.Path("folder");
  uint64_t free_bytes = 0, total_bytes = 0;
  // On failure both counts become 0, so the result is "0" rather than a stale value.
  if (platform::Win32Error e = ctx.engine.platform.Files().GetVolumeSpace(path, &free_bytes, &total_bytes);
      e != platform::err::kSuccess) {
    Trace(ctx, "no volume facts for '" + path + "': " + platform::SystemMessage(e));
    free_bytes = total_bytes = 0;
  }
  // Sizes are in bytes: free space with the free_space flag, the volume's total size otherwise.
  ctx.SetResultParam("result", std::to_string(ctx.Flag("free_space") ? free_bytes : total_bytes));
}

void DoesFileOrFolderExist(CommandContext& ctx) {
  Wow64FileView view(ctx.engine.platform.System(), ctx.run.bitness);
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  const std::string path = TwiceSubstitutedPath(ctx, "path");
  platform::FileSystem& files = ctx.engine.platform.Files();
  ctx.SetResult(variable, Bool(ctx.Flag("is_file") ? files.FileExists(path) : files.FolderExists(path)));
}

// The machine keeps no access permissions, so there is nothing to override
// before the second attempt: a file that cannot be opened exclusively is
// held by someone else.
void IsFileLocked(CommandContext& ctx) {
  const std::string path = ctx.Path("file");
  const std::string variable = ctx.ResultName("result");
  platform::FileSystem& files = ctx.engine.platform.Files();
  bool locked = false;
  // A file that does not exist is reported as not locked. Any failure of the exclusive read-write
  // open counts as locked, and the handle closes when `file` leaves this block.
  if (files.FileExists(path)) {
    std::unique_ptr<platform::File> file;
    const platform::Win32Error e =
        files.Open(path, platform::OpenMode::kReadWrite, platform::ShareMode::kExclusive, &file);
    locked = e != platform::err::kSuccess;
  }
  // With no result name the check still runs but nothing is stored. The variable's source is the
  // fixed text "Is File Locked", not ctx.Source().
  if (variable.empty()) return;
  VariableStore& vars = ctx.engine.variables;
  if (!vars.VariableExists(variable)) vars.DeclareVariable(base::ToUpper(variable), "", "Is File Locked");
  vars.AssignVariable(variable, Bool(locked), "Is File Locked");
}

// ---- processes, services, computers ---------------------------------------------------

void CheckProcess(CommandContext& ctx) {
  const std::string program = ctx.Text("program");
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  std::vector<std::string> images;
  bool running = false;
  // When no snapshot can be taken the list stays empty, so the answer is FALSE after the trace.
  if (platform::Win32Error e = ctx.engine.platform.Processes().ListProcessImages(&images);
      e != platform::err::kSuccess) {
    Trace(ctx, "no process snapshot: " + platform::SystemMessage(e));
  }
  for (const std::string& image : images) {
    // Only the file-name part of each image is compared, ignoring ASCII case. "notepad.exe"
    // matches, but a program given with a folder never does.
    if (base::AsciiLower(base::ExtractFileName(image)) == base::AsciiLower(program)) {
      running = true;
      break;
    }
  }
  ctx.SetResult(variable, Bool(running));
}

// Any state not listed, including 0 from a failed query, maps to "NOTINSTALLED".
std::string StateName(uint32_t state) {
  namespace svc = platform::svc;
  switch (state) {
    case svc::kStopped: return "STOPPED";
    case svc::kStartPending: return "STARTING";
    case svc::kStopPending: return "STOPPING";
    case svc::kRunning: return "RUNNING";
    case svc::kContinuePending: return "CONTINUE_PENDING";
    case svc::kPausePending: return "PAUSE_PENDING";
    case svc::kPaused: return "PAUSED";
    default: return "NOTINSTALLED";
  }
}

void CheckService(CommandContext& ctx) {
  const std::string computer = ctx.Text("computer");
  const std::string service = ctx.Text("service");
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  platform::Platform& platform = ctx.engine.platform;
  std::string answer = "NOTINSTALLED";
  // An unreachable named computer is traced and answered "NOTINSTALLED", as is any service the
  // query fails on.
  if (!computer.empty() && platform.Registry().CheckComputer(computer) != platform::err::kSuccess) {
    Trace(ctx, "no service manager on '" + computer + "'");
  } else {
    uint32_t state = 0;
    const platform::Win32Error e = platform.Services().QueryState(service, &state);
    if (e == platform::err::kSuccess) answer = StateName(state);
  }
  ctx.SetResult(variable, answer);
}

// The machine answers a management connection at once (only the local
// computer is reachable), so there is no wait to bound by the time-out.
void CheckComputer(CommandContext& ctx) {
  // The raw parameter is "computer|seconds". Only the computer part is substituted, and the
  // seconds are only checked to be an integer: "SRV|abc" throws, while "SRV|" and "SRV" pass.
  const std::string raw = ctx.Raw("computer");
  const size_t bar = raw.find('|');
  const std::string computer = Expand(ctx.engine.variables, raw.substr(0, bar));
  if (bar != std::string::npos && bar + 1 < raw.size()) {
    int32_t seconds = 0;
    if (!ParseInt32(raw.substr(bar + 1), &seconds))
      throw EScriptError("'" + raw.substr(bar + 1) + "' is not a valid integer value");
  }
  const std::string variable = ctx.ResultName("result");
  CreateResult(ctx, variable);
  // An empty computer name is checked as ".".
  const bool reached = ctx.engine.platform.Registry().CheckComputer(computer.empty() ? "." : computer) ==
                       platform::err::kSuccess;
  if (!reached) Trace(ctx, "no management connection to '" + computer + "'");
  ctx.SetResult(variable, Bool(reached));
}

}  // namespace

OsVersion ReadOsVersion(const platform::MachineFacts& facts) {
  OsVersion v;
  v.nt = facts.nt;
  v.major = facts.major;
  v.minor = facts.minor;
  // Windows 98 Second Edition reports 4.10 with a later build.
  if (!facts.nt && facts.major == 4 && facts.minor == 10 && facts.build > 2221) v.minor = 11;
  // Digits are tried from 10 down to 1 and the first one found in the text wins. "Service Pack 10"
  // gives 10, not 1, and text with no digit leaves 0.
  for (uint32_t n = 10; n >= 1; --n) {
    if (facts.service_pack.find(std::to_string(n)) != std::string::npos) {
      v.service_pack = n;
      break;
    }
  }
  return v;
}

bool IsServer(const platform::MachineFacts& facts) {
  // Anything other than a workstation, including a domain controller, counts as a server.
  return facts.product_type != platform::ProductType::kWorkstation;
}

bool HasUpdate1(platform::Platform& platform) {
  std::string lab;
  try {
    lab = platform.Registry()
              .ReadString(RegRoot::kLocalMachine, kNtCurrentVersion, "BuildLabEx", RegView::kDefault)
              .value_or("");
  } catch (const std::exception&) {
    return false;
  }
  // The revision is the text between the first and second dots: "100.17031.abc" gives "17031",
  // which is above 17030, so true. Text with no dot gives false.
  const size_t first = lab.find('.');
  if (first == std::string::npos) return false;
  const size_t second = lab.find('.', first + 1);
  const std::string revision = lab.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                  : second - first - 1);
  int32_t number = 0;
  return ParseInt32(revision, &number) && number > 17030;
}

bool IsLateWindows10(const platform::MachineFacts& facts) { return facts.build > 10585; }

// Reads up to four dot-separated parts. "1.2.3" gives {1,2,3,0}, and "1.2.beta" gives {1,2,0,0}
// because a non-number in the last part counts as 0. "1.x.3" throws because "x" is an inner part.
// In "1.2.3.4.5" the fifth part is never read.
std::array<uint16_t, 4> ParseVersionText(const std::string& text) {
  std::array<uint16_t, 4> parts{};
  size_t at = 0;
  for (size_t i = 0; i < 4 && at <= text.size(); ++i) {
    const size_t dot = text.find('.', at);
    int32_t value = 0;
    if (dot == std::string::npos) {
      // The last part: anything that is not a number counts as 0.
      if (!ParseInt32(text.substr(at), &value)) value = 0;
      parts[i] = static_cast<uint16_t>(value);
      break;
    }
    const std::string part = text.substr(at, dot - at);
    if (!ParseInt32(part, &value)) throw EScriptError("'" + part + "' is not a valid integer value");
    parts[i] = static_cast<uint16_t>(value);
    at = dot + 1;
  }
  return parts;
}

std::string OsLevelName(platform::Platform& platform) {
  const platform::MachineFacts& facts = platform.System().Facts();
  const OsVersion v = ReadOsVersion(facts);
  const bool server = IsServer(facts);
  auto is = [&](uint32_t major, uint32_t minor) { return v.major == major && v.minor == minor; };
  // Non-NT versions map by major.minor. 4.11 is the minor that ReadOsVersion substitutes for
  // Windows 98 Second Edition.
  if (!v.nt) {
    if (is(4, 0)) return "95";
    if (is(4, 10)) return "98";
    if (is(4, 11)) return "98SE";
    if (is(4, 90)) return "ME";
    return "UNKNOWN";
  }
  if (is(4, 0)) return "NT4";
  if (is(5, 0)) return "2000";
  if (is(5, 1)) return "XP";
  if (is(5, 2)) return server ? "2003" : "XP";
  // A 6.0 server is "2008" only with a service pack of 1 or more; otherwise the answer is "VISTA".
  if (is(6, 0)) return v.service_pack >= 1 && server ? "2008" : "VISTA";
  if (is(6, 1)) return server ? "2008R2" : "SEVEN";
  if (is(6, 2)) return server ? "SERVER8" : "METRO";
  // 6.4 and 10.0 share one answer. On workstations, IsLateWindows10 chooses between "TENTWO" and
  // "TEN".
  if (is(6, 4) || is(10, 0)) return server ? "SERVERTEN" : IsLateWindows10(facts) ? "TENTWO" : "TEN";
  // Only 6.3 reads the registry, through HasUpdate1, to add the "U1" suffix.
  if (is(6, 3)) {
    const bool update1 = HasUpdate1(platform);
    if (server) return update1 ? "SERVER8R2U1" : "SERVER8R2";
    return update1 ? "METROR2U1" : "METROR2";
  }
  return "UNKNOWN";
}

std::vector<HandlerEntry> SystemInfoCommandHandlers() {
  return {{"Get System Settings", GetSystemSettings},
          {"Get OS or SP Level", GetOsOrSpLevel},
          {"Get Folder Location", GetFolderLocation},
          {"Get File Version", GetFileVersion},
          {"Check File Version", CheckFileVersion},
          {"Check Disk Space", CheckDiskSpace},
          {"Does File/Folder Exist", DoesFileOrFolderExist},
          {"Is File Locked", IsFileLocked},
          {"Check Process", CheckProcess},
          {"Check Service", CheckService},
          {"Check Computer", CheckComputer}};
}

}  // namespace kestrawl::script
