/*
 * Places one file at its destination for the install kinds and for local copy and move, through
 * the numbered steps in PlaceFile. The steps are: report progress, skip or decide on overwrite,
 * wait for missing media, free the destination, create its folder as a nested change, log the undo
 * entry, and copy, hard-link or move with progress. Installed files then get self-registration,
 * the shared-file count and attributes. A destination that cannot be freed is written to a
 * cache-folder placeholder that replaces it at restart. Security may be taken over before the old
 * file goes and handed back to the new file, or to the old one when it stays. The run's state
 * carries deleted_at_restart, reboot_pending, error_message and the copy progress counters between
 * these steps.
 */
#include "engine/native/file_placement.h"

#include "base/comma_list.h"
#include "base/guid.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "engine/native/change_kinds.h"
#include "engine/native/registration.h"
#include "platform/file_version.h"
#include "platform/security_descriptor.h"

namespace kestrawl::engine::native {

namespace fs = platform;

namespace {

// Each shared file's use count is a DWORD value, named by the file's full path, under this key of
// HKEY_LOCAL_MACHINE.
constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
// A value written here holds the registration command for a file that only arrives at restart.
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool SameDrive(const std::string& a, const std::string& b) {
  // False whenever a has no drive letter (DriveLetterOf gives 0), so such paths never get a hard
  // link. Letters are compared without regard to case.
  const char da = base::DriveLetterOf(a), db = base::DriveLetterOf(b);
  return da != 0 && base::AsciiUpper(std::string(1, da)) == base::AsciiUpper(std::string(1, db));
}

// The first "<base>N" (N from 0) that names nothing.
std::string FirstFreeName(fs::FileSystem& files, const std::string& base_name) {
  // Tries "<base>0", "<base>1" and so on, returning the first name whose GetEntry fails for any
  // reason; the name is not reserved.
  for (int n = 0;; ++n) {
    const std::string name = base_name + std::to_string(n);
    fs::FileEntry entry;
    if (files.GetEntry(name, &entry) != fs::err::kSuccess) return name;
  }
}

void SelfRegister(NativeRun& run, const std::string& destination, bool scheduled) {
  // Executables register themselves with /regserver; other files go through regsvr32 from
  // RegistrarFolder with /s.
  const bool exe = base::EqualsNoCase(base::ExtractFileExt(destination), ".exe");
  if (scheduled) {
    // The file only arrives at restart: register it at the next logon.
    const std::string guid = base::NewGuid();
    // Characters 1 to 8 of a new GUID text name the RunOnce value, giving each scheduled
    // registration a value of its own.
    const std::string name = guid.substr(1, 8);
    const std::string data = exe ? "\"" + destination + "\" /regserver"
                                 : RegistrarFolder(run, destination) + "regsvr32.exe \"" + destination + "\" /s";
    // All-users runs write under local machine, others under current user. If the key cannot be
    // created, the registration is dropped without an error.
    const fs::RegRoot root = run.AllUsers() ? fs::RegRoot::kLocalMachine : fs::RegRoot::kCurrentUser;
    fs::Registry& reg = run.platform().Registry();
    if (reg.CreateKey(root, kRunOnceKey, run.RegistryView()) == fs::err::kSuccess)
      platform::IgnoreError(reg.SetValue(root, kRunOnceKey, name, run.RegistryView(), fs::RegValue::String(data)));
    return;
  }
  const std::string command = exe ? "\"" + destination + "\" /regserver"
                                  : "\"" + RegistrarFolder(run, destination) + "regsvr32.exe\" \"" +
                                        destination + "\" /s";
  uint32_t exit_code = 0;
  // Runs in the file's folder; the exit code and any failure are not acted on.
  platform::IgnoreError(run.platform().Processes().Run(command, base::ExtractFilePath(destination), true, &exit_code));
}

}  // namespace

std::string SourceFileOf(NativeRun& run, const std::string& relative_source) {
  // A trailing backslash is added to the data folder only when it is missing.
  return base::IncludeTrailingBackslash(run.host.DataFolder()) + relative_source;
}

fs::Win32Error ScheduleAtRestart(NativeRun& run, const std::string& from, const std::string& to) {
  // An empty `to` asks for deletion at restart; otherwise an existing file at `to` is replaced.
  uint32_t flags = fs::move::kDelayUntilReboot;
  if (!to.empty()) flags |= fs::move::kReplaceExisting;
  const fs::Win32Error rc = run.platform().Files().MoveFile(from, to, flags);
  // Only scheduled deletions are recorded, case-folded and without a trailing backslash.
  if (rc == fs::err::kSuccess && to.empty())
    run.state.deleted_at_restart.insert(base::CaseFold(base::ExcludeTrailingBackslash(from)));
  return rc;
}

namespace {

// kFree means the destination is absent or was removed, kInUse that it is still there, and
// kRefused that its own security denies access.
enum class Freed { kFree, kInUse, kRefused };

// Free the destination. A file that is not read-only and still cannot be
// opened for writing with kAccessDenied is refused by its own security:
// it is neither in use nor to be moved aside, and replacing it fails.
Freed Free(NativeRun& run, const std::string& destination, bool allow_move) {
  fs::FileSystem& files = run.platform().Files();
  if (!files.FileExists(destination)) return Freed::kFree;
  bool in_use = true;
  {
    std::unique_ptr<fs::File> probe;
    // An exclusive read-write open proves nobody holds the file. The probe is closed before the
    // delete, and a file still present afterwards counts as in use.
    const fs::Win32Error opened = files.Open(destination, fs::OpenMode::kReadWrite, fs::ShareMode::kExclusive, &probe);
    if (opened == fs::err::kSuccess) {
      probe.reset();
      platform::IgnoreError(files.SetAttributes(destination, fs::attr::kNormal));
      platform::IgnoreError(files.DeleteFile(destination));
      in_use = files.FileExists(destination);
    } else if (opened == fs::err::kAccessDenied) {
      fs::FileEntry entry;
      if (files.GetEntry(destination, &entry) == fs::err::kSuccess && !(entry.attributes & fs::attr::kReadOnly))
        return Freed::kRefused;
    }
  }
  // Without allow_move, an in-use file stays where it is.
  if (!in_use || !allow_move) return in_use ? Freed::kInUse : Freed::kFree;
  // "app.dll" is renamed to the first free "app.dll.0", "app.dll.1" and so on, which is then set
  // for deletion at restart. A failed rename leaves the file in use.
  const std::string aside = FirstFreeName(files, destination + ".");
  if (files.MoveFile(destination, aside, 0) != fs::err::kSuccess) return Freed::kInUse;
  platform::IgnoreError(ScheduleAtRestart(run, aside, ""));
  return Freed::kFree;
}

bool OverridePermissions(NativeRun& run) {
  // Needs an NT system and NATIVE_OVERRIDE_PERMISSIONS equal to TRUE in any case.
  return run.platform().System().Facts().nt && base::EqualsNoCase(run.SettingText("NATIVE_OVERRIDE_PERMISSIONS"), "TRUE");
}

}  // namespace

bool FreeDestination(NativeRun& run, const std::string& destination, bool allow_move) {
  // True means the destination could not be freed, whether in use or refused.
  return Free(run, destination, allow_move) != Freed::kFree;
}

std::optional<std::string> TakeOverSecurity(NativeRun& run, const std::string& path) {
  if (!OverridePermissions(run)) return std::nullopt;
  fs::ObjectSecurity& security = run.platform().Security();
  const fs::SecurableObject object = fs::SecurableObject::File(path);
  std::string snapshot;
  bool own = false;
  // Takes nothing over when the descriptor cannot be read or GetDescriptor leaves own false. The
  // returned snapshot is the old descriptor for RestoreSecurity.
  if (security.GetDescriptor(object, &snapshot, &own) != fs::err::kSuccess || !own) return std::nullopt;
  // The running user becomes the owner with full access, and nobody else
  // is named, so no deny entry stands in the way.
  namespace sec = platform::security;
  const std::string user = run.platform().System().Facts().user_sid;
  sec::Descriptor mine;
  mine.owner = user;
  mine.dacl_protected = true;
  mine.dacl = {sec::Ace{sec::kAccessAllowed, 0, sec::right::kGenericAll, user}};
  // On failure no snapshot is returned, so nothing is restored later.
  if (const fs::Win32Error e = security.SetDescriptor(object, sec::ToBinary(mine)); e != fs::err::kSuccess) {
    run.Trace("          < security of " + path + " not taken over: " + fs::SystemMessage(e) + " >");
    return std::nullopt;
  }
  return snapshot;
}

void RestoreSecurity(NativeRun& run, const std::string& path, const std::string& snapshot) {
  // A failure is only traced, and placement goes on.
  const fs::Win32Error e = run.platform().Security().SetDescriptor(fs::SecurableObject::File(path), snapshot);
  if (e != fs::err::kSuccess)
    run.Trace("          < security of " + path + " not restored: " + fs::SystemMessage(e) + " >");
}

PlaceOutcome PlaceFile(NativeRun& run, const PlaceRequest& request) {
  fs::FileSystem& files = run.platform().Files();
  const std::string& source = request.source;
  const std::string& destination = request.destination;
  const bool install_files = request.mode == PlaceMode::kInstallFiles;
  const bool local = request.mode == PlaceMode::kCopyLocal || request.mode == PlaceMode::kMoveLocal;
  const bool moving = request.mode == PlaceMode::kMoveLocal;
  // A file left unplaced counts as a failure only when the request asks for that.
  const PlaceOutcome unplaced = request.fail_on_unplaced ? PlaceOutcome::kFailed : PlaceOutcome::kSkipped;

  // 1-3.
  if (!run.Report(destination, 0)) return PlaceOutcome::kAborted;
  // Read once. The skip, overwrite decision, security takeover, freeing and share count below all
  // go by this state from before placement.
  const bool existed = files.FileExists(destination);
  if (install_files && request.skip_existing && existed) return PlaceOutcome::kSkipped;

  // The install kinds take their files from the setup's media: a missing
  // source means the media are incomplete, and an installation without
  // that file must not count as done. The prompt may still retry (media put
  // back meanwhile); any other answer fails the change. Only a run that
  // already recorded a failure and goes on by the script's choice
  // (ABORTEDONERROR, e.g. a medium that could not be had) places what it has.
  if (!local && !base::ToBoolean(run.SettingText("ABORTEDONERROR"))) {
    // retry starts true, so the first missing source brings up the prompt. When the prompt
    // declines a retry, the next pass records kPayloadMissingMessage with the path and fails. A
    // source that appears meanwhile ends the loop.
    bool retry = true;
    while (!files.FileExists(source)) {
      if (!retry) {
        run.state.error_message = std::string(kPayloadMissingMessage) + source;
        return PlaceOutcome::kFailed;
      }
      if (run.ErrorPrompt(FailureMessage(fs::err::kFileNotFound, source), fs::err::kFileNotFound, &retry))
        return PlaceOutcome::kAborted;
    }
  }

  // 4. Overwrite decision (nothing to decide for a new file).
  bool copy = true;
  // OverwriteDecision returns true to abort, and sets copy false to keep the existing file.
  if (existed && run.OverwriteDecision(source, destination, &copy)) return PlaceOutcome::kAborted;
  if (!copy) return unplaced;

  // 5. Free the destination (taking over its security first when asked),
  // or replace it at restart. A destination its security refuses to
  // replace goes to the error prompt.
  std::optional<std::string> snapshot = existed ? TakeOverSecurity(run, destination) : std::nullopt;
  std::string target = destination;
  // Only an existing destination is freed, and moving it aside is allowed here.
  Freed freed = existed ? Free(run, destination, true) : Freed::kFree;
  // Each retry tries to free the file again. An abort or a declined retry hands back the
  // taken-over security and leaves the file.
  while (freed == Freed::kRefused) {
    bool retry = false;
    const bool abort =
        run.ErrorPrompt(FailureMessage(fs::err::kAccessDenied, destination), fs::err::kAccessDenied, &retry);
    if (abort || !retry) {
      // The file stays as it was, with its own security.
      if (snapshot) RestoreSecurity(run, destination, *snapshot);
      return abort ? PlaceOutcome::kAborted : unplaced;
    }
    freed = Free(run, destination, true);
  }
  const bool in_use = freed == Freed::kInUse;
  if (in_use && snapshot) {
    // The old file stays until the restart: it keeps its own security.
    RestoreSecurity(run, destination, *snapshot);
    snapshot.reset();
  }
  // The copy goes to an empty placeholder "move.N" in the cache folder, scheduled to replace the
  // destination at restart. The placeholder is deleted again because the scheduled move refers
  // only to its path, and the copy below recreates it. reboot_pending marks that a restart is
  // needed.
  if (in_use) {
    const std::string cache = run.host.CacheFolder();
    platform::IgnoreError(files.CreateFolderTree(cache));
    target = FirstFreeName(files, cache + "move.");
    platform::IgnoreError(files.WriteWholeFile(target, ""));
    ScheduleAtRestart(run, target, destination);
    platform::IgnoreError(files.DeleteFile(target));
    run.state.reboot_pending = true;
  }

  // 6. A missing destination folder is created as a change of its own.
  const std::string folder = base::ExtractFilePath(destination);
  // Going through ApplyNestedChange gives the folder its own trace lines and undo entry; a failed
  // folder change aborts the placement.
  if (!files.FolderExists(folder) &&
      !ApplyNestedChange(run, CreateFolderChange{base::ExcludeTrailingBackslash(folder)}))
    return PlaceOutcome::kAborted;

  // 7.
  const bool log_file = install_files ? !request.permanent && !request.shared : request.log_create_file;
  // Installed files are logged unless permanent or shared (shared files are counted instead);
  // other modes log as the request says. The entry is made before copying so it can be dropped if
  // the copy is given up.
  const bool logged = log_file && run.LogUndo("Create File", destination);

  // 8. Copy (link, move), retrying as the error prompt says.
  fs::FileEntry source_entry;
  platform::IgnoreError(files.GetEntry(source, &source_entry));
  const int64_t size = static_cast<int64_t>(source_entry.size);
  for (;;) {
    // NATIVE_PROGRESS is saved to NATIVE_PROGRESS_BACKUP before each try and put back when a try
    // stops or fails.
    const std::string backup = run.SettingText("NATIVE_PROGRESS");
    run.ChangeSetting("NATIVE_PROGRESS_BACKUP", backup, "Native Progress");
    // Reset so the progress callback's deltas start from zero on each try.
    run.state.copy_last_total = 0;
    run.state.copy_last_delta = 0;
    if (!run.Report(target, 0)) return PlaceOutcome::kAborted;
    bool stopped = false;
    fs::Win32Error err;
    // Hard links are used only for copies, with NATIVE_HARDLINK TRUE and both paths on the same
    // drive letter. A link reports the whole source size at once.
    if (!moving && base::EqualsNoCase(run.SettingText("NATIVE_HARDLINK"), "TRUE") && SameDrive(source, target)) {
      err = files.CreateHardLink(target, source);
      if (err == fs::err::kSuccess) {
        if (!run.Report(std::string(kKeepProgressText), size)) stopped = true;
        platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
      }
    } else {
      // The callback gets the running byte total: totals 4096 then 10240 report deltas 4096 and
      // 6144. Bytes count toward progress only in plan mode or with byte progress. A refused
      // Report stops the copy by returning false.
      fs::CopyProgress progress = [&](uint64_t done, uint64_t) {
        const int64_t total = static_cast<int64_t>(done);
        const int64_t delta = total - run.state.copy_last_total;
        run.state.copy_last_total = total;
        run.state.copy_last_delta = delta;
        const int64_t weight = run.plan_mode || run.byte_progress ? delta : 0;
        if (!run.Report(std::string(kKeepProgressText), weight)) {
          stopped = true;
          return false;
        }
        return true;
      };
      if (moving) {
        // The move may copy and delete across volumes (kCopyAllowed). It reports the size only
        // after it succeeds.
        err = files.MoveFile(source, target, fs::move::kReplaceExisting | fs::move::kCopyAllowed);
        if (err == fs::err::kSuccess && !run.Report(std::string(kKeepProgressText),
                                               run.plan_mode || run.byte_progress ? size : 0))
          stopped = true;
      } else {
        err = files.CopyFile(source, target, false, progress);
      }
      if (err == fs::err::kSuccess) platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
    }
    // A stop restores the progress setting and aborts without a prompt.
    if (stopped) {
      run.ChangeSetting("NATIVE_PROGRESS", backup, "Native Progress");
      return PlaceOutcome::kAborted;
    }
    if (err != fs::err::kSuccess) {
      run.ChangeSetting("NATIVE_PROGRESS", backup, "Native Progress");
      // 8.2: one more try with the plain call.
      if (!run.Report(target, run.plan_mode ? size : 0)) return PlaceOutcome::kAborted;
      // The second try runs without a progress callback; a failed hard link is retried as an
      // ordinary copy.
      err = moving ? files.MoveFile(source, target, fs::move::kReplaceExisting | fs::move::kCopyAllowed)
                   : files.CopyFile(source, target, false);
    }
    // A target that exists counts as placed even when the call reported an error.
    if (err == fs::err::kSuccess || files.FileExists(target)) {
      // 8.3: the new file gets the owner and access list of the old one.
      if (snapshot) RestoreSecurity(run, target, *snapshot);
      break;
    }
    // For local modes the prompt names both paths, separated by CR.
    const std::string subject = local ? source + "\r->\r" + target : target;
    bool retry = false;
    if (run.ErrorPrompt(FailureMessage(err, subject), err, &retry)) return PlaceOutcome::kAborted;
    if (retry) continue;
    // Giving up removes the "Create File" entry logged in step 7.
    if (logged) run.DropLastUndo();
    return unplaced;
  }

  if (install_files) {
    // 10. Self-registration.
    if (request.self_register) {
      if (!run.Report("regsvr32 " + destination, 0)) return PlaceOutcome::kAborted;
      // in_use means the file arrives only at restart, so registration is put in RunOnce instead
      // of running now.
      SelfRegister(run, destination, in_use);
      // Not logged for permanent or shared files; a shared file's registration is covered by the
      // combined kind in step 11.
      if (!request.permanent && !request.shared) run.LogUndo("Register File", destination);
      run.Trace("          < regsvr32 " + destination + " >");
    }
    // 11. Shared-file count.
    if (request.shared) {
      fs::Registry& reg = run.platform().Registry();
      const fs::RegView view = run.RegistryView();
      const std::string subject = std::string("HKEY_LOCAL_MACHINE\\") + kSharedDllsKey + "\\" + destination;
      const OpOutcome outcome = run.Attempt(
          [&]() -> uint32_t {
            fs::RegValue old;
            // A new count starts at 1, or at 2 when the file existed before this placement. An
            // existing DWORD value is incremented (3 becomes 4), and any other value type counts
            // as 1, giving 2.
            uint32_t count = existed ? 2 : 1;
            if (reg.GetValue(fs::RegRoot::kLocalMachine, kSharedDllsKey, destination, view, &old) == fs::err::kSuccess)
              count = (old.type == fs::regtype::kDword ? old.AsDword() : 1) + 1;
            if (fs::Win32Error err = reg.CreateKey(fs::RegRoot::kLocalMachine, kSharedDllsKey, view);
                err != fs::err::kSuccess)
              return err;
            return reg.SetValue(fs::RegRoot::kLocalMachine, kSharedDllsKey, destination, view,
                                fs::RegValue::Dword(count));
          },
          [&](uint32_t err) { return FailureMessage(err, subject); });
      if (outcome == OpOutcome::kAborted) return PlaceOutcome::kAborted;
      // Logged only when the count was written and the file is not permanent; a self-registered
      // shared file gets the combined kind.
      if (outcome == OpOutcome::kSucceeded && !request.permanent)
        run.LogUndo(request.self_register ? "Share Self Registering File" : "Share File", destination);
      run.Trace("          < share " + destination + " >");
      if (!run.Report(subject, 0)) return PlaceOutcome::kAborted;
    }
    // 12. Attributes.
    if (request.read_only || request.hidden || request.system) {
      // Only the requested bits are set, replacing the normal attributes the copy left.
      const uint32_t attributes = (request.read_only ? fs::attr::kReadOnly : 0) |
                                  (request.hidden ? fs::attr::kHidden : 0) |
                                  (request.system ? fs::attr::kSystem : 0);
      // Set on target, which is the restart placeholder when the destination was in use.
      const OpOutcome outcome = run.Attempt([&]() -> uint32_t { return files.SetAttributes(target, attributes); },
                                            [&](uint32_t err) { return FailureMessage(err, target); });
      if (outcome == OpOutcome::kAborted) return PlaceOutcome::kAborted;
      run.Trace("          < attributes " + destination + " >");
    }
  }
  // 13.
  run.Trace(local ? "        < " + source + " -> " + destination + " >" : "        < " + destination + " >");
  // Reached by every placement that did not abort, fail or skip, including one that waits for a
  // restart.
  return PlaceOutcome::kPlaced;
}

}  // namespace kestrawl::engine::native
