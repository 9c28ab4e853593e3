// What a killed run leaves behind, and the next start that clears it. A
// built setup killed (SIGKILL) in the middle of its run leaves its support
// folder (Temp\zel<n>, with the extracted resources) and the archive
// library's folder (ZADIV) it created. The next engine removes the support
// folders whose owner is gone and, when no other engine runs, the empty
// library folder, and empty support folders; a live engine's folders stay
// exactly as they are.
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/built_setup.h"

extern char** environ;

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;
using testing::ZPath;

// Holds the machine's installation lock (as another engine in the middle of
// its changes does), so that the engines of the test stop and wait at their
// first change: with their support folder and library folder in place.
class LockHolder {
 public:
  explicit LockHolder(const std::string& machine) {
    fd_ = open((machine + "/install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A run of the built setup in the background.
class Engine {
 public:
  Engine(const BuiltSetup& setup, const std::string& log) {
    const std::string program = setup.setup_path();
    const std::string log_switch = "/l=" + ZPath(log);
    const std::string machine = "KESTRAWL_MACHINE=" + setup.machine();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/s"), const_cast<char*>(log_switch.c_str()),
                    const_cast<char*>("INSTALLWAIT=60"), nullptr};
    std::vector<char*> envp = {const_cast<char*>(machine.c_str())};
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, envp.data()) != 0) pid_ = 0;
  }
  ~Engine() {
    if (pid_ > 0) Kill();
  }
  bool started() const { return pid_ > 0; }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  // The exit status (-1 when killed or not started).
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
};

class StaleRunFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.exe", "program bytes");
    setup_.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Install Files: source=files\\app.exe destination=\"C:\\Stale Test\"\n");
    RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The machine, the user's temporary folder and a run that ends well.
    r = setup_.Run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& user : fs::directory_iterator(setup_.HostC("Users"))) {
      if (fs::exists(user.path() / "AppData/Local/Temp")) local_ = user.path() / "AppData/Local";
    }
    ASSERT_FALSE(local_.empty());
    ASSERT_TRUE(SupportFolders().empty());
    ASSERT_FALSE(fs::exists(Library()));
  }

  fs::path Library() const { return local_ / "ZADIV"; }
  std::vector<fs::path> SupportFolders() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(local_ / "Temp"))
      if (e.is_directory() && e.path().filename().string().rfind("zel", 0) == 0) found.push_back(e.path());
    return found;
  }
  // Every file below a folder with its size: what "untouched" compares.
  static std::map<std::string, uintmax_t> Contents(const fs::path& folder) {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    return out;
  }
  // Waits (bounded) until the run's trace log shows it waiting for the lock.
  bool WaitUntilWaiting(const std::string& log) {
    for (int i = 0; i < 400; ++i) {
      if (setup_.TraceLog(log).find("<InstallationLock>") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::string Log(const std::string& name) { return setup_.dir() / (name + ".log"); }

  BuiltSetup setup_;
  fs::path local_;
};

TEST_F(StaleRunFoldersTest, NextStartRemovesWhatAKilledRunLeftAndKeepsALiveEnginesFolder) {
  LockHolder other(setup_.machine());
  ASSERT_TRUE(other.held());

  // A live engine, and one killed while it waits, both in the middle of
  // their runs with their folders in place.
  Engine live(setup_, Log("live"));
  ASSERT_TRUE(live.started());
  ASSERT_TRUE(WaitUntilWaiting(Log("live")));
  const std::vector<fs::path> live_folders = SupportFolders();
  ASSERT_EQ(live_folders.size(), 1u);
  Engine killed(setup_, Log("killed"));
  ASSERT_TRUE(killed.started());
  ASSERT_TRUE(WaitUntilWaiting(Log("killed")));
  killed.Kill();
  std::vector<fs::path> left = SupportFolders();
  ASSERT_EQ(left.size(), 2u);
  const fs::path killed_folder = left[0] == live_folders[0] ? left[1] : left[0];
  // An extraction cut short by the kill leaves a half-written file in it.
  testing::WriteHostFile(killed_folder / "payload.bin", std::string(1000, 'x'));
  ASSERT_TRUE(fs::exists(Library()));
  const auto live_contents = Contents(live_folders[0]);
  // A run killed as it removed its folder, after its owner file went, left
  // the folder empty.
  const fs::path emptied = local_ / "Temp" / "zel9";
  ASSERT_TRUE(fs::create_directory(emptied));

  // The next start (a run that cannot get the machine and ends at once)
  // clears the killed run's folder; the library folder stays while the
  // live engine may use it.
  RunResult r = setup_.Run({"/s", "INSTALLWAIT=0"});
  EXPECT_EQ(r.exit_code, 1618 & 0xFF) << r.err;
  EXPECT_FALSE(fs::exists(killed_folder));
  EXPECT_FALSE(fs::exists(emptied));
  EXPECT_EQ(Contents(live_folders[0]), live_contents);
  EXPECT_TRUE(fs::exists(Library()));

  // The live engine goes on and ends well, then a run is killed with no
  // other engine about: its support folder and the library folder it
  // created are both left, and both go at the next start.
  other.Release();
  EXPECT_EQ(live.Wait(), 0);
  EXPECT_TRUE(SupportFolders().empty());
  LockHolder again(setup_.machine());
  ASSERT_TRUE(again.held());
  Engine killed_alone(setup_, Log("alone"));
  ASSERT_TRUE(killed_alone.started());
  ASSERT_TRUE(WaitUntilWaiting(Log("alone")));
  killed_alone.Kill();
  ASSERT_EQ(SupportFolders().size(), 1u);
  ASSERT_TRUE(fs::exists(Library()));
  ASSERT_TRUE(fs::is_empty(Library()));

  r = setup_.Run({"/s", "INSTALLWAIT=0"});
  EXPECT_EQ(r.exit_code, 1618 & 0xFF) << r.err;
  EXPECT_TRUE(SupportFolders().empty());
  EXPECT_FALSE(fs::exists(Library()));
}

}  // namespace
}  // namespace kestrawl
