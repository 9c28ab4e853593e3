// One download of one URL into one file through the built-in HTTP client
// (libcurl). The engine has no system URL download service on this
// platform, so this client is the only download path.
//
// The download sends a HEAD request for the size, then a GET. With resume
// requested and a partial target file larger than 2048 bytes, the GET asks
// for the range from (partial size - 2048) and overwrites from there; a
// server that ignores the range (200) or cannot serve it (416) gets the
// whole file written anew. Redirects are followed up to 5 times; the
// receive timeout ends a transfer that gets no data for that many seconds.
// Credentials written in the URL (http://user:password@host/...) are sent
// as Basic authentication. Progress goes to a callback; a stop request or a
// callback answering false cancels within a fraction of a second. The target
// is written through the platform FileSystem; a partial file survives a
// failure or cancellation so that a later download can resume it.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/errors.h"

namespace kestrawl::platform {
class FileSystem;
}

namespace kestrawl::media {

// The proxy the downloads go through; filled in by the caller (the retry
// prompt keeps them for later downloads). An empty server means no proxy.
struct ProxySettings {
  std::string server;    // host name or address, may carry ":port"
  int port = 0;          // 0: the port in `server`, else the proxy default
  std::string user;      // empty: no proxy authentication
  std::string password;
};

// Called with a progress text (a status line or the "bytes received" line),
// the bytes written so far and the total size (0 while unknown). Returning
// false cancels the download.
using DownloadProgress =
    std::function<bool(const std::string& text, uint64_t done, uint64_t total)>;

struct HttpDownloadOptions {
  ProxySettings proxy;
  bool resume = false;               // continue an existing partial target file
  int receive_timeout_seconds = 10;  // the engine passes VELK_TIMEOUT; 0 or less: 30
  int max_redirects = 5;
  DownloadProgress progress;         // optional
  std::stop_token stop;              // optional
};

enum class DownloadError {
  kNone,
  kBadUrl,              // not an http:// or https:// URL, or malformed
  kBadTarget,           // no target path
  kConnectFailed,       // host not found, connection refused
  kTimeout,             // no answer or no data within the receive timeout
  kHttpStatus,          // the server answered with an error status
  kTooManyRedirects,
  kTransferFailed,      // connection broken, truncated body, protocol error
  kFileError,           // the target could not be written (file_error tells why)
  kCancelled,
};

struct DownloadResult {
  DownloadError error = DownloadError::kNone;
  long http_status = 0;             // status of the last response, 0 when none
  platform::Win32Error file_error = 0;
  uint64_t size = 0;                // size of the target after a success
  bool resumed = false;             // the body continued a partial file
  std::string message;              // English text of the failure, empty on success
  bool ok() const { return error == DownloadError::kNone; }
};

// Downloads `url` into `target` (a Windows path; its folder is created when
// missing). Never throws for network or file faults: they come back in the
// result.
DownloadResult DownloadUrl(platform::FileSystem& files, const std::string& url,
                           const std::string& target, const HttpDownloadOptions& options);

// The receive timeout in seconds that a VELK_TIMEOUT value stands for: the
// value as integer, 10 when it is not an integer.
int ReceiveTimeoutFromText(const std::string& value);

}  // namespace kestrawl::media
