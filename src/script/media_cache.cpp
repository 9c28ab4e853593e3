#include "script/media_cache.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/engine_messages.h"
#include "base/number_text.h"
#include "base/relative_path.h"
#include "base/text.h"
#include "base/win_path.h"
#include "script/commands/archive_commands.h"
#include "script/maintenance_host.h"
#include "script/variable_store.h"
#include "script/web_media_blocks.h"
#include "script/web_media_grab.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace fs = platform;

namespace {

// Label of ABORTEDONERROR after a cancelled grab wait.
constexpr const char* kGrabCancelSource = "Cancel at Grab-Media Time";
// Extraction failures of kind "cannot be opened" retried without asking.
constexpr int kSilentOpenRetries = 9;

// Files below `folder` (recursively), as paths relative to it. False when a
// name there is not one plain Windows name: a host file named "..\x" or
// "C:\x" would read as a path leading elsewhere once joined.
bool ListFilesBelow(fs::FileSystem& files, const std::string& folder, const std::string& relative,
                    std::vector<std::string>* out) {
  std::vector<fs::FileEntry> entries;
  if (files.List(folder + relative + "*", &entries) != fs::err::kSuccess) return true;
  bool plain = true;
  for (const fs::FileEntry& e : entries) {
    if (e.name.find_first_of("\\/") != std::string::npos || !base::IsPlainRelativePath(e.name)) {
      plain = false;
    } else if (e.IsFolder()) {
      plain = ListFilesBelow(files, folder, relative + e.name + "\\", out) && plain;
    } else {
      out->push_back(relative + e.name);
    }
  }
  return plain;
}

// Removes the empty folders below `folder` and, when it ends up empty, the
// folder itself.
void RemoveEmptyFolders(fs::FileSystem& files, const std::string& folder) {
  std::vector<fs::FileEntry> entries;
  if (files.List(folder + "*", &entries) == fs::err::kSuccess) {
    for (const fs::FileEntry& e : entries) {
      if (e.IsFolder()) RemoveEmptyFolders(files, folder + e.name + "\\");
    }
  }
  platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(folder)));
}

// Moves every file below `from` into the same relative place below `to`.
bool MoveTree(fs::FileSystem& files, const std::string& from, const std::string& to) {
  std::vector<std::string> relative;
  bool ok = ListFilesBelow(files, from, "", &relative);
  for (const std::string& rel : relative) {
    const std::string target = to + rel;
    platform::IgnoreError(files.CreateFolderTree(base::ExtractFilePath(target)));
    if (files.FileExists(target)) {
      platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
      platform::IgnoreError(files.DeleteFile(target));
    }
    if (files.MoveFile(from + rel, target, fs::move::kReplaceExisting | fs::move::kCopyAllowed) !=
        fs::err::kSuccess) {
      ok = false;
    }
  }
  if (ok) RemoveEmptyFolders(files, from);
  return ok;
}

// Compiler variables are stored by bare name; "#NAME#" is how script text
// refers to them.
constexpr const char* kCacheSourcesSetting = "CACHESOURCES";

std::string CompilerSetting(const CompiledScript& script, std::string_view name) {
  const auto& pairs = script.compiler_variables;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (base::EqualsNoCase(pairs[i], name)) return pairs[i + 1];
  }
  return {};
}

bool HasCompilerSetting(const CompiledScript& script, std::string_view name) {
  const auto& pairs = script.compiler_variables;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (base::EqualsNoCase(pairs[i], name)) return true;
  }
  return false;
}

// An extraction error for the trace log: a library code ("#10") with its
// text, anything else as it is.
std::string ExtractionErrorText(const std::string& error) {
  if (error.size() < 2 || error[0] != '#') return error;
  const std::optional<int32_t> code = base::ParseInteger<int32_t>(std::string_view(error).substr(1));
  return code ? error + " " + ZelErrorText(*code) : error;
}

std::string PercentText(const std::string& file, int percent) {
  return file + ", " + std::to_string(percent) + base::EngineMessage(base::msg::kPercentComplete);
}

// Sets waiting_for_worker for the lifetime of a grab.
class WaitingScope {
 public:
  explicit WaitingScope(RunState& run) : run_(run), saved_(run.waiting_for_worker) {
    run_.waiting_for_worker = true;
  }
  ~WaitingScope() { run_.waiting_for_worker = saved_; }
  WaitingScope(const WaitingScope&) = delete;
  WaitingScope& operator=(const WaitingScope&) = delete;

 private:
  RunState& run_;
  bool saved_;
};

std::string StagingFolder(fs::Platform& platform) {
  std::string common;
  // Every machine has a common application data folder.
  platform::IgnoreError(platform.System().SpecialFolder(fs::csidl::kCommonAppData, &common));
  return base::IncludeTrailingBackslash(common) + "velk\\";
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& x) { return base::EqualsNoCase(x, item); });
}

// Places one staged file at one target. `placed` remembers which staged file
// went where in this extraction, so that a stored path used twice is linked
// or copied from its first target.
bool PlaceFile(fs::FileSystem& files, const std::string& staged, const std::string& target,
               std::vector<std::pair<std::string, std::string>>& placed) {
  if (files.FileExists(target)) {
    platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
    platform::IgnoreError(files.DeleteFile(target));
  }
  if (!files.FileExists(staged)) {
    for (const auto& [from, to] : placed) {
      if (base::EqualsNoCase(from, staged)) return LinkOrCopy(files, to, target) == fs::err::kSuccess;
    }
    return false;
  }
  if (files.MoveFile(staged, target, fs::move::kReplaceExisting | fs::move::kCopyAllowed) ==
      fs::err::kSuccess) {
    placed.emplace_back(staged, target);
    return true;
  }
  // The move failed: keep the staged file and copy it instead.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (LinkOrCopy(files, staged, target) == fs::err::kSuccess) return true;
  }
  return false;
}

// True when `target` is a file of the same size as the file `source`.
bool SameSizeFile(fs::FileSystem& files, const std::string& source, const std::string& target) {
  fs::FileEntry from, to;
  return files.GetEntry(source, &from) == fs::err::kSuccess && !from.IsFolder() &&
         files.GetEntry(target, &to) == fs::err::kSuccess && !to.IsFolder() && to.size == from.size;
}

// The (source, target) pairs of the offline copy: S + "offline\" below
// R + "offline\" first, then S + "mergemod\" directly below R. When neither
// folder exists below S its parent is used. *plain is false when a name
// in them would lead elsewhere (the medium is then refused).
std::vector<std::pair<std::string, std::string>> OfflineCopyList(fs::FileSystem& files, const std::string& setup_source,
                                                                 const std::string& media_root, bool* plain) {
  std::string source = base::IncludeTrailingBackslash(setup_source);
  if (!files.FolderExists(source + "offline") && !files.FolderExists(source + "mergemod")) {
    source = base::ExtractFilePath(base::ExcludeTrailingBackslash(source));
  }
  const std::string root = base::IncludeTrailingBackslash(media_root);
  std::vector<std::pair<std::string, std::string>> work;
  std::vector<std::string> relative;
  *plain = ListFilesBelow(files, source + "offline\\", "", &relative);
  for (const std::string& rel : relative) work.emplace_back(source + "offline\\" + rel, root + "offline\\" + rel);
  relative.clear();
  *plain = ListFilesBelow(files, source + "mergemod\\", "", &relative) && *plain;
  for (const std::string& rel : relative) work.emplace_back(source + "mergemod\\" + rel, root + rel);
  return work;
}

}  // namespace

std::vector<MediaFileEntry> MediaFileTable(const CompiledScript& script) {
  std::vector<MediaFileEntry> table;
  const auto& lines = script.media_files;
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    table.push_back({lines[i], lines[i + 1], lines[i + 2]});
  }
  return table;
}

std::string PackageIdentifier(const EngineContext& engine) { return engine.script.product_code; }

std::string CurrentMediaRoot(EngineContext& engine, RunState& run) {
  const std::string cache = CurrentEngineCacheFolder(engine);
  const std::string root = cache + PackageIdentifier(engine) + "\\";
  fs::FileSystem& files = engine.platform.Files();
  if (!run.media_cache.media_root.empty() && !base::EqualsNoCase(run.media_cache.media_root, root) &&
      files.FolderExists(run.media_cache.media_root)) {
    platform::IgnoreError(files.CreateFolderTree(root));
    MoveTree(files, run.media_cache.media_root, root);
  }
  run.media_cache.media_root = root;
  return root;
}

void DeleteFolderContents(fs::FileSystem& files, const std::string& folder) {
  const std::string dir = base::IncludeTrailingBackslash(folder);
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<fs::FileEntry> entries;
    if (files.List(dir + "*", &entries) != fs::err::kSuccess) return;
    for (const fs::FileEntry& e : entries) {
      const std::string path = dir + e.name;
      if (e.IsFolder()) {
        platform::IgnoreError(files.DeleteTree(path));
      } else {
        platform::IgnoreError(files.SetAttributes(path, fs::attr::kNormal));
        platform::IgnoreError(files.DeleteFile(path));
      }
    }
  }
}

fs::Win32Error LinkOrCopy(fs::FileSystem& files, const std::string& source, const std::string& target) {
  if (files.FileExists(target)) {
    platform::IgnoreError(files.SetAttributes(target, fs::attr::kNormal));
    platform::IgnoreError(files.DeleteFile(target));
  }
  const char a = base::DriveLetterOf(source), b = base::DriveLetterOf(target);
  if (a != 0 && a == b && files.CreateHardLink(target, source) == fs::err::kSuccess) {
    return fs::err::kSuccess;
  }
  return files.CopyFile(source, target, false);
}

bool CopyIfDifferent(fs::FileSystem& files, const std::string& source, const std::string& target) {
  if (base::DriveLetterOf(target) == 0) return false;
  fs::FileEntry from, to;
  if (files.GetEntry(source, &from) != fs::err::kSuccess) return false;
  if (files.GetEntry(target, &to) == fs::err::kSuccess && to.size == from.size) return true;
  platform::IgnoreError(files.CreateFolderTree(base::ExtractFilePath(target)));
  return files.CopyFile(source, target, false) == fs::err::kSuccess;
}

ExtractMediaResult ExtractMedia(fs::FileSystem& files, const media::ArchiveHost& host,
                                const ExtractMediaRequest& request, const MediaProgress& progress) {
  ExtractMediaResult result;
  const std::string staging = base::IncludeTrailingBackslash(request.staging);
  const std::string root = base::IncludeTrailingBackslash(request.media_root);
  const std::string block = base::ChangeFileExt(base::ExtractFileName(request.archive), "");
  const std::string staged_block = staging + block + "\\";
  // Leftovers of an earlier, failed extraction would be kept by the
  // skip-existing answer: start from an empty block folder.
  platform::IgnoreError(files.DeleteTree(base::ExcludeTrailingBackslash(staged_block)));
  // A failed extraction or placement leaves nothing of the medium in staging
  // (and no staging folder that only it had).
  auto fail = [&](const std::string& error) {
    platform::IgnoreError(files.DeleteTree(base::ExcludeTrailingBackslash(staged_block)));
    platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(staging)));
    result.error = error;
    return result;
  };

  // The media file table is checked before anything is extracted: an entry
  // that would reach files elsewhere on the machine fails the medium.
  for (const MediaFileEntry& entry : request.table) {
    if (!base::EqualsNoCase(base::ExcludeTrailingBackslash(entry.medium), block)) continue;
    if (!base::IsPlainRelativePath(entry.stored_path) ||
        (!entry.target.empty() && !base::IsPlainRelativePath(entry.target)))
      return fail("Invalid media file entry " + entry.stored_path + " -> " + entry.target);
  }
  platform::IgnoreError(files.CreateFolderTree(staging));
  platform::IgnoreError(files.CreateFolderTree(root));

  std::string native_archive, native_staging;
  platform::IgnoreError(files.GetNativePath(request.archive, &native_archive));
  platform::IgnoreError(files.GetNativePath(staging, &native_staging));
  media::ArchiveCallbacks callbacks;
  callbacks.progress = [&](const std::string& file, uint64_t done, uint64_t total) {
    const int percent = total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(done * 100 / total, 100));
    return !progress || progress(request.header + "\r" + PercentText(file, percent), percent);
  };
  std::string error;
  if (!media::ExtractArchive(host, native_archive, request.password, media::WithTrailingSeparator(native_staging),
                             error, nullptr, &callbacks, /*skip_existing=*/true, /*flat=*/false)) {
    result.cannot_open = error == "#1" || error == kArchiveCannotBeOpenedText;
    return fail(error);
  }

  if (!request.copy_web_block.empty()) {
    // Under the name a setup started from that folder looks for.
    CopyIfDifferent(files, request.archive,
                    base::IncludeTrailingBackslash(request.copy_web_block) + block + kShippedBlockExtension);
  }

  // Placement by the media file table.
  std::vector<std::pair<std::string, std::string>> placed;
  for (const MediaFileEntry& entry : request.table) {
    if (!base::EqualsNoCase(base::ExcludeTrailingBackslash(entry.medium), block)) continue;
    const std::string folder = root + base::IncludeTrailingBackslash(entry.target);
    platform::IgnoreError(files.CreateFolderTree(folder));
    const std::string target = folder + base::ExtractFileName(entry.stored_path);
    if (!PlaceFile(files, staged_block + entry.stored_path, target, placed))
      return fail("Unable to place " + entry.stored_path);
  }

  // Whatever the table does not name keeps its place below the block folder.
  if (files.FolderExists(staged_block) && !MoveTree(files, staged_block, root + block + "\\"))
    return fail("Unable to move the extracted files of " + block);
  platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(staging)));
  result.ok = true;
  return result;
}

bool CopyOfflineMedia(fs::FileSystem& files, const CopyMediaRequest& request, const MediaProgress& progress) {
  if (progress && !progress(std::string(kKeepProgressText), 0)) return false;
  // A medium with a name that would lead elsewhere is refused before
  // anything is copied.
  bool plain = true;
  const std::vector<std::pair<std::string, std::string>> work =
      OfflineCopyList(files, request.source, request.media_root, &plain);
  if (!plain) return false;

  const size_t n = work.size();
  for (size_t k = 1; k <= n; ++k) {
    const auto& [from, to] = work[k - 1];
    const int percent = static_cast<int>(std::min<size_t>((k - 1) * 100 / n + 1, 100));
    if (progress && (!progress(std::string(kKeepProgressText), percent) ||
                     !progress(PercentText(base::ExtractFileName(from), percent), percent))) {
      return false;
    }
    platform::IgnoreError(files.CreateFolderTree(base::ExtractFilePath(to)));
    // The sources belong to the setup's own folder: they are copied, never
    // moved, so that the setup still has its media when this run fails (and
    // its cache goes with the rollback) or runs again; and never linked, as
    // placement links installed files to the cache, and an installed file
    // changed in place must not change the setup's media.
    // A target of another size is what an interrupted copy left (merge
    // modules land outside the medium's folder, which a new grab empties).
    if (!SameSizeFile(files, from, to)) {
      if (files.FileExists(to)) platform::IgnoreError(files.SetAttributes(to, fs::attr::kNormal));
      platform::IgnoreError(files.CopyFile(from, to, false));
    }
    if (!SameSizeFile(files, from, to)) return false;
    platform::IgnoreError(files.SetCompression(to, request.compress));
  }
  if (!request.copy_web_block.empty() && !request.setup_executable.empty()) {
    std::string exe = request.setup_executable;
    std::string long_form;
    if (files.GetLongPath(exe, &long_form) == fs::err::kSuccess) exe = long_form;
    CopyIfDifferent(files, exe, base::IncludeTrailingBackslash(request.copy_web_block) + base::ExtractFileName(exe));
  }
  return true;
}

std::string SetupSourceFolder(const EngineContext& engine) {
  for (const char* name : {"GPOPATH", "SFXPATH", "EXEDIR"}) {
    const std::string value = engine.variables.GetVariable(name);
    if (!value.empty()) return base::IncludeTrailingBackslash(value);
  }
  return base::IncludeTrailingBackslash(engine.paths.executable_folder);
}

ExtractionRetryChoice AskRetryExtraction(EngineContext& engine) {
  if (engine.settings.silent || engine.variables.Silent()) return ExtractionRetryChoice::kCancel;
  const std::string text = base::EngineMessage(base::msg::kRetryExtractionQuestion) + "\n\nYes: " + base::EngineMessage(base::msg::kDownloadFreshCopy) +
                           "\nNo: " + base::EngineMessage(base::msg::kExtractAgain) + "\n\n" + base::EngineMessage(base::msg::kRetryExtractionNote);
  const int answer = engine.messages.ShowMessage(base::EngineMessage(base::msg::kRetryExtractionCaption), text, ui::MessageIcon::kQuestion,
                                                 ui::MessageButtons::kYesNoCancel);
  if (answer == ui::answer::kYes) return ExtractionRetryChoice::kDownloadAgain;
  if (answer == ui::answer::kNo) return ExtractionRetryChoice::kExtractAgain;
  return ExtractionRetryChoice::kCancel;
}

namespace {

MediaProgress ReporterProgress(ProgressReporter& reporter) {
  return [&reporter](const std::string& text, int percent) {
    return reporter.Report(text, 0, 100, percent);
  };
}

// Writes the marker of a medium whose files are all in place. They are
// flushed to the disk first, so that the marker never gets there before
// them; when that fails no marker is written (the files serve this run, and
// the next one grabs the medium again).
void WriteMarker(fs::FileSystem& files, const std::string& root, const std::string& marker) {
  if (files.FlushToDisk(base::ExcludeTrailingBackslash(root)) != fs::err::kSuccess) return;
  platform::IgnoreError(files.WriteWholeFile(marker, ""));
}

// Whether a medium whose marker exists still holds its files: the offline
// medium every file of the setup's offline folders at its size (when the
// setup still has them), a web block every file the media file table puts
// below the media root. A marker that reached the disk before some of the
// content (a crash, a lost write) or files deleted since then make the
// medium incomplete, and it is grabbed again.
bool MediumStillComplete(EngineContext& engine, const std::string& root, const std::string& medium) {
  fs::FileSystem& files = engine.platform.Files();
  if (base::EqualsNoCase(medium, kOfflineMediumName)) {
    bool plain = true;
    for (const auto& [from, to] : OfflineCopyList(files, SetupSourceFolder(engine), root, &plain))
      if (!SameSizeFile(files, from, to)) return false;
    return true;
  }
  const std::string block = base::ExcludeTrailingBackslash(medium);
  for (const MediaFileEntry& entry : MediaFileTable(engine.script)) {
    if (!base::EqualsNoCase(base::ExcludeTrailingBackslash(entry.medium), block)) continue;
    if (!base::IsPlainRelativePath(entry.stored_path) ||
        (!entry.target.empty() && !base::IsPlainRelativePath(entry.target)))
      continue;
    if (!files.FileExists(root + base::IncludeTrailingBackslash(entry.target) +
                          base::ExtractFileName(entry.stored_path)))
      return false;
  }
  return true;
}

// Folders the grab creates are compressed when VELK_COMPRESS_INSTALLER_CACHE
// is true and made uncompressed otherwise (a volume that cannot compress
// keeps them as they are).
void ApplyCacheCompression(EngineContext& engine, const std::vector<std::string>& folders) {
  const bool compress = ToBoolean(engine.variables.GetVariable("VELK_COMPRESS_INSTALLER_CACHE"));
  for (const auto& folder : folders)
    platform::IgnoreError(engine.platform.Files().SetCompression(base::ExcludeTrailingBackslash(folder), compress));
}

void GrabOffline(EngineContext& engine, RunState& run, const std::string& root, const std::string& folder,
                 const std::string& marker) {
  fs::FileSystem& files = engine.platform.Files();
  platform::IgnoreError(files.CreateFolderTree(folder));
  CopyMediaRequest request;
  request.source = SetupSourceFolder(engine);
  request.media_root = root;
  request.compress = ToBoolean(engine.variables.GetVariable("VELK_COMPRESS_INSTALLER_CACHE"));
  ApplyCacheCompression(engine, {root, folder});
  request.copy_web_block = engine.variables.GetVariable("COPYWEBLOCK");
  request.setup_executable = engine.variables.GetVariable("SFXPATH").empty()
                                 ? std::string()
                                 : base::IncludeTrailingBackslash(engine.variables.GetVariable("SFXPATH")) +
                                       engine.variables.GetVariable("SFXFILE");
  auto ok = std::make_shared<bool>(false);
  WorkerSpec worker;
  worker.watchdog_timer = watchdog::kMediaCopy;
  worker.cancel_source = kGrabCancelSource;
  fs::FileSystem* file_system = &files;
  const WorkerResult result =
      RunWorker(engine, run, worker, [file_system, request, ok](std::stop_token, ProgressReporter& reporter) {
        *ok = CopyOfflineMedia(*file_system, request, ReporterProgress(reporter));
      });
  if (result.outcome != WorkerOutcome::kCompleted || !*ok) {
    DeleteFolderContents(files, folder);
    throw EMediaGrab(base::EngineMessage(base::msg::kCannotCopyInstallationData));
  }
  WriteMarker(files, root, marker);
}

}  // namespace

void GrabMedium(EngineContext& engine, RunState& run, const std::string& name) {
  VariableStore& vars = engine.variables;
  if (ToBoolean(vars.GetVariable("REMOVE"))) return;
  WaitingScope waiting(run);
  fs::FileSystem& files = engine.platform.Files();
  const std::string medium = base::IncludeTrailingBackslash(name);

  for (;;) {  // a fresh download starts the whole grab again
    const std::string root = CurrentMediaRoot(engine, run);
    const std::string folder = root + medium;
    const std::string marker = folder + PackageIdentifier(engine);
    if (files.FolderExists(folder)) {
      if (files.FileExists(marker)) {
        if (MediumStillComplete(engine, root, medium)) return;
        engine.log.Write("    <MediaCache> " + medium + ": files missing; grabbed again");
        platform::IgnoreError(files.DeleteFile(marker));
      }
      DeleteFolderContents(files, folder);
    }
    if (base::EqualsNoCase(medium, kOfflineMediumName)) {
      GrabOffline(engine, run, root, folder, marker);
      return;
    }

    const std::string block = WebBlockName(medium);
    const std::string local = SetupSourceFolder(engine) + block + kShippedBlockExtension;
    const bool keep_archive = files.FileExists(local) && !Contains(run.media_cache.bad_local_archives, local);
    std::string archive = keep_archive ? local : root + block + kDownloadedBlockExtension;
    if (!keep_archive) {
      std::string error;
      if (!GrabWebMedia(engine, run, block, archive, &error)) {
        if (error.empty()) error = base::EngineMessage(base::msg::kCannotDownload);
        engine.log.Write("    <WebMedia> " + block + ": " + error);
        throw EMediaGrab(error);
      }
    }

    ExtractMediaRequest request;
    request.archive = archive;
    request.password = WebBlockPassword(engine.script, block);
    if (const WebMediaBlock* recorded = run.web_media.Find(block)) request.password = recorded->password;
    request.media_root = root;
    request.staging = StagingFolder(engine.platform);
    request.header = base::EngineMessage(base::msg::kExtractingWebMedia) + block;
    request.copy_web_block = vars.GetVariable("COPYWEBLOCK");
    request.table = MediaFileTable(engine.script);
    const media::ArchiveHost host = MakeArchiveHost(engine);

    bool download_again = false;
    for (int retries = 0; !download_again;) {
      platform::IgnoreError(files.CreateFolderTree(folder));
      platform::IgnoreError(files.CreateFolderTree(request.staging));
      ApplyCacheCompression(engine, {root, folder, request.staging});
      auto outcome = std::make_shared<ExtractMediaResult>();
      WorkerSpec worker;
      worker.watchdog_timer = watchdog::kMediaExtraction;
      worker.cancel_source = kGrabCancelSource;
      fs::FileSystem* file_system = &files;
      const WorkerResult waited = RunWorker(
          engine, run, worker, [file_system, host, request, outcome](std::stop_token, ProgressReporter& reporter) {
            *outcome = ExtractMedia(*file_system, host, request, ReporterProgress(reporter));
          });
      const bool cancelled = waited.outcome != WorkerOutcome::kCompleted;
      if (!cancelled && outcome->ok) {
        // The marker once every file is in place, and only then the
        // download goes: a run ending in between still has one or the other.
        WriteMarker(files, root, marker);
        if (!keep_archive) platform::IgnoreError(files.DeleteFile(archive));
        return;
      }
      DeleteFolderContents(files, folder);
      platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(folder)));
      if (!cancelled && outcome->cannot_open && ++retries <= kSilentOpenRetries) continue;
      if (cancelled) throw EMediaGrab(base::EngineMessage(base::msg::kCannotExtractDownload));
      engine.log.Write("    <WebMedia> " + block + ": extraction failed: " + ExtractionErrorText(outcome->error));
      switch (AskRetryExtraction(engine)) {
        case ExtractionRetryChoice::kCancel:
          vars.AssignVariable("VELK_IsCancelled", "TRUE", kExtractCancelSource);
          throw EMediaGrab(base::EngineMessage(base::msg::kCannotExtractDownload));
        case ExtractionRetryChoice::kDownloadAgain:
          if (keep_archive) {
            run.media_cache.bad_local_archives.push_back(local);
          } else {
            platform::IgnoreError(files.DeleteFile(archive));
          }
          run.web_media.resume = false;
          download_again = true;
          break;
        case ExtractionRetryChoice::kExtractAgain:
          break;
      }
    }
  }
}

void CleanUpMediaCache(EngineContext& engine, RunState& run) {
  if (engine.script.cache_mode != kMediaCachedKind) return;
  if (!HasCompilerSetting(engine.script, kCacheSourcesSetting) ||
      !base::EqualsNoCase(CompilerSetting(engine.script, kCacheSourcesSetting), "FALSE")) {
    return;
  }
  const std::string& kept_root = run.media_cache.media_root;
  const std::string root = kept_root.empty() ? CurrentMediaRoot(engine, run) : kept_root;
  fs::FileSystem& files = engine.platform.Files();
  std::vector<fs::FileEntry> entries;
  if (files.List(root + "*", &entries) != fs::err::kSuccess) return;
  for (const fs::FileEntry& e : entries) {
    if (!e.IsFolder() || base::EqualsNoCase(e.name, "OFFLINE")) continue;
    DeleteFolderContents(files, root + e.name + "\\");
    platform::IgnoreError(files.RemoveFolder(root + e.name));
  }
}

}  // namespace kestrawl::script
