/*
 * Locates, creates and opens simulated machine folders. Init checks the options, clears only the
 * machine's own entries when replacing, lays out drive_c and the c: and z: links, writes facts and
 * drive sizes in one transaction, fills the registry and drive C: through short-lived objects,
 * then recounts the space. Open creates a default machine when none exists, builds the services in
 * dependency order, each borrowing those built before it, and finally wires the file system's
 * access check to the security object built last.
 */
#include "platform/sim/sim_machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/language_names.h"
#include "platform/sim/machine_profile_writer.h"
#include "platform/sim/profiles.h"
#include "platform/sim/sim_accounts.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_security.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/store.h"
#include "platform/sim/web_server_setup.h"

namespace kestrawl::platform::sim {

namespace fs = std::filesystem;

// An empty option falls through, and an empty KESTRAWL_MACHINE counts as unset. With neither set
// and no XDG_DATA_HOME, HOME=/home/u gives /home/u/.local/share/kestrawl/machine; an unset or
// empty HOME uses /tmp in its place.
std::string ResolveMachineDir(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("KESTRAWL_MACHINE"); env && *env) return env;
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    data = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return data + "/kestrawl/machine";
}

std::optional<std::pair<char, uint64_t>> ParseDriveSize(const std::string& text) {
  // At least a letter, '=' and one more character are required, so number is never empty when its
  // last character is read.
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  std::string number = text.substr(2);
  int shift = 0;
  switch (std::toupper(static_cast<unsigned char>(number.back()))) {
    case 'K': shift = 10; break;
    case 'M': shift = 20; break;
    case 'G': shift = 30; break;
    default: break;
  }
  if (shift) number.pop_back();
  if (number.empty() || number.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // The limit keeps the shifted size at or below 2^63: "512M" gives 512 << 20 = 536870912, while a
  // zero size is refused.
  if (value == 0 || value > (uint64_t{1} << (63 - shift))) return std::nullopt;
  return std::make_pair(letter, value << shift);
}

bool SimMachine::Exists(const std::string& dir) {
  std::error_code ec;
  return fs::exists(fs::path(dir) / "registry.db", ec) && fs::is_directory(fs::path(dir) / "drive_c", ec);
}

namespace {

RegistryLayout LayoutOf(const MachineFacts& f) {
  RegistryLayout layout;
  layout.os64 = f.os64;
  layout.process32 = f.process32;
  layout.user_sid = f.user_sid;
  layout.computer_name = f.computer_name;
  return layout;
}

void MakeLink(const fs::path& link, const std::string& target) {
  std::error_code ec;
  // The old entry is removed first so symlink does not fail with EEXIST; the target need not
  // exist.
  fs::remove(link, ec);
  if (symlink(target.c_str(), link.c_str()) != 0)
    throw std::runtime_error("cannot create " + link.string() + ": " + std::strerror(errno));
}

}  // namespace

void SimMachine::Init(const std::string& dir, const InitOptions& options) {
  const Profile* profile = FindProfile(options.profile);
  if (!profile) {
    std::string names;
    for (const auto& p : Profiles()) names += (names.empty() ? "" : ", ") + p.name;
    throw std::runtime_error("unknown profile '" + options.profile + "' (known: " + names + ")");
  }
  // Checked before an existing machine is replaced.
  for (const auto& [letter, bytes] : options.drive_sizes) {
    if (letter != 'C')
      throw std::runtime_error(std::string("cannot size drive ") + letter + ": (a new machine has drive C: and the host's Z:)");
  }
  std::error_code ec;
  fs::path root(dir);
  if (Exists(dir)) {
    if (!options.force)
      throw std::runtime_error("a machine already exists in " + dir + " (use --force to replace it)");
    // Only the machine's own entries are removed, never unrelated files.
    for (const char* name : {"drive_c", "dosdevices", "registry.db", "registry.db-wal", "registry.db-shm"}) {
      fs::path p = root / name;
      for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        // Owner permissions are added so read-only files and folders, whose read-only state is a
        // missing owner write bit, can be removed; links are skipped because fs::permissions
        // follows them and would change their targets, such as the host root behind z:.
        if (!it->is_symlink())
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
      // An error from the walk alone does not stop the removal; only remove_all's failure throws.
      ec.clear();
      fs::remove_all(p, ec);
      if (ec) throw std::runtime_error("cannot remove " + p.string() + ": " + ec.message());
    }
  }
  fs::create_directories(root / "drive_c", ec);
  if (ec) throw std::runtime_error("cannot create machine folder " + dir + ": " + ec.message());
  fs::create_directories(root / "dosdevices", ec);
  if (ec) throw std::runtime_error("cannot create " + (root / "dosdevices").string() + ": " + ec.message());
  MakeLink(root / "dosdevices" / "c:", "../drive_c");
  MakeLink(root / "dosdevices" / "z:", "/");

  MachineFacts facts = profile->facts;
  if (!options.user.empty()) facts.user_name = options.user;
  if (options.standard_user) {
    facts.administrator = false;
    facts.elevated = false;
  }
  if (!options.domain.empty()) JoinDomain(facts, options.domain);
  if (!options.locale.empty()) {
    const base::LocaleInfo* locale = base::FindLocaleByTag(options.locale);
    if (!locale) throw std::runtime_error("unknown locale '" + options.locale + "' (write it as de-AT, fr-FR, ...)");
    facts.user_lcid = facts.system_lcid = locale->lcid;
    const uint32_t language = static_cast<uint32_t>(std::stoul(base::LanguageIdOf(locale->english_language)));
    // The interface language is the locale's LCID when the language-name table knows it, otherwise
    // the language number parsed from LanguageIdOf.
    facts.ui_language = base::TableLanguageName(locale->lcid) ? locale->lcid : language;
  }
  SimStore store((root / "registry.db").string());
  store.Transaction([&] {
    for (const auto& [k, v] : FactsToMap(facts)) store.SetFact(k, v);
    if (profile->system_drive_bytes) store.SetFact("drive.c.total", std::to_string(profile->system_drive_bytes));
    // Option sizes are set after the profile's, so a size given for C: replaces the profile's
    // drive.c.total; the lower-case letter matches the fact names the file system reads.
    for (const auto& [letter, bytes] : options.drive_sizes)
      store.SetFact(std::string("drive.") + static_cast<char>(std::tolower(letter)) + ".total", std::to_string(bytes));
    return true;
  });
  // These objects live only for the setup; WriteProfile and the other writers go through them into
  // the new database and drive_c.
  SimRegistry registry(store, LayoutOf(facts));
  SimFileSystem files(dir, store, registry);
  WriteProfile(*profile, facts, registry, files);
  WriteSystemPrograms(*profile, facts, files);
  if (profile->web_server || options.web_server) WriteWebServer(facts, registry, files);
  // The counter starts from what the new drive holds.
  uint64_t used = 0;
  // The result is ignored: on a drive without a size RecountSpace returns kNotSupported and the
  // machine stays usable.
  IgnoreError(files.RecountSpace('C', &used));
}

std::unique_ptr<SimMachine> SimMachine::Open(const std::string& dir,
                                             const std::vector<std::string>& arguments) {
  if (!Exists(dir)) Init(dir, InitOptions{});
  std::unique_ptr<SimMachine> m(new SimMachine());
  // The folder is made absolute and normalized; a trailing slash left by lexically_normal is
  // dropped unless the path is the root, so the joins below do not produce double slashes.
  m->dir_ = fs::absolute(dir).lexically_normal().string();
  if (!m->dir_.empty() && m->dir_.back() == '/' && m->dir_.size() > 1) m->dir_.pop_back();
  m->store_ = std::make_unique<SimStore>(m->dir_ + "/registry.db");
  MachineFacts facts = FactsFromMap(m->store_->AllFacts());
  m->registry_ = std::make_unique<SimRegistry>(*m->store_, LayoutOf(facts));
  m->files_ = std::make_unique<SimFileSystem>(m->dir_, *m->store_, *m->registry_);
  m->system_ = std::make_unique<SimSystem>(*m->store_, *m->registry_, m->dir_ + "/" + kInstallationLockFile);
  m->processes_ = std::make_unique<SimProcesses>(*m->files_, m->dir_, arguments);
  m->services_ = std::make_unique<SimServices>(*m->store_, *m->registry_);
  m->accounts_ = std::make_unique<SimAccounts>(*m->registry_, *m->system_);
  m->security_ = std::make_unique<SimSecurity>(*m->store_, *m->files_, *m->registry_, *m->accounts_, *m->system_);
  SimSecurity* security = m->security_.get();
  // The file system is built before security, which borrows it, so the check is attached
  // afterwards; the lambdas hold a plain pointer to the security object owned by the same machine.
  m->files_->SetAccessCheck([security](const struct stat& st, uint32_t desired) { return security->CheckFile(st, desired); },
                            [security](const struct stat& st) { security->ForgetFile(st); });
  return m;
}

SimMachine::~SimMachine() = default;

FileSystem& SimMachine::Files() { return *files_; }
Registry& SimMachine::Registry() { return *registry_; }
System& SimMachine::System() { return *system_; }
Processes& SimMachine::Processes() { return *processes_; }
Services& SimMachine::Services() { return *services_; }
Accounts& SimMachine::Accounts() { return *accounts_; }
ObjectSecurity& SimMachine::Security() { return *security_; }

}  // namespace kestrawl::platform::sim
