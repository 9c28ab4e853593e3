/*
 * Downloads a recorded block's archive on a worker thread and repeats the attempt while the user
 * agrees to retry. Each attempt builds a new GrabJob from the block's current URLs and from the
 * shared proxy, resume flag and timeout in WebMediaState, hands it to RunWorker, and checks the
 * outcome. Only a completed job with ok set counts as success. A failed but completed attempt asks
 * AskRetryDownload, and a yes starts the loop again with the settings as they then stand.
 */
#include "script/web_media_grab.h"

#include <memory>
#include <vector>

#include "base/engine_messages.h"
#include "media/download_progress.h"
#include "media/http_download.h"
#include "media/url_list.h"
#include "script/variable_store.h"
#include "script/web_media_blocks.h"
#include "script/worker_protocol.h"

namespace kestrawl::script {

namespace {

// Everything the `TGrabMedia` worker uses; shared with the job so that an
// abandoned worker never touches the caller's frame.
struct GrabJob {
  std::vector<std::string> urls;
  std::string target;
  std::string header;
  media::HttpDownloadOptions options;
  bool ok = false;
};

// Returns false so that every failing path can end with return Fail(error).
bool Fail(std::string* error) {
  if (error) *error = base::EngineMessage(base::msg::kCannotDownload);
  return false;
}

}  // namespace

std::string RetryPromptText(RetryPrompt prompt) {
  using base::EngineMessage;
  namespace msg = base::msg;
  if (prompt == RetryPrompt::kUrlService)
    return EngineMessage(msg::kDownloadFailedConnect) + "\n\n" + EngineMessage(msg::kResumeDownloadNote);
  return EngineMessage(msg::kRetryDownloadQuestion) + "\n\n" + EngineMessage(msg::kRetryDownloadNote);
}

bool AskRetryDownload(EngineContext& engine, WebMediaState& state, RetryPrompt prompt) {
  if (IsSilent(engine)) return false;
  if (prompt == RetryPrompt::kUrlService) {
    int answer = engine.messages.ShowMessage(base::EngineMessage(base::msg::kRetryDownloadCaption), RetryPromptText(prompt), ui::MessageIcon::kQuestion,
                                             ui::MessageButtons::kOkCancel);
    if (answer != ui::answer::kOk) return false;
    // The resume flag lives in the shared state, so it stays set for later downloads in the run.
    state.resume = true;
    return true;
  }
  int answer = engine.messages.ShowMessage(base::EngineMessage(base::msg::kRetryDownloadCaption), RetryPromptText(prompt), ui::MessageIcon::kQuestion,
                                           ui::MessageButtons::kYesNo);
  // The proxy edits start from the current settings, which stay in force.
  return answer == ui::answer::kYes;
}

bool GrabWebMedia(EngineContext& engine, RunState& run, const std::string& block_name,
                  const std::string& archive_path, std::string* error) {
  WebMediaState& state = run.web_media;
  const WebMediaBlock* block = state.Find(block_name);
  // A missing block, an empty URL list or an empty path fails before any worker starts.
  if (!block || block->urls.empty() || archive_path.empty()) return Fail(error);

  WorkerSpec worker;
  worker.watchdog_timer = watchdog::kWebMediaGrab;
  worker.cancel_source = kWeblockAbortSource;

  for (;;) {
    // A new job on each attempt, held through a shared pointer that the worker lambda captures, so
    // it stays valid even if RunWorker returns while the thread still runs.
    auto job = std::make_shared<GrabJob>();
    job->urls = block->urls;
    job->target = archive_path;
    job->header = base::EngineMessage(base::msg::kDownloadingWebMedia) + WebBlockName(block_name);
    job->options.proxy = state.proxy;
    job->options.resume = state.resume;
    job->options.receive_timeout_seconds = run.web_media.download_timeout;
    platform::FileSystem& files = engine.platform.Files();

    WorkerResult result =
        RunWorker(engine, run, worker, [job, &files](std::stop_token stop, ProgressReporter& reporter) {
          job->options.stop = stop;
          // The progress text is header + CR + download text on a 0 to 100 range, with the
          // position taken from DownloadPercent(done, total).
          job->options.progress = [&job = *job, &reporter](const std::string& text, uint64_t done, uint64_t total) {
            return reporter.Report(job.header + "\r" + text, 0, 100, media::DownloadPercent(done, total));
          };
          job->ok = media::DownloadFirstWorking(files, job->urls, job->target, job->options).ok;
          // Clearing the callback drops its reference to the reporter, which lives only for the
          // worker call.
          job->options.progress = nullptr;
        });

    if (result.outcome == WorkerOutcome::kCompleted && job->ok) return true;
    // A cancelled wait has already been reported; asking to retry it would
    // undo the user's cancellation.
    if (result.outcome != WorkerOutcome::kCompleted || result.end_run) return Fail(error);
    // The HTTP-client prompt is used, and its yes keeps the current proxy settings.
    if (!AskRetryDownload(engine, state, RetryPrompt::kHttpClient)) return Fail(error);
    // The prompt may have replaced the block list's storage: look it up again.
    block = state.Find(block_name);
    if (!block) return Fail(error);
  }
}

}  // namespace kestrawl::script
