// The removal processor: walks the undo entries of a change log from the
// last to the first and reverses each change. Serves a rollback of the
// current run and the removal of an installed instance. Pending undo entries
// are flushed to the log first. A removal leaves the log files as they are.
// A rollback walks only the entries this run appended and then cuts the log
// back to what it held before (a log whose folder the flush had to create,
// the rollback of a first installation, is deleted with that folder).
// Also the clean-up of a foreign change log after it was removed.
#pragma once

#include "engine/native/change_journal.h"
#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

// Returns the native engine result: 1 every entry processed, 0 stopped (an
// abort chosen in an error prompt, or a removal asked to terminate; a
// rollback ignores terminate requests), -1 a removal whose log cannot be
// read whole (some of its four files missing or unreadable, or holding
// different numbers of lines): nothing is undone and the state's error
// message says why. NATIVE_PROGRESS, the engine bitness
// and the progress total are as before afterwards.
int RunRemoval(NativeRun& run, bool uninstall);
// The same over the log at prefix, whatever NATIVE_LOGGING says.
int RunRemoval(NativeRun& run, bool uninstall, const std::string& prefix);

// Rolls back what a killed run left in the journal of the log at prefix:
// its entries that reached the log (from the journal's mark on) and those
// that did not, newest first; then the log is cut back to the mark (or
// deleted when the killed run began it) and the journal deleted. Returns
// the result of the rollback (1 done, 0 stopped by an abort; the journal
// then stays for the next run).
int RollBackInterruptedRun(NativeRun& run, const std::string& prefix, const InterruptedRun& journal);

// After NATIVE_LOGGING (a log prefix) was removed: when the folder of
// NATIVE_OLDLOG differs from the folder of NATIVE_LOGGING (ignoring case),
// the four log files at NATIVE_LOGGING are deleted; otherwise that folder is
// deleted with everything in it. A folder that is a drive or share root, or
// a system or profile folder (or one holding such a folder), is never
// deleted whole: only the four log files go. Does nothing while
// NATIVE_LOGGING is empty or "FALSE".
void CleanUpForeignLog(const NativeHost& host, platform::Platform& platform);

}  // namespace kestrawl::engine::native
