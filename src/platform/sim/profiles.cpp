/*
 * Defines the built-in machine profiles and converts MachineFacts to and from a flat string map.
 * MakeProfiles builds three profiles, each starting from BaseFacts and overriding what differs.
 * Profiles caches them in a function-local static, and FindProfile looks them up by name, ignoring
 * case. FactsToMap and FactsFromMap use the same key names, with the directory computers carried
 * as one host=group text. UserProfileFolder and SpecialFolderTable derive a machine's Windows
 * paths from its version, its bitness and the bitness of the process.
 */
#include "platform/sim/profiles.h"

#include <optional>

#include "base/number_text.h"
#include "base/text.h"

namespace kestrawl::platform::sim {

namespace {

// Holds the facts every profile starts from before overriding what differs. 8ull << 30 is 8 GiB,
// and any field not set here keeps MachineFacts's own default.
MachineFacts BaseFacts() {
  MachineFacts f;
  f.computer_name = "KESTRAWL-PC";
  f.user_name = "User";
  f.user_sid = "S-1-5-21-3623811015-3361044348-30300820-1001";
  f.domain = "KESTRAWL-PC";
  f.physical_memory = 8ull << 30;
  f.processors = 4;
  f.architecture = "x64";
  f.short_date_format = "M/d/yyyy";
  f.long_time_format = "h:mm:ss tt";
  return f;
}

// Directory computers as a fact: "host=group" items separated by ";".
std::string ComputersText(const std::vector<DirectoryComputer>& computers) {
  std::string out;
  for (const DirectoryComputer& c : computers)
    out += (out.empty() ? "" : ";") + c.dns_host_name + "=" + std::to_string(c.primary_group_id);
  return out;
}

// Splits each item at the last =, so a=b=7 gives host a=b with group 7. Empty items and items
// starting with = are dropped. An item with no = keeps its whole text as the host, and a missing
// or unparsable group leaves primary_group_id at its default. For example, h1=7;;h2;=9 gives h1
// with 7 and h2 with the default.
std::vector<DirectoryComputer> ComputersFromText(const std::string& text) {
  std::vector<DirectoryComputer> out;
  for (const std::string& item : base::Split(text, ';')) {
    const size_t eq = item.rfind('=');
    if (item.empty() || eq == 0) continue;
    DirectoryComputer c;
    c.dns_host_name = item.substr(0, eq);
    if (eq != std::string::npos) {
      const std::optional<uint32_t> group = base::ParseInteger<uint32_t>(item.substr(eq + 1));
      if (group) c.primary_group_id = *group;
    }
    out.push_back(c);
  }
  return out;
}

// Builds three profiles: win10, win7-32 and server2019. win10 and server2019 set no major or minor
// version and win10 sets no build, so those come from MachineFacts's defaults; win7-32 sets them
// all. Each copies its name into facts.profile so that FactsToMap carries it.
std::vector<Profile> MakeProfiles() {
  std::vector<Profile> out;
  {
    Profile p;
    p.name = "win10";
    p.description = "64-bit Windows 10 Pro 22H2 workstation (10.0.19045), English (United States)";
    p.product_name = "Windows 10 Pro";
    p.edition_id = "Professional";
    p.current_version = "6.3";
    p.release_id = "2009";
    p.build_lab_ex = "19041.1.amd64fre.vb_release.191206-1406";
    p.browser_version = "9.11.19041.0";
    p.shell_version = {10, 0, 19041, 3636};
    p.base_board = {"Kestrawl Boards", "KB-B560M"};
    p.system_drive_bytes = 511ull << 30;
    p.facts = BaseFacts();
    p.facts.solid_state_system_disk = true;
    p.facts.profile = p.name;
    out.push_back(p);
  }
  {
    Profile p;
    p.name = "win7-32";
    p.description = "32-bit Windows 7 Professional SP1 workstation (6.1.7601), English (United States)";
    p.product_name = "Windows 7 Professional";
    p.edition_id = "Professional";
    p.current_version = "6.1";
    p.csd_version = "Service Pack 1";
    p.build_lab_ex = "7601.24214.x86fre.win7sp1_ldr_escrow.180801-1700";
    p.browser_version = "8.0.7601.17514";
    p.shell_version = {6, 1, 7601, 17514};
    p.base_board = {"Kestrawl Boards", "KB-H61M"};
    p.system_drive_bytes = 250ull << 30;
    MachineFacts f = BaseFacts();
    f.major = 6;
    f.minor = 1;
    f.build = 7601;
    f.service_pack = "Service Pack 1";
    f.sp_major = 1;
    // os64, process32 and architecture are set together, so all three agree that this is a 32-bit
    // machine.
    f.os64 = false;
    f.process32 = true;
    f.architecture = "x86";
    f.physical_memory = 3ull << 30;
    f.processors = 2;
    f.screen_width = 1366;
    f.screen_height = 768;
    f.computer_name = "WIN7-PC";
    f.domain = "WIN7-PC";
    f.user_sid = "S-1-5-21-1004336348-1177238915-682003330-1000";
    f.profile = p.name;
    p.facts = f;
    out.push_back(p);
  }
  {
    Profile p;
    p.name = "server2019";
    p.description = "64-bit Windows Server 2019 Standard (10.0.17763), English (United States)";
    p.product_name = "Windows Server 2019 Standard";
    p.edition_id = "ServerStandard";
    p.current_version = "6.3";
    p.release_id = "1809";
    p.build_lab_ex = "17763.1.amd64fre.rs5_release.180914-1434";
    p.browser_version = "9.11.17763.0";
    p.shell_version = {10, 0, 17763, 1};
    // This server runs as a guest of a Microsoft hypervisor.
    p.base_board = {"Microsoft Corporation", "Virtual Machine"};
    p.system_drive_bytes = 127ull << 30;
    p.web_server = true;
    MachineFacts f = BaseFacts();
    f.build = 17763;
    f.product_type = ProductType::kServer;
    f.physical_memory = 16ull << 30;
    f.processors = 8;
    f.computer_name = "KESTRAWL-SRV";
    f.domain = "KESTRAWL-SRV";
    f.user_name = "Administrator";
    f.user_sid = "S-1-5-21-2127521184-1604012920-1887927527-500";
    // JoinDomain reads computer_name and replaces directory_computers. It must therefore run after
    // the computer name is set and before the two extra computers are added; reversing either
    // order loses data.
    JoinDomain(f, "corp.example.test");
    f.directory_computers.push_back({"files01.corp.example.test", 515});
    f.directory_computers.push_back({"ws-0042.corp.example.test", 515});
    f.profile = p.name;
    p.facts = f;
    out.push_back(p);
  }
  return out;
}

}  // namespace

// Sets the DNS domain and a fixed logon server, and replaces any directory computers with two
// lowercased entries: dc01.<domain> and this machine. For example, computer KESTRAWL-SRV gives
// kestrawl-srv.<domain>. facts.domain is left unchanged.
void JoinDomain(MachineFacts& facts, const std::string& dns_domain) {
  facts.dns_domain = dns_domain;
  facts.logon_server = "DC01";
  facts.directory_computers = {{base::AsciiLower("dc01." + dns_domain), 516},
                               {base::AsciiLower(facts.computer_name + "." + dns_domain), 515}};
}

const std::vector<Profile>& Profiles() {
  // Built once on first call, as a function-local static that C++ initialises thread-safely. The
  // vector lives until exit, so pointers from FindProfile stay valid.
  static const std::vector<Profile> profiles = MakeProfiles();
  return profiles;
}

const Profile* FindProfile(const std::string& name) {
  // Returns the first profile whose name matches ignoring case, so WIN10 finds win10; returns
  // nullptr when none does.
  for (const auto& p : Profiles())
    if (base::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

std::map<std::string, std::string> FactsToMap(const MachineFacts& f) {
  // Flags become 1 or 0 and the product type becomes its underlying number; FactsFromMap reads the
  // same keys back.
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  return {
      {"profile", f.profile},
      {"os.nt", b(f.nt)},
      {"os.major", std::to_string(f.major)},
      {"os.minor", std::to_string(f.minor)},
      {"os.build", std::to_string(f.build)},
      {"os.service_pack", f.service_pack},
      {"os.sp_major", std::to_string(f.sp_major)},
      {"os.sp_minor", std::to_string(f.sp_minor)},
      {"os.product_type", std::to_string(static_cast<uint32_t>(f.product_type))},
      {"os.64bit", b(f.os64)},
      {"process.32bit", b(f.process32)},
      {"computer.name", f.computer_name},
      {"user.name", f.user_name},
      {"user.sid", f.user_sid},
      {"user.domain", f.domain},
      {"user.administrator", b(f.administrator)},
      {"user.elevated", b(f.elevated)},
      {"locale.user", std::to_string(f.user_lcid)},
      {"locale.system", std::to_string(f.system_lcid)},
      {"locale.ui_language", std::to_string(f.ui_language)},
      {"screen.width", std::to_string(f.screen_width)},
      {"screen.height", std::to_string(f.screen_height)},
      {"screen.depth", std::to_string(f.color_depth)},
      {"screen.dpi", std::to_string(f.screen_dpi)},
      {"os.tablet_pc", b(f.tablet_pc)},
      {"os.media_center", b(f.media_center)},
      {"hardware.vmware_guest", b(f.vmware_guest)},
      {"hardware.virtual_pc_guest", b(f.virtual_pc_guest)},
      {"hardware.system_disk_ssd", b(f.solid_state_system_disk)},
      {"hardware.memory", std::to_string(f.physical_memory)},
      {"hardware.processors", std::to_string(f.processors)},
      {"hardware.architecture", f.architecture},
      {"format.short_date", f.short_date_format},
      {"format.long_time", f.long_time_format},
      {"domain.dns_name", f.dns_domain},
      {"domain.logon_server", f.logon_server},
      {"domain.computers", ComputersText(f.directory_computers)},
  };
}

MachineFacts FactsFromMap(const std::map<std::string, std::string>& m) {
  // Starts from a default MachineFacts, so a key missing from the map leaves that field at its
  // default.
  MachineFacts f;
  auto text = [&](const char* k, std::string& out) {
    auto it = m.find(k);
    if (it != m.end()) out = it->second;
  };
  auto num = [&](const char* k, auto& out) {
    auto it = m.find(k);
    if (it == m.end()) return;
    // The leading number of the text; a value without one is left as it is.
    const std::optional<uint64_t> n = base::ParseInteger<uint64_t>(
        it->second, {.plus = true, .blanks = base::Blanks::kLeading, .trailing_text = true});
    // A leading plus, leading blanks and trailing text are accepted, so " +42px" gives 42; the
    // number is then cast to the field's own type.
    if (n) out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
  };
  auto flag = [&](const char* k, bool& out) {
    auto it = m.find(k);
    // Only the exact text 1 sets a flag; any other value present, such as true, clears it.
    if (it != m.end()) out = it->second == "1";
  };
  text("profile", f.profile);
  flag("os.nt", f.nt);
  num("os.major", f.major);
  num("os.minor", f.minor);
  num("os.build", f.build);
  text("os.service_pack", f.service_pack);
  num("os.sp_major", f.sp_major);
  num("os.sp_minor", f.sp_minor);
  // A missing or unparsable os.product_type leaves pt at 1, which is then cast to ProductType.
  uint32_t pt = 1;
  num("os.product_type", pt);
  f.product_type = static_cast<ProductType>(pt);
  flag("os.64bit", f.os64);
  flag("process.32bit", f.process32);
  text("computer.name", f.computer_name);
  text("user.name", f.user_name);
  text("user.sid", f.user_sid);
  text("user.domain", f.domain);
  flag("user.administrator", f.administrator);
  flag("user.elevated", f.elevated);
  num("locale.user", f.user_lcid);
  num("locale.system", f.system_lcid);
  num("locale.ui_language", f.ui_language);
  num("screen.width", f.screen_width);
  num("screen.height", f.screen_height);
  num("screen.depth", f.color_depth);
  num("screen.dpi", f.screen_dpi);
  flag("os.tablet_pc", f.tablet_pc);
  flag("os.media_center", f.media_center);
  flag("hardware.vmware_guest", f.vmware_guest);
  flag("hardware.virtual_pc_guest", f.virtual_pc_guest);
  flag("hardware.system_disk_ssd", f.solid_state_system_disk);
  num("hardware.memory", f.physical_memory);
  num("hardware.processors", f.processors);
  text("hardware.architecture", f.architecture);
  text("format.short_date", f.short_date_format);
  text("format.long_time", f.long_time_format);
  text("domain.dns_name", f.dns_domain);
  text("domain.logon_server", f.logon_server);
  std::string computers;
  // A missing key leaves the text empty, which ComputersFromText turns into no computers.
  text("domain.computers", computers);
  f.directory_computers = ComputersFromText(computers);
  return f;
}

std::string UserProfileFolder(const MachineFacts& f) {
  // Major version 6 and above use C:\Users and earlier versions use C:\Documents and Settings:
  // user User on 6.1 gets C:\Users\User.
  if (f.major >= 6) return "C:\\Users\\" + f.user_name;
  return "C:\\Documents and Settings\\" + f.user_name;
}

// Builds the id-to-path table from three facts. major >= 6 picks the newer layout (AppData,
// ProgramData, C:\Users\Public). os64 decides whether an x86 Program Files exists, and process32
// decides what a program sees as its own Program Files and system folder.
std::map<int, std::string> SpecialFolderTable(const MachineFacts& f) {
  const std::string win = "C:\\Windows";
  const std::string prof = UserProfileFolder(f);
  const bool vista = f.major >= 6;
  const std::string pf64 = "C:\\Program Files";
  const std::string pf86 = f.os64 ? "C:\\Program Files (x86)" : pf64;
  // A 32-bit process sees the x86 folder as Program Files: os64 with process32 gives C:\Program
  // Files (x86). On a 32-bit system pf86 equals pf64, so either way it is C:\Program Files.
  const std::string pf = f.process32 ? pf86 : pf64;
  const std::string appdata = vista ? prof + "\\AppData\\Roaming" : prof + "\\Application Data";
  const std::string local = vista ? prof + "\\AppData\\Local" : prof + "\\Local Settings\\Application Data";
  const std::string common = vista ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users";
  // Before version 6, Application Data sits beneath the all-users root, and that root also serves
  // as the public root for the shared desktop, documents and media.
  const std::string common_appdata = vista ? common : common + "\\Application Data";
  const std::string public_root = vista ? "C:\\Users\\Public" : common;
  // The start menu sits under the roaming AppData folder in both layouts.
  const std::string start = appdata + "\\Microsoft\\Windows\\Start Menu";
  const std::string common_start = common + "\\Microsoft\\Windows\\Start Menu";
  // Only a 32-bit process on a 64-bit system gets SysWOW64 as its system folder; kSystemX86 below
  // follows os64 alone.
  const std::string sys = f.os64 && f.process32 ? win + "\\SysWOW64" : win + "\\System32";
  return {
      {csidl::kDesktop, prof + "\\Desktop"},
      {csidl::kDesktopDirectory, prof + "\\Desktop"},
      {csidl::kPrograms, start + "\\Programs"},
      {csidl::kPersonal, prof + "\\Documents"},
      {csidl::kFavorites, prof + "\\Favorites"},
      {csidl::kStartup, start + "\\Programs\\Startup"},
      {csidl::kRecent, appdata + "\\Microsoft\\Windows\\Recent"},
      {csidl::kSendTo, appdata + "\\Microsoft\\Windows\\SendTo"},
      {csidl::kStartMenu, start},
      {csidl::kMyMusic, prof + "\\Music"},
      {csidl::kMyVideo, prof + "\\Videos"},
      {csidl::kNetHood, appdata + "\\Microsoft\\Windows\\Network Shortcuts"},
      {csidl::kFonts, win + "\\Fonts"},
      {csidl::kTemplates, appdata + "\\Microsoft\\Windows\\Templates"},
      {csidl::kCommonStartMenu, common_start},
      {csidl::kCommonPrograms, common_start + "\\Programs"},
      {csidl::kCommonStartup, common_start + "\\Programs\\Startup"},
      {csidl::kCommonDesktopDirectory, public_root + "\\Desktop"},
      {csidl::kAppData, appdata},
      {csidl::kPrintHood, appdata + "\\Microsoft\\Windows\\Printer Shortcuts"},
      {csidl::kLocalAppData, local},
      {csidl::kCommonFavorites, prof + "\\Favorites"},
      {csidl::kInternetCache, local + "\\Microsoft\\Windows\\INetCache"},
      {csidl::kCookies, local + "\\Microsoft\\Windows\\INetCookies"},
      {csidl::kHistory, local + "\\Microsoft\\Windows\\History"},
      {csidl::kCommonAppData, common_appdata},
      {csidl::kWindows, win},
      {csidl::kSystem, sys},
      {csidl::kProgramFiles, pf},
      {csidl::kMyPictures, prof + "\\Pictures"},
      {csidl::kProfile, prof},
      {csidl::kSystemX86, f.os64 ? win + "\\SysWOW64" : win + "\\System32"},
      {csidl::kProgramFilesX86, pf86},
      {csidl::kProgramFilesCommon, pf + "\\Common Files"},
      {csidl::kProgramFilesCommonX86, pf86 + "\\Common Files"},
      {csidl::kCommonTemplates, common + "\\Microsoft\\Windows\\Templates"},
      {csidl::kCommonDocuments, public_root + "\\Documents"},
      {csidl::kCommonAdminTools, common_start + "\\Programs\\Administrative Tools"},
      {csidl::kAdminTools, start + "\\Programs\\Administrative Tools"},
      {csidl::kCommonMusic, public_root + "\\Music"},
      {csidl::kCommonPictures, public_root + "\\Pictures"},
      {csidl::kCommonVideo, public_root + "\\Videos"},
      {csidl::kResources, win + "\\resources"},
      {csidl::kCdBurnArea, local + "\\Microsoft\\Windows\\Burn\\Burn"},
  };
}

}  // namespace kestrawl::platform::sim
