/*
 * Runs Windows-style command lines as host processes and keeps a process table that every process
 * using the same machine directory can see, guarded by a flock on the file. StartProcess resolves
 * the program through the file system's host paths, then forks and execs it in a session of its
 * own. A close-on-exec pipe tells it whether the exec failed; on success it records the child in
 * children_ and adds a table line with the pid, the start ticks and the image's device and inode.
 * WaitProcess, ReapChildren and TerminateProcess share children_ under children_mu_, so each child
 * is reaped once and its exit code is kept. Table readers skip lines whose process has ended or
 * whose pid now belongs to a later process, found by comparing start ticks from /proc, and
 * RunningEntries and AddEntry rewrite the file without those lines.
 */
#include "platform/sim/sim_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "base/command_line.h"
#include "base/text.h"
#include "platform/sim/sim_file_system.h"

// The process's own environment, which StartProcess copies for a child when it is given no
// environment.
extern char** environ;

namespace kestrawl::platform::sim {

namespace {

// Exit code that WaitProcess reports for a child that has not ended yet, and that Run reports when
// it is not asked to wait.
constexpr uint32_t kStillActive = 259;
constexpr uint32_t kKilledExitCode = 0xC000013A;  // as Windows reports a program ended from outside
// Timeout that tells WaitProcess never to give up on the deadline.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// ---- host processes -------------------------------------------------------------------

// State (field 3) and start ticks (field 22) of /proc/<pid>/stat; false
// when the process is gone.
bool ReadStat(pid_t pid, char* state, uint64_t* ticks) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The name (field 2) is in parentheses and may hold blanks.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  // Fields after the closing parenthesis start at field 3, so the index counts from 3. For
  // example, "1234 (a b) S 1 ..." gives the state 'S'.
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int index = 3; rest >> field; ++index) {
    if (index == 3) *state = field.empty() ? '?' : field[0];
    // Field 22 is the last one read. A line with fewer fields ends the loop and returns false.
    if (index == 22) {
      *ticks = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

// A process that has ended (a zombie too) is no longer running.
bool Running(pid_t pid, uint64_t ticks) {
  char state = '?';
  uint64_t now_ticks = 0;
  if (!ReadStat(pid, &state, &now_ticks)) return false;
  // Start ticks that match rule out a pid that a later process has taken since the entry was
  // written.
  return state != 'Z' && state != 'X' && now_ticks == ticks;
}

std::string FormatUtc(time_t seconds) {
  struct tm parts {};
  gmtime_r(&seconds, &parts);
  char text[32];
  // The format writes 19 characters of UTC time, which fit in the 32-byte buffer with the
  // terminator.
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Start time of a host process from its start ticks and the boot time.
std::string StartTimeOf(uint64_t ticks) {
  std::ifstream in("/proc/stat");
  std::string key;
  time_t boot = 0;
  // Scans /proc/stat line by line for the btime key, the boot time in seconds since the epoch. If
  // that key is absent, boot stays 0.
  while (in >> key) {
    if (key == "btime") {
      in >> boot;
      break;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  // The ticks are divided by the clock rate, and 100 is used if sysconf fails. For example, 250000
  // ticks at 100 per second is 2500 seconds after boot.
  const long hz = sysconf(_SC_CLK_TCK);
  return FormatUtc(boot + static_cast<time_t>(ticks / static_cast<uint64_t>(hz > 0 ? hz : 100)));
}

// The program file a host process runs: the script a "#!" program was
// started with (the interpreter's first argument that names the file the
// kernel called the process after), else its executable.
std::string HostImageOf(const std::string& pid) {
  const std::string base = "/proc/" + pid;
  char buf[4096];
  // readlink does not add a terminator, so the length n is what builds the string.
  const ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  std::string comm;
  std::ifstream(base + "/comm") >> comm;
  const std::string exe_name = exe.substr(exe.rfind('/') + 1);
  // When the kernel's name for the process (comm) is a prefix of the executable's file name, the
  // process runs its own binary and that path is returned.
  if (comm.empty() || exe_name.starts_with(comm)) return exe;
  std::ifstream cmdline(base + "/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  // cmdline holds NUL-separated arguments. The first (the interpreter) is skipped, and the first
  // later argument whose file name starts with comm is taken as the script. For example, comm
  // "build.sh" with "/bin/sh /x/build.sh" gives "/x/build.sh".
  while (std::getline(cmdline, arg, '\0')) {
    if (first) {
      first = false;
      continue;
    }
    const std::string name = arg.substr(arg.rfind('/') + 1);
    if (!name.empty() && name.starts_with(comm)) return arg;
  }
  return exe;
}

// An ELF image or a "#!" script.
bool IsRunnable(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  // Checks the first bytes: the four-byte ELF magic, or "#!" for a script. A file shorter than two
  // bytes fails both tests.
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

uint32_t ExitCodeOf(int status) {
  // Any end other than a normal exit, such as death by a signal, reports kKilledExitCode.
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  return kKilledExitCode;
}

// ---- the process table ------------------------------------------------------------------

struct TableEntry {
  // pid and ticks together identify one process. device and inode identify its image file for
  // IsRunningProgramImage. started and image are what ListProcesses reports.
  pid_t pid = 0;
  uint64_t ticks = 0;
  uint64_t device = 0, inode = 0;
  std::string started, image;
};

std::vector<TableEntry> ParseTable(const std::string& text) {
  std::vector<TableEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = base::Split(line, '\t');
    if (f.size() != 6) continue;  // not a line this table writes
    TableEntry e;
    // A pid that does not parse gives 0, and the check below drops that line.
    e.pid = static_cast<pid_t>(std::strtol(f[0].c_str(), nullptr, 10));
    e.ticks = std::strtoull(f[1].c_str(), nullptr, 10);
    e.device = std::strtoull(f[2].c_str(), nullptr, 10);
    e.inode = std::strtoull(f[3].c_str(), nullptr, 10);
    e.started = f[4];
    e.image = f[5];
    if (e.pid > 0) entries.push_back(std::move(e));
  }
  return entries;
}

// Writes each entry as six tab-separated fields ending in a newline, the form that ParseTable
// reads back.
std::string FormatTable(const std::vector<TableEntry>& entries) {
  std::string text;
  for (const TableEntry& e : entries)
    text += std::to_string(e.pid) + "\t" + std::to_string(e.ticks) + "\t" + std::to_string(e.device) + "\t" +
            std::to_string(e.inode) + "\t" + e.started + "\t" + e.image + "\n";
  return text;
}

// Reads with pread from offset 0 whatever the file position is, retries on EINTR, and stops at end
// of file or on any other error.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return text;
}

// The table opened and locked (exclusively for changes) for one access.
class LockedTable {
 public:
  // Opens the table and takes a flock on it, shared for reads or exclusive for changes. The lock
  // is held until the destructor closes the descriptor, and copying is deleted so that the
  // descriptor is closed only once.
  LockedTable(const std::string& machine_dir, bool change) {
    const std::string path = machine_dir + "/" + kProcessTableFile;
    // Only a changing access creates the file. A read-only open of a missing table fails, and
    // opened() then returns false.
    fd_ = open(path.c_str(), (change ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    // Blocks until the lock is granted, and tries again when a signal interrupts the wait.
    while (flock(fd_, change ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  ~LockedTable() {
    if (fd_ >= 0) close(fd_);
  }
  LockedTable(const LockedTable&) = delete;
  LockedTable& operator=(const LockedTable&) = delete;

  bool opened() const { return fd_ >= 0; }
  // A table that could not be opened reads as empty.
  std::vector<TableEntry> Read() const { return fd_ < 0 ? std::vector<TableEntry>{} : ParseTable(ReadAll(fd_)); }
  Win32Error Write(const std::vector<TableEntry>& entries) const {
    const std::string text = FormatTable(entries);
    // Truncates first and then writes from offset 0, so a shorter table leaves none of the old
    // bytes behind. The exclusive lock keeps shared-lock readers out while the file is half
    // written.
    if (ftruncate(fd_, 0) != 0) return err::kCantWrite;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return err::kCantWrite;
      done += static_cast<size_t>(n);
    }
    return err::kSuccess;
  }

 private:
  int fd_ = -1;
};

// The running entries; the ended ones are dropped from the file.
Win32Error RunningEntries(const std::string& machine_dir, std::vector<TableEntry>* running) {
  // Takes the exclusive lock because it may rewrite the file, which it does only when at least one
  // line was dropped.
  running->clear();
  LockedTable table(machine_dir, true);
  if (!table.opened()) return err::kAccessDenied;
  const std::vector<TableEntry> all = table.Read();
  for (const TableEntry& e : all)
    if (Running(e.pid, e.ticks)) running->push_back(e);
  if (running->size() != all.size()) return table.Write(*running);
  return err::kSuccess;
}

Win32Error AddEntry(const std::string& machine_dir, const TableEntry& entry) {
  // Besides adding the entry, drops ended entries and any older line with the same pid, so a
  // reused pid appears only once. The new entry goes last.
  LockedTable table(machine_dir, true);
  if (!table.opened()) return err::kAccessDenied;
  std::vector<TableEntry> entries;
  for (TableEntry& e : table.Read())
    if (Running(e.pid, e.ticks) && e.pid != entry.pid) entries.push_back(std::move(e));
  entries.push_back(entry);
  return table.Write(entries);
}

}  // namespace

bool IsRunningProgramImage(const std::string& machine_dir, dev_t device, ino_t inode) {
  // A shared lock is enough because this only reads. Ended entries are skipped here but left in
  // the file.
  LockedTable table(machine_dir, false);
  if (!table.opened()) return false;  // no program was ever started here
  // A program may still remove its own image (the engine's removal of
  // its cached copy counts on that).
  const pid_t self = getpid();
  for (const TableEntry& e : table.Read())
    if (e.pid != self && e.device == static_cast<uint64_t>(device) && e.inode == static_cast<uint64_t>(inode) &&
        Running(e.pid, e.ticks))
      return true;
  return false;
}

SimProcesses::SimProcesses(SimFileSystem& files, std::string machine_dir,
                           std::vector<std::string> arguments)
    : files_(files), machine_dir_(std::move(machine_dir)), arguments_(std::move(arguments)) {}

// The path of this process's own executable, mapped to its Windows path by the file system, or
// empty if readlink fails.
std::string SimProcesses::ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return files_.WindowsPathOf(std::string(buf, n));
}

std::string SimProcesses::CommandLine() {
  // Arguments with blanks are put in quotes, without escaping backslashes:
  // the line reads back the same through either splitting rule unless an
  // argument ends in a backslash or holds a quote, which a shell user can
  // still pass verbatim.
  std::string line = "\"" + ExecutablePath() + "\"";
  // Index 0 is skipped because the executable path stands in its place. For example, arguments
  // {"x", "a b", ""} give "<exe>" "a b" "".
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const std::string& a = arguments_[i];
    line += ' ';
    // An empty argument is quoted too, so that it still counts as an argument when the line is
    // split.
    if (a.empty() || a.find_first_of(" \t") != std::string::npos) line += "\"" + a + "\"";
    else line += a;
  }
  return line;
}

uint32_t SimProcesses::ProcessId() { return static_cast<uint32_t>(getpid()); }

Win32Error SimProcesses::StartProcess(const std::string& command_line, const std::string& work_folder,
                                      const std::vector<std::string>* environment, uint32_t* process_id) {
  *process_id = 0;
  std::vector<std::string> args = base::SplitCommandLine(command_line);
  if (args.empty() || args[0].empty()) return err::kFileNotFound;
  std::string program;
  if (Win32Error e = files_.ResolveHostPath(args[0], &program); e != err::kSuccess) return e;
  struct stat st {};
  // The checks run in this order so that the error says why: a missing file, a folder, a file that
  // is neither ELF nor a script, and then one without the execute bit.
  if (stat(program.c_str(), &st) != 0) return err::kFileNotFound;
  if (S_ISDIR(st.st_mode)) return err::kAccessDenied;
  if (!IsRunnable(program)) return err::kBadExeFormat;
  if (access(program.c_str(), X_OK) != 0) return err::kAccessDenied;
  std::string cwd;
  if (!work_folder.empty()) {
    if (Win32Error e = files_.ResolveHostPath(work_folder, &cwd); e != err::kSuccess) return e;
  }
  // The child gets the host path as argv[0], not the Windows name it was asked for.
  args[0] = program;

  // Everything the child needs is made before fork: a thread of this
  // process may hold the allocator's lock at that moment.
  const std::string machine_entry = "KESTRAWL_MACHINE=" + machine_dir_;
  std::vector<std::string> env_entries;
  if (environment) {
    env_entries = *environment;
  } else {
    for (char** e = environ; e && *e; ++e) env_entries.emplace_back(*e);
  }
  // Any KESTRAWL_MACHINE already present, whether inherited or given, is replaced so that the
  // child sees this machine.
  std::erase_if(env_entries, [](const std::string& e) { return e.starts_with("KESTRAWL_MACHINE="); });
  env_entries.push_back(machine_entry);
  std::vector<char*> envp;
  // envp and argv point into env_entries and args, so those vectors must stay alive and unchanged
  // until execve.
  for (auto& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A successful execve closes the close-on-exec write end, so the parent reads end of file. A
  // failing chdir or execve writes its errno into the pipe first.
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) return err::kNotEnoughMemory;
  const pid_t pid = fork();
  if (pid < 0) {
    close(status_pipe[0]);
    close(status_pipe[1]);
    return err::kNotEnoughMemory;
  }
  if (pid == 0) {
    close(status_pipe[0]);
    // A session of its own, as a program with its own console; like a
    // Windows program it inherits no handles beyond its standard streams.
    setsid();
    // Closes every descriptor from 3 upward except the pipe's write end, in two ranges around it.
    // For example, with keep = 5 it closes 3..4 and 6 to the maximum.
    const unsigned keep = static_cast<unsigned>(status_pipe[1]);
    if (keep > 3) syscall(SYS_close_range, 3u, keep - 1, 0u);
    syscall(SYS_close_range, keep + 1, ~0u, 0u);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      int e = errno;
      (void)!write(status_pipe[1], &e, sizeof e);
      // _exit skips the atexit handlers and stdio buffers copied from the parent by fork.
      _exit(127);
    }
    execve(program.c_str(), argv.data(), envp.data());
    int e = errno;
    (void)!write(status_pipe[1], &e, sizeof e);
    _exit(127);
  }
  close(status_pipe[1]);
  int child_errno = 0;
  ssize_t got;
  // Blocks until the child execs or fails. A full errno means the child failed, and zero bytes
  // mean the exec succeeded.
  while ((got = read(status_pipe[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  close(status_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    // A child that failed is reaped here so that it leaves no zombie, and it never enters
    // children_.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // ENOENT, for example from a missing work folder or a missing program file, maps to
    // kPathNotFound. Every other errno maps to kAccessDenied.
    return child_errno == ENOENT ? err::kPathNotFound : err::kAccessDenied;
  }
  {
    std::lock_guard lock(children_mu_);
    // -1 marks the child as not yet reaped. It is only reaped through children_ while children_mu_
    // is held.
    children_[pid] = -1;
  }
  // The child is not reaped before it is in the table, so its stat exists.
  TableEntry entry;
  char state = '?';
  // A child that is already a zombie is left out of the table, but it still gets its pid and can
  // be waited for.
  if (ReadStat(pid, &state, &entry.ticks) && state != 'Z') {
    entry.pid = pid;
    entry.device = static_cast<uint64_t>(st.st_dev);
    entry.inode = static_cast<uint64_t>(st.st_ino);
    // started is this process's clock at the time the entry is added, not the child's start ticks.
    entry.started = FormatUtc(time(nullptr));
    entry.image = files_.WindowsPathOf(program);
    if (Win32Error e = AddEntry(machine_dir_, entry); e != err::kSuccess) {
      // A program the machine cannot account for must not run unseen.
      kill(pid, SIGKILL);
      uint32_t ignored = 0;
      // Reaps the killed child through children_, so that its entry holds an exit code.
      IgnoreError(WaitProcess(static_cast<uint32_t>(pid), kInfinite, &ignored));
      return e;
    }
  }
  *process_id = static_cast<uint32_t>(pid);
  return err::kSuccess;
}

void SimProcesses::ReapChildren() {
  // Polls each unreaped child without blocking. Children already reaped keep their stored code.
  std::lock_guard lock(children_mu_);
  for (auto& [pid, code] : children_) {
    if (code >= 0) continue;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) code = ExitCodeOf(status);
  }
}

Win32Error SimProcesses::WaitProcess(uint32_t process_id, uint32_t timeout_ms, uint32_t* exit_code) {
  *exit_code = kStillActive;
  const pid_t pid = static_cast<pid_t>(process_id);
  // For kInfinite the deadline is computed, but the check below never uses it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      std::lock_guard lock(children_mu_);
      auto it = children_.find(pid);
      // Only children started by this object can be waited for; any other pid gives
      // kInvalidHandle.
      if (it == children_.end()) return err::kInvalidHandle;
      if (it->second < 0) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) it->second = ExitCodeOf(status);
        else if (got < 0 && errno != EINTR) it->second = kKilledExitCode;  // reaped elsewhere
      }
      // Codes are kept as int64_t, so every uint32_t code, kKilledExitCode included, stays
      // non-negative, leaving -1 to mean not yet reaped.
      if (it->second >= 0) {
        *exit_code = static_cast<uint32_t>(it->second);
        return err::kSuccess;
      }
    }
    if (timeout_ms != kInfinite && std::chrono::steady_clock::now() >= deadline) return err::kWaitTimeout;
    // Polls every 10 ms with the lock released, so other threads can reap or terminate children in
    // the meantime.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Win32Error SimProcesses::Run(const std::string& command_line, const std::string& work_folder,
                             bool wait, uint32_t* exit_code) {
  uint32_t pid = 0;
  if (Win32Error e = StartProcess(command_line, work_folder, nullptr, &pid); e != err::kSuccess) return e;
  // Without wait, the caller gets kStillActive as the exit code.
  uint32_t code = kStillActive;
  if (wait) {
    if (Win32Error e = WaitProcess(pid, kInfinite, &code); e != err::kSuccess) return e;
  }
  if (exit_code) *exit_code = code;
  return err::kSuccess;
}

Win32Error SimProcesses::ListProcesses(ProcessScope scope, std::vector<ProcessInfo>* processes) {
  processes->clear();
  ReapChildren();
  std::vector<TableEntry> running;
  if (Win32Error e = RunningEntries(machine_dir_, &running); e != err::kSuccess) return e;
  std::set<pid_t> listed;
  for (const TableEntry& e : running) {
    // Table entries come first, with the image and start time recorded when they were started.
    processes->push_back({static_cast<uint32_t>(e.pid), e.image, e.started});
    listed.insert(e.pid);
  }
  if (scope == ProcessScope::kStartedOnMachine) return err::kSuccess;
  DIR* proc = opendir("/proc");
  if (!proc) return err::kAccessDenied;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // Only numeric /proc entries are processes, and pids already listed from the table are not
    // repeated.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    if (listed.count(pid)) continue;
    char state = '?';
    uint64_t ticks = 0;
    if (!ReadStat(pid, &state, &ticks) || state == 'Z' || state == 'X') continue;
    const std::string host = HostImageOf(name);
    if (host.empty()) continue;  // gone, or not this user's to inspect
    processes->push_back({static_cast<uint32_t>(pid), files_.WindowsPathOf(host), StartTimeOf(ticks)});
  }
  closedir(proc);
  return err::kSuccess;
}

Win32Error SimProcesses::ListProcessImages(std::vector<std::string>* images) {
  images->clear();
  std::vector<ProcessInfo> processes;
  if (Win32Error e = ListProcesses(ProcessScope::kAll, &processes); e != err::kSuccess) return e;
  for (ProcessInfo& p : processes) images->push_back(std::move(p.image));
  return err::kSuccess;
}

Win32Error SimProcesses::TerminateProcess(uint32_t process_id, uint32_t exit_code) {
  const pid_t pid = static_cast<pid_t>(process_id);
  if (pid <= 0) return err::kInvalidParameter;
  std::vector<TableEntry> running;
  // Running table entries tell, by pid and start ticks, whether the pid is a program started on
  // this machine.
  if (Win32Error e = RunningEntries(machine_dir_, &running); e != err::kSuccess) return e;
  bool on_machine = false;
  for (const TableEntry& e : running) on_machine = on_machine || e.pid == pid;
  char state = '?';
  uint64_t ticks = 0;
  if (!ReadStat(pid, &state, &ticks) || state == 'Z' || state == 'X') return err::kSuccess;  // ended already
  if (!on_machine) {
    const std::string image = files_.WindowsPathOf(HostImageOf(std::to_string(pid)));
    // For a process outside the table, an image on drive Z: means a host program, which is
    // refused. So is an image that cannot be read.
    if (image.empty() || base::AsciiUpper(image.substr(0, 2)) == "Z:") return err::kAccessDenied;
  }
  // A program started here leads its own session; its helpers go with it.
  const pid_t target = on_machine && getpgid(pid) == pid ? -pid : pid;
  // For a session leader started here, the negative pid sends the signal to its whole process
  // group.
  if (kill(target, SIGKILL) != 0) {
    if (errno == ESRCH) return err::kSuccess;
    return err::kAccessDenied;
  }
  std::lock_guard lock(children_mu_);
  auto it = children_.find(pid);
  // A child of this object is reaped at once and given the requested exit_code instead of the
  // signal's kKilledExitCode, so that WaitProcess reports that code.
  if (it != children_.end() && it->second < 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    it->second = exit_code;
  }
  return err::kSuccess;
}

}  // namespace kestrawl::platform::sim
