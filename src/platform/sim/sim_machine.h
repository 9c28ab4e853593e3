// A simulated Windows machine living in a host folder:
//   <dir>/drive_c/        drive C:
//   <dir>/dosdevices/c:   -> ../drive_c     (one link per drive letter)
//   <dir>/dosdevices/z:   -> /              (host files as Z:\...)
//   <dir>/registry.db     registry, machine facts and service run states
//                         (SQLite, WAL)
//   <dir>/install.lock    the installation lock (an exclusive flock while an
//                         engine changes the machine)
// SimMachine opens such a folder and hands out the platform interfaces.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrawl::platform::sim {

class SimStore;
class SimRegistry;
class SimFileSystem;
class SimSystem;
class SimProcesses;
class SimServices;
class SimAccounts;
class SimSecurity;

struct InitOptions {
  std::string profile = "win10";
  std::string user;            // empty: the profile's user
  bool standard_user = false;  // not an administrator, not elevated
  bool force = false;          // replace an existing machine
  std::string domain;          // join this DNS domain (JoinDomain in profiles.h); empty: the profile's
  bool web_server = false;     // install the web server whatever the profile
  // The user's and the system's locale as a tag ("de-AT"); the interface
  // language becomes the locale's language. Empty: the profile's (en-US).
  std::string locale;
  // Drive sizes in bytes by upper-case letter, replacing the profile's
  // (only drives the new machine has, and not Z:, which is the host's).
  std::map<char, uint64_t> drive_sizes;
};

// "C=SIZE": a drive letter and a size in bytes, or with a K, M or G suffix
// (binary multiples; "512M", "2g"). nullopt for anything else, a zero size
// and sizes past 2^63 included.
std::optional<std::pair<char, uint64_t>> ParseDriveSize(const std::string& text);

inline constexpr const char* kInstallationLockFile = "install.lock";

// Where the machine lives: the option when given, else KESTRAWL_MACHINE,
// else ${XDG_DATA_HOME:-$HOME/.local/share}/kestrawl/machine.
std::string ResolveMachineDir(const std::string& option);

class SimMachine : public Platform {
 public:
  // Creates a new machine folder from a profile. Throws std::runtime_error
  // with a clear message (unknown profile, machine exists without force,
  // folder not writable).
  static void Init(const std::string& dir, const InitOptions& options);
  // Opens a machine, creating it with the default profile when the folder
  // holds none. `arguments` are the running program's arguments (item 0 the
  // program), used for the process's command line. Throws on failure.
  static std::unique_ptr<SimMachine> Open(const std::string& dir,
                                          const std::vector<std::string>& arguments = {});
  // True when the folder holds a machine (registry.db and drive_c).
  static bool Exists(const std::string& dir);

  ~SimMachine() override;

  FileSystem& Files() override;
  platform::Registry& Registry() override;
  platform::System& System() override;
  platform::Processes& Processes() override;
  // The service control manager: configuration in the registry, run states
  // in the machine database (shared by every process using the machine).
  platform::Services& Services() override;
  // Local users and groups in the registry's SAM key (sim_accounts.h);
  // descriptors of files, keys, services and shares (sim_security.h).
  platform::Accounts& Accounts() override;
  platform::ObjectSecurity& Security() override;

  SimFileSystem& SimFiles() { return *files_; }
  SimRegistry& SimReg() { return *registry_; }
  SimStore& Store() { return *store_; }
  const std::string& dir() const { return dir_; }

 private:
  SimMachine() = default;

  std::string dir_;
  std::unique_ptr<SimStore> store_;
  std::unique_ptr<SimRegistry> registry_;
  std::unique_ptr<SimFileSystem> files_;
  std::unique_ptr<SimSystem> system_;
  std::unique_ptr<SimProcesses> processes_;
  std::unique_ptr<SimServices> services_;
  std::unique_ptr<SimAccounts> accounts_;
  std::unique_ptr<SimSecurity> security_;
};

}  // namespace kestrawl::platform::sim
