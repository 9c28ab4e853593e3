// Security descriptors of the simulated machine's objects.
//
// Where they live:
//   - files and folders: table fs_security of the machine database, by the
//     host file's device and inode (so every name of a file shares one, as
//     on NTFS); a file that has one carries the host's sticky bit (S_ISVTX)
//     as its mark. The file system asks for an access check only for marked
//     files, so files without a descriptor of their own cost nothing;
//   - registry keys: table reg_security, by the key's row in the registry;
//   - services: HKLM\SYSTEM\CurrentControlSet\Services\<name>\Security,
//     value "Security" (REG_BINARY), as on Windows;
//   - shares: HKLM\SYSTEM\CurrentControlSet\Services\LanmanServer\Shares\Security,
//     value <share name> (REG_BINARY); a share exists while the Shares key
//     has a value of its name.
// An object without its own descriptor reads as the default of its place:
// the user's profile belongs to the user; other folders of drive C: give
// SYSTEM and Administrators full access and Users read and execute
// (Authenticated Users may also change what lies outside the Windows and
// program folders); host files (drive Z:) have no access list. Keys under
// HKCU (HKU\<user>) belong to the user, others give Users read access.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/accounts.h"
#include "platform/object_security.h"
#include "platform/security_descriptor.h"
#include "platform/system.h"

namespace kestrawl::platform::sim {

class SimStore;
class SimFileSystem;
class SimRegistry;

inline constexpr const char* kSharesKey = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
inline constexpr const char* kShareSecurityKey = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares\\Security";

class SimSecurity : public ObjectSecurity {
 public:
  SimSecurity(SimStore& store, SimFileSystem& files, SimRegistry& registry, Accounts& accounts, System& system);

  Win32Error GetDescriptor(const SecurableObject& object, std::string* descriptor, bool* is_explicit) override;
  Win32Error SetDescriptor(const SecurableObject& object, const std::string& descriptor) override;

  // Whether a host file carries the mark of a descriptor of its own.
  static bool Marked(const struct stat& st) { return (st.st_mode & S_ISVTX) != 0; }
  // The file system's access check of a marked file: kAccessDenied when
  // its descriptor refuses the running user any of `desired`.
  Win32Error CheckFile(const struct stat& st, uint32_t desired);
  // The file lost its last name: its descriptor goes.
  void ForgetFile(const struct stat& st);

  // The default descriptor of an object's place (SDDL).
  std::string DefaultSddl(const SecurableObject& object);

 private:
  std::optional<security::Descriptor> FileDescriptor(const struct stat& st);
  Win32Error KeyId(const SecurableObject& object, int64_t* id);
  Win32Error Stored(const SecurableObject& object, std::optional<std::string>* binary);
  Win32Error Store(const SecurableObject& object, const std::string& binary);

  SimStore& store_;
  SimFileSystem& files_;
  SimRegistry& registry_;
  Accounts& accounts_;
  System& system_;
  bool ready_ = false;
};

}  // namespace kestrawl::platform::sim
