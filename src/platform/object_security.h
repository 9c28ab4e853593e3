// The security descriptors of the machine's objects: files and folders,
// registry keys, services and shares. Descriptors travel in the binary
// self-relative form (platform/security_descriptor.h). An object without a
// descriptor of its own reads as the default of where it is; writing one
// makes it explicit. Calls return Win32 error codes.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/registry.h"

namespace kestrawl::platform {

enum class SecurableKind { kFile, kRegistryKey, kService, kShare };

struct SecurableObject {
  SecurableKind kind = SecurableKind::kFile;
  std::string name;  // file path; key below the root; service name; share name
  RegRoot root = RegRoot::kLocalMachine;  // keys only
  RegView view = RegView::kDefault;       // keys only

  static SecurableObject File(std::string path) { return {SecurableKind::kFile, std::move(path)}; }
  static SecurableObject Key(RegRoot root, std::string key, RegView view = RegView::kDefault) {
    return {SecurableKind::kRegistryKey, std::move(key), root, view};
  }
  static SecurableObject Service(std::string name) { return {SecurableKind::kService, std::move(name)}; }
  static SecurableObject Share(std::string name) { return {SecurableKind::kShare, std::move(name)}; }
};

namespace security_err {
inline constexpr Win32Error kInvalidSecurityDescriptor = 1338;
inline constexpr Win32Error kNetNameNotFound = 2310;  // NERR_NetNameNotFound: no such share
inline constexpr Win32Error kServiceDoesNotExist = 1060;
inline constexpr Win32Error kCallNotImplemented = 120;
}  // namespace security_err

class ObjectSecurity {
 public:
  virtual ~ObjectSecurity() = default;
  // GetSecurityInfo: the object's descriptor (binary). *is_explicit tells
  // whether it was set on the object rather than derived from its place.
  // kFileNotFound for a missing file or key, kServiceDoesNotExist,
  // kNetNameNotFound; kInvalidSecurityDescriptor when the stored one is damaged.
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error GetDescriptor(const SecurableObject& object, std::string* descriptor,
                                                                          bool* is_explicit = nullptr) = 0;
  // SetSecurityInfo with owner, group and DACL: kInvalidSecurityDescriptor
  // for a descriptor that cannot be read; kAccessDenied when the running
  // user may neither change the access list (owner, or granted WRITE_DAC)
  // nor take ownership (an elevated administrator may always).
  [[nodiscard, gnu::warn_unused_result]] virtual Win32Error SetDescriptor(const SecurableObject& object,
                                                                          const std::string& descriptor) = 0;
};

// None: every call fails with kCallNotImplemented.
ObjectSecurity& UnavailableObjectSecurity();

}  // namespace kestrawl::platform
