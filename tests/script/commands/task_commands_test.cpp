// "Schedule Task", "Delete Scheduled Task" and "System Restore" on
// throw-away machines: task files and the scheduler's registrations,
// restore points of a workstation and of a server.
#include "script/commands/task_commands.h"

#include <gtest/gtest.h>

#include "base/date_time_format.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testing::ScriptFixture;

// Path of the engine's trace log on the machine. The tests read it to learn why a command refused.
constexpr const char* kLog = "C:\\trace.log";
// HKLM key where tasks are registered: Tree\<name> holds an Id, and Tasks\<Id> holds the Path.
constexpr const char* kTaskCache = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
// HKLM key under which each restore point sits at RestorePoints\<sequence>.
constexpr const char* kRestore = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";

platform::sim::InitOptions Profile(const std::string& name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

// Each test gets its own machine of the given profile, with the trace log pointed at kLog.
// Subclasses choose another profile through the constructor.
class TaskCommandsTest : public ::testing::Test {
 protected:
  explicit TaskCommandsTest(const std::string& profile = "win10") : f_(Profile(profile)) {
    f_.engine().log.SetPath(kLog);
  }
  // Finds the handler by name among TaskCommandHandlers; an unknown name fails the test.
  void Run(const std::string& name, std::vector<std::string> params) {
    for (const HandlerEntry& entry : TaskCommandHandlers())
      if (entry.name == name) return testing::RunCommand(f_, entry.handler, name, std::move(params));
    FAIL() << name;
  }
  // "Schedule Task" with these schedule, day and time lines.
  void Schedule(const std::string& task, const std::string& schedule, const std::string& day,
                const std::string& time, const std::vector<std::string>& options = {"", "", "", ""}) {
    // Parameter order: task, program, arguments, working folder, description, account, password,
    // schedule, day, time, then four option flags.
    std::vector<std::string> params = {task, "C:\\App\\sync.exe", "/quiet", "C:\\App", "Nightly sync",
                                       "",   "",                  schedule, day,       time};
    params.insert(params.end(), options.begin(), options.end());
    Run("Schedule Task", params);
  }
  // The task file as text, "" when missing; a file without the UTF-16
  // byte-order mark fails the test.
  std::string TaskXml(const std::string& task) {
    std::string bytes;
    // Task files are stored under System32\Tasks by task name.
    if (f_.machine().Files().ReadWholeFile("C:\\Windows\\System32\\Tasks\\" + task, &bytes) != 0) return "";
    // The first two bytes must be FF FE, the little-endian UTF-16 byte-order mark. The rest is
    // converted to text.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    return testing::Utf16FileText(bytes.substr(2));
  }
  std::optional<std::string> Reg(const std::string& key, const std::string& name) {
    // Reads from the 64-bit view only.
    return f_.machine().Registry().ReadString(RegRoot::kLocalMachine, key, name, RegView::k64);
  }
  bool KeyExists(const std::string& key) {
    return f_.machine().Registry().KeyExists(RegRoot::kLocalMachine, key, RegView::k64) == 0;
  }
  std::string Trace() {
    std::string bytes;
    if (f_.machine().Files().ReadWholeFile(kLog, &bytes) != 0) return "";
    return testing::Utf16FileText(bytes);
  }
  std::string Today() {
    const base::CivilTime t = base::CivilTimeFromFileTime(f_.machine().System().Now());
    // The machine's current date as yyyy-MM-dd, which the command writes in front of the time in
    // StartBoundary.
    return base::FormatDatePicture("yyyy-MM-dd", t);
  }
  ScriptFixture f_;
};

TEST_F(TaskCommandsTest, ScheduleTaskWritesTheTriggerTheScheduleAsks) {
  struct Case {
    const char* schedule;
    const char* day;
    const char* time;
    // Schedules match without regard to letter case and may be numbers: "2" gives a weekly trigger
    // and "4" a boot trigger. Times come in 12-hour or 24-hour form, so 12:15 AM becomes 00:15:00
    // and 9:30 PM becomes 21:30:00. An empty time gives midnight.
    std::vector<std::string> expected;  // pieces of the XML, in order
  } cases[] = {
      {"", "", "", {"<TimeTrigger>", "<StartBoundary>T00:00:00</StartBoundary>"}},
      {"once", "", "9:30 PM", {"<TimeTrigger>", "<StartBoundary>T21:30:00</StartBoundary>"}},
      {"", "Every Day", "12:15 AM",
       {"<CalendarTrigger>", "<StartBoundary>T00:15:00</StartBoundary>", "<ScheduleByDay>",
        "<DaysInterval>1</DaysInterval>"}},
      {"WEEKLY", "monday", "7:05 am",
       {"<CalendarTrigger>", "<StartBoundary>T07:05:00</StartBoundary>", "<ScheduleByWeek>", "<DaysOfWeek>",
        "<Monday />", "<WeeksInterval>1</WeeksInterval>"}},
      {"2", "SUNDAY", "12:00 PM", {"<ScheduleByWeek>", "<Sunday />"}},
      {"daily", "", "23:59", {"<CalendarTrigger>", "T23:59:00", "<ScheduleByDay>"}},
      {"logon", "", "", {"<LogonTrigger>", "<UserId>KESTRAWL-PC\\User</UserId>"}},
      {"4", "", "", {"<BootTrigger>"}},
      {"idle", "", "", {"<IdleTrigger>"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case uses a new task name, so its file and its registration stay apart from earlier
    // cases.
    const std::string task = "Task " + std::to_string(++n);
    SCOPED_TRACE(task);
    Schedule(task, c.schedule, c.day, c.time);
    const std::string xml = TaskXml(task);
    ASSERT_FALSE(xml.empty()) << Trace();
    size_t at = 0;
    for (std::string piece : c.expected) {
      // Index 15 is just past "<StartBoundary>", so the date goes before the T: the piece becomes
      // <StartBoundary>yyyy-MM-ddT21:30:00.
      if (piece.starts_with("<StartBoundary>T")) piece.insert(15, Today());
      // Each search starts where the last piece was found, so the pieces must appear in the listed
      // order.
      at = xml.find(piece, at);
      ASSERT_NE(at, std::string::npos) << piece << "\n" << xml;
    }
    // Registered as the scheduler does.
    const std::optional<std::string> id = Reg(std::string(kTaskCache) + "\\Tree\\" + task, "Id");
    // The Id must be 38 characters long and start with a brace; nothing more of its form is
    // checked.
    ASSERT_TRUE(id && id->size() == 38 && id->front() == '{') << (id ? *id : "no Id");
    // The Tasks entry under that Id points back to the task by its name with a leading backslash.
    EXPECT_EQ(Reg(std::string(kTaskCache) + "\\Tasks\\" + *id, "Path"), "\\" + task);
  }
  const std::string xml = TaskXml("Task 1");
  // Settings common to every task, taken from the first one: the author and the user are the
  // machine name and user name, the task is enabled, and Enabled is followed by Hidden.
  for (const char* piece :
       {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n",
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
        "<Author>KESTRAWL-PC\\User</Author>", "<Description>Nightly sync</Description>", "<URI>\\Task 1</URI>",
        "<UserId>KESTRAWL-PC\\User</UserId>", "<LogonType>InteractiveToken</LogonType>",
        "<RunLevel>LeastPrivilege</RunLevel>", "<Enabled>true</Enabled>\r\n    <Hidden>",
        "<Command>C:\\App\\sync.exe</Command>", "<Arguments>/quiet</Arguments>",
        "<WorkingDirectory>C:\\App</WorkingDirectory>"})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
}

TEST_F(TaskCommandsTest, OptionsAccountAndReplacement) {
  // All four option flags set: "true" and "-1" count like "TRUE". The file then shows the battery
  // and idle conditions, a disabled task and the highest run level.
  Schedule("Backup", "", "", "", {"TRUE", "true", "-1", "TRUE"});
  const std::string id = Reg(std::string(kTaskCache) + "\\Tree\\Backup", "Id").value_or("");
  std::string xml = TaskXml("Backup");
  for (const char* piece : {"<DisallowStartIfOnBatteries>true<", "<Enabled>false</Enabled>\r\n    <Hidden>",
                            "<RunOnlyIfIdle>true<", "<RunLevel>HighestAvailable<"})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
  // The same name again replaces the task and keeps its Id; SYSTEM runs as
  // the service account.
  Run("Schedule Task", {"Backup", "C:\\App\\b.exe", "", "", "", "system", "", "", "", ""});
  xml = TaskXml("Backup");
  EXPECT_NE(xml.find("<UserId>S-1-5-18</UserId>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LogonType>ServiceAccount</LogonType>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Command>C:\\App\\b.exe</Command>"), std::string::npos) << xml;
  // Scheduling the same name again keeps the Id stored in Tree\Backup.
  EXPECT_EQ(Reg(std::string(kTaskCache) + "\\Tree\\Backup", "Id"), id);
  // A named account with a password gives a Password logon, and the password text never appears in
  // the task file.
  Run("Schedule Task", {"Other", "C:\\App\\b.exe", "", "", "", "CORP\\svc-backup", "secret", "", "", ""});
  xml = TaskXml("Other");
  EXPECT_NE(xml.find("<UserId>CORP\\svc-backup</UserId>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LogonType>Password</LogonType>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("secret"), std::string::npos);
}

// Each refusal leaves no task file and no Tree key. Instead of throwing, the command writes a line
// tagged <Tasks> to the trace. "13:00 PM" is refused because the hour is above 12.
TEST_F(TaskCommandsTest, ScheduleTaskRefusesQuietly) {
  struct Case {
    std::vector<std::string> params;  // task, program, schedule, day, time
    const char* trace;
  } cases[] = {
      {{"Bad Day", "C:\\a.exe", "weekly", "someday", ""}, "unknown day \"someday\""},
      {{"Bad Time", "C:\\a.exe", "", "", "25:00"}, "invalid time \"25:00\""},
      {{"Bad Time", "C:\\a.exe", "", "", "13:00 PM"}, "invalid time"},
      {{"Bad Kind", "C:\\a.exe", "monthly", "", ""}, "unknown schedule \"monthly\""},
      {{"No Program", "", "", "", ""}, "task No Program has no program"},
      {{"A\\B", "C:\\a.exe", "", "", ""}, "invalid task name"},
      {{"", "C:\\a.exe", "", "", ""}, "invalid task name"},
  };
  for (const Case& c : cases) {
    Run("Schedule Task", {c.params[0], c.params[1], "", "", "", "", "", c.params[2], c.params[3], c.params[4]});
    EXPECT_EQ(TaskXml(c.params[0]), "") << c.params[0];
    EXPECT_FALSE(KeyExists(std::string(kTaskCache) + "\\Tree\\" + c.params[0]) && !c.params[0].empty());
    EXPECT_NE(Trace().find(std::string("<Tasks> Schedule Task: ") + c.trace), std::string::npos)
        << c.trace << "\n" << Trace();
  }
}

TEST_F(TaskCommandsTest, DeleteScheduledTaskOnThisComputerOnly) {
  Schedule("Sync", "", "", "");
  const std::string id = Reg(std::string(kTaskCache) + "\\Tree\\Sync", "Id").value_or("");
  ASSERT_FALSE(id.empty());
  // A remote computer is refused with a trace line, and the task stays in place.
  Run("Delete Scheduled Task", {"Sync", "\\\\OTHER-PC"});
  EXPECT_NE(TaskXml("Sync"), "");
  EXPECT_NE(Trace().find("Delete Scheduled Task: the computer \\\\OTHER-PC cannot be reached"), std::string::npos)
      << Trace();
  // The machine's own name works, and the task name matches without regard to letter case.
  Run("Delete Scheduled Task", {"sync", "KESTRAWL-PC"});
  EXPECT_EQ(TaskXml("Sync"), "");
  EXPECT_FALSE(KeyExists(std::string(kTaskCache) + "\\Tree\\Sync"));
  EXPECT_FALSE(KeyExists(std::string(kTaskCache) + "\\Tasks\\" + id));
  // Only the task's own keys are removed; the Tasks parent key stays.
  EXPECT_TRUE(KeyExists(std::string(kTaskCache) + "\\Tasks"));
  // A second delete finds no task and writes a trace line instead of failing.
  Run("Delete Scheduled Task", {"Sync", ""});
  EXPECT_NE(Trace().find("Delete Scheduled Task: no task Sync"), std::string::npos) << Trace();
}

// ---- System Restore -----------------------------------------------------------------------

TEST_F(TaskCommandsTest, RestorePointsBeginEndAndCancel) {
  // begin, nested, result, description, type, sequence, cancel
  auto restore = [&](const std::string& begin, const std::string& sequence, const std::string& cancel) {
    // STATUS is reset before each run, so a run that writes no result would still show "unset".
    f_.vars().DeclareVariable("STATUS", "unset", "test");
    Run("System Restore", {begin, "", "STATUS", "Installing Orbit", "0", sequence, cancel});
    return f_.vars().GetVariable("STATUS");
  };
  // Each begin returns the next sequence number, starting at 1.
  EXPECT_EQ(restore("TRUE", "", ""), "1");
  EXPECT_EQ(restore("TRUE", "", ""), "2");
  const std::string point1 = std::string(kRestore) + "\\RestorePoints\\1";
  EXPECT_EQ(Reg(point1, "Description"), "Installing Orbit");
  EXPECT_EQ(Reg(point1, "State"), "begun");
  RegValue created;
  ASSERT_EQ(f_.machine().Registry().GetValue(RegRoot::kLocalMachine, point1, "CreationTime", RegView::k64, &created),
            0u);
  // CreationTime is stored as a QWORD value.
  EXPECT_EQ(created.type, platform::regtype::kQword);

  // Ending, with begin FALSE, needs the sequence of a point that is still begun. Ending 1 marks it
  // complete, and cancelling 2 removes its key. A repeat, an unknown number, a word or an empty
  // sequence gives SEQUENCE.
  struct Step {
    const char* sequence;
    const char* cancel;
    const char* status;
  } steps[] = {
      {"1", "", "1"},           // ended
      {"1", "", "SEQUENCE"},    // already ended
      {"2", "TRUE", "2"},       // cancelled: discarded
      {"2", "", "SEQUENCE"},    // no longer there
      {"77", "", "SEQUENCE"},   // never begun
      {"one", "", "SEQUENCE"},  // not a number
      {"", "TRUE", "SEQUENCE"},
  };
  for (const Step& s : steps) EXPECT_EQ(restore("FALSE", s.sequence, s.cancel), s.status) << s.sequence;
  EXPECT_EQ(Reg(point1, "State"), "complete");
  EXPECT_FALSE(KeyExists(std::string(kRestore) + "\\RestorePoints\\2"));
  // Numbers are not given twice, also after a cancellation.
  EXPECT_EQ(restore("TRUE", "", ""), "3");
  EXPECT_NE(Trace().find("<SystemRestore> System Restore: no begun restore point \"77\""), std::string::npos)
      << Trace();
}

// The same fixture on the server profile, where System Restore is turned off.
class ServerTaskCommandsTest : public TaskCommandsTest {
 protected:
  ServerTaskCommandsTest() : TaskCommandsTest("server2019") {}
};

TEST_F(ServerTaskCommandsTest, SystemRestoreIsDisabledOnTheServer) {
  // Both begin and end answer DISABLED, no RestorePoints key is created, and the trace says why.
  for (const char* begin : {"TRUE", "FALSE"}) {
    Run("System Restore", {begin, "", "STATUS", "Installing Orbit", "0", "1", ""});
    EXPECT_EQ(f_.vars().GetVariable("STATUS"), "DISABLED");
  }
  EXPECT_FALSE(KeyExists(std::string(kRestore) + "\\RestorePoints"));
  EXPECT_NE(Trace().find("<SystemRestore> System Restore: System Restore is turned off"), std::string::npos);
}

}  // namespace
}  // namespace kestrawl::script
