/*
 * Checks that out-of-process extraction does not count an exit code of 0 as success when the
 * worker's answer cannot be read. VanishingWorkerPlatform forwards files, registry and system to
 * the fixture's simulated machine but swaps in VanishingWorker, whose Run deletes the job file
 * named by the last quoted argument and reports success. ExtractOutOfProcess then finds no answer
 * file and must return false with the file-not-found message.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "script/commands/archive_commands.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

namespace fs = platform;

// A worker that ends with exit code 0 after removing its job file, so the
// engine finds no answer to read.
class VanishingWorker : public fs::Processes {
 public:
  VanishingWorker(fs::Processes& target, fs::FileSystem& files) : target_(target), files_(files) {}
  std::string ExecutablePath() override { return target_.ExecutablePath(); }
  std::string CommandLine() override { return target_.CommandLine(); }
  uint32_t ProcessId() override { return target_.ProcessId(); }
  fs::Win32Error Run(const std::string& command_line, const std::string&, bool, uint32_t* exit_code) override {
    // The job file is the last quoted argument: for w.exe "C:\j.dat" the last quote is the end and
    // the quote before it marks the start, giving C:\j.dat.
    const size_t end = command_line.rfind('"');
    const size_t start = command_line.rfind('"', end - 1) + 1;
    const std::string job = command_line.substr(start, end - start);
    // If the job file cannot be deleted, Run fails with file not found instead of reporting an
    // exit code.
    if (files_.DeleteFile(job) != fs::err::kSuccess) return fs::err::kFileNotFound;
    *exit_code = 0;
    return fs::err::kSuccess;
  }

 private:
  fs::Processes& target_;
  fs::FileSystem& files_;
};

class VanishingWorkerPlatform : public fs::Platform {
 public:
  explicit VanishingWorkerPlatform(fs::Platform& target)
      : target_(target), processes_(target.Processes(), target.Files()) {}
  fs::FileSystem& Files() override { return target_.Files(); }
  fs::Registry& Registry() override { return target_.Registry(); }
  fs::System& System() override { return target_.System(); }
  fs::Processes& Processes() override { return processes_; }

 private:
  fs::Platform& target_;
  VanishingWorker processes_;
};

TEST(ExtractorAnswerTest, AnAnswerThatCannotBeReadIsNoSuccess) {
  testing::ScriptFixture f;
  VanishingWorkerPlatform platform(f.machine());
  // The wrapper must be installed before the engine starts the worker, or the real process layer
  // would run it.
  f.UsePlatform(platform);
  media::OutOfProcessExtractRequest request;
  request.archive = "C:\\data.7z";
  request.destination = "C:\\Dest\\";
  std::string error;
  EXPECT_FALSE(ExtractOutOfProcess(f.engine(), request, error));
  EXPECT_EQ(error, fs::SystemMessage(fs::err::kFileNotFound));
}

}  // namespace
}  // namespace kestrawl::script
