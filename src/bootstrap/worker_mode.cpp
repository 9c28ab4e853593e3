#include "bootstrap/worker_mode.h"

#include "base/text.h"
#include "base/win_path.h"
#include "media/archive_library.h"
#include "media/archive_wrappers.h"
#include "script/variable_store.h"

namespace kestrawl::bootstrap {

namespace {

std::string Native(platform::FileSystem& files, const std::string& path) {
  std::string native;
  return files.GetNativePath(path, &native) == platform::err::kSuccess ? native : path;
}

// A machine path ("C:\...", "\\server\...") as opposed to a path as the
// archive library takes it, which is what the engine itself writes.
bool IsMachinePath(const std::string& path) {
  return base::DriveLetterOf(path) != 0 || path.rfind("\\\\", 0) == 0;
}

}  // namespace

int RunWorkerMode(platform::Platform& platform, const std::vector<std::string>& parameters) {
  platform::FileSystem& files = platform.Files();
  const std::string job = parameters.size() > 2 ? parameters[2] : std::string();
  std::string text;
  if (job.empty() || !files.FileExists(job) || files.ReadWholeFile(job, &text) != platform::err::kSuccess)
    return 1;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines = base::TextLines(text);
  lines.resize(std::max<size_t>(lines.size(), 5));
  // The engine writes the archive and the destination as the archive
  // library takes them; machine paths are accepted too and converted.
  std::string archive = lines[0];
  const std::string& password = lines[1];
  std::string destination = lines[2];
  const bool flat = script::ToBoolean(lines[3]);
  const bool skip_existing = script::ToBoolean(lines[4]);

  std::string item_text;
  std::vector<std::string> items;
  if (files.ReadWholeFile(job + "items", &item_text) == platform::err::kSuccess) items = base::TextLines(item_text);

  if (archive.empty() || (IsMachinePath(archive) && !files.FileExists(archive))) {
    if (files.WriteWholeFile(job, "The archive to extract was not found: " + archive + "\r\n") !=
        platform::err::kSuccess)
      return 1;
    return 2;
  }
  if (IsMachinePath(archive)) archive = Native(files, archive);
  if (IsMachinePath(destination)) destination = Native(files, destination);

  std::string error;
  std::string executable_folder = base::ExtractFilePath(platform.Processes().ExecutablePath());
  media::ArchiveLibrary library;
  if (!library.Load(Native(files, executable_folder + "zel.lib"))) {
    error = library.error();
  } else {
    media::ArchiveHost host;
    host.library = &library;
    host.processors = platform.System().Facts().processors;
    host.windows_64bit = platform.System().Facts().os64;
    // No further fallback: this process is the out-of-process extractor.
    media::ExtractArchive(host, archive, password, destination, error, items.empty() ? nullptr : &items, nullptr,
                          skip_existing, flat);
  }
  // Without its answer the job file still holds the request: end as when the
  // request could not be read, so the engine does not take it for an answer.
  if (files.WriteWholeFile(job, error + "\r\n") != platform::err::kSuccess) return 1;
  return 0;
}

}  // namespace kestrawl::bootstrap
