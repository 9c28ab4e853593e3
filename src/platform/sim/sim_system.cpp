/*
 * Serves System for the simulated machine. Facts and special folders are copied from the store
 * once at construction, clock values come from the host, and the installation lock is a host
 * flock. EnvironmentBlock rebuilds the whole block on every call from the derived values, the
 * registry's Environment keys and the own_ changes. GetEnv, HasEnv, TempFolder and
 * ExpandEnvironment therefore each pay for a rebuild and always see current registry values. mu_
 * guards own_, and lock_mu_ guards lock_fd_.
 */
#include "platform/sim/sim_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/text.h"
#include "platform/sim/profiles.h"
#include "platform/sim/sim_fs_errno.h"
#include "platform/sim/sim_restart.h"
#include "platform/sim/store.h"

namespace kestrawl::platform::sim {

namespace {
constexpr const char* kSystemEnvKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvKey = "Environment";
}  // namespace

// facts_ and folders_ are copies, so facts changed in the store later are not seen by this object.
SimSystem::SimSystem(SimStore& store, Registry& registry, std::string lock_file)
    : store_(store), registry_(registry), facts_(FactsFromMap(store.AllFacts())), lock_file_(std::move(lock_file)) {
  folders_ = SpecialFolderTable(facts_);
}

SimSystem::~SimSystem() { ReleaseInstallationLock(); }

Win32Error SimSystem::TryLockInstallation() {
  std::lock_guard<std::mutex> guard(lock_mu_);
  // When the lock is already held, or no lock file is configured, the call succeeds without
  // touching the host, so repeated calls never open a second descriptor.
  if (lock_fd_ >= 0 || lock_file_.empty()) return err::kSuccess;
  const int fd = open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Win32FromErrno(errno);
  // LOCK_NB makes a second installer fail at once instead of waiting. EINTR is treated like a lock
  // held elsewhere.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK || error == EINTR) {
      close(fd);
      return err::kInstallAlreadyRunning;
    }
    // A file system without flock support: nothing to share it with.
  }
  // The flock lasts as long as this descriptor stays open.
  lock_fd_ = fd;
  return err::kSuccess;
}

void SimSystem::ReleaseInstallationLock() {
  std::lock_guard<std::mutex> guard(lock_mu_);
  if (lock_fd_ < 0) return;
  close(lock_fd_);  // closing the only descriptor drops the flock
  lock_fd_ = -1;
}

Win32Error SimSystem::RequestRestart(const std::string& by) {
  try {
    RecordRestartRequest(store_, by);
    return err::kSuccess;
  } catch (const std::exception&) {
    return err::kRegistryIoFailed;
  }
}

Win32Error SimSystem::SpecialFolder(int csidl, std::string* path) {
  auto it = folders_.find(csidl);
  if (it == folders_.end()) return err::kFileNotFound;
  *path = it->second;
  return err::kSuccess;
}

// The fallback order is TMP, then TEMP, then USERPROFILE, then the Windows folder, and the result
// always ends in a backslash; for example, TMP "C:\Temp" gives "C:\Temp\".
std::string SimSystem::TempFolder() {
  std::string t = GetEnv("TMP");
  if (t.empty()) t = GetEnv("TEMP");
  if (t.empty()) t = GetEnv("USERPROFILE");
  if (t.empty()) t = WindowsFolder();
  if (t.back() != '\\') t.push_back('\\');
  return t;
}

std::optional<std::string> SimSystem::Find(const std::map<std::string, std::string>& block,
                                           const std::string& name) {
  for (const auto& [k, v] : block)
    if (base::EqualsNoCase(k, name)) return v;
  return std::nullopt;
}

std::map<std::string, std::string> SimSystem::EnvironmentBlock() {
  // Values Windows derives for every process, then the machine's system and
  // user Environment keys (user wins; Path is joined), then own changes.
  std::vector<std::pair<std::string, std::string>> entries;
  const MachineFacts& f = facts_;
  const std::string profile = UserProfileFolder(f);
  auto folder = [&](int id) {
    auto it = folders_.find(id);
    return it == folders_.end() ? std::string() : it->second;
  };
  // A 32-bit process on a 64-bit system also gets PROCESSOR_ARCHITEW6432.
  const bool wow = f.os64 && f.process32;
  // HOMEPATH is the profile path without its two-character drive prefix, so "C:\Users\<name>"
  // gives "\Users\<name>".
  entries = {
      {"ALLUSERSPROFILE", folder(csidl::kCommonAppData)},
      {"APPDATA", folder(csidl::kAppData)},
      {"CommonProgramFiles", folder(csidl::kProgramFilesCommon)},
      {"COMPUTERNAME", f.computer_name},
      {"HOMEDRIVE", "C:"},
      {"HOMEPATH", profile.substr(2)},
      {"LOCALAPPDATA", folder(csidl::kLocalAppData)},
      {"NUMBER_OF_PROCESSORS", std::to_string(f.processors)},
      {"OS", "Windows_NT"},
      {"PROCESSOR_ARCHITECTURE", f.process32 ? "x86" : "AMD64"},
      {"ProgramData", "C:\\ProgramData"},
      {"ProgramFiles", folder(csidl::kProgramFiles)},
      {"PUBLIC", "C:\\Users\\Public"},
      {"SystemDrive", "C:"},
      {"SystemRoot", "C:\\Windows"},
      {"USERDOMAIN", f.domain},
      {"USERNAME", f.user_name},
      {"USERPROFILE", profile},
      {"windir", "C:\\Windows"},
  };
  if (f.os64) {
    entries.push_back({"ProgramFiles(x86)", "C:\\Program Files (x86)"});
    entries.push_back({"CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files"});
    entries.push_back({"ProgramW6432", "C:\\Program Files"});
    entries.push_back({"CommonProgramW6432", "C:\\Program Files\\Common Files"});
  }
  if (wow) entries.push_back({"PROCESSOR_ARCHITEW6432", "AMD64"});
  // A domain member's user was logged on by a domain controller; a
  // workgroup machine logs its users on itself.
  entries.push_back({"LOGONSERVER", "\\\\" + (f.dns_domain.empty() ? f.computer_name : f.logon_server)});
  if (!f.dns_domain.empty()) entries.push_back({"USERDNSDOMAIN", base::AsciiUpper(f.dns_domain)});

  std::map<std::string, std::string> block;
  // Any entry matching case-insensitively is erased first, so the block keeps one entry per name
  // and the latest spelling wins; for example, a registry "WINDIR" replaces the derived "windir".
  auto put = [&](const std::string& name, const std::string& value) {
    for (auto it = block.begin(); it != block.end(); ++it) {
      if (base::EqualsNoCase(it->first, name)) {
        block.erase(it);
        break;
      }
    }
    block[name] = value;
  };
  for (const auto& [k, v] : entries) put(k, v);

  // Registry values: REG_EXPAND_SZ values are expanded against the block so far.
  auto load = [&](RegRoot root, const char* key, bool user) {
    std::vector<RegNamedValue> values;
    if (registry_.EnumValues(root, key, RegView::k64, &values) != err::kSuccess) return;
    for (const auto& nv : values) {
      // The unnamed default value of a key is no variable.
      if (nv.name.empty()) continue;
      std::string v = nv.value.AsString();
      if (nv.value.type == regtype::kExpandSz) {
        std::string expanded;
        size_t i = 0;
        // The text between two '%' signs is looked up in the block built so far, so
        // "%SystemRoot%\x" becomes "C:\Windows\x". An unknown name is kept with both signs, and
        // the scan resumes after the closing sign.
        while (i < v.size()) {
          size_t a = v.find('%', i);
          size_t b = a == std::string::npos ? a : v.find('%', a + 1);
          if (b == std::string::npos) {
            expanded += v.substr(i);
            break;
          }
          expanded += v.substr(i, a - i);
          auto found = Find(block, v.substr(a + 1, b - a - 1));
          expanded += found ? *found : v.substr(a, b - a + 1);
          i = b + 1;
        }
        v = expanded;
      }
      // Only the user key's Path is joined, after the system one: "C:\Windows" and "C:\Tools" give
      // "C:\Windows;C:\Tools".
      if (user && base::EqualsNoCase(nv.name, "Path")) {
        auto existing = Find(block, "Path");
        if (existing && !existing->empty()) v = *existing + ";" + v;
      }
      put(nv.name, v);
    }
  };
  // The system key is loaded first, so user values overwrite system ones and user expansions can
  // refer to system values.
  load(RegRoot::kLocalMachine, kSystemEnvKey, false);
  load(RegRoot::kCurrentUser, kUserEnvKey, true);

  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& [k, v] : own_) {
    if (v) {
      put(k, *v);
    } else {
      for (auto it = block.begin(); it != block.end(); ++it) {
        if (base::EqualsNoCase(it->first, k)) {
          block.erase(it);
          break;
        }
      }
    }
  }
  return block;
}

std::string SimSystem::GetEnv(const std::string& name) {
  auto v = Find(EnvironmentBlock(), name);
  return v ? *v : std::string();
}

bool SimSystem::HasEnv(const std::string& name) { return Find(EnvironmentBlock(), name).has_value(); }

// A name matching case-insensitively is erased first, so the new spelling replaces the old one.
void SimSystem::SetEnv(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = own_.begin(); it != own_.end(); ++it) {
    if (base::EqualsNoCase(it->first, name)) {
      own_.erase(it);
      break;
    }
  }
  own_[name] = value;
}

// A nullopt entry is kept rather than erased, so EnvironmentBlock also removes the derived or
// registry value of that name.
void SimSystem::UnsetEnv(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = own_.begin(); it != own_.end(); ++it) {
    if (base::EqualsNoCase(it->first, name)) {
      own_.erase(it);
      break;
    }
  }
  own_[name] = std::nullopt;
}

std::string SimSystem::ExpandEnvironment(const std::string& text) {
  std::map<std::string, std::string> block;
  bool loaded = false;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t a = text.find('%', i);
    size_t b = a == std::string::npos ? a : text.find('%', a + 1);
    if (b == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, a - i);
    // The block is built only when the text holds a pair of '%' signs, so plain text costs no
    // rebuild.
    if (!loaded) {
      block = EnvironmentBlock();
      loaded = true;
    }
    // An empty name, as in "%%", is never looked up.
    auto found = b > a + 1 ? Find(block, text.substr(a + 1, b - a - 1)) : std::nullopt;
    if (found) {
      out += *found;
      i = b + 1;
    } else {
      // Unknown names stay as written; the closing '%' may open the next name.
      out += text.substr(a, b - a);
      // For example, "50%%PATH%" copies the first '%', then reads the second '%' as the opener of
      // PATH, giving "50%" followed by the path.
      i = b;
    }
  }
  return out;
}

// CLOCK_BOOTTIME counts milliseconds since host boot, including suspend. TickCount truncates this
// value to 32 bits.
uint64_t SimSystem::TickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The result is in 100-nanosecond units.
uint64_t SimSystem::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // FILETIME epoch is 1601-01-01; Unix epoch is 11644473600 s later.
  return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + ts.tv_nsec / 100;
}

}  // namespace kestrawl::platform::sim
