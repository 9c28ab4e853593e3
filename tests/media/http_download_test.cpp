// Downloads against a loopback server: whole files, resumption after a cut
// connection, URL lists, redirects, timeouts, credentials, proxies and
// cancellation; plus the progress texts and URL parsing.
#include "media/http_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "media/download_progress.h"
#include "support/loopback_http_server.h"
#include "media/url_list.h"
#include "platform/file_system.h"
#include "platform/sim/sim_machine.h"
#include "support/test_support.h"

namespace kestrawl::media {
namespace {

using kestrawl::testing::LoopbackHttpServer;
using kestrawl::testing::Reply;
using kestrawl::testing::SeenRequest;
using kestrawl::testing::ServeData;
using Clock = std::chrono::steady_clock;

constexpr const char* kTarget = "C:\\Downloads\\Web\\block.7zip";

std::string TestData(size_t size, uint32_t seed = 7) {
  std::string data(size, '\0');
  uint32_t state = seed;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return data;
}

std::string Base64(const std::string& text) {
  static const char* alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    uint32_t n = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8) | uint8_t(text[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  if (i + 1 == text.size()) {
    uint32_t n = uint8_t(text[i]) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    uint32_t n = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

struct Progress {
  std::vector<std::string> texts;
  uint64_t last_done = 0;
  uint64_t last_total = 0;
  DownloadProgress Callback() {
    return [this](const std::string& text, uint64_t done, uint64_t total) {
      texts.push_back(text);
      last_done = done;
      last_total = total;
      return true;
    };
  }
  bool Saw(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = platform::sim::SimMachine::Open(temp_ / "machine"); }
  platform::FileSystem& Files() { return machine_->Files(); }
  std::string TargetContent() {
    std::string data;
    EXPECT_EQ(Files().ReadWholeFile(kTarget, &data), 0u);
    return data;
  }
  void WritePartial(const std::string& data) {
    ASSERT_EQ(Files().CreateFolderTree("C:\\Downloads\\Web"), 0u);
    ASSERT_EQ(Files().WriteWholeFile(kTarget, data), 0u);
  }
  static std::vector<SeenRequest> Gets(const LoopbackHttpServer& server) {
    std::vector<SeenRequest> gets;
    for (const auto& request : server.Requests()) {
      if (request.method == "GET") gets.push_back(request);
    }
    return gets;
  }

  kestrawl::testing::TempDir temp_;
  std::unique_ptr<platform::sim::SimMachine> machine_;
};

TEST_F(HttpDownloadTest, DownloadsWholeFileWithHeadThenGet) {
  const std::string data = TestData(200000);
  LoopbackHttpServer server([&](const SeenRequest& r) { return ServeData(r, data); });
  Progress progress;
  HttpDownloadOptions options;
  options.progress = progress.Callback();

  DownloadResult result = DownloadUrl(Files(), server.Url("/media/block.7zip"), kTarget, options);

  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.size, data.size());
  EXPECT_FALSE(result.resumed);
  EXPECT_EQ(TargetContent(), data);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/media/block.7zip");
  EXPECT_EQ(requests[1].Header("Range"), "");
  EXPECT_EQ(requests[1].Header("User-Agent"), "Mozilla/3.0 (compatible)");
  EXPECT_EQ(requests[1].Header("Accept"),
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
  EXPECT_TRUE(progress.Saw("Connecting to 127.0.0.1"));
  EXPECT_TRUE(progress.Saw("200,000 bytes received, 100% complete"));
  EXPECT_EQ(progress.texts.back(), "Finishing data transfer");
  EXPECT_EQ(progress.last_done, data.size());
  EXPECT_EQ(progress.last_total, data.size());
}

TEST_F(HttpDownloadTest, CutDownloadResumesFromPartialSizeMinus2048) {
  const std::string data = TestData(300000);
  std::atomic<int> gets{0};
  LoopbackHttpServer server([&](const SeenRequest& r) {
    Reply reply = ServeData(r, data);
    if (r.method == "GET" && gets.fetch_add(1) == 0) reply.cut_after = data.size() / 2;
    return reply;
  });
  HttpDownloadOptions options;
  options.resume = true;

  DownloadResult first = DownloadUrl(Files(), server.Url("/block"), kTarget, options);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error, DownloadError::kTransferFailed) << first.message;
  platform::FileEntry entry;
  ASSERT_EQ(Files().GetEntry(kTarget, &entry), 0u);
  const uint64_t partial = entry.size;
  ASSERT_GT(partial, 2048u);
  ASSERT_LT(partial, data.size());

  Progress progress;
  options.progress = progress.Callback();
  DownloadResult second = DownloadUrl(Files(), server.Url("/block"), kTarget, options);

  ASSERT_TRUE(second.ok()) << second.message;
  EXPECT_TRUE(second.resumed);
  EXPECT_EQ(TargetContent(), data);
  auto seen = Gets(server);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Header("Range"), "bytes=" + std::to_string(partial - 2048) + "-");
  EXPECT_TRUE(progress.Saw("Resuming broken download"));
  EXPECT_EQ(progress.last_total, data.size());
}

struct ResumeCase {
  const char* name;
  size_t server_size;
  std::string partial;   // built from the server data below
  bool resume;
  bool honour_range;
  std::string expected_range;  // Range header of the first GET
  bool expected_resumed;
  bool starts_over = false;    // a second GET without range fetches a new copy
};

TEST_F(HttpDownloadTest, ResumeDecisionsTable) {
  const std::string data = TestData(100000);
  std::string damaged_tail = data.substr(0, 10000);
  for (size_t i = 10000 - 2048; i < 10000; ++i) damaged_tail[i] = static_cast<char>(~damaged_tail[i]);
  const std::vector<ResumeCase> cases = {
      {"2048 bytes restart from 0", data.size(), data.substr(0, 2048), true, true, "", false},
      {"10000 bytes resume at 7952", data.size(), data.substr(0, 10000), true, true,
       "bytes=7952-", true},
      {"last 2048 bytes are rewritten", data.size(), damaged_tail, true, true, "bytes=7952-",
       true},
      {"resume not requested", data.size(), data.substr(0, 10000), false, true, "", false},
      {"server ignores the range", data.size(), data.substr(0, 10000), true, false,
       "bytes=7952-", false},
      {"partial longer than server file (416)", data.size(), data + TestData(5000, 3), true,
       true, "bytes=" + std::to_string(data.size() + 5000 - 2048) + "-", false, true},
      {"server file shorter than partial", 99000, data, true, true, "bytes=97952-", false,
       true},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string served = data.substr(0, c.server_size);
    LoopbackHttpServer server(
        [&](const SeenRequest& r) { return ServeData(r, served, c.honour_range); });
    WritePartial(c.partial);
    HttpDownloadOptions options;
    options.resume = c.resume;
    Progress progress;
    options.progress = progress.Callback();

    DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);

    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.resumed, c.expected_resumed);
    EXPECT_EQ(TargetContent(), served);
    EXPECT_EQ(progress.last_total, served.size());
    auto seen = Gets(server);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].Header("Range"), c.expected_range);
    // A partial file that cannot be continued is downloaded anew.
    ASSERT_EQ(seen.size(), c.starts_over ? 2u : 1u);
    if (c.starts_over) {
      EXPECT_EQ(seen[1].Header("Range"), "");
    }
  }
}

TEST_F(HttpDownloadTest, FirstWorkingUrlOfThreeWins) {
  const std::string data = TestData(50000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target == "/missing") {
      Reply reply;
      reply.status = 404;
      reply.body = "not here";
      return reply;
    }
    return ServeData(r, data);
  });
  std::vector<std::string> urls = SplitUrlList(
      server.Url("/missing") + "\r\nhttp://127.0.0.1:" +
      std::to_string(kestrawl::testing::UnusedLoopbackPort()) + "/refused\r\n" +
      server.Url("/good") + "\r\n");
  ASSERT_EQ(urls.size(), 3u);

  UrlListResult result = DownloadFirstWorking(Files(), urls, kTarget, HttpDownloadOptions());

  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.url_index, 2u);
  ASSERT_EQ(result.attempts.size(), 3u);
  EXPECT_EQ(result.attempts[0].error, DownloadError::kHttpStatus);
  EXPECT_EQ(result.attempts[0].http_status, 404);
  EXPECT_EQ(result.attempts[1].error, DownloadError::kConnectFailed);
  EXPECT_EQ(TargetContent(), data);
}

TEST_F(HttpDownloadTest, ErrorPageNeverOverwritesPartialFile) {
  // HEAD succeeds, GET answers 404 with a page: the partial file stays as it was.
  const std::string partial = TestData(8000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    Reply reply;
    if (r.method == "HEAD") return ServeData(r, TestData(20000));
    reply.status = 404;
    reply.body = "gone";
    return reply;
  });
  for (bool resume : {false, true}) {
    WritePartial(partial);
    HttpDownloadOptions options;
    options.resume = resume;
    DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
    EXPECT_EQ(result.error, DownloadError::kHttpStatus);
    EXPECT_EQ(result.http_status, 404);
    EXPECT_NE(result.message, "");
    EXPECT_EQ(TargetContent(), partial);
  }
}

TEST_F(HttpDownloadTest, RedirectsUpToFiveAreFollowed) {
  const std::string data = TestData(4000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.target.rfind("/r/", 0) == 0) {
      int left = std::stoi(r.target.substr(3));
      if (left > 0) {
        Reply reply;
        reply.status = 302;
        reply.headers.emplace_back("Location", "/r/" + std::to_string(left - 1));
        return reply;
      }
    }
    return ServeData(r, data);
  });
  struct Case {
    int hops;
    DownloadError expected;
  };
  for (const Case& c : {Case{3, DownloadError::kNone}, Case{5, DownloadError::kNone},
                        Case{6, DownloadError::kTooManyRedirects}}) {
    SCOPED_TRACE(c.hops);
    kestrawl::platform::IgnoreError(Files().DeleteFile(kTarget));
    Progress progress;
    HttpDownloadOptions options;
    options.progress = progress.Callback();
    DownloadResult result =
        DownloadUrl(Files(), server.Url("/r/" + std::to_string(c.hops)), kTarget, options);
    EXPECT_EQ(result.error, c.expected) << result.message;
    if (c.expected == DownloadError::kNone) {
      EXPECT_EQ(TargetContent(), data);
      EXPECT_TRUE(progress.Saw("Redirecting to /r/0"));
    } else {
      EXPECT_FALSE(Files().FileExists(kTarget));
    }
  }
}

TEST_F(HttpDownloadTest, SilentServerFailsWithinTheTimeout) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply reply;
    reply.never_answer = true;
    return reply;
  });
  HttpDownloadOptions options;
  options.receive_timeout_seconds = 2;
  auto start = Clock::now();
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
  auto elapsed = Clock::now() - start;
  EXPECT_EQ(result.error, DownloadError::kTimeout) << result.message;
  EXPECT_LT(elapsed, std::chrono::seconds(2 + 4));
  EXPECT_FALSE(Files().FileExists(kTarget));
}

TEST_F(HttpDownloadTest, StalledBodyFailsWithinTheTimeoutAndKeepsPartial) {
  const std::string data = TestData(100000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    Reply reply = ServeData(r, data);
    reply.cut_after = 30000;
    reply.stall_after_cut = true;
    return reply;
  });
  HttpDownloadOptions options;
  options.receive_timeout_seconds = 1;
  auto start = Clock::now();
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1 + 4));
  EXPECT_EQ(result.error, DownloadError::kTimeout) << result.message;
  EXPECT_EQ(TargetContent(), data.substr(0, 30000));
}

TEST_F(HttpDownloadTest, CredentialsInUrlReachServerAsBasicAuth) {
  const std::string data = TestData(3000);
  const std::string expected = "Basic " + Base64("alice:s:cr@t");
  LoopbackHttpServer server([&](const SeenRequest& r) {
    if (r.Header("Authorization") != expected) {
      Reply reply;
      reply.status = 401;
      reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"media\"");
      return reply;
    }
    return ServeData(r, data);
  });
  std::string url =
      "http://alice:s%3Acr%40t@127.0.0.1:" + std::to_string(server.port()) + "/secure";
  DownloadResult result = DownloadUrl(Files(), url, kTarget, HttpDownloadOptions());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(TargetContent(), data);
  for (const auto& request : server.Requests()) {
    EXPECT_EQ(request.Header("Authorization"), expected);
  }

  DownloadResult wrong = DownloadUrl(Files(), server.Url("/secure"), kTarget,
                                     HttpDownloadOptions());
  EXPECT_EQ(wrong.error, DownloadError::kHttpStatus);
  EXPECT_EQ(wrong.http_status, 401);
}

TEST_F(HttpDownloadTest, ProxyWithUserAndPasswordCarriesTheRequest) {
  const std::string data = TestData(5000);
  const std::string expected = "Basic " + Base64("proxyuser:proxypass");
  LoopbackHttpServer proxy([&](const SeenRequest& r) {
    if (r.Header("Proxy-Authorization") != expected) {
      Reply reply;
      reply.status = 407;
      reply.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"proxy\"");
      return reply;
    }
    return ServeData(r, data);
  });
  HttpDownloadOptions options;
  options.proxy.server = "127.0.0.1";
  options.proxy.port = proxy.port();
  options.proxy.user = "proxyuser";
  options.proxy.password = "proxypass";
  DownloadResult result =
      DownloadUrl(Files(), "http://downloads.example.invalid/web/block.7zip", kTarget, options);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(TargetContent(), data);
  auto gets = Gets(proxy);
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets.back().target, "http://downloads.example.invalid/web/block.7zip");
  EXPECT_EQ(gets.back().Header("Proxy-Authorization"), expected);
}

TEST_F(HttpDownloadTest, StopRequestEndsDownloadWithinASecond) {
  const std::string data = TestData(400000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    Reply reply = ServeData(r, data);
    reply.chunk_size = 4096;
    reply.chunk_delay_ms = 20;
    return reply;
  });
  std::stop_source stop;
  std::atomic<bool> receiving{false};
  HttpDownloadOptions options;
  options.receive_timeout_seconds = 30;
  options.stop = stop.get_token();
  options.progress = [&](const std::string&, uint64_t done, uint64_t) {
    if (done > 0) receiving = true;
    return true;
  };
  Clock::time_point stopped_at;
  std::thread stopper([&] {
    for (int i = 0; i < 1000 && !receiving; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopped_at = Clock::now();
    stop.request_stop();
  });
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
  auto returned_at = Clock::now();
  stopper.join();
  EXPECT_EQ(result.error, DownloadError::kCancelled);
  EXPECT_LT(returned_at - stopped_at, std::chrono::seconds(1));
  // The partial file stays for a later resumption.
  std::string partial = TargetContent();
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), data.size());
  EXPECT_EQ(partial, data.substr(0, partial.size()));
}

TEST_F(HttpDownloadTest, StopRequestDuringSilenceEndsWithinASecond) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply reply;
    reply.never_answer = true;
    return reply;
  });
  std::stop_source stop;
  HttpDownloadOptions options;
  options.receive_timeout_seconds = 30;
  options.stop = stop.get_token();
  Clock::time_point stopped_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopped_at = Clock::now();
    stop.request_stop();
  });
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
  auto returned_at = Clock::now();
  stopper.join();
  EXPECT_EQ(result.error, DownloadError::kCancelled);
  EXPECT_LT(returned_at - stopped_at, std::chrono::seconds(1));
}

TEST_F(HttpDownloadTest, ProgressCallbackAnsweringFalseCancels) {
  const std::string data = TestData(400000);
  LoopbackHttpServer server([&](const SeenRequest& r) {
    Reply reply = ServeData(r, data);
    reply.chunk_size = 4096;
    reply.chunk_delay_ms = 20;
    return reply;
  });
  HttpDownloadOptions options;
  int bytes_reports = 0;
  options.progress = [&](const std::string& text, uint64_t, uint64_t) {
    if (text.find("bytes received") != std::string::npos) ++bytes_reports;
    return bytes_reports < 3;
  };
  auto start = Clock::now();
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, options);
  EXPECT_EQ(result.error, DownloadError::kCancelled);
  EXPECT_EQ(bytes_reports, 3);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpDownloadTest, BadInputFailsCleanly) {
  for (const std::string url :
       {"", "not a url", "ftp://127.0.0.1/x", "http://", "http:///path", "http://exa mple.com/",
        "file:///etc/passwd", "http://127.0.0.1:99999/", "http://[::1/x", "\x01\x02"}) {
    SCOPED_TRACE(url);
    DownloadResult result = DownloadUrl(Files(), url, kTarget, HttpDownloadOptions());
    EXPECT_EQ(result.error, DownloadError::kBadUrl);
    EXPECT_NE(result.message, "");
  }
  DownloadResult no_target =
      DownloadUrl(Files(), "http://127.0.0.1/x", "", HttpDownloadOptions());
  EXPECT_EQ(no_target.error, DownloadError::kBadTarget);
  UrlListResult empty = DownloadFirstWorking(Files(), {}, kTarget, HttpDownloadOptions());
  EXPECT_FALSE(empty.ok);
  EXPECT_NE(empty.message, "");
}

TEST_F(HttpDownloadTest, RedirectToAnotherSchemeIsRefused) {
  LoopbackHttpServer server([](const SeenRequest&) {
    Reply reply;
    reply.status = 302;
    reply.headers.emplace_back("Location", "file:///etc/passwd");
    return reply;
  });
  DownloadResult result = DownloadUrl(Files(), server.Url("/b"), kTarget, HttpDownloadOptions());
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(Files().FileExists(kTarget));
}

TEST(DownloadProgressTest, BytesReceivedTexts) {
  struct Case {
    uint64_t done, total;
    const char* text;
  };
  for (const Case& c : {
           Case{0, 0, "0 bytes received"},
           Case{999, 0, "999 bytes received"},
           Case{1000, 0, "1,000 bytes received"},
           Case{1234567, 0, "1,234,567 bytes received"},
           Case{0, 100, "0 bytes received, 1% complete"},
           Case{50, 100, "50 bytes received, 51% complete"},
           Case{99, 100, "99 bytes received, 100% complete"},
           Case{100, 100, "100 bytes received, 100% complete"},
           Case{123456789012ULL, 246913578024ULL, "123,456,789,012 bytes received, 51% complete"},
       }) {
    EXPECT_EQ(BytesReceivedText(c.done, c.total), c.text);
  }
  EXPECT_EQ(DownloadPercent(5000, 0), 1);
  EXPECT_EQ(DownloadPercent(7952, 10000), 80);
}

TEST(DownloadProgressTest, StatusTable) {
  struct Case {
    int code;
    const char* text;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "Locating resource"}, Case{2, "Connecting to"},
                        Case{5, "Transferring data"}, Case{10, "Resuming broken download"},
                        Case{22, "Download data recognized and verified"},
                        Case{33, "Accept ranges"}, Case{34, ""}, Case{-1, ""}}) {
    EXPECT_EQ(DownloadStatusText(c.code), c.text) << c.code;
  }
  EXPECT_EQ(DownloadStatusLine(2, "example.com"), "Connecting to example.com");
  EXPECT_EQ(DownloadStatusLine(0, "detail only"), "detail only");
  EXPECT_EQ(DownloadStatusLine(6, ""), "Finishing data transfer");
}

TEST(UrlListTest, SplitsLines) {
  EXPECT_EQ(SplitUrlList(" http://a/1 \r\n\r\nhttp://b/2\nhttp://c/3\r"),
            (std::vector<std::string>{"http://a/1", "http://b/2", "http://c/3"}));
  EXPECT_TRUE(SplitUrlList("").empty());
  EXPECT_TRUE(SplitUrlList("\r\n  \n").empty());
}

TEST(UrlListTest, ParsesUrls) {
  auto url = ParseUrl("http://bob:pa%3Ass@Media.Example.com:8080/web/a.7zip?x=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_TRUE(url->has_credentials);
  EXPECT_EQ(url->user, "bob");
  EXPECT_EQ(url->password, "pa:ss");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->path, "/web/a.7zip?x=1");
  auto plain = ParseUrl("https://example.com");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_credentials);
  EXPECT_EQ(plain->port, 443);
  EXPECT_EQ(plain->path, "/");
  EXPECT_EQ(RedactUrl("http://bob:secret@example.com/a"), "http://bob:***@example.com/a");
  EXPECT_EQ(RedactUrl("http://example.com/a"), "http://example.com/a");
}

TEST(ReceiveTimeoutTest, FromVariableText) {
  EXPECT_EQ(ReceiveTimeoutFromText("30"), 30);
  EXPECT_EQ(ReceiveTimeoutFromText("0"), 0);
  EXPECT_EQ(ReceiveTimeoutFromText("abc"), 10);
  EXPECT_EQ(ReceiveTimeoutFromText(""), 10);
  EXPECT_EQ(ReceiveTimeoutFromText("12x"), 10);
}

}  // namespace
}  // namespace kestrawl::media
