// Status texts, "bytes received" lines and percent values of downloads.
#include "media/download_progress.h"

#include "base/engine_messages.h"

namespace kestrawl::media {

namespace {

// Puts a comma before each digit whose count of remaining digits is a multiple of three: 1234567
// gives "1,234,567".
std::string GroupThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// Codes outside the message table give an empty text.
std::string DownloadStatusText(int code) {
  if (code < 0 || code >= base::msg::kDownloadStatusCount) return {};
  return base::EngineMessage(base::msg::kDownloadStatusFirst + code);
}

// An unknown code leaves just the detail, and an empty detail leaves just the status text.
std::string DownloadStatusLine(int code, const std::string& detail) {
  std::string text = DownloadStatusText(code);
  if (text.empty()) return detail;
  if (detail.empty()) return text;
  return text + " " + detail;
}

// Adds 1 and caps the result at 100, so a known total always gives 1 to 100. For example, 50 of
// 200 bytes gives 26, and all bytes give 100. A total of 0 gives 1.
int DownloadPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 1;
  // done * 100 would overflow only beyond 184 petabytes; divide first then.
  uint64_t percent = done <= UINT64_MAX / 100 ? done * 100 / total : done / total * 100;
  percent += 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

// The percent part follows only when the total is known, for example "1,234,567 " plus the
// received text plus ", 26" and the percent text.
std::string BytesReceivedText(uint64_t done, uint64_t total) {
  std::string text = GroupThousands(done) + " " + base::EngineMessage(base::msg::kBytesReceived);
  if (total != 0) text += ", " + std::to_string(DownloadPercent(done, total)) + base::EngineMessage(base::msg::kPercentComplete);
  return text;
}

}  // namespace kestrawl::media
