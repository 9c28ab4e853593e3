// Download response handling: a loopback server answers every request (the
// HEAD, the GET, the requests after a redirect) with the input's bytes, and
// the download of them into a file on a throw-away machine ends with a result,
// never a fault or a hang. All requests go through the loopback server as
// the proxy, so a redirect never leaves the machine. An input starting with
// "RESUME\n" (dropped from the answer) resumes a partial file of 4096 bytes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "media/http_download.h"

namespace {

class LoopbackAnswerer {
 public:
  LoopbackAnswerer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int port() const { return port_; }

  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    while (true) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      timeval timeout{2, 0};
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      // The request's headers, then the answer, then the end of the stream.
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(connection, SHUT_WR);
      while (recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
      close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LoopbackAnswerer* answerer = new LoopbackAnswerer();
  std::string_view answer = kestrawl::fuzz::AsText(data, size);
  constexpr std::string_view kResume = "RESUME\n";
  const bool resume = answer.substr(0, kResume.size()) == kResume;
  if (resume) answer.remove_prefix(kResume.size());
  answerer->SetAnswer(std::string(answer));

  kestrawl::platform::FileSystem& files = kestrawl::fuzz::Machine().Files();
  const std::string target = "C:\\fuzz\\download\\media.7z";
  if (resume) {
    if (files.CreateFolderTree("C:\\fuzz\\download") != 0 || files.WriteWholeFile(target, std::string(4096, 'p')) != 0)
      std::abort();
  } else {
    kestrawl::platform::IgnoreError(files.DeleteFile(target));  // missing after the first run: fine
  }
  kestrawl::media::HttpDownloadOptions options;
  options.proxy.server = "127.0.0.1";
  options.proxy.port = answerer->port();
  options.resume = resume;
  options.receive_timeout_seconds = 2;
  const kestrawl::media::DownloadResult result =
      kestrawl::media::DownloadUrl(files, "http://media.example/data/media.7z", target, options);
  if (!result.ok() && result.message.empty()) std::abort();  // a failure always says why
  return 0;
}
