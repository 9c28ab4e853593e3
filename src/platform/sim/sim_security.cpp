/*
 * Chooses, stores and checks security descriptors for simulated files, registry keys, services and
 * shares. File descriptors live in table fs_security keyed by host device and inode, and registry
 * key descriptors live in reg_security keyed by the key's row. Service and share descriptors are
 * binary registry values. GetDescriptor returns an object's stored descriptor, or a default built
 * from SDDL chosen by kind and location. SetDescriptor checks the caller's token against that
 * current descriptor before Store writes the new one.
 */
#include "platform/sim/sim_security.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "base/text.h"
#include "platform/sim/profiles.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/store.h"

namespace kestrawl::platform::sim {

namespace {

// Every service and share lookup uses the 64-bit registry view.
constexpr RegView kView = RegView::k64;
constexpr const char* kBuiltinAdministrators = "S-1-5-32-544";

// An ASCII case-insensitive test on whole path components: "C:\Windows\System32" is under
// "C:\Windows" but "C:\WindowsApps" is not, and equal paths count as under.
bool Under(const std::string& path, const std::string& folder) {
  const std::string p = base::AsciiUpper(path), f = base::AsciiUpper(folder);
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '\\');
}

// Replaces each "{U}" placeholder with the given SID.
std::string Substitute(std::string text, const std::string& user) {
  for (size_t at; (at = text.find("{U}")) != std::string::npos;) text.replace(at, 3, user);
  return text;
}

// Files, shares and any other kind use the file mapping.
const security::GenericMapping& MappingOf(SecurableKind kind) {
  switch (kind) {
    case SecurableKind::kRegistryKey: return security::kKeyMapping;
    case SecurableKind::kService: return security::kServiceMapping;
    default: return security::kFileMapping;
  }
}

std::string ServiceKey(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

}  // namespace

SimSecurity::SimSecurity(SimStore& store, SimFileSystem& files, SimRegistry& registry, Accounts& accounts,
                         System& system)
    : store_(store), files_(files), registry_(registry), accounts_(accounts), system_(system) {
  // On failure the constructor does not throw; ready_ stays false, file descriptor reads then find
  // none, and file stores fail with kRegistryIoFailed.
  try {
    store_.Exec(
        "CREATE TABLE IF NOT EXISTS fs_security (dev INTEGER NOT NULL, ino INTEGER NOT NULL, "
        "descriptor BLOB NOT NULL, PRIMARY KEY(dev, ino))");
    ready_ = true;
  } catch (const std::exception&) {
    ready_ = false;
  }
}

// Used only when the object has no stored descriptor. For files the checks run in order: paths off
// drive C: get no access control, then the user profile, then the system folders. Any other path
// on C: gets the system rules plus an authenticated-users entry. When GetFullPath fails, the name
// is tested as given.
std::string SimSecurity::DefaultSddl(const SecurableObject& object) {
  const MachineFacts& f = system_.Facts();
  switch (object.kind) {
    case SecurableKind::kFile: {
      std::string full;
      if (files_.GetFullPath(object.name, &full) != err::kSuccess) full = object.name;
      if (!Under(full, "C:")) return "O:BAG:SYD:NO_ACCESS_CONTROL";
      if (Under(full, UserProfileFolder(f)))
        return Substitute("O:{U}G:{U}D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;{U})", f.user_sid);
      const std::string system = "O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)";
      for (const char* folder : {"C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)"})
        if (Under(full, folder)) return system;
      return system + "(A;OICIID;0x1301bf;;;AU)";
    }
    case SecurableKind::kRegistryKey: {
      std::string key = object.name;
      const bool users = object.root == RegRoot::kUsers;
      // Keys under HKCU, or under HKU\<user SID>, belong to the user; every other key gets the
      // machine default.
      if (object.root == RegRoot::kCurrentUser ||
          (users && Under(key, f.user_sid)))
        return Substitute("O:{U}G:SYD:AI(A;CIID;KA;;;{U})(A;CIID;KA;;;SY)(A;CIID;KA;;;BA)", f.user_sid);
      return "O:BAG:SYD:AI(A;CIID;KR;;;BU)(A;CIID;KA;;;BA)(A;CIID;KA;;;SY)";
    }
    case SecurableKind::kService:
      return "O:SYG:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
             "(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";
    case SecurableKind::kShare:
      return "O:BAG:SYD:(A;;0x1200a9;;;WD)";
  }
  return "";
}

// Returns nullopt when the table is unusable, the file has no row or the query fails.
std::optional<security::Descriptor> SimSecurity::FileDescriptor(const struct stat& st) {
  if (!ready_) return std::nullopt;
  try {
    Statement q(store_.db(), "SELECT descriptor FROM fs_security WHERE dev = ? AND ino = ?");
    q.Bind(1, static_cast<int64_t>(st.st_dev)).Bind(2, static_cast<int64_t>(st.st_ino));
    if (!q.Step()) return std::nullopt;
    auto d = security::FromBinary(q.Blob(0));
    // A damaged descriptor grants nothing.
    if (!d) d = security::Descriptor{};
    return d;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Tests the current account's token SIDs against the descriptor with the file generic mapping.
Win32Error SimSecurity::CheckFile(const struct stat& st, uint32_t desired) {
  auto d = FileDescriptor(st);
  if (!d) return err::kSuccess;  // a mark without a descriptor: nothing to check
  return security::AccessAllowed(*d, accounts_.TokenSids(), desired, security::kFileMapping) ? err::kSuccess
                                                                                          : err::kAccessDenied;
}

// Drops the file's row so an inode number reused later starts without it; database errors are
// swallowed.
void SimSecurity::ForgetFile(const struct stat& st) {
  if (!ready_) return;
  try {
    Statement q(store_.db(), "DELETE FROM fs_security WHERE dev = ? AND ino = ?");
    q.Bind(1, static_cast<int64_t>(st.st_dev)).Bind(2, static_cast<int64_t>(st.st_ino));
    q.Step();
  } catch (const std::exception&) {
  }
}

// Resolves the key's row through the registry in the object's root and view; a missing key yields
// kFileNotFound.
Win32Error SimSecurity::KeyId(const SecurableObject& object, int64_t* id) {
  return registry_.KeyId(object.root, object.name, object.view, id);
}

// The object's own descriptor (nullopt when it has none); errors for a
// missing object.
Win32Error SimSecurity::Stored(const SecurableObject& object, std::optional<std::string>* binary) {
  binary->reset();
  switch (object.kind) {
    case SecurableKind::kFile: {
      std::string host;
      struct stat st;
      if (Win32Error e = files_.StatFile(object.name, &host, &st)) return e;
      // An unmarked file is reported without a descriptor even when a row exists; Store writes the
      // row first and sets the mark afterwards.
      if (!Marked(st) || !ready_) return err::kSuccess;
      try {
        Statement q(store_.db(), "SELECT descriptor FROM fs_security WHERE dev = ? AND ino = ?");
        q.Bind(1, static_cast<int64_t>(st.st_dev)).Bind(2, static_cast<int64_t>(st.st_ino));
        if (q.Step()) *binary = q.Blob(0);
      } catch (const std::exception&) {
        return err::kRegistryIoFailed;
      }
      return err::kSuccess;
    }
    case SecurableKind::kRegistryKey: {
      int64_t id = 0;
      if (Win32Error e = KeyId(object, &id)) return e;
      try {
        Statement q(store_.db(), "SELECT descriptor FROM reg_security WHERE key = ?");
        q.Bind(1, id);
        if (q.Step()) *binary = q.Blob(0);
      } catch (const std::exception&) {
        return err::kRegistryIoFailed;
      }
      return err::kSuccess;
    }
    case SecurableKind::kService: {
      RegValue type;
      // A service exists when its key has a Type value; its descriptor is the Security value of
      // its Security subkey.
      if (object.name.empty() ||
          registry_.GetValue(RegRoot::kLocalMachine, ServiceKey(object.name), "Type", kView, &type) != err::kSuccess)
        return security_err::kServiceDoesNotExist;
      RegValue value;
      if (registry_.GetValue(RegRoot::kLocalMachine, ServiceKey(object.name) + "\\Security", "Security", kView,
                             &value) == err::kSuccess)
        *binary = value.data;
      return err::kSuccess;
    }
    case SecurableKind::kShare: {
      RegValue share;
      // A share exists when kSharesKey has a value with its name; its descriptor is the same-named
      // value under kShareSecurityKey.
      if (object.name.empty() ||
          registry_.GetValue(RegRoot::kLocalMachine, kSharesKey, object.name, kView, &share) != err::kSuccess)
        return security_err::kNetNameNotFound;
      RegValue value;
      if (registry_.GetValue(RegRoot::kLocalMachine, kShareSecurityKey, object.name, kView, &value) == err::kSuccess)
        *binary = value.data;
      return err::kSuccess;
    }
  }
  return err::kInvalidParameter;
}

Win32Error SimSecurity::Store(const SecurableObject& object, const std::string& binary) {
  switch (object.kind) {
    case SecurableKind::kFile: {
      std::string host;
      struct stat st;
      if (Win32Error e = files_.StatFile(object.name, &host, &st)) return e;
      // The permission bits are kept and the sticky bit is added as the mark; if chmod fails, the
      // row stays but the file reads as unmarked, and kAccessDenied is returned.
      if (!ready_) return err::kRegistryIoFailed;
      try {
        Statement q(store_.db(),
                    "INSERT INTO fs_security(dev, ino, descriptor) VALUES(?, ?, ?) "
                    "ON CONFLICT(dev, ino) DO UPDATE SET descriptor = excluded.descriptor");
        q.Bind(1, static_cast<int64_t>(st.st_dev)).Bind(2, static_cast<int64_t>(st.st_ino)).BindBlob(3, binary);
        q.Step();
      } catch (const std::exception&) {
        return err::kRegistryIoFailed;
      }
      if (!Marked(st) && chmod(host.c_str(), (st.st_mode & 07777) | S_ISVTX) != 0) return err::kAccessDenied;
      return err::kSuccess;
    }
    case SecurableKind::kRegistryKey: {
      int64_t id = 0;
      if (Win32Error e = KeyId(object, &id)) return e;
      try {
        Statement q(store_.db(),
                    "INSERT INTO reg_security(key, descriptor) VALUES(?, ?) "
                    "ON CONFLICT(key) DO UPDATE SET descriptor = excluded.descriptor");
        q.Bind(1, id).BindBlob(2, binary);
        q.Step();
      } catch (const std::exception&) {
        return err::kRegistryIoFailed;
      }
      return err::kSuccess;
    }
    case SecurableKind::kService:
      return registry_.WriteValue(RegRoot::kLocalMachine, ServiceKey(object.name) + "\\Security", "Security", kView,
                                  RegValue::Binary(binary));
    case SecurableKind::kShare:
      return registry_.WriteValue(RegRoot::kLocalMachine, kShareSecurityKey, object.name, kView,
                                  RegValue::Binary(binary));
  }
  return err::kInvalidParameter;
}

// is_explicit reports whether a stored descriptor was found. A stored descriptor that does not
// parse gives kInvalidSecurityDescriptor rather than falling back to the default.
Win32Error SimSecurity::GetDescriptor(const SecurableObject& object, std::string* descriptor, bool* is_explicit) {
  std::optional<std::string> stored;
  if (Win32Error e = Stored(object, &stored)) return e;
  if (is_explicit) *is_explicit = stored.has_value();
  if (stored) {
    if (!security::FromBinary(*stored)) return security_err::kInvalidSecurityDescriptor;
    *descriptor = *stored;
    return err::kSuccess;
  }
  auto d = security::ParseSddl(DefaultSddl(object));
  if (!d) return security_err::kInvalidSecurityDescriptor;
  *descriptor = security::ToBinary(*d);
  return err::kSuccess;
}

Win32Error SimSecurity::SetDescriptor(const SecurableObject& object, const std::string& descriptor) {
  auto wanted = security::FromBinary(descriptor);
  if (!wanted) return security_err::kInvalidSecurityDescriptor;
  // kInvalidSecurityDescriptor is tolerated so an administrator can replace a damaged descriptor;
  // for anyone else current_binary stays empty, fails to parse and gives kAccessDenied.
  std::string current_binary;
  if (Win32Error e = GetDescriptor(object, &current_binary, nullptr);
      e != err::kSuccess && e != security_err::kInvalidSecurityDescriptor)
    return e;
  // An elevated administrator may take ownership and so change anything;
  // others need WRITE_DAC, and WRITE_OWNER to hand the object to a SID
  // of their own token.
  const std::vector<std::string> token = accounts_.TokenSids();
  // Being an administrator means having the built-in Administrators SID in the token.
  const bool admin = std::find(token.begin(), token.end(), kBuiltinAdministrators) != token.end();
  if (!admin) {
    auto current = security::FromBinary(current_binary);
    if (!current) return err::kAccessDenied;
    const auto& mapping = MappingOf(object.kind);
    if (!security::AccessAllowed(*current, token, security::right::kWriteDac, mapping)) return err::kAccessDenied;
    // An empty or unchanged owner skips this check; setting owner X needs WRITE_OWNER on the
    // current descriptor and X among the caller's token SIDs.
    if (!wanted->owner.empty() && wanted->owner != current->owner &&
        (!security::AccessAllowed(*current, token, security::right::kWriteOwner, mapping) ||
         std::find(token.begin(), token.end(), wanted->owner) == token.end()))
      return err::kAccessDenied;
  }
  return Store(object, descriptor);
}

}  // namespace kestrawl::platform::sim
