/*
 * Registers the "machine" command group. It covers creating a simulated machine from a profile,
 * resolving Windows paths, printing facts, restarting, starting and listing processes, and
 * reading, writing, deleting, exporting and importing the machine's registry. It also adds the
 * programs and acl commands. Each subcommand's callback runs after parsing and opens the machine
 * through the shared open lambda. A failure writes "kestrawl: ..." to stderr and sets exit_code to
 * 1. Input is checked before the machine is opened, and the reg helpers throw std::runtime_error
 * on a bad key, view, type or number.
 */
#include "tools/kestrawl/machine_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/command_line.h"
#include "base/language_names.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "platform/sim/profiles.h"
#include "platform/sim/reg_file.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_restart.h"
#include "tools/kestrawl/machine_acl_command.h"
#include "tools/kestrawl/programs_command.h"

namespace kestrawl::tools {

using namespace kestrawl::platform;
using namespace kestrawl::platform::sim;

namespace {

// A single instance is shared by all reg subcommands; only one of them runs per invocation,
// because reg requires exactly one subcommand.
struct RegOptions {
  std::string key;
  std::string value_name;
  std::string type;
  std::vector<std::string> data;
  std::string view;
  std::string file;
  std::string output;
};

// Every reg subcommand defaults to the view the engine sees.
constexpr char kViewHelp[] =
    "Registry view: 32 or 64 (default: the engine's, which is 32 only for a 32-bit engine on a 64-bit system)";

// Empty text means --view was not given.
RegView ParseView(const std::string& text) {
  if (text.empty()) return RegView::kDefault;
  if (text == "32") return RegView::k32;
  if (text == "64") return RegView::k64;
  throw std::runtime_error("--view must be 32 or 64, not '" + text + "'");
}

// Throws on text ParseRegKeyPath rejects, so callers never go on with an unset root.
void ParseKey(const std::string& text, RegRoot* root, std::string* subkey) {
  if (!ParseRegKeyPath(text, root, subkey))
    throw std::runtime_error("not a registry key: '" + text + "' (write it as HKLM\\..., HKEY_CURRENT_USER\\..., ...)");
}

// The default value is written "" or "@".
std::string ValueName(const std::string& text) { return text == "@" ? std::string() : text; }

// Strings print as stored and numbers in decimal. Multi-strings print one item per line, and every
// other type prints as uppercase hex pairs with no separator.
std::string FormatValue(const RegValue& v) {
  switch (v.type) {
    case regtype::kSz:
    case regtype::kExpandSz:
      return v.AsString();
    case regtype::kDword:
      return std::to_string(v.AsDword());
    case regtype::kQword:
      return std::to_string(v.AsQword());
    case regtype::kMultiSz: {
      // Every item, empty ones too (some lists hold them on purpose); only
      // the terminating empty string is left out.
      std::u16string units;
      // The data is UTF-16 little-endian, so each unit is the low byte plus the high byte shifted
      // left by 8; an odd trailing byte is ignored.
      for (size_t i = 0; i + 1 < v.data.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(v.data[i]) |
                                              (static_cast<unsigned char>(v.data[i + 1]) << 8)));
      std::vector<std::string> items = base::Split(base::Utf16ToUtf8(units), '\0');
      // A list ends in two NULs, which leave up to two empty trailing items. For example,
      // "a\0\0b\0\0" splits into a, "", b, "", "" and prints a, an empty line and b.
      if (!items.empty() && items.back().empty()) items.pop_back();
      if (!items.empty() && items.back().empty()) items.pop_back();
      return base::Join(items, "\n");
    }
    default: {
      std::string hex;
      char buf[3];
      for (unsigned char c : v.data) {
        // buf holds two hex digits and the terminating NUL.
        snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
      }
      return hex;
    }
  }
}

// Decimal, or hexadecimal after "0x"; blanks may come first, a sign only
// after them.
uint64_t ParseNumber(const std::string& text, uint64_t max) {
  // Leading blanks are allowed; the check below refuses text that starts directly with a sign.
  base::IntegerSyntax syntax{.plus = true, .blanks = base::Blanks::kLeading};
  std::string_view t = text;
  // Only text longer than "0x" switches to hex: "0x1F" gives 31, while a bare "0x" is left as
  // decimal text.
  if (t.size() > 2 && (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0)) {
    syntax.radix = 16;
    t.remove_prefix(2);
  }
  const std::optional<uint64_t> v =
      t.empty() || t[0] == '-' || t[0] == '+' ? std::nullopt : base::ParseInteger<uint64_t>(t, syntax);
  // max bounds the type, so for REG_DWORD (max 0xFFFFFFFF) the text 4294967296 is refused instead
  // of being truncated.
  if (!v || *v > max) throw std::runtime_error("not a valid number for this type: '" + text + "'");
  return *v;
}

RegValue MakeValue(const std::string& type_text, const std::vector<std::string>& data) {
  // Type names are compared in upper case, so reg_dword is accepted too.
  std::string type = base::AsciiUpper(type_text);
  // Single-valued types take at most one DATA argument. With none the text is empty, which REG_SZ
  // stores as an empty string and which ParseNumber rejects for the number types.
  auto single = [&]() -> std::string {
    if (data.size() > 1) throw std::runtime_error(type + " takes one DATA argument");
    return data.empty() ? std::string() : data[0];
  };
  if (type == "REG_SZ") return RegValue::String(single(), regtype::kSz);
  if (type == "REG_EXPAND_SZ") return RegValue::String(single(), regtype::kExpandSz);
  if (type == "REG_DWORD") return RegValue::Dword(static_cast<uint32_t>(ParseNumber(single(), 0xFFFFFFFFull)));
  if (type == "REG_QWORD") return RegValue::Qword(ParseNumber(single(), ~0ull));
  // Each DATA argument becomes one item of the list.
  if (type == "REG_MULTI_SZ") return RegValue::MultiString(data);
  if (type == "REG_BINARY" || type == "REG_NONE") {
    const std::string hex = single();
    // Odd-length text is refused before decoding, so the scan below can always read a full pair.
    if (hex.size() % 2) throw std::runtime_error("binary data needs pairs of hex digits: '" + hex + "'");
    const std::optional<std::string> bytes = base::HexToBytes(hex);
    if (!bytes) {
      // Finds the first pair that is not two hex digits so the error can name it. For example,
      // "0A1G" passes "0A" and reports "1G".
      size_t i = 0;
      while (base::HexDigitValue(hex[i]) >= 0 && base::HexDigitValue(hex[i + 1]) >= 0) i += 2;
      throw std::runtime_error("not a hex digit pair: '" + hex.substr(i, 2) + "'");
    }
    // REG_NONE keeps the decoded bytes under type kNone; REG_BINARY keeps them under kBinary.
    return RegValue::Binary(*bytes, type == "REG_NONE" ? regtype::kNone : regtype::kBinary);
  }
  throw std::runtime_error("unknown value type '" + type_text +
                           "' (REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD, REG_NONE)");
}

int Fail(const std::string& message, int code = 1) {
  std::cerr << "kestrawl: " << message << "\n";
  return code;
}

}  // namespace

void AddMachineCommands(CLI::App& app, std::string& machine_option, int& exit_code) {
  CLI::App* machine = app.add_subcommand("machine", "Create, inspect and change a simulated Windows machine");
  // Exactly one of the subcommands below has to be given.
  machine->require_subcommand(1);
  // fallthrough lets --machine appear after the subcommand name as well.
  machine->fallthrough();
  machine->add_option("--machine", machine_option,
                      "Machine folder (default: $KESTRAWL_MACHINE, else ~/.local/share/kestrawl/machine)");
  // The folder is resolved only when a callback calls this, after --machine has been parsed;
  // callbacks copy this local lambda by value.
  auto open = [&machine_option]() { return SimMachine::Open(ResolveMachineDir(machine_option)); };

  // machine init
  static InitOptions init;
  // CLI11 writes the static option storage above during parsing, and callbacks read it after this
  // function has returned.
  CLI::App* init_cmd = machine->add_subcommand("init", "Create a machine from a profile");
  std::string profiles_help = "Profile:";
  // The help text lists the name and description of every profile.
  for (const auto& p : Profiles()) profiles_help += "\n  " + p.name + ": " + p.description;
  init_cmd->add_option("--profile", init.profile, profiles_help)->default_val(kDefaultProfile);
  init_cmd->add_option("--user", init.user, "User name (default: the profile's)");
  init_cmd->add_flag("--standard-user", init.standard_user, "The user is not an administrator");
  init_cmd->add_flag("--force", init.force, "Replace an existing machine");
  init_cmd->add_option("--domain", init.domain,
                       "Join the machine to this DNS domain (its directory: DC01 and this computer)");
  init_cmd->add_flag("--web-server", init.web_server, "Install the web server (IIS 10), as server2019 has it");
  init_cmd->add_option("--locale", init.locale,
                       "The user's and the system's locale, e.g. de-AT or fr-FR (default en-US); the interface "
                       "language follows it");
  static std::vector<std::string> drive_sizes;
  init_cmd->add_option("--drive-size", drive_sizes,
                       "A drive's size, LETTER=SIZE in bytes or with K, M or G (C=4M); repeatable");
  // Every --drive-size is parsed before anything is created; a repeated letter overwrites the
  // earlier size.
  init_cmd->callback([&] {
    std::string dir = ResolveMachineDir(machine_option);
    for (const std::string& text : drive_sizes) {
      std::optional<std::pair<char, uint64_t>> size = ParseDriveSize(text);
      if (!size) {
        exit_code = Fail("--drive-size " + text + ": expected LETTER=SIZE, SIZE a positive number of bytes, K, M or G");
        return;
      }
      init.drive_sizes[size->first] = size->second;
    }
    SimMachine::Init(dir, init);
    std::cout << "Created a " << init.profile << " machine in " << dir << "\n";
  });

  // machine path
  static std::string win_path;
  CLI::App* path_cmd = machine->add_subcommand("path", "Print the host path a Windows path resolves to");
  path_cmd->add_option("WINPATH", win_path, "Windows path, e.g. C:\\Windows")->required();
  path_cmd->callback([&, open] {
    auto m = open();
    std::string host;
    Win32Error e = m->SimFiles().ResolveHostPath(win_path, &host);
    if (e != err::kSuccess) {
      exit_code = Fail("cannot resolve " + win_path + ": " + SystemMessage(e));
      return;
    }
    std::cout << host << "\n";
  });

  // machine info
  CLI::App* info_cmd = machine->add_subcommand("info", "Print the machine's facts");
  static bool recount = false;
  info_cmd->add_flag("--recount", recount, "Walk the sized drives and store what their files occupy first");
  // Without --recount, each drive reports only what GetVolumeSpace returns.
  info_cmd->callback([&, open] {
    auto m = open();
    std::string drives;
    for (char letter : m->Files().LogicalDrives()) {
      uint64_t used = 0;
      // Recounting first makes the free space printed below reflect what the drive's files occupy;
      // kNotSupported is not an error and just leaves that drive uncounted.
      if (recount) {
        Win32Error e = m->SimFiles().RecountSpace(letter, &used);
        if (e != err::kSuccess && e != err::kNotSupported) {
          exit_code = Fail(std::string("cannot recount drive ") + letter + ": " + SystemMessage(e));
          return;
        }
      }
      uint64_t free_bytes = 0, total = 0;
      // A drive whose size cannot be read prints its error in place of the sizes instead of
      // failing the command.
      Win32Error e = m->Files().GetVolumeSpace(std::string(1, letter) + ":\\", &free_bytes, &total);
      drives += std::string("Drive ") + letter + ":        ";
      drives += e == err::kSuccess ? std::to_string(total) + " bytes, " + std::to_string(free_bytes) + " free\n"
                                   : "size unknown: " + SystemMessage(e) + "\n";
    }
    const MachineFacts& f = m->System().Facts();
    const Profile* p = FindProfile(f.profile);
    // Memory is converted from bytes to MB by shifting right 20 bits, so 4294967296 bytes prints
    // as 4096 MB.
    std::cout << "Machine:        " << m->dir() << "\n"
              << "Profile:        " << f.profile << (p ? " (" + p->description + ")" : "") << "\n"
              << "Platform:       " << (f.nt ? "Windows NT" : "Windows 9x") << "\n"
              << "Version:        " << f.major << "." << f.minor << "." << f.build
              << (f.service_pack.empty() ? "" : " " + f.service_pack) << "\n"
              << "Product type:   "
              << (f.product_type == ProductType::kWorkstation ? "workstation"
                  : f.product_type == ProductType::kServer    ? "server"
                                                              : "domain controller")
              << "\n"
              << "Architecture:   " << f.architecture << (f.os64 ? " (64-bit)" : " (32-bit)")
              << (f.os64 && f.process32 ? ", engine runs as a 32-bit process" : "") << "\n"
              << "Computer:       " << f.computer_name << "\n"
              << "Domain:         "
              << (f.dns_domain.empty() ? "none (workgroup)"
                                       : f.dns_domain + " (logon server " + f.logon_server + ", " +
                                             std::to_string(f.directory_computers.size()) + " computers)")
              << "\n"
              << "User:           " << f.domain << "\\" << f.user_name << " (" << f.user_sid << ")\n"
              << "Administrator:  " << (f.administrator ? "yes" : "no")
              << (f.elevated ? ", elevated" : ", not elevated") << "\n"
              << "Locale:         " << [&] {
                   // The low 16 bits of an LCID are its language ID, which is what FindLocale
                   // looks up here.
                   const base::LocaleInfo* l = base::FindLocale(f.user_lcid & 0xFFFF);
                   return std::string(l ? l->tag : "unknown");
                 }() << ", user " << f.user_lcid << ", system " << f.system_lcid << ", interface "
              << f.ui_language << "\n"
              << "Screen:         " << f.screen_width << "x" << f.screen_height << ", " << f.color_depth
              << " bits, " << f.screen_dpi << " DPI\n"
              << "Memory:         " << (f.physical_memory >> 20) << " MB\n"
              << "Processors:     " << f.processors << "\n"
              << "System disk:    " << (f.solid_state_system_disk ? "solid-state" : "rotating") << "\n"
              << "Drives:         " << m->Files().LogicalDrives() << "\n"
              << drives
              << "Temp folder:    " << m->System().TempFolder() << "\n";
    // The Restart line is printed only while a restart request is pending.
    if (const std::optional<std::string> request = PendingRestartRequest(m->Store()))
      std::cout << "Restart:        requested " << *request << "\n";
  });

  // machine reboot
  CLI::App* reboot_cmd = machine->add_subcommand(
      "reboot", "Restart: end the machine's programs, carry out the renames and deletions pending a restart, "
                "then run the log-on's Run and RunOnce entries (waiting for each)");
  reboot_cmd->callback([&, open] {
    auto m = open();
    if (const std::optional<std::string> request = PendingRestartRequest(m->Store()))
      std::cout << "Restart requested " << *request << "\n";
    const RestartResult result = RestartMachine(*m);
    // A rename failure sets the exit code, but the log-on runs are still reported.
    if (result.renames != err::kSuccess)
      exit_code = Fail("the renames and deletions pending a restart did not complete: " + SystemMessage(result.renames));
    for (const LogonRun& run : result.runs) {
      // A run that could not start fails the command, yet the remaining runs are still listed.
      if (run.start_error != err::kSuccess) {
        exit_code = Fail(run.key + " " + run.name + ": cannot run " + run.command_line + ": " +
                         SystemMessage(run.start_error));
        continue;
      }
      // The exit code is printed as a signed 32-bit number, so a value with the top bit set, such
      // as 0xC0000005, shows as negative.
      std::cout << run.key << " " << run.name << ": " << run.command_line << " -> exit code "
                << static_cast<int32_t>(run.exit_code) << "\n";
    }
    std::cout << "Restarted.\n";
  });

  // machine run
  static std::string run_program;
  CLI::App* run_cmd =
      machine->add_subcommand("run", "Start a program on the machine without waiting and print its process id");
  run_cmd->add_option("PROGRAM", run_program, "Windows path of the program; what follows are its arguments")
      ->required();
  static std::vector<std::string> run_arguments;
  run_cmd->add_option("ARGS", run_arguments, "The program's arguments (after -- when one starts with -)");
  run_cmd->callback([&, open] {
    std::vector<std::string> line = {run_program};
    line.insert(line.end(), run_arguments.begin(), run_arguments.end());
    const std::string& program = run_program;
    auto m = open();
    uint32_t pid = 0;
    // As a user starts it: in its own folder, without the tool's standard
    // streams, so that it runs on unseen after the tool has ended.
    std::fflush(stdout);
    // Flushing first sends pending output to the real stdout before fd 1 is pointed at /dev/null.
    std::cout.flush();
    // Copies of fds 0-2 are kept at 3 or above and marked close-on-exec, so the started program
    // does not inherit them.
    const int saved[3] = {fcntl(0, F_DUPFD_CLOEXEC, 3), fcntl(1, F_DUPFD_CLOEXEC, 3), fcntl(2, F_DUPFD_CLOEXEC, 3)};
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // If /dev/null cannot be opened, the standard streams are left as they are.
    for (int fd = 0; fd < 3 && null_fd >= 0; ++fd) dup2(null_fd, fd);
    // The program's own folder becomes its working folder.
    Win32Error e = m->Processes().StartProcess(base::BuildCommandLine(line), base::ExtractFilePath(program), nullptr,
                                               &pid);
    // The streams are restored before any message is written, so the pid or the error reaches the
    // user.
    for (int fd = 0; fd < 3; ++fd) {
      if (saved[fd] >= 0) {
        dup2(saved[fd], fd);
        close(saved[fd]);
      }
    }
    if (null_fd >= 0) close(null_fd);
    if (e != err::kSuccess) {
      exit_code = Fail("cannot run " + program + ": " + SystemMessage(e));
      return;
    }
    // Only the pid is printed, since the program runs on without being waited for.
    std::cout << pid << "\n";
  });

  // machine ps
  CLI::App* ps_cmd = machine->add_subcommand("ps", "List the programs started on the machine that still run");
  ps_cmd->callback([&, open] {
    auto m = open();
    std::vector<Processes::ProcessInfo> processes;
    // Only processes started on this machine are listed.
    Win32Error e = m->Processes().ListProcesses(Processes::ProcessScope::kStartedOnMachine, &processes);
    if (e != err::kSuccess) {
      exit_code = Fail("cannot read the process table: " + SystemMessage(e));
      return;
    }
    // The output is tab-separated, with one header line.
    std::cout << "PID\tSTARTED (UTC)\tIMAGE\n";
    for (const auto& p : processes) std::cout << p.id << "\t" << p.started << "\t" << p.image << "\n";
  });

  // machine programs, machine uninstall
  AddProgramsCommands(*machine, open, exit_code);
  AddAclCommand(*machine, open, exit_code);

  // machine reg ...
  static RegOptions reg;
  // As with machine, exactly one reg subcommand is required, and options may follow it.
  CLI::App* reg_cmd = machine->add_subcommand("reg", "Read and change the registry");
  reg_cmd->require_subcommand(1);
  reg_cmd->fallthrough();

  CLI::App* get_cmd = reg_cmd->add_subcommand("get", "Print a value (without VALUE: the default value)");
  get_cmd->add_option("KEY", reg.key)->required();
  // When VALUE is left out, the name stays empty and the default value is read.
  get_cmd->add_option("VALUE", reg.value_name);
  get_cmd->add_option("--view", reg.view, kViewHelp);
  get_cmd->callback([&, open] {
    RegRoot root;
    std::string sub;
    // The key and the view are checked before the machine is opened, so bad input never touches
    // it.
    ParseKey(reg.key, &root, &sub);
    RegView view = ParseView(reg.view);
    auto m = open();
    RegValue v;
    Win32Error e = m->Registry().GetValue(root, sub, ValueName(reg.value_name), view, &v);
    if (e != err::kSuccess) {
      exit_code = Fail(reg.key + (reg.value_name.empty() ? " (default)" : " " + reg.value_name) + ": " +
                       SystemMessage(e));
      return;
    }
    std::cout << FormatValue(v) << "\n";
  });

  CLI::App* set_cmd = reg_cmd->add_subcommand("set", "Set a value, creating the key when needed");
  set_cmd->add_option("KEY", reg.key)->required();
  set_cmd->add_option("VALUE", reg.value_name, "Value name (\"\" or @ for the default value)")->required();
  set_cmd->add_option("TYPE", reg.type, "REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD")
      ->required();
  set_cmd->add_option("DATA", reg.data, "Text, number, hex pairs, or one argument per multi-string item");
  set_cmd->add_option("--view", reg.view, kViewHelp);
  set_cmd->callback([&, open] {
    RegRoot root;
    std::string sub;
    ParseKey(reg.key, &root, &sub);
    RegView view = ParseView(reg.view);
    // The value is built before the machine is opened too, so a bad type or bad data changes
    // nothing.
    RegValue value = MakeValue(reg.type, reg.data);
    auto m = open();
    Win32Error e = m->Registry().WriteValue(root, sub, ValueName(reg.value_name), view, value);
    if (e != err::kSuccess) exit_code = Fail("cannot set " + reg.key + ": " + SystemMessage(e));
  });

  CLI::App* del_cmd = reg_cmd->add_subcommand("delete", "Delete a value, or a key with everything below it");
  del_cmd->add_option("KEY", reg.key)->required();
  del_cmd->add_option("VALUE", reg.value_name);
  del_cmd->add_option("--view", reg.view, kViewHelp);
  del_cmd->callback([&, open, del_cmd] {
    RegRoot root;
    std::string sub;
    ParseKey(reg.key, &root, &sub);
    RegView view = ParseView(reg.view);
    auto m = open();
    // count tells an absent VALUE from an empty one: reg delete KEY "" deletes the default value,
    // while leaving VALUE out deletes the key with everything below it.
    Win32Error e = del_cmd->count("VALUE") ? m->Registry().DeleteValue(root, sub, ValueName(reg.value_name), view)
                                           : m->Registry().DeleteTree(root, sub, view);
    if (e != err::kSuccess) exit_code = Fail("cannot delete " + reg.key + ": " + SystemMessage(e));
  });

  CLI::App* export_cmd = reg_cmd->add_subcommand("export", "Print a key (or the whole registry) as a .reg file");
  export_cmd->add_option("KEY", reg.key);
  export_cmd->add_option("-o,--output", reg.output, "Write to this file (UTF-16 with byte-order mark)");
  export_cmd->add_option("--view", reg.view, kViewHelp);
  export_cmd->callback([&, open] {
    RegView view = ParseView(reg.view);
    auto m = open();
    std::string text;
    std::string error;
    if (!ExportRegText(m->Registry(), reg.key, &text, &error, view)) {
      exit_code = Fail(error);
      return;
    }
    // stdout gets the text as it is; only output written to a file goes through EncodeRegFile.
    if (reg.output.empty()) {
      std::cout << text;
    } else {
      std::ofstream out(reg.output, std::ios::binary | std::ios::trunc);
      out << EncodeRegFile(text);
      // The stream is checked once after writing, so a failure to open the file and a failed write
      // both end here.
      if (!out) exit_code = Fail("cannot write " + reg.output);
    }
  });

  CLI::App* import_cmd = reg_cmd->add_subcommand("import", "Import a .reg file (all of it, or nothing)");
  import_cmd->add_option("FILE", reg.file)->required();
  import_cmd->add_option("--view", reg.view, kViewHelp);
  import_cmd->callback([&, open] {
    RegView view = ParseView(reg.view);
    // The file is read in full before the machine is opened, so a missing file fails without
    // opening it.
    std::ifstream in(reg.file, std::ios::binary);
    if (!in) {
      exit_code = Fail("cannot read " + reg.file);
      return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto m = open();
    std::string error;
    if (!ImportReg(m->Registry(), ss.str(), &error, view)) exit_code = Fail(reg.file + ": " + error);
  });
}

}  // namespace kestrawl::tools
