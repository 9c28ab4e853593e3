// The kinds that work on files and folders themselves: "Install Files",
// "Create Folder", "Delete Files" and "Copy/Move Local Files".
#include <algorithm>

#include "base/comma_list.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "engine/native/change_kinds.h"
#include "engine/native/file_placement.h"

namespace kestrawl::engine::native {

namespace fs = platform;

namespace {

// True when the text holds a "?" or "*" wildcard.
bool HasWildcard(const std::string& text) { return text.find_first_of("?*") != std::string::npos; }

// Walks subfolders first, depth-first, so the files of deeper folders come before this folder's
// own files. For folder "C:\a\" with x.txt in subfolder b, the entry is path "C:\a\b\x.txt" with
// relative folder "b\".
void CollectLocalFiles(fs::FileSystem& files, const std::string& folder, const std::string& relative,
                       const std::string& pattern, bool recurse, std::vector<LocalFile>* found) {
  if (recurse) {
    std::vector<fs::FileEntry> entries;
    // A folder that cannot be listed simply contributes no subfolders.
    platform::IgnoreError(files.List(folder + "*", &entries));
    for (const fs::FileEntry& entry : entries) {
      // Skipping "." and ".." keeps the recursion from revisiting the same folder or its parent.
      if (!entry.IsFolder() || entry.name == "." || entry.name == "..") continue;
      CollectLocalFiles(files, folder + entry.name + "\\", relative + entry.name + "\\", pattern, true, found);
    }
  }
  std::vector<fs::FileEntry> entries;
  // No match (or no folder) leaves the list empty: nothing to collect.
  platform::IgnoreError(files.List(folder + pattern, &entries));
  for (const fs::FileEntry& entry : entries)
    if (!entry.IsFolder()) found->push_back({folder + entry.name, relative, entry.size});
}

}  // namespace

// The trailing backslash lets names be appended directly. Files found in the top folder get an
// empty relative folder.
std::vector<LocalFile> ListLocalFiles(fs::FileSystem& files, const std::string& folder, const std::string& pattern,
                                      bool recurse) {
  std::vector<LocalFile> found;
  CollectLocalFiles(files, base::IncludeTrailingBackslash(folder), "", pattern, recurse, &found);
  return found;
}

bool Apply(NativeRun& run, const InstallFilesChange& change) {
  // One request is reused for the whole group: the flags are set once, and only source and
  // destination change per file.
  PlaceRequest request;
  request.mode = PlaceMode::kInstallFiles;
  request.read_only = change.read_only;
  request.hidden = change.hidden;
  request.system = change.system;
  request.fail_on_unplaced = change.stop_on_failure;
  request.self_register = change.self_register;
  request.shared = change.shared;
  request.permanent = change.permanent;
  request.skip_existing = change.skip_existing;
  const std::string destination = base::IncludeTrailingBackslash(change.destination);
  // Restores the caller's byte_progress flag on every return, including an early return after a
  // failed placement.
  struct ByteProgress {
    NativeRun& run;
    bool before;
    ~ByteProgress() { run.byte_progress = before; }
  } byte_progress{run, run.byte_progress};
  run.byte_progress = true;
  for (const GroupFile& file : run.host.FileGroup(change.group)) {
    request.source = SourceFileOf(run, file.relative_source);
    // The group file's second field names a subfolder under the destination. With "C:\App\", "bin"
    // and x.dll this gives "C:\App\bin\x.dll".
    const std::string subfolder = file.second.empty() ? "" : base::IncludeTrailingBackslash(file.second);
    request.destination = destination + subfolder + base::ExtractFileName(request.source);
    const PlaceOutcome outcome = PlaceFile(run, request);
    // A skipped file does not stop the group. Only an abort or a failure ends the change.
    if (outcome == PlaceOutcome::kAborted || outcome == PlaceOutcome::kFailed) return false;
  }
  return true;
}

bool Apply(NativeRun& run, const CreateFolderChange& change) {
  const std::string& folder = change.folder;
  if (!run.Report(folder, change.kWeight)) return false;
  fs::FileSystem& files = run.platform().Files();
  // The undo entry is written before the attempt and dropped again if the failure is ignored.
  const bool logged = run.LogUndo(change.kKind, folder);
  const OpOutcome outcome = run.Attempt(
      [&]() -> uint32_t {
        const fs::Win32Error err = files.CreateFolderTree(folder);
        // A creation error still counts as success when the folder exists afterwards, for example
        // when it was already there.
        return err != fs::err::kSuccess && files.FolderExists(folder) ? fs::err::kSuccess : err;
      },
      [&](uint32_t err) { return FailureMessage(err, folder); });
  if (outcome == OpOutcome::kAborted) return false;
  if (outcome == OpOutcome::kIgnored) {
    if (logged) run.DropLastUndo();
    return true;
  }
  run.Trace("        < " + folder + " >");
  return true;
}

bool Apply(NativeRun& run, const DeleteFilesChange& change) {
  const std::string path = base::IncludeTrailingBackslash(change.folder) + change.pattern;
  if (!run.Report(path, change.kWeight)) return false;
  fs::FileSystem& files = run.platform().Files();
  const std::string folder = base::ExtractFilePath(path);
  std::vector<fs::FileEntry> entries;
  // No match leaves the list empty: nothing to delete.
  platform::IgnoreError(files.List(path, &entries));
  // Folders matched by the pattern are left alone. Only files are deleted.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->IsFolder()) continue;
    // Takes over the file's security so it can be deleted. The snapshot is put back only when the
    // deletion fails.
    const std::optional<std::string> snapshot = TakeOverSecurity(run, folder + it->name);
    // Clearing attributes lets read-only, hidden or system files be deleted.
    platform::IgnoreError(files.SetAttributes(folder + it->name, fs::attr::kNormal));
    if (files.DeleteFile(folder + it->name) != fs::err::kSuccess && snapshot)
      RestoreSecurity(run, folder + it->name, *snapshot);
  }
  run.Trace("        < " + path + " >");
  return true;
}

bool Apply(NativeRun& run, const CopyMoveLocalFilesChange& change) {
  const std::string source_folder = base::IncludeTrailingBackslash(change.source_folder);
  const std::string& pattern = change.pattern;
  const std::string destination = base::IncludeTrailingBackslash(change.destination);
  const bool copy = change.copy;
  const bool recurse = base::ToBoolean(change.recurse);
  // A rename applies only when neither the pattern nor the new name has wildcards. For "*.txt"
  // each file keeps its own name.
  const std::string new_name = HasWildcard(pattern) || HasWildcard(change.new_name) ? "" : change.new_name;
  // In plan mode no progress is reported before the files are listed.
  if (!run.plan_mode &&
      !run.Report(source_folder + pattern + " -> " + base::ExcludeTrailingBackslash(destination), change.kWeight))
    return false;
  fs::FileSystem& files = run.platform().Files();
  for (const LocalFile& file : ListLocalFiles(files, source_folder, pattern, recurse)) {
    const std::string folder = destination + file.relative_folder;
    // A missing target folder is created through a nested Create Folder change, and a failure
    // there ends the whole change.
    if (!files.FolderExists(folder) &&
        !ApplyNestedChange(run, CreateFolderChange{base::ExcludeTrailingBackslash(folder)}))
      return false;
    PlaceRequest request;
    request.mode = copy ? PlaceMode::kCopyLocal : PlaceMode::kMoveLocal;
    request.source = file.path;
    request.destination = folder + (new_name.empty() ? base::ExtractFileName(file.path) : new_name);
    // Unlike Install Files, only an abort stops the loop here. Failed or skipped files let the
    // rest go on.
    if (PlaceFile(run, request) == PlaceOutcome::kAborted) return false;
  }
  run.Trace("        < " + source_folder + pattern + " -> " + destination + " >");
  return true;
}

}  // namespace kestrawl::engine::native
