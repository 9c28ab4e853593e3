// Time from engine start to the first page on screen: a built setup whose
// script shows the standard welcome page, run with its pages in offscreen
// windows and ended on that page by the UI test hook (Cancel, Yes), as a
// ratio to `kestrawl form render` of the same page (a program that starts
// Qt, builds the same widgets and draws them), measured in the same run,
// alternating, best of five each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string OwnFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string() : ".";
}

// Seconds the shell command took; negative when it failed.
double Timed(const std::string& command) {
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

}  // namespace

int main() {
  const std::string bin = OwnFolder();
  std::string root = (fs::temp_directory_path() / "kestrawl-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  fs::create_directories(root + "/project");
  std::ofstream(root + "/project/setup.kws")
      << "[setup]\nname = first-page\ntitle = Orbit\nversion = 1.0\n"
         "product-code = {7E57B111-0000-4000-8000-0000000000F1}\n"
         "revision-code = {7E57B111-0000-4000-8000-0000000000F2}\n"
         "[script]\nDisplay Dialog: dialog=welcome result=WIZARD modal=TRUE\n";
  if (Timed("'" + bin + "/kestrawl' build '" + root + "/project' -o '" + root + "/out' >/dev/null") < 0) {
    std::printf("cannot build the setup\n");
    return 1;
  }
  std::ofstream(root + "/driver.txt") << "page welcome.dfm\nanswer yes\nclick Cancel\n";
  const std::string environment = "QT_QPA_PLATFORM=offscreen KESTRAWL_MACHINE='" + root + "/machine' ";
  const std::string setup = environment + "KESTRAWL_TEST_UI_DRIVER='" + root + "/driver.txt' '" + root +
                            "/out/first-page' >/dev/null 2>&1; true";
  const std::string render = environment + "'" + bin + "/kestrawl' form render '" + bin + "/pages/welcome.dfm' -o '" +
                             root + "/welcome.png' >/dev/null 2>&1";
  // A first run creates the machine.
  if (Timed(setup) < 0 || Timed(render) < 0) {
    std::printf("cannot run the setup or the render\n");
    return 1;
  }
  double ours = 1e9, baseline = 1e9;
  for (int i = 0; i < 5; ++i) {
    ours = std::min(ours, Timed(setup));
    baseline = std::min(baseline, Timed(render));
  }
  std::printf("engine start to first page: %.3f s, Qt program with the same widgets: %.3f s, ratio %.2f\n", ours,
              baseline, ours / baseline);
  fs::remove_all(root);
  return 0;
}
