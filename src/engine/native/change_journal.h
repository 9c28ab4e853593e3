// The change journal: the undo entries of a run written to disk as they are
// made, so that a run killed at any moment leaves behind what it changed.
//
// The four change-log files only grow at a flush (the end of an
// installation, a switch of the log location, a rollback). Between flushes
// each undo entry also goes, the moment it is logged and before the change it
// undoes is made, to one more file beside them:
//   prefix + ".native.journal.log"
// UTF-8 text, lines ending with CRLF, each line a comma list:
//   journal,1,<mark>,<new log>,<first installation>   the first line
//   +,<element>,<data>,<weight>,<bitness>              an undo entry
//   -                                                  drops the last entry
//   flushed                                            entries so far are in the log
// <mark> is the number of entries the log held before this run added any;
// <new log> ("TRUE"/"FALSE") that the four files did not exist then;
// <first installation> that the run was not a maintenance run.
// A line without its CRLF was cut short by a kill and is ignored: its
// change was never started. A run that ends, completes an installation or
// rolls back deletes its journal; a journal found by a later run belongs
// to a run that was killed, and that run's changes are rolled back from it.
#pragma once

#include <cstddef>
#include <string>

#include "engine/native/change_log.h"
#include "engine/native/native_state.h"
#include "platform/file_system.h"

namespace kestrawl::engine::native {

inline constexpr const char* kJournalSuffix = ".native.journal.log";

// Writes an undo entry just appended to state.pending to the journal of the
// log in force (prefix), opening the journal first when this run has none
// there yet. A failed write is an error the change must not go on after.
platform::Win32Error JournalAppend(platform::FileSystem& files, NativeState& state, const std::string& prefix,
                                   bool first_installation, const UndoLines& entry);
// The last pending entry was dropped.
platform::Win32Error JournalDropLast(platform::FileSystem& files, NativeState& state);
// The pending entries were flushed to the log at prefix.
void JournalFlushed(platform::FileSystem& files, NativeState& state, const std::string& prefix);
// The run's changes are settled (installation completed, rolled back, or
// the run ended): its journals are deleted.
void CloseJournals(platform::FileSystem& files, NativeState& state);
// The folder the journal created for the log at prefix, once: a flush that
// follows reports it as the folder it created.
std::string TakeJournalFolder(NativeState& state, const std::string& prefix);

// What a killed run left in its journal.
struct InterruptedRun {
  size_t mark = 0;
  bool new_log = false;
  bool first_installation = false;
  // The entries it logged that never reached the four files.
  PendingUndo unflushed;
};
// Reads the journal at prefix. False when there is none (or it holds no
// complete first line: the run made no change).
bool ReadJournal(platform::FileSystem& files, const std::string& prefix, InterruptedRun* run);
void DeleteJournal(platform::FileSystem& files, const std::string& prefix);

}  // namespace kestrawl::engine::native
