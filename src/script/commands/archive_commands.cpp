/*
 * Runs the archive script commands (extract, test, compress, delete, list) on top of the media
 * archive library. Every command except List builds a shared ArchiveJob from its parameters, with
 * paths converted to native form. RunArchiveWorker then runs the library call in a watched worker
 * that reports progress, and writes SUCCESS, an error text or a cancel code to the result
 * variable. List runs inline and joins the entry names into a "|" list. ExtractOutOfProcess is the
 * host's out-of-process hook: it passes a request file to a second run of this executable and
 * reads the answer back from that file.
 */
#include "script/commands/archive_commands.h"

#include <memory>

#include "base/engine_messages.h"
#include "base/guid.h"
#include "base/text.h"
#include "base/win_path.h"
#include "media/archive_library.h"
#include "script/command_context.h"
#include "script/run_state.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

// Converts through the platform file system; on any failure the Windows path is returned
// unchanged, so callers always get some path.
std::string Native(EngineContext& engine, const std::string& windows_path) {
  std::string native;
  return engine.platform.Files().GetNativePath(windows_path, &native) == platform::err::kSuccess ? native
                                                                                                : windows_path;
}

// A file list entry may end in a wildcard pattern, which is not a path the
// machine can resolve: the folder part is converted, the pattern kept.
std::string NativePattern(EngineContext& engine, const std::string& windows_path) {
  // Example: "C:\data\*.txt" gives name "*.txt"; only "C:\data" is converted, then the separator
  // and pattern are appended again.
  std::string name = base::ExtractFileName(windows_path);
  if (name.find_first_of("*?") == std::string::npos) return Native(engine, windows_path);
  // The trailing backslash is dropped before conversion, and WithTrailingSeparator adds the native
  // separator back.
  std::string folder = Native(engine, base::ExcludeTrailingBackslash(base::ExtractFilePath(windows_path)));
  return media::WithTrailingSeparator(folder) + name;
}

std::vector<std::string> SplitBars(const std::string& text) {
  // An empty parameter gives an empty list without calling Split.
  if (text.empty()) return {};
  return base::Split(text, '|');
}

// "name, NN% complete" (or "NN% complete" alone) from a library report.
std::string ProgressText(const std::string& file, uint64_t done, uint64_t total, bool with_name, int64_t* percent) {
  // Integer percent plus one, capped at 100. Example: done 50 of 200 gives 26, done equal to total
  // gives 101 and then 100, and a total of 0 gives 1.
  uint64_t p = total ? done * 100 / total + 1 : 1;
  if (p > 100) p = 100;
  *percent = static_cast<int64_t>(p);
  std::string name = file;
  // Either separator is accepted, so only the bare file name is shown.
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string text = std::to_string(p) + base::EngineMessage(base::msg::kPercentComplete);
  return with_name ? name + ", " + text : text;
}

// One item of a "|"-separated list: a name with a blank or a quotation mark
// is enclosed in quotation marks, each mark inside doubled.
std::string DelimitedItem(const std::string& name) {
  // Names without a blank or a quotation mark are returned unchanged. Example: a"b becomes "a""b".
  if (name.find_first_of(" \"") == std::string::npos) return name;
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// What a worker needs after the wait may have given up on it: everything is
// owned here, shared with the job.
struct ArchiveJob {
  media::ArchiveHost host;
  // Archive and destination hold native paths; the password and switches are passed to the library
  // as given.
  std::string archive, password, destination, switches;
  // Native file patterns from the "files" and "files_2" parameters, used only by compression.
  std::vector<std::string> first, second;
  // Entry names for deletion, or for extraction when has_items is set.
  std::vector<std::string> items;
  bool has_items = false, skip_existing = false, flat = false;
  uint32_t update_mode = 0, kind = 0;
  // Written by the worker and read after the wait, which is why the job is held by shared_ptr
  // rather than on the caller's stack.
  bool ok = false;
  std::string error;
};

enum class Operation { kExtract, kTest, kCompress, kDelete };

// The watchdog timer and cancel source depend only on the operation; test shares extraction's
// pair.
void RunArchiveWorker(CommandContext& ctx, Operation op, std::shared_ptr<ArchiveJob> job) {
  WorkerSpec worker;
  switch (op) {
    case Operation::kExtract:
    case Operation::kTest:
      worker.watchdog_timer = watchdog::kExtract7Zip;
      worker.cancel_source = "Cancel at Extract-7Zip Time";
      break;
    case Operation::kCompress:
      worker.watchdog_timer = watchdog::kCompress7Zip;
      worker.cancel_source = "Cancel at Compress-7Zip Time";
      break;
    case Operation::kDelete:
      worker.watchdog_timer = watchdog::kDelete7Zip;
      worker.cancel_source = "Cancel at Delete-7Zip Time";
      break;
  }
  // The lambda holds its own copy of job, so the library call can still write ok and error after
  // an abandoned wait returns.
  WorkerResult result = RunWorker(ctx.engine, ctx.run, worker, [job, op](std::stop_token, ProgressReporter& reporter) {
    media::ArchiveCallbacks callbacks;
    // Deletion reports the percent without a file name; the callback returns whatever the reporter
    // returns.
    callbacks.progress = [&reporter, op](const std::string& file, uint64_t done, uint64_t total) {
      int64_t percent = 0;
      std::string text = ProgressText(file, done, total, op != Operation::kDelete, &percent);
      return reporter.Report(text, 0, 100, percent);
    };
    switch (op) {
      case Operation::kExtract:
        job->ok = media::ExtractArchive(job->host, job->archive, job->password, job->destination, job->error,
                                        job->has_items ? &job->items : nullptr, &callbacks, job->skip_existing,
                                        job->flat);
        break;
      case Operation::kTest:
        job->ok = media::TestArchive(job->host, job->archive, job->password, job->error, &callbacks);
        break;
      case Operation::kCompress:
        job->ok = media::CreateArchive(job->host, job->archive, job->password, job->switches, &callbacks, job->first,
                                       job->second, job->error, job->update_mode, job->kind);
        break;
      case Operation::kDelete:
        job->ok = media::DeleteFromArchive(job->host, job->archive, job->password, job->error, &callbacks,
                                           job->items);
        break;
    }
  });
  // With no result variable named, the operation still runs and its outcome is dropped.
  const std::string variable = ctx.ResultName("result");
  if (!variable.empty()) {
    if (result.outcome == WorkerOutcome::kAbandoned) {
      // An abandoned worker reports its error if it set one before being given up on, otherwise
      // "#" plus the cancel code.
      ctx.SetResult(variable, job->error.empty() ? "#" + std::to_string(ZEL_E_CANCELLED) : job->error);
    } else {
      ctx.SetResult(variable, job->ok ? "SUCCESS" : job->error);
    }
  }
}

// Every queued operation starts from a fresh host and the native archive path.
std::shared_ptr<ArchiveJob> NewJob(CommandContext& ctx) {
  auto job = std::make_shared<ArchiveJob>();
  job->host = MakeArchiveHost(ctx.engine);
  job->archive = Native(ctx.engine, ctx.Path("archive"));
  return job;
}

void ExtractCommand(CommandContext& ctx) {
  auto job = NewJob(ctx);
  const std::string destination = ctx.Path("destination");
  // Any failure to create the folder is ignored; extraction then reports its own error.
  platform::IgnoreError(ctx.engine.platform.Files().CreateFolderTree(destination));
  // The library receives the destination with a trailing separator.
  job->destination = media::WithTrailingSeparator(Native(ctx.engine, destination));
  job->password = ctx.Text("password");
  job->skip_existing = ctx.Flag("skip_existing");
  job->flat = ctx.Flag("flat");
  RunArchiveWorker(ctx, Operation::kExtract, job);
}

void TestCommand(CommandContext& ctx) {
  auto job = NewJob(ctx);
  job->password = ctx.Text("password");
  RunArchiveWorker(ctx, Operation::kTest, job);
}

void CompressCommand(CommandContext& ctx) {
  auto job = NewJob(ctx);
  job->password = ctx.Text("password");
  for (const auto& item : SplitBars(ctx.Path("files"))) job->first.push_back(NativePattern(ctx.engine, item));
  for (const auto& item : SplitBars(ctx.Path("files_2"))) job->second.push_back(NativePattern(ctx.engine, item));
  // The archive's parent folder is created, from the Windows path, before compression writes to
  // it.
  platform::IgnoreError(ctx.engine.platform.Files().CreateFolderTree(base::ExtractFilePath(ctx.Path("archive"))));
  static constexpr uint32_t kKinds[] = {0, 5, 4, 6, 130, 132, 1};
  int32_t kind = 0;
  // A non-integer kind or one outside 0..6 falls back to index 0. Example: "9" gives kKinds[0],
  // and "3" gives kKinds[3].
  if (!ParseInt32(ctx.Text("kind"), &kind) || kind < 0 || kind > 6) kind = 0;
  job->kind = kKinds[kind];
  job->switches = ctx.Text("switches");
  // The switches are read in stored order (modes 2, 0, 1); the last true
  // one wins; none keeps the mode of the previous compression.
  if (ctx.Flag("update_mode_2")) ctx.run.archive.compress_update_mode = 2;
  if (ctx.Flag("update_mode_0")) ctx.run.archive.compress_update_mode = 0;
  if (ctx.Flag("update_mode_1")) ctx.run.archive.compress_update_mode = 1;
  // Reading the mode back from run state is what lets a compression without an update flag inherit
  // it.
  job->update_mode = ctx.run.archive.compress_update_mode;
  RunArchiveWorker(ctx, Operation::kCompress, job);
}

void DeleteCommand(CommandContext& ctx) {
  auto job = NewJob(ctx);
  job->password = ctx.Text("password");
  // Item names are kept as given; unlike the file lists they are not passed through Native.
  job->items = SplitBars(ctx.Path("items"));
  RunArchiveWorker(ctx, Operation::kDelete, job);
}

void ListCommand(CommandContext& ctx) {
  media::ArchiveHost host = MakeArchiveHost(ctx.engine);
  std::vector<std::string> names;
  std::string error;
  std::string value;
  // Listing runs synchronously on the caller's thread, with no worker, watchdog or progress.
  if (media::ListArchive(host, Native(ctx.engine, ctx.Path("archive")), ctx.Text("password"), error, names)) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) value += "|";
      value += DelimitedItem(names[i]);
    }
  } else {
    // On failure the variable receives "#ERROR\" followed by the library's error text instead of a
    // name list.
    value = "#ERROR\\" + error;
  }
  const std::string variable = ctx.ResultName("result");
  if (!variable.empty()) ctx.SetResult(variable, value);
}

}  // namespace

// The hook captures engine by reference, so the returned host must not outlive the engine.
media::ArchiveHost MakeArchiveHost(EngineContext& engine) {
  media::ArchiveHost host;
  host.library = engine.archive;
  host.processors = engine.platform.System().Facts().processors;
  host.windows_64bit = engine.platform.System().Facts().os64;
  host.out_of_process_extract = [&engine](const media::OutOfProcessExtractRequest& request, std::string& error) {
    return ExtractOutOfProcess(engine, request, error);
  };
  return host;
}

bool ExtractOutOfProcess(EngineContext& engine, const media::OutOfProcessExtractRequest& request,
                         std::string& error) {
  // Exit codes of the worker that mean it wrote its result into the request
  // file: done (the result may be an error text) and "no archive named".
  constexpr uint32_t kWorkerDone = 0, kWorkerNoArchive = 2;
  platform::FileSystem& files = engine.platform.Files();
  // The engine's configured temp folder takes precedence over the system one.
  std::string temp = engine.paths.temp_folder.empty() ? engine.platform.System().TempFolder() : engine.paths.temp_folder;
  // A new GUID names the request file; the items file is the same path with "items" appended.
  const std::string job = base::IncludeTrailingBackslash(temp) + base::NewGuid();
  auto flag = [](bool b) { return std::string(b ? "TRUE" : "FALSE"); };
  // A request that was not written makes the worker end with its own exit code.
  platform::IgnoreError(files.WriteWholeFile(job, "\xEF\xBB\xBF" + request.archive + "\r\n" + request.password + "\r\n" +
                                request.destination + "\r\n" + flag(request.flat) + "\r\n" +
                                flag(request.skip_existing) + "\r\n"));
  std::string items;
  // Without an item list the items file is still written, empty.
  if (request.items)
    for (const auto& item : *request.items) items += item + "\r\n";
  platform::IgnoreError(files.WriteWholeFile(job + "items", items));
  uint32_t exit_code = 0;
  // Both the executable path and the job path are quoted, so either may contain blanks.
  const std::string command = "\"" + engine.platform.Processes().ExecutablePath() + "\" OutOfProcessExtract \"" + job + "\"";
  bool ok = false;
  if (engine.platform.Processes().Run(command, "", true, &exit_code) != platform::err::kSuccess) {
    // The process could not be run, so no exit code or answer file is consulted.
    error = "#1016";
  } else if (exit_code != kWorkerDone && exit_code != kWorkerNoArchive) {
    // The worker could not read the request, so the file still holds it.
    error = "The out-of-process extractor ended with exit code " + std::to_string(exit_code) + ".";
  } else {
    std::string text;
    // An answer that cannot be read is no success.
    if (const platform::Win32Error e = files.ReadWholeFile(job, &text); e != platform::err::kSuccess)
      text = platform::SystemMessage(e);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // Only the first line of the answer counts. An empty first line with exit code 0 is success.
    error = text.substr(0, text.find_first_of("\r\n"));
    ok = error.empty() && exit_code == kWorkerDone;
    if (!ok && error.empty()) error = "The out-of-process extractor ended with exit code 2.";
  }
  // Both request files are deleted on every path, whether the run succeeded or not.
  platform::IgnoreError(files.DeleteFile(job));
  platform::IgnoreError(files.DeleteFile(job + "items"));
  return ok;
}

// The names are the script command names that dispatch matches to these handlers.
std::vector<HandlerEntry> ArchiveCommandHandlers() {
  return {{"Extract 7Zip Archive", ExtractCommand},
          {"Test 7Zip Archive", TestCommand},
          {"Compress 7Zip Archive", CompressCommand},
          {"Delete 7Zip Archive", DeleteCommand},
          {"List 7Zip Archive", ListCommand}};
}

}  // namespace kestrawl::script
