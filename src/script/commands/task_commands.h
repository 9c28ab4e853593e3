// The scheduled-task and System Restore commands.
//
// "Schedule Task" writes the task in the task scheduler's XML form (UTF-16
// with a byte-order mark, task schema 1.2) to C:\Windows\System32\Tasks\NAME
// and registers it as the scheduler does: HKLM\SOFTWARE\Microsoft\Windows
// NT\CurrentVersion\Schedule\TaskCache\Tree\NAME with "Id" = "{GUID}", and
// ...\TaskCache\Tasks\{GUID} with "Path" = "\NAME". A task of the same name
// is replaced (it keeps its Id). Its parameters:
//   task      the task's name (no \ / : * ? " < > |)
//   program, arguments, folder   the action: Command, Arguments, WorkingDirectory
//   comment   RegistrationInfo's Description
//   account   the principal's UserId: empty for the current user, "SYSTEM"
//             for the local system account, else the account as written;
//             password given: logon type Password (the password itself is
//             kept by the scheduler's credential store, never in the file)
//   schedule  the trigger, a word or its number (any case): 0 "once"
//             (TimeTrigger), 1 "daily", 2 "weekly" (CalendarTrigger),
//             3 "logon" (LogonTrigger), 4 "startup" (BootTrigger), 5 "idle"
//             (IdleTrigger); empty: "once", or a calendar trigger when a
//             day is given
//   day       for calendar triggers: "every day" (ScheduleByDay, every day)
//             or "monday" .. "sunday" (ScheduleByWeek on that day); empty:
//             every day for "daily", today's weekday for "weekly"
//   time      "h:mm AM"/"h:mm PM" or 24-hour "H:mm" (seconds optional);
//             empty: "12:00 AM"; the start boundary is the machine's
//             current date at that time
//   option_1  the task is created disabled
//   option_2  it runs only while the computer is idle
//   option_3  it does not start on batteries
//   option_4  it runs with the highest privileges
// "Delete Scheduled Task" removes the file and both registry keys; a task on
// another computer is not reached.
//
// "System Restore" keeps restore points under
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore: "LastSequenceNumber" (REG_DWORD),
// and per point a key RestorePoints\<sequence number> with "Description",
// "RestorePointType", "EventType" (100 begin, 102 nested begin, 101 end),
// "CreationTime" (a FILETIME, REG_QWORD) and "State" ("begun" or
// "complete"); a cancelled point is discarded. "DisableSR" = 1 there (the
// server profile) turns it off. Parameter 1 true begins a point (a new
// sequence number), false ends the point of parameter 6, or cancels it with
// parameter 7 true. On success the result variable receives the point's
// sequence number in decimal; on failure a status word: "DISABLED", a
// "SEQUENCE" number that names no begun point, "DISKFULL" or "INTERNAL"
// when the store cannot be written.
//
// Failures change nothing and leave a trace-log line; they never stop the
// script.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> TaskCommandHandlers();

}  // namespace kestrawl::script
