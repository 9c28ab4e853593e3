// "Create Shortcut": writes a shell link (".lnk") into the shortcut folder,
// creating a missing folder first through a nested "Create Folder" change.
// The shortcut is logged as "Create File".
#include <memory>

#include "base/comma_list.h"
#include "base/shell_link.h"
#include "base/win_path.h"
#include "engine/native/change_kinds.h"

namespace kestrawl::engine::native {

namespace {

namespace err = platform::err;

// Show mode "0" normal, "1" maximized, "2" minimized without activation;
// anything else opens the window normally.
uint32_t ShowCommandOf(const std::string& mode) {
  if (mode == "1") return 3;
  if (mode == "2") return 7;
  return 1;
}

platform::Win32Error WriteShortcut(platform::FileSystem& files, const std::string& path,
                                   const std::string& bytes) {
  std::unique_ptr<platform::File> file;
  if (platform::Win32Error rc = files.Open(path, platform::OpenMode::kWrite, platform::ShareMode::kExclusive, &file);
      rc != err::kSuccess)
    return rc;
  const platform::Win32Error rc = file->Write(bytes.data(), bytes.size());
  if (rc != err::kSuccess) {
    // A cut-short link is no shortcut: do not leave it behind.
    file.reset();
    platform::IgnoreError(files.DeleteFile(path));
  }
  return rc;
}

}  // namespace

bool Apply(NativeRun& run, const CreateShortcutChange& change) {
  const std::string& name = change.name;
  const std::string& folder = change.folder;
  if (name.empty() || folder.empty()) return run.RejectRecord(std::string(change.kKind) + ": " + folder + " " + name);

  platform::FileSystem& files = run.platform().Files();
  if (!files.FolderExists(folder) && !ApplyNestedChange(run, CreateFolderChange{folder}))
    return false;

  const std::string path = base::IncludeTrailingBackslash(folder) + name + ".lnk";
  if (!run.Report(path, change.kWeight)) return false;
  const bool logged = run.LogUndo("Create File", path);

  base::ShellLink link;
  link.target = change.target;
  link.arguments = change.arguments;
  // An empty working folder stays empty rather than becoming "\".
  if (!change.working_folder.empty()) link.working_folder = base::IncludeTrailingBackslash(change.working_folder);
  link.description = change.description;
  link.icon_file = change.icon_file;
  link.icon_index = ParseInt32(change.icon_index).value_or(0);
  link.show_command = ShowCommandOf(change.show_mode);
  platform::FileEntry target;
  if (!link.target.empty() && files.GetEntry(link.target, &target) == err::kSuccess) {
    link.target_attributes = target.attributes;
    link.target_size = target.size;
    link.target_write_time = target.last_write;
  }
  const std::string bytes = base::EncodeShellLink(link);

  // The error code -1 leaves the decision to the policy or the dialog.
  while (true) {
    const platform::Win32Error rc = WriteShortcut(files, path, bytes);
    if (rc == err::kSuccess) break;
    bool retry = false;
    const bool abort = run.ErrorPrompt(FailureMessage(rc, path), -1, &retry);
    if (abort || !retry) {
      if (logged) run.DropLastUndo();
      return !abort;
    }
  }
  run.Trace("        < " + path + " >");
  return true;
}

}  // namespace kestrawl::engine::native
