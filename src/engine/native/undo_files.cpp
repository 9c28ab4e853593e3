// Undo kinds for files and folders: "Delete File", "Unshare File",
// "Unshare Self Registering File", "Unregister File" and "Delete Folder",
// with the in-use deletion and the unregistration they share.
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_kinds.h"
#include "engine/native/file_placement.h"
#include "engine/native/registration.h"
#include "engine/native/undo_kinds.h"
#include "platform/file_version.h"

namespace kestrawl::engine::native {

namespace {

namespace fs = platform;
namespace err = platform::err;

constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
// Count assumed for a SharedDlls value that is not a double word: the file
// is then never taken to be unused.
constexpr int64_t kUnreadableShareCount = 10000;

// What a look at a folder found. A look that failed (access denied, a
// device error) is an error of its own: a removal must not take a folder it
// could not look into for gone or for in use by others.
enum class FolderState { kEmpty, kHoldsSomething, kGone };
fs::Win32Error LookAtFolder(fs::FileSystem& files, const std::string& folder, FolderState* state) {
  fs::FileEntry entry;
  fs::Win32Error rc = files.GetEntry(folder, &entry);
  if (rc == err::kFileNotFound || rc == err::kPathNotFound || (rc == err::kSuccess && !entry.IsFolder())) {
    *state = FolderState::kGone;
    return err::kSuccess;
  }
  if (rc != err::kSuccess) return rc;
  std::vector<fs::FileEntry> entries;
  rc = files.List(base::IncludeTrailingBackslash(folder) + "*", &entries);
  if (rc == err::kFileNotFound) {
    *state = FolderState::kEmpty;
    return err::kSuccess;
  }
  if (rc != err::kSuccess) return rc;
  *state = entries.empty() ? FolderState::kEmpty : FolderState::kHoldsSomething;
  return err::kSuccess;
}

// Whether the file is gone; an error when that cannot be told.
fs::Win32Error FileGone(fs::FileSystem& files, const std::string& file, bool* gone) {
  fs::FileEntry entry;
  const fs::Win32Error rc = files.GetEntry(file, &entry);
  *gone = rc == err::kFileNotFound || rc == err::kPathNotFound || (rc == err::kSuccess && entry.IsFolder());
  return *gone || rc == err::kSuccess ? err::kSuccess : rc;
}

UndoResult Unshare(UndoStep& step, const UndoData& data, bool self_registering) {
  NativeRun& run = step.run;
  const std::string& file = Field(data, 0);
  const std::string subject = std::string("HKEY_LOCAL_MACHINE\\") + kSharedDllsKey + "\\" + file;
  if (!step.Report(subject, step.weight)) return UndoResult::kStop;
  if (file.empty()) return UndoResult::kDone;

  fs::Registry& reg = run.platform().Registry();
  const fs::RegView view = run.RegistryView();
  fs::RegValue value;
  if (reg.GetValue(fs::RegRoot::kLocalMachine, kSharedDllsKey, file, view, &value) != err::kSuccess)
    return UndoResult::kDone;
  const int64_t count = value.type == fs::regtype::kDword ? value.AsDword() : kUnreadableShareCount;
  const int64_t remaining = count - 1;

  const OpOutcome counted = run.Attempt(
      [&]() -> uint32_t {
        if (remaining > 0)
          return reg.SetValue(fs::RegRoot::kLocalMachine, kSharedDllsKey, file, view,
                              fs::RegValue::Dword(static_cast<uint32_t>(remaining)));
        const uint32_t rc = reg.DeleteValue(fs::RegRoot::kLocalMachine, kSharedDllsKey, file, view);
        return rc == err::kFileNotFound ? err::kSuccess : rc;
      },
      [&](uint32_t code) { return FailureMessage(code, subject); });
  if (counted == OpOutcome::kAborted) return UndoResult::kStop;

  if (remaining <= 0) {
    if (self_registering) {
      if (!step.Report("unregsvr32 " + file, 0)) return UndoResult::kStop;
      UnregisterFile(run, file);
    }
    if (DeleteFileInUse(run, file) == OpOutcome::kAborted) return UndoResult::kStop;
  }
  run.Trace("        < " + file + " >");
  return UndoResult::kDone;
}

}  // namespace

OpOutcome DeleteFileInUse(NativeRun& run, const std::string& file) {
  fs::FileSystem& files = run.platform().Files();
  return run.Attempt(
      [&]() -> uint32_t {
        bool gone = false;
        if (const fs::Win32Error looked = FileGone(files, file, &gone); looked != err::kSuccess) return looked;
        if (gone) return err::kSuccess;
        const std::optional<std::string> snapshot = TakeOverSecurity(run, file);
        platform::IgnoreError(files.SetAttributes(file, fs::attr::kNormal));
        const fs::Win32Error rc = files.DeleteFile(file);
        if (rc == err::kSuccess) return err::kSuccess;
        if (const fs::Win32Error looked = FileGone(files, file, &gone); looked != err::kSuccess) return looked;
        if (gone) return err::kSuccess;
        if (snapshot) RestoreSecurity(run, file, *snapshot);
        // Deleted after all, or moved aside and deleted at restart.
        if (!FreeDestination(run, file, true)) return err::kSuccess;
        if (ScheduleAtRestart(run, file, "") == err::kSuccess) {
          run.state.reboot_pending = true;
          return err::kSuccess;
        }
        return rc;
      },
      [&](uint32_t code) { return FailureMessage(code, file); });
}

void UnregisterFile(NativeRun& run, const std::string& file) {
  if (!run.platform().Files().FileExists(file)) return;
  const std::string folder = base::ExtractFilePath(file);
  uint32_t exit_code = 0;
  if (base::EqualsNoCase(base::ExtractFileExt(file), ".exe")) {
    platform::IgnoreError(run.platform().Processes().Run("\"" + file + "\" /unregserver", folder, true, &exit_code));
    return;
  }
  // The registrar runs in the bitness of the library's image.
  std::string& bitness = run.engine_bitness;
  const std::string saved = bitness;
  bitness = fs::IsPe64File(run.platform().Files(), file) ? "x64" : "Win32";
  const std::string command = "\"" + RegistrarFolder(run, file) + "regsvr32.exe\" \"" + file + "\" /u /s";
  platform::IgnoreError(run.platform().Processes().Run(command, folder, true, &exit_code));
  bitness = saved;
}

UndoResult UndoDeleteFile(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& file = Field(data, 0);
  if (!file.empty() && DeleteFileInUse(run, file) == OpOutcome::kAborted) return UndoResult::kStop;
  run.Trace("          < " + file + " >");
  return step.Report(file, step.weight) ? UndoResult::kDone : UndoResult::kStop;
}

UndoResult UndoUnshareFile(UndoStep& step, const UndoData& data) { return Unshare(step, data, false); }

UndoResult UndoUnshareSelfRegisteringFile(UndoStep& step, const UndoData& data) {
  return Unshare(step, data, true);
}

UndoResult UndoUnregisterFile(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& file = Field(data, 0);
  if (!step.Report("unregsvr32 " + file, step.weight)) return UndoResult::kStop;
  if (!file.empty()) UnregisterFile(run, file);
  run.Trace("        < " + file + " >");
  return UndoResult::kDone;
}

// Whether everything `folder` holds is to be deleted at the next restart
// (files in use that this run could not delete, and such folders).
bool GoesAtRestartWithItsContent(NativeRun& run, const std::string& folder) {
  if (run.state.deleted_at_restart.empty()) return false;
  std::vector<fs::FileEntry> entries;
  if (run.platform().Files().List(base::IncludeTrailingBackslash(folder) + "*", &entries) != err::kSuccess) return false;
  for (const fs::FileEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (!run.state.deleted_at_restart.contains(base::CaseFold(base::JoinPath(folder, entry.name)))) return false;
  }
  return true;
}

UndoResult UndoDeleteFolder(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  fs::FileSystem& files = run.platform().Files();
  // Deepest first; a folder that holds anything ends the walk, so its parents
  // stay too. A folder that is already gone (a removal that stopped half-way
  // took it) does not: its parents, created with it, are still looked at.
  // Nor does one that holds only what goes at the restart: it goes then too.
  for (const std::string& listed : data) {
    const std::string folder = base::ExcludeTrailingBackslash(listed);
    if (folder.empty()) break;
    FolderState state = FolderState::kGone;
    const OpOutcome removed = run.Attempt(
        [&]() -> uint32_t {
          if (const fs::Win32Error looked = LookAtFolder(files, folder, &state); looked != err::kSuccess) return looked;
          if (state != FolderState::kEmpty) return err::kSuccess;
          const fs::Win32Error rc = files.RemoveFolder(folder);
          if (rc == err::kSuccess) return rc;
          FolderState after = FolderState::kGone;
          if (const fs::Win32Error looked = LookAtFolder(files, folder, &after); looked != err::kSuccess) return looked;
          // Gone after all: removed, as far as the walk is concerned.
          return after == FolderState::kGone ? err::kSuccess : rc;
        },
        [&](uint32_t code) { return FailureMessage(code, folder); });
    if (removed == OpOutcome::kAborted) return UndoResult::kStop;
    if (removed == OpOutcome::kIgnored) break;
    if (state == FolderState::kHoldsSomething) {
      if (!GoesAtRestartWithItsContent(run, folder) || ScheduleAtRestart(run, folder, "") != err::kSuccess) break;
      run.Trace("          < " + folder + " >");
      continue;
    }
    if (state == FolderState::kEmpty) run.Trace("          < " + folder + " >");
  }
  return step.Report(Field(data, 0), step.weight) ? UndoResult::kDone : UndoResult::kStop;
}

}  // namespace kestrawl::engine::native
