// Web media block downloads on the `TGrabMedia` worker against a loopback
// server (URL fallback, timeout, retry prompt, cancellation).
#include "script/web_media_grab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "script/web_media_blocks.h"
#include "support/loopback_http_server.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using kestrawl::testing::LoopbackHttpServer;
using kestrawl::testing::Reply;
using kestrawl::testing::ScriptFixture;
using kestrawl::testing::SeenRequest;
using kestrawl::testing::ServeData;
using Clock = std::chrono::steady_clock;

// A reply with the given status and a short body, for servers that must fail.
Reply Status(int status) {
  Reply reply;
  reply.status = status;
  reply.body = "no";
  return reply;
}

constexpr const char* kArchive = "C:\\Users\\Setup\\AppData\\Local\\Temp\\media\\Data1.7zip";

// Answers every box with a fixed list of answers (the last one repeated)
// and keeps what it was shown.
class ScriptedHost : public ui::MessageHost {
 public:
  explicit ScriptedHost(std::vector<int> answers) : answers_(std::move(answers)) {}
  int ShowMessage(const std::string& caption, const std::string& text, ui::MessageIcon,
                  ui::MessageButtons buttons) override {
    shown.push_back({caption, text, buttons});
    // Answer n goes to box n; once the list runs out the last answer is repeated, so answers must
    // hold at least one entry.
    int answer = answers_[std::min(shown.size() - 1, answers_.size() - 1)];
    return answer;
  }
  struct Box {
    std::string caption, text;
    ui::MessageButtons buttons;
  };
  std::vector<Box> shown;

 private:
  std::vector<int> answers_;
};

class WebMediaGrabTest : public ::testing::Test {
 protected:
  // Builds a fresh message host and engine over the fixture's machine and declares the variables
  // the grab reads; every test calls it before anything that uses engine_ or host_.
  void Prepare(bool silent, std::vector<int> answers) {
    host_ = std::make_unique<ScriptedHost>(std::move(answers));
    engine_ = std::make_unique<EngineContext>(fixture_.machine(), *host_);
    engine_->settings.silent = silent;
    VariableStore& vars = engine_->variables;
    vars.DeclareVariable("TITLE", "Test Product", "Initialization");
    vars.DeclareVariable("SILENT", silent ? "TRUE" : "FALSE", "Initialization");
    vars.DeclareVariable("ABORTONERROR", "FALSE", "Initialization");
    vars.DeclareVariable("ABORTEDONERROR", "FALSE", "Initialization");
    vars.DeclareVariable("VELK_IsCancelled", "FALSE", "Initialization");
    vars.DeclareVariable("VELK_thProgress", "0", "Initialization");
    vars.DeclareVariable("VELK_thProgressText", "", "Initialization");
    vars.DeclareVariable("VELK_LastDelegateTick", "0", "Initialization");
    vars.DeclareVariable("VELK_LastActiveTick", "0", "Initialization");
  }

  // Records block Data1 with its URLs in the order they are to be tried.
  void Block(std::vector<std::string> urls) { run_.web_media.Record({"Data1", std::move(urls), ""}); }

  // Reads the downloaded archive back, ignoring errors, so a missing file gives an empty string.
  std::string Archive() {
    std::string data;
    kestrawl::platform::IgnoreError(fixture_.machine().Files().ReadWholeFile(kArchive, &data));
    return data;
  }

  ScriptFixture fixture_;
  std::unique_ptr<ScriptedHost> host_;
  std::unique_ptr<EngineContext> engine_;
  RunState run_;
};

TEST_F(WebMediaGrabTest, ThirdUrlServesTheBlockWithoutAPrompt) {
  Prepare(false, {ui::answer::kNo});
  const std::string data(200000, 'z');
  LoopbackHttpServer missing([](const SeenRequest&) { return Status(404); });
  LoopbackHttpServer good([&](const SeenRequest& r) { return ServeData(r, data); });
  // The first URL points at an unused port and the second answers 404, so only the third can serve
  // the block.
  Block({"http://127.0.0.1:" + std::to_string(kestrawl::testing::UnusedLoopbackPort()) + "/a.7zip",
         missing.Url("/b.7zip"), good.Url("/c.7zip")});
  std::string error = "unchanged";
  // "data1\\" still finds Data1, and success leaves the error text untouched.
  EXPECT_TRUE(GrabWebMedia(*engine_, run_, "data1\\", kArchive, &error));
  EXPECT_EQ(error, "unchanged");
  EXPECT_TRUE(host_->shown.empty());
  EXPECT_EQ(Archive(), data);
  EXPECT_EQ(engine_->variables.GetVariable("VELK_thProgress"), "100");
  // The progress text names the block as passed but without its trailing backslash.
  EXPECT_EQ(engine_->variables.GetVariable("VELK_thProgressText").rfind("Downloading Web Media: data1\r", 0), 0u);
}

TEST_F(WebMediaGrabTest, SilentServerThatNeverAnswersFailsWithinTheTimeout) {
  Prepare(true, {ui::answer::kYes});
  // The server takes the request but never replies, so only the timeout can end it.
  LoopbackHttpServer mute([](const SeenRequest&) { Reply r; r.never_answer = true; return r; });
  Block({mute.Url("/a.7zip")});
  run_.web_media.download_timeout = 1;
  std::string error;
  const auto start = Clock::now();
  EXPECT_FALSE(GrabWebMedia(*engine_, run_, "Data1", kArchive, &error));
  // VELK_TIMEOUT's 1 s, not the default 10 s, ends each request.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(error, "Unable to download installation data from the web");
  // Although the answer would be Yes, a silent run shows no retry prompt.
  EXPECT_TRUE(host_->shown.empty());
}

TEST_F(WebMediaGrabTest, RetryPromptRepeatsUntilDeclined) {
  // Yes to the first prompt gives one more round; No to the second ends the download.
  Prepare(false, {ui::answer::kYes, ui::answer::kNo});
  LoopbackHttpServer failing([](const SeenRequest&) { return Status(500); });
  Block({failing.Url("/a.7zip")});
  // No proxy server, so the request goes straight to the failing server.
  run_.web_media.proxy.server = "";
  std::string error;
  EXPECT_FALSE(GrabWebMedia(*engine_, run_, "Data1", kArchive, &error));
  EXPECT_EQ(error, "Unable to download installation data from the web");
  ASSERT_EQ(host_->shown.size(), 2u);
  EXPECT_EQ(host_->shown[0].caption, "Retry Download?");
  EXPECT_EQ(host_->shown[0].buttons, ui::MessageButtons::kYesNo);
  EXPECT_EQ(host_->shown[0].text.rfind(
                "Downloading of installation data from the web has failed. Would you like to try again?", 0),
            0u);
  // Each round asks the server once (the error status of HEAD ends the URL).
  EXPECT_EQ(failing.Requests().size(), 2u);
}

TEST_F(WebMediaGrabTest, DownloadsGoThroughTheKeptProxy) {
  Prepare(true, {ui::answer::kNo});
  const std::string data = "7z archive bytes";
  LoopbackHttpServer proxy([&](const SeenRequest& r) { return ServeData(r, data); });
  // block.invalid cannot be reached directly, so the download only succeeds through the proxy on
  // the loopback server.
  Block({"http://block.invalid/a.7zip"});
  run_.web_media.proxy.server = "127.0.0.1";
  run_.web_media.proxy.port = proxy.port();
  // A null error pointer is accepted.
  EXPECT_TRUE(GrabWebMedia(*engine_, run_, "Data1", kArchive, nullptr));
  EXPECT_EQ(Archive(), data);
  ASSERT_FALSE(proxy.Requests().empty());
  // Through the proxy the request target is the block's full URL.
  EXPECT_EQ(proxy.Requests().back().target, "http://block.invalid/a.7zip");
}

TEST_F(WebMediaGrabTest, UrlServicePromptResumesOnOk) {
  Prepare(false, {ui::answer::kOk, ui::answer::kCancel});
  // For the URL service prompt OK returns true and sets resume; the second answer, Cancel, returns
  // false and leaves resume unset.
  EXPECT_TRUE(AskRetryDownload(*engine_, run_.web_media, RetryPrompt::kUrlService));
  EXPECT_TRUE(run_.web_media.resume);
  run_.web_media.resume = false;
  EXPECT_FALSE(AskRetryDownload(*engine_, run_.web_media, RetryPrompt::kUrlService));
  EXPECT_FALSE(run_.web_media.resume);
  ASSERT_EQ(host_->shown.size(), 2u);
  EXPECT_EQ(host_->shown[0].buttons, ui::MessageButtons::kOkCancel);
  EXPECT_EQ(host_->shown[0].text.rfind("Downloading of installation data from the web has failed. Please make sure "
                                       "you are connected to the Internet.",
                                       0),
            0u);
  // Silent runs are never asked.
  engine_->settings.silent = true;
  // In a silent run the prompt returns false and no box is added.
  EXPECT_FALSE(AskRetryDownload(*engine_, run_.web_media, RetryPrompt::kHttpClient));
  EXPECT_EQ(host_->shown.size(), 2u);
}

TEST_F(WebMediaGrabTest, UnknownBlockOrEmptyTargetFails) {
  Prepare(false, {ui::answer::kYes});
  Block({"http://127.0.0.1:1/a.7zip"});
  std::string error;
  // Data2 was never recorded, so the grab fails with the usual download error text.
  EXPECT_FALSE(GrabWebMedia(*engine_, run_, "Data2", kArchive, &error));
  EXPECT_EQ(error, "Unable to download installation data from the web");
  // An empty target path fails even for a recorded block, and neither failure prompts.
  EXPECT_FALSE(GrabWebMedia(*engine_, run_, "Data1", "", nullptr));
  EXPECT_TRUE(host_->shown.empty());
}

TEST_F(WebMediaGrabTest, CancellationEndsTheWorkerWithoutAPrompt) {
  Prepare(false, {ui::answer::kYes});
  const std::string data(400000, 'q');
  LoopbackHttpServer slow([&](const SeenRequest& r) {
    Reply reply = ServeData(r, data);
    // 400000 bytes in 1000-byte chunks with 50 ms between them take about 20 s, so the 15 s limit
    // below proves the download was cut short.
    reply.chunk_size = 1000;
    reply.chunk_delay_ms = 50;
    return reply;
  });
  Block({slow.Url("/a.7zip")});
  // The cancel flag is set before the grab starts.
  engine_->variables.AssignVariable("VELK_IsCancelled", "TRUE", "Set Variable Tricke");
  std::string error;
  const auto start = Clock::now();
  EXPECT_FALSE(GrabWebMedia(*engine_, run_, "Data1", kArchive, &error));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(error, "Unable to download installation data from the web");
  // Only the cancellation box; no retry prompt after it.
  ASSERT_EQ(host_->shown.size(), 1u);
  EXPECT_EQ(host_->shown[0].text, "Setup cancelled");
  // Cancelling marks the run as aborted on error, and the archive holds less than the full data.
  EXPECT_EQ(engine_->variables.GetVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_LT(Archive().size(), data.size());
}

}  // namespace
}  // namespace kestrawl::script
