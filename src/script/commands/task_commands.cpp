/*
 * Carries out "Schedule Task", "Delete Scheduled Task" and "System Restore" by editing files and
 * the 64-bit registry view directly. Scheduling renders a task definition as XML, stores it as a
 * UTF-16 file under the Windows folder's System32\Tasks, and records it under TaskCache:
 * Tree\<name> holds an Id, and Tasks\<Id> holds the task's path. Deletion removes the file and
 * both keys, reading the Id from the Tree key before that key goes. System Restore keeps numbered
 * restore points under SystemRestore\RestorePoints. A "begin" call creates the next number and
 * returns it in the result variable, and a later call ends or cancels that number.
 * TaskCommandHandlers binds the three command names to their handlers.
 */
#include "script/commands/task_commands.h"

#include <optional>

#include "base/date_time_format.h"
#include "base/guid.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/utf.h"
#include "base/win_path.h"
#include "script/command_context.h"

namespace kestrawl::script {

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using platform::Win32Error;
namespace err = platform::err;

constexpr RegRoot HKLM = RegRoot::kLocalMachine;
constexpr const char* kTaskCache = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
constexpr const char* kSystemRestore = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";

// ---- Schedule Task ---------------------------------------------------------------------

std::string TasksFolder(platform::Platform& machine) { return machine.System().WindowsFolder() + "\\System32\\Tasks\\"; }

// The name becomes both a file name and a registry key segment. Control characters and the
// characters Windows file names forbid, backslash included, are rejected so it stays a single
// component in both places.
bool ValidTaskName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return false;
  return true;
}

// Escapes the XML special characters for element content. The apostrophe is left unchanged because
// values never go into single-quoted attributes.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

enum class TriggerKind { kTime, kCalendar, kLogon, kBoot, kIdle };

std::optional<TriggerKind> ParseKind(const std::string& text, bool day_given) {
  const std::string k = base::AsciiLower(base::Trim(text));
  // With no schedule text, a given day implies a calendar trigger, and otherwise a one-time
  // trigger.
  if (k.empty()) return day_given ? TriggerKind::kCalendar : TriggerKind::kTime;
  if (k == "0" || k == "once") return TriggerKind::kTime;
  // Daily and weekly both map to a calendar trigger. The command later tells them apart through
  // the day it picks.
  if (k == "1" || k == "daily" || k == "2" || k == "weekly") return TriggerKind::kCalendar;
  if (k == "3" || k == "logon" || k == "at logon") return TriggerKind::kLogon;
  if (k == "4" || k == "startup" || k == "at startup") return TriggerKind::kBoot;
  if (k == "5" || k == "idle" || k == "when idle") return TriggerKind::kIdle;
  return std::nullopt;
}

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// -1 for "every day", 0 (Sunday) .. 6 for a weekday, nullopt otherwise.
std::optional<int> ParseDay(const std::string& text) {
  const std::string d = base::AsciiLower(base::Trim(text));
  // Matching is case-insensitive on trimmed text, against the English day names only.
  if (d == "every day") return -1;
  for (int i = 0; i < 7; ++i)
    if (d == base::AsciiLower(kDayNames[i])) return i;
  return std::nullopt;
}

struct ClockTime {
  int hour = 0, minute = 0, second = 0;
};

// "9:30 PM", "12:00 AM", "21:30", "07:05:09 am"; nullopt for anything else.
std::optional<ClockTime> ParseTime(const std::string& text) {
  std::string t = base::AsciiUpper(base::Trim(text));
  // An empty time means midnight.
  if (t.empty()) return ClockTime{};
  int half = 0;  // 1 AM, 2 PM
  if (t.ends_with("AM") || t.ends_with("PM")) {
    half = t.ends_with("AM") ? 1 : 2;
    // The suffix is removed before splitting, so both "9:30 PM" and "9:30PM" are accepted.
    t = std::string(base::Trim(std::string_view(t).substr(0, t.size() - 2)));
  }
  const std::vector<std::string> parts = base::Split(t, ':');
  // Hours and minutes are required, and seconds are optional.
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  int values[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each part has one or two digits, so "123:00" is rejected before it is parsed.
    if (parts[i].empty() || parts[i].size() > 2) return std::nullopt;
    const std::optional<uint32_t> n = base::ParseInteger<uint32_t>(parts[i]);
    if (!n) return std::nullopt;
    values[i] = static_cast<int>(*n);
  }
  ClockTime c{values[0], values[1], values[2]};
  if (c.minute > 59 || c.second > 59) return std::nullopt;
  if (half) {
    if (c.hour < 1 || c.hour > 12) return std::nullopt;
    // Twelve-hour conversion: "9:30 PM" gives 9 % 12 + 12 = 21, "12:00 AM" gives 0, and "12:00 PM"
    // gives 12.
    c.hour = c.hour % 12 + (half == 2 ? 12 : 0);
  } else if (c.hour > 23) {
    return std::nullopt;
  }
  return c;
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Writes a local time without a zone, in the form year-MM-DDThh:mm:ss. For example, hour 9, minute
// 5 and second 0 become "09:05:00".
std::string IsoTime(const base::CivilTime& date, const ClockTime& time) {
  return std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day) + "T" +
         TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

// Task XML needs lower-case booleans, unlike the script's "TRUE" and "FALSE".
std::string Bool(bool v) { return v ? "true" : "false"; }

// Holds the inputs for TaskXml. A day of -1 means every day and 0 to 6 means Sunday to Saturday.
// The start and registered fields are IsoTime texts.
struct TaskDefinition {
  std::string name, program, arguments, folder, comment, author, user_id, logon_type;
  TriggerKind kind = TriggerKind::kTime;
  int day = -1;
  std::string start, registered;
  bool disabled = false, only_idle = false, not_on_batteries = false, highest = false;
};

// Each line ends in CRLF and is indented two spaces per level. Values pass through XmlText, while
// tag names and the day names come from fixed text.
std::string TaskXml(const TaskDefinition& t) {
  std::string x;
  auto line = [&](int depth, const std::string& text) { x += std::string(depth * 2, ' ') + text + "\r\n"; };
  auto element = [&](int depth, const std::string& name, const std::string& value) {
    line(depth, "<" + name + ">" + XmlText(value) + "</" + name + ">");
  };
  // The declaration names UTF-16, so the result must be stored through Utf16WithBom for the
  // encoding to match.
  line(0, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
  line(0, "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">");
  line(1, "<RegistrationInfo>");
  element(2, "Date", t.registered);
  element(2, "Author", t.author);
  // An empty comment leaves out the Description element entirely.
  if (!t.comment.empty()) element(2, "Description", t.comment);
  element(2, "URI", "\\" + t.name);
  line(1, "</RegistrationInfo>");
  line(1, "<Triggers>");
  switch (t.kind) {
    case TriggerKind::kTime:
      line(2, "<TimeTrigger>");
      element(3, "StartBoundary", t.start);
      element(3, "Enabled", "true");
      line(2, "</TimeTrigger>");
      break;
    case TriggerKind::kCalendar:
      line(2, "<CalendarTrigger>");
      element(3, "StartBoundary", t.start);
      element(3, "Enabled", "true");
      // A negative day runs the task every day. Otherwise it runs weekly on one day, which indexes
      // kDayNames and must be 0 to 6.
      if (t.day < 0) {
        line(3, "<ScheduleByDay>");
        element(4, "DaysInterval", "1");
        line(3, "</ScheduleByDay>");
      } else {
        line(3, "<ScheduleByWeek>");
        line(4, "<DaysOfWeek>");
        line(5, std::string("<") + kDayNames[t.day] + " />");
        line(4, "</DaysOfWeek>");
        element(4, "WeeksInterval", "1");
        line(3, "</ScheduleByWeek>");
      }
      line(2, "</CalendarTrigger>");
      break;
    case TriggerKind::kLogon:
      line(2, "<LogonTrigger>");
      element(3, "Enabled", "true");
      element(3, "UserId", t.user_id);
      line(2, "</LogonTrigger>");
      break;
    case TriggerKind::kBoot:
      line(2, "<BootTrigger>");
      element(3, "Enabled", "true");
      line(2, "</BootTrigger>");
      break;
    case TriggerKind::kIdle:
      line(2, "<IdleTrigger>");
      element(3, "Enabled", "true");
      line(2, "</IdleTrigger>");
      break;
  }
  line(1, "</Triggers>");
  line(1, "<Principals>");
  line(2, "<Principal id=\"Author\">");
  element(3, "UserId", t.user_id);
  element(3, "LogonType", t.logon_type);
  element(3, "RunLevel", t.highest ? "HighestAvailable" : "LeastPrivilege");
  line(2, "</Principal>");
  line(1, "</Principals>");
  line(1, "<Settings>");
  element(2, "MultipleInstancesPolicy", "IgnoreNew");
  // One option drives both battery settings: the task neither starts nor keeps running on
  // batteries.
  element(2, "DisallowStartIfOnBatteries", Bool(t.not_on_batteries));
  element(2, "StopIfGoingOnBatteries", Bool(t.not_on_batteries));
  element(2, "AllowHardTerminate", "true");
  element(2, "StartWhenAvailable", "false");
  element(2, "RunOnlyIfNetworkAvailable", "false");
  line(2, "<IdleSettings>");
  element(3, "Duration", "PT10M");
  element(3, "WaitTimeout", "PT1H");
  element(3, "StopOnIdleEnd", "true");
  element(3, "RestartOnIdle", "false");
  line(2, "</IdleSettings>");
  element(2, "AllowStartOnDemand", "true");
  element(2, "Enabled", Bool(!t.disabled));
  element(2, "Hidden", "false");
  element(2, "RunOnlyIfIdle", Bool(t.only_idle));
  element(2, "WakeToRun", "false");
  element(2, "ExecutionTimeLimit", "PT72H");
  element(2, "Priority", "7");
  line(1, "</Settings>");
  line(1, "<Actions Context=\"Author\">");
  line(2, "<Exec>");
  element(3, "Command", t.program);
  // Arguments and the working folder are written only when given.
  if (!t.arguments.empty()) element(3, "Arguments", t.arguments);
  if (!t.folder.empty()) element(3, "WorkingDirectory", t.folder);
  line(2, "</Exec>");
  line(1, "</Actions>");
  line(0, "</Task>");
  return x;
}

// UTF-16LE with a byte-order mark, as the scheduler writes its task files.
std::string Utf16WithBom(const std::string& text) {
  // Starts with the little-endian byte-order mark, then writes each UTF-16 code unit low byte
  // first.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : base::Utf8ToUtf16(text)) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Each validation failure traces a reason and returns before anything is written. This command
// sets no result variable.
void ScheduleTaskCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  const platform::MachineFacts& facts = machine.System().Facts();
  TaskDefinition t;
  t.name = std::string(base::Trim(ctx.Text("task")));
  t.program = ctx.Path("program");
  t.arguments = ctx.Path("arguments");
  t.folder = ctx.Path("folder");
  t.comment = ctx.Path("comment");
  const std::string account = std::string(base::Trim(ctx.Path("account")));
  const std::string password = ctx.Path("password");
  if (!ValidTaskName(t.name)) {
    ctx.Trace("Tasks", "invalid task name \"" + t.name + "\"");
    return;
  }
  if (t.program.empty()) {
    ctx.Trace("Tasks", "task " + t.name + " has no program");
    return;
  }
  const std::string day_text = ctx.Path("day");
  const std::string kind_text = ctx.Path("schedule");
  // Only whether the day text is blank feeds the kind choice. The day itself is parsed further
  // down.
  const std::optional<TriggerKind> kind = ParseKind(kind_text, !base::Trim(day_text).empty());
  if (!kind) {
    ctx.Trace("Tasks", "unknown schedule \"" + kind_text + "\"");
    return;
  }
  t.kind = *kind;
  const base::CivilTime today = base::CivilTimeFromFileTime(machine.System().Now());
  if (t.kind == TriggerKind::kCalendar) {
    const std::string k = base::AsciiLower(base::Trim(kind_text));
    if (base::Trim(day_text).empty()) {
      // A weekly schedule without a day runs on today's weekday. A daily schedule without a day
      // runs every day.
      t.day = k == "2" || k == "weekly" ? today.day_of_week : -1;
    } else {
      // An explicit day overrides the schedule word: "daily" with "Monday" runs weekly on Monday,
      // and "every day" gives -1.
      const std::optional<int> day = ParseDay(day_text);
      if (!day) {
        ctx.Trace("Tasks", "unknown day \"" + day_text + "\"");
        return;
      }
      t.day = *day;
    }
  }
  const std::string time_text = ctx.Path("time");
  const std::optional<ClockTime> time = ParseTime(time_text);
  if (!time) {
    ctx.Trace("Tasks", "invalid time \"" + time_text + "\"");
    return;
  }
  // The start is today's date at the parsed time. The registration date uses the current clock
  // time.
  t.start = IsoTime(today, *time);
  t.registered = IsoTime(today, ClockTime{today.hour, today.minute, today.second});
  t.author = facts.computer_name + "\\" + facts.user_name;
  if (account.empty()) {
    t.user_id = t.author;
    // Only whether the password is empty is used here, to choose the logon type. The password text
    // is never put into the definition.
    t.logon_type = password.empty() ? "InteractiveToken" : "Password";
  } else if (base::EqualsNoCase(account, "SYSTEM") || base::EqualsNoCase(account, "NT AUTHORITY\\SYSTEM")) {
    // Both spellings of SYSTEM map to this SID and run as a service account.
    t.user_id = "S-1-5-18";
    t.logon_type = "ServiceAccount";
  } else {
    t.user_id = account;
    t.logon_type = password.empty() ? "InteractiveToken" : "Password";
  }
  t.disabled = ctx.Flag("option_1");
  t.only_idle = ctx.Flag("option_2");
  t.not_on_batteries = ctx.Flag("option_3");
  t.highest = ctx.Flag("option_4");

  platform::Registry& reg = machine.Registry();
  const std::string tree = std::string(kTaskCache) + "\\Tree\\" + t.name;
  std::string id;
  // Reusing the Id already recorded under Tree keeps a re-scheduled task under the same Tasks\<Id>
  // key. A new GUID is made only when none exists.
  if (std::optional<std::string> existing = reg.ReadString(HKLM, tree, "Id", RegView::k64)) id = *existing;
  if (id.empty()) id = base::NewGuid();
  const std::string folder = TasksFolder(machine);
  const std::string file = folder + t.name;
  Win32Error e = machine.Files().CreateFolderTree(folder);
  // The file is written before any registry change, so a write failure leaves the registry
  // untouched.
  if (e == err::kSuccess) e = machine.Files().WriteWholeFile(file, Utf16WithBom(TaskXml(t)));
  if (e != err::kSuccess) {
    ctx.Trace("Tasks", "cannot write " + file + ": " + platform::SystemMessage(e));
    return;
  }
  e = reg.WriteValue(HKLM, tree, "Id", RegView::k64, RegValue::String(id));
  // The Path is written only after the Id succeeds. It is the name with a leading backslash,
  // matching the URI inside the XML.
  if (e == err::kSuccess)
    e = reg.WriteValue(HKLM, std::string(kTaskCache) + "\\Tasks\\" + id, "Path", RegView::k64,
                       RegValue::String("\\" + t.name));
  if (e != err::kSuccess) {
    ctx.Trace("Tasks", "cannot register task " + t.name + ": " + platform::SystemMessage(e));
    // After a registry failure, the Tree key and the file are both removed.
    platform::IgnoreError(reg.DeleteTree(HKLM, tree, RegView::k64));  // best-effort clean-up
    platform::IgnoreError(machine.Files().DeleteFile(file));  // best-effort clean-up
    return;
  }
  ctx.Trace("Tasks", "task " + t.name + " scheduled");
}

void DeleteScheduledTaskCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  platform::Registry& reg = machine.Registry();
  const std::string name = std::string(base::Trim(ctx.Text("task")));
  const std::string computer = ctx.Path("computer");
  // A non-empty computer is only checked for reachability. The paths below are then built from the
  // local Windows folder and local keys.
  if (!computer.empty() && reg.CheckComputer(computer) != err::kSuccess) {
    ctx.Trace("Tasks", "the computer " + computer + " cannot be reached");
    return;
  }
  if (!ValidTaskName(name)) {
    ctx.Trace("Tasks", "invalid task name \"" + name + "\"");
    return;
  }
  const std::string tree = std::string(kTaskCache) + "\\Tree\\" + name;
  const std::string file = TasksFolder(machine) + name;
  const bool registered = reg.KeyExists(HKLM, tree, RegView::k64) == err::kSuccess;
  // Either the Tree key or the file is enough for the task to exist. Only when both are missing is
  // there nothing to delete.
  if (!registered && !machine.Files().FileExists(file)) {
    ctx.Trace("Tasks", "no task " + name);
    return;
  }
  if (machine.Files().FileExists(file)) {
    // A file that cannot be deleted stops the command before any registry change.
    if (Win32Error e = machine.Files().DeleteFile(file); e != err::kSuccess) {
      ctx.Trace("Tasks", "cannot delete " + file + ": " + platform::SystemMessage(e));
      return;
    }
  }
  // The Id must be read before the Tree key is deleted further down.
  const std::optional<std::string> id = reg.ReadString(HKLM, tree, "Id", RegView::k64);
  // An Id containing a backslash is skipped, so the deletion stays within one key below Tasks.
  if (id && !id->empty() && id->find('\\') == std::string::npos) {
    // An Id key that is already gone is not reported.
    if (Win32Error e = reg.DeleteTree(HKLM, std::string(kTaskCache) + "\\Tasks\\" + *id, RegView::k64);
        e != err::kSuccess && e != err::kFileNotFound)
      ctx.Trace("Tasks", "cannot delete the registration of " + name + ": " + platform::SystemMessage(e));
  }
  if (registered) {
    // Registry failures are traced, but the command still goes on to report the task as deleted.
    if (Win32Error e = reg.DeleteTree(HKLM, tree, RegView::k64); e != err::kSuccess)
      ctx.Trace("Tasks", "cannot delete the registration of " + name + ": " + platform::SystemMessage(e));
  }
  ctx.Trace("Tasks", "task " + name + " deleted");
}

// ---- System Restore --------------------------------------------------------------------

constexpr uint32_t kBeginSystemChange = 100;
constexpr uint32_t kEndSystemChange = 101;
constexpr uint32_t kBeginNestedSystemChange = 102;

// The point key is named by the sequence in decimal. For example, 12 gives RestorePoints\12.
std::string PointKey(uint32_t sequence) {
  return std::string(kSystemRestore) + "\\RestorePoints\\" + std::to_string(sequence);
}

// Only the two disk-full errors give "DISKFULL". Every other error gives "INTERNAL".
std::string StoreFailure(Win32Error e) { return e == err::kDiskFull || e == err::kHandleDiskFull ? "DISKFULL" : "INTERNAL"; }

// The result variable receives the sequence number on success, or one word on failure: "DISABLED",
// "SEQUENCE", "DISKFULL" or "INTERNAL".
void SystemRestoreCommand(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  platform::Registry& reg = machine.Registry();
  const std::string result = ctx.ResultName("result");
  auto fail = [&](const std::string& word, const std::string& why) {
    ctx.Trace("SystemRestore", why);
    ctx.SetResult(result, word);
  };
  RegValue disabled;
  // A nonzero DisableSR refuses both beginning and ending. A missing value counts as enabled.
  if (reg.GetValue(HKLM, kSystemRestore, "DisableSR", RegView::k64, &disabled) == err::kSuccess &&
      disabled.AsDword() != 0) {
    fail("DISABLED", "System Restore is turned off");
    return;
  }
  if (ctx.Flag("begin")) {
    RegValue last;
    uint32_t sequence = 1;
    // The next sequence follows LastSequenceNumber, or is 1 when that value is absent.
    if (reg.GetValue(HKLM, kSystemRestore, "LastSequenceNumber", RegView::k64, &last) == err::kSuccess)
      sequence = last.AsDword() + 1;
    int32_t type = 0;
    // A type that does not parse is stored as 0.
    if (!ParseInt32(ctx.Text("type"), &type)) type = 0;
    const std::string key = PointKey(sequence);
    // The counter is written first. If a later step fails, the number stays used, because only the
    // point key is removed.
    Win32Error e = reg.WriteValue(HKLM, kSystemRestore, "LastSequenceNumber", RegView::k64, RegValue::Dword(sequence));
    auto put = [&](const std::string& name, const RegValue& value) {
      // After the first failure no further values are written, and e keeps that first error.
      if (e == err::kSuccess) e = reg.WriteValue(HKLM, key, name, RegView::k64, value);
    };
    put("Description", RegValue::String(ctx.Text("description")));
    put("RestorePointType", RegValue::Dword(static_cast<uint32_t>(type)));
    // The nested flag selects the nested-begin event type instead of the plain begin.
    put("EventType", RegValue::Dword(ctx.Flag("nested") ? kBeginNestedSystemChange : kBeginSystemChange));
    put("CreationTime", RegValue::Qword(machine.System().Now()));
    put("State", RegValue::String("begun"));
    if (e != err::kSuccess) {
      platform::IgnoreError(reg.DeleteTree(HKLM, key, RegView::k64));  // best-effort clean-up
      fail(StoreFailure(e), "cannot create restore point " + std::to_string(sequence) + ": " +
                                platform::SystemMessage(e));
      return;
    }
    ctx.Trace("SystemRestore", "restore point " + std::to_string(sequence) + " begun");
    ctx.SetResult(result, std::to_string(sequence));
    return;
  }
  const std::string sequence_text = std::string(base::Trim(ctx.Text("sequence")));
  const std::optional<uint32_t> sequence = base::ParseInteger<uint32_t>(sequence_text);
  // A sequence that does not parse, and a point without a State value, both lead to "SEQUENCE".
  const std::optional<std::string> state =
      sequence ? reg.ReadString(HKLM, PointKey(*sequence), "State", RegView::k64) : std::nullopt;
  // Only a point still marked "begun" can be ended or cancelled. A completed or cancelled point is
  // refused.
  if (!state || *state != "begun") {
    fail("SEQUENCE", "no begun restore point \"" + sequence_text + "\"");
    return;
  }
  const std::string key = PointKey(*sequence);
  Win32Error e;
  if (ctx.Flag("cancel")) {
    // Cancelling removes the whole point key.
    e = reg.DeleteTree(HKLM, key, RegView::k64);
  } else {
    // Ending sets the end event type and marks the point "complete". This is why a second end of
    // the same number fails the "begun" check.
    e = reg.SetValue(HKLM, key, "EventType", RegView::k64, RegValue::Dword(kEndSystemChange));
    if (e == err::kSuccess) e = reg.SetValue(HKLM, key, "State", RegView::k64, RegValue::String("complete"));
  }
  if (e != err::kSuccess) {
    fail(StoreFailure(e), "cannot change restore point " + sequence_text + ": " + platform::SystemMessage(e));
    return;
  }
  ctx.Trace("SystemRestore",
            "restore point " + std::to_string(*sequence) + (ctx.Flag("cancel") ? " cancelled" : " completed"));
  ctx.SetResult(result, std::to_string(*sequence));
}

}  // namespace

// The names are the ones scripts use to call these commands.
std::vector<HandlerEntry> TaskCommandHandlers() {
  return {
      {"Schedule Task", ScheduleTaskCommand},
      {"Delete Scheduled Task", DeleteScheduledTaskCommand},
      {"System Restore", SystemRestoreCommand},
  };
}

}  // namespace kestrawl::script
