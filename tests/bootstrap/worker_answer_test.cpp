#include <gtest/gtest.h>

#include "bootstrap/worker_mode.h"
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "support/script_fixture.h"

namespace kestrawl::bootstrap {
namespace {

namespace fs = platform;

// A file system on which no file can be created or truncated.
class NoWriteFiles : public fs::FileSystemWrapper {
 public:
  using fs::FileSystemWrapper::FileSystemWrapper;
  fs::Win32Error Open(const std::string& path, fs::OpenMode mode, fs::ShareMode share,
                      std::unique_ptr<fs::File>* file) override {
    if (mode == fs::OpenMode::kWrite) return fs::err::kAccessDenied;
    return fs::FileSystemWrapper::Open(path, mode, share, file);
  }
};

// The engine reads the worker's answer from the job file; an answer that could
// not be written must not look like one (the file still holds the request).
TEST(WorkerAnswerTest, AnAnswerThatCannotBeWrittenEndsLikeAnUnreadableRequest) {
  testing::ScriptFixture f;
  const std::string job = "C:\\job.txt";
  const std::string request = "\xEF\xBB\xBF" "C:\\missing.7z\r\n\r\nC:\\Dest\r\nFALSE\r\nFALSE\r\n";
  struct Case {
    const char* name;
    bool writable;
    int exit_code;
  };
  for (const Case& c : {Case{"answer written", true, 2}, Case{"answer not written", false, 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(f.machine().Files().WriteWholeFile(job, request), fs::err::kSuccess);
    NoWriteFiles files(f.machine().Files());
    fs::PlatformWithFiles no_writes(f.machine(), files);
    fs::Platform& platform = c.writable ? static_cast<fs::Platform&>(f.machine()) : no_writes;
    EXPECT_EQ(RunWorkerMode(platform, {"C:\\setup.exe", kWorkerModeParameter, job}), c.exit_code);
  }
}

}  // namespace
}  // namespace kestrawl::bootstrap
