// The simulated machine's file system: Windows paths on the drives of a
// machine folder. Drive letters come from the links <machine>/dosdevices/x:
// (c: -> ../drive_c, z: -> /). Paths resolve component by component against
// the host, ignoring letter case and keeping the stored case; a component
// may also be an 8.3 alias. Read-only is the host's owner write bit for
// files; hidden, system and archive bits, folder read-only and the aliases
// live in the machine database. A host flock(2) on a file makes it "in use".
// Delayed moves go to PendingFileRenameOperations in the registry and are
// carried out by ProcessPendingRenames (the restart).
//
// Machine facts read here: "drive.<letter>.type" (a DriveType number),
// "drive.<letter>.free" and "drive.<letter>.total" (bytes; otherwise the
// host folder's statvfs), with a lower-case letter. A drive with a total and
// no free fact has free what its files leave of the total, and writes that
// do not fit fail with ERROR_DISK_FULL (sim_fs_space.h).
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/sim/sim_fs_book.h"
#include "platform/sim/sim_fs_space.h"
#include "platform/sim/store.h"

namespace kestrawl::platform::sim {

class SimFileSystem : public FileSystem {
 public:
  SimFileSystem(std::string machine_dir, SimStore& store, Registry& registry);

  Win32Error GetEntry(const std::string& path, FileEntry* entry) override;
  Win32Error SetAttributes(const std::string& path, uint32_t attributes) override;
  Win32Error SetLastWriteTime(const std::string& path, FileTime time) override;
  Win32Error List(const std::string& pattern, std::vector<FileEntry>* entries) override;
  Win32Error CreateFolder(const std::string& path) override;
  Win32Error CreateFolderTree(const std::string& path) override;
  Win32Error RemoveFolder(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error MoveFile(const std::string& from, const std::string& to, uint32_t flags) override;
  Win32Error CopyFile(const std::string& from, const std::string& to, bool fail_if_exists,
                      const CopyProgress& progress = {}) override;
  Win32Error CreateHardLink(const std::string& link, const std::string& existing) override;
  Win32Error GetLinkCount(const std::string& path, uint32_t* count) override;
  Win32Error Open(const std::string& path, OpenMode mode, ShareMode share,
                  std::unique_ptr<File>* file) override;
  Win32Error GetFullPath(const std::string& path, std::string* full) override;
  Win32Error GetShortPath(const std::string& path, std::string* short_path) override;
  Win32Error GetLongPath(const std::string& path, std::string* long_path) override;
  Win32Error GetVolumeSpace(const std::string& path, uint64_t* free_bytes,
                            uint64_t* total_bytes) override;
  DriveType GetDriveType(const std::string& root) override;
  std::string LogicalDrives() override;
  // Recorded on the machine as the compressed attribute.
  Win32Error SetCompression(const std::string& path, bool compressed) override;
  // fsync of a file; syncfs of the host file system holding a folder.
  Win32Error FlushToDisk(const std::string& path) override;
  // The host path (a missing tail keeps the given case). Whoever gets it may
  // write there unseen, so the drive's space is recounted at its next use.
  Win32Error GetNativePath(const std::string& path, std::string* native) override {
    return ResolveHostPath(path, native);
  }

  // The host path a Windows path names. Existing components take their
  // stored names; a missing tail keeps the case it was given in. Fails only
  // for bad syntax (123, 206), an unknown drive or a UNC path. Marks the
  // drive's space counter stale, as GetNativePath.
  Win32Error ResolveHostPath(const std::string& windows_path, std::string* host);
  // The same, or "" when the path cannot be resolved.
  std::string HostPath(const std::string& windows_path);
  // The drive path of a host path: the drive whose folder holds it most
  // closely ("C:\..." inside drive_c, "Z:\..." elsewhere); "" when no drive
  // reaches it.
  std::string WindowsPathOf(const std::string& host_path);

  // The restart: carries out the recorded delayed moves and deletions in
  // order, then removes the list. Operations that fail are skipped; the
  // first failure is returned.
  Win32Error ProcessPendingRenames();

  // An existing file or folder's host path and stat, without handing the
  // path out (the space counter stays valid).
  Win32Error StatFile(const std::string& path, std::string* host, struct stat* st) {
    return StatExisting(path, host, st);
  }
  // The access check for files that carry a descriptor of their own (the
  // host's sticky bit marks them, sim_security.h); files without the mark
  // are never checked. `forget` drops the descriptor of a file whose last
  // name is gone.
  void SetAccessCheck(std::function<Win32Error(const struct stat&, uint32_t)> check,
                      std::function<void(const struct stat&)> forget) {
    access_check_ = std::move(check);
    access_forget_ = std::move(forget);
  }

  // Declares a drive's type (CD-ROM, removable, ...); fixed by default.
  void SetDriveType(char letter, DriveType type);

  // Walks a drive and stores what its files occupy as its space counter;
  // kPathNotFound for an unknown drive, kNotSupported for a drive whose
  // space is not accounted (no size, or a fixed free space).
  Win32Error RecountSpace(char letter, uint64_t* used);

 private:
  struct Resolved;

  Win32Error Resolve(const std::string& path, Resolved* out);
  std::optional<std::string> DriveRoot(char letter);
  // Drive letter -> (text of its dosdevices link, resolved root folder).
  std::mutex drive_roots_mu_;
  std::map<char, std::pair<std::string, std::string>> drive_roots_;
  std::vector<std::string> ReadFolder(const std::string& host);
  std::string ShortNameOf(const std::string& folder, const std::string& name);
  // Resolves an existing file or folder and stats its host path.
  Win32Error StatExisting(const std::string& path, std::string* host, struct stat* st);
  uint32_t AttributesOf(const std::string& host, const struct stat& st);
  void FillEntry(const std::string& host, const std::string& name, const std::string& short_name,
                 const struct stat& st, FileEntry* entry);
  Win32Error CopyResolved(const Resolved& from, const Resolved& to, bool fail_if_exists,
                          const CopyProgress& progress);
  Win32Error RecordPending(const std::string& from, const std::string& to, uint32_t flags);
  std::optional<uint64_t> FactNumber(const std::string& name);
  // A file of the drive lost a name: its clusters are free when it was the last.
  void GiveIfLast(char letter, const struct stat& st);
  // The file is the image of a program running on the machine.
  bool RunsAsProgram(const struct stat& st);

  // kAccessDenied when a marked file's descriptor refuses `desired`.
  Win32Error Guard(const struct stat& st, uint32_t desired) {
    return (st.st_mode & S_ISVTX) && access_check_ ? access_check_(st, desired) : err::kSuccess;
  }
  void ForgetMarked(const struct stat& st) {
    if ((st.st_mode & S_ISVTX) && st.st_nlink <= 1 && access_forget_) access_forget_(st);
  }
  std::function<Win32Error(const struct stat&, uint32_t)> access_check_;
  std::function<void(const struct stat&)> access_forget_;

  std::string machine_dir_;
  SimStore& store_;
  Registry& registry_;
  SimFsBook book_;
  SimFsSpace space_;
};

}  // namespace kestrawl::platform::sim
