// Media extraction speed: a web block of 2,000 files (about 200 MB, half
// compressible text, half random bytes) brought into place through the
// media cache (extraction to the staging folder, placement by the media
// file table, marker), as a ratio to `7zz x` of the same archive into an
// empty folder, measured in the same run.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "media/archive_library.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "script/engine_context.h"
#include "script/media_cache.h"
#include "script/run_state.h"

using namespace kestrawl;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// readlink does not end the name with a null, so its returned length builds the string; zel.lib is
// looked up beside this binary.
std::string OwnFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? fs::path(std::string(buf, n)).parent_path().string() : ".";
}

}  // namespace

int main() {
  const int kFiles = 2000;
  // 100 KiB per file, so 2,000 files come to about 195 MiB before compression.
  const size_t kSize = 100 * 1024;
  std::string root = (fs::temp_directory_path() / "kestrawl-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;

  // The payload.
  fs::create_directories(root + "/src/Blk/hdr");
  // A fixed seed makes the random files, and so the archive size, the same on every run.
  std::mt19937_64 random(42);
  std::string text;
  while (text.size() < kSize) text += "Kestrawl installs this line again and again. ";
  text.resize(kSize);
  for (int i = 0; i < kFiles; ++i) {
    std::string data = text;
    // Odd-numbered files get random 8-byte words over the whole text; 102,400 is a multiple of 8,
    // so no text byte is left.
    if (i % 2) {
      for (size_t k = 0; k + 8 <= data.size(); k += 8) {
        uint64_t v = random();
        std::memcpy(&data[k], &v, 8);
      }
    }
    std::ofstream(root + "/src/Blk/hdr/f" + std::to_string(i) + ".bin", std::ios::binary) << data;
  }
  fs::create_directories(root + "/setup");
  const std::string archive = root + "/setup/Blk.7z";
  // Packing from src makes every item start with Blk/; -mx=1 is the fastest compression, and -bd
  // and -bso0 keep 7zz quiet.
  std::string pack = "cd '" + root + "/src' && 7zz a -bd -bso0 -mx=1 -t7z '" + archive + "' Blk >/dev/null";
  if (std::system(pack.c_str()) != 0) return 1;
  std::printf("medium: %d files, %.0f MB, archive %.0f MB\n", kFiles, kFiles * kSize / 1048576.0,
              fs::file_size(archive) / 1048576.0);

  double cache_seconds = 0;
  {
    // The block ends the machine, engine and library before the plain extraction starts.
    auto machine = platform::sim::SimMachine::Open(root + "/machine", {"setup"});
    std::ostringstream sink;
    ui::ConsoleMessageHost messages(sink);
    script::EngineContext engine(*machine, messages);
    media::ArchiveLibrary library;
    if (!library.Load(OwnFolder() + "/zel.lib")) {
      std::printf("cannot load zel.lib: %s\n", library.error().c_str());
      return 1;
    }
    engine.archive = &library;
    engine.settings.silent = true;
    script::RunState run;
    engine.variables.DeclareVariable("OVERRIDECACHE", "C:\\Cache\\", "Bench");
    engine.variables.DeclareVariable("REVISIONCODE", "{REV}", "Bench");
    // EXEDIR names the setup folder, which holds Blk.7z, as a Windows path of the machine with a
    // trailing backslash.
    engine.variables.DeclareVariable("EXEDIR", machine->SimFiles().WindowsPathOf(root + "/setup") + "\\", "Bench");
    engine.script.cache_mode = 2;
    engine.script.product_code = "{PKG}";
    // Three strings per file: the block, the file's path inside it and one of 20 target folders,
    // chosen by i % 20, so 100 files each.
    for (int i = 0; i < kFiles; ++i) {
      engine.script.media_files.push_back("Blk");
      engine.script.media_files.push_back("hdr\\f" + std::to_string(i) + ".bin");
      engine.script.media_files.push_back("target\\" + std::to_string(i % 20) + "\\");
    }
    // Only GrabMedium is timed; the setup above and the result of the call are left out.
    auto start = Clock::now();
    script::GrabMedium(engine, run, "Blk\\");
    cache_seconds = Seconds(start);
  }

  fs::create_directories(root + "/plain");
  auto start = Clock::now();
  // This time includes starting the shell and 7zz; -y answers every prompt with yes.
  std::string extract = "7zz x -bd -bso0 -y '" + archive + "' -o'" + root + "/plain' >/dev/null";
  if (std::system(extract.c_str()) != 0) return 1;
  double plain_seconds = Seconds(start);

  std::printf("media cache grab: %.2f s   7zz x: %.2f s   ratio %.2f\n", cache_seconds, plain_seconds,
              cache_seconds / plain_seconds);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
