#include "engine/native/change_journal.h"

#include <algorithm>
#include <utility>

#include "base/comma_list.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "platform/errors.h"

namespace kestrawl::engine::native {

namespace fs = platform;

namespace {

constexpr const char* kHeaderTag = "journal";
constexpr const char* kVersion = "1";
constexpr const char* kFlushedTag = "flushed";

// Appends a line to an existing journal (a journal that is gone is not
// made again without its first line).
fs::Win32Error AppendLine(fs::FileSystem& files, const std::string& path, const std::string& line) {
  std::unique_ptr<fs::File> file;
  if (fs::Win32Error err = files.Open(path, fs::OpenMode::kReadWrite, fs::ShareMode::kShared, &file);
      err != fs::err::kSuccess)
    return err;
  uint64_t size = 0;
  if (fs::Win32Error err = file->Size(&size); err != fs::err::kSuccess) return err;
  if (fs::Win32Error err = file->Seek(size); err != fs::err::kSuccess) return err;
  const std::string text = line + "\r\n";
  return file->Write(text.data(), text.size());
}

const char* BooleanText(bool value) { return value ? "TRUE" : "FALSE"; }

// Opens the journal of the log at prefix: the first line says where the log
// stood before this run's entries.
fs::Win32Error OpenJournal(fs::FileSystem& files, NativeState& state, const std::string& prefix,
                           bool first_installation) {
  JournalState& journal = state.journal;
  const std::string path = prefix + kJournalSuffix;
  const std::string folder = base::ExtractFilePath(prefix);
  if (folder.empty()) return fs::err::kPathNotFound;
  if (!files.FolderExists(folder)) {
    if (fs::Win32Error err = files.CreateFolderTree(folder); err != fs::err::kSuccess) return err;
    journal.created_folder = folder;
  }
  PendingUndo existing;
  const bool new_log = !CheckOrCreateLogFiles(files, prefix, false);
  const size_t mark = !new_log && ReadLog(files, prefix, &existing) ? existing.size() : 0;
  const std::string key = base::AsciiUpper(prefix);
  if (!state.log_marks.contains(key)) state.log_marks[key] = mark;
  const std::string header = base::JoinCommaText(
      {kHeaderTag, kVersion, std::to_string(mark), BooleanText(new_log), BooleanText(first_installation)});
  // A journal left from before (a run of this log that was not recovered)
  // is replaced: it cannot describe this run.
  if (fs::Win32Error err = files.WriteWholeFile(path, header + "\r\n"); err != fs::err::kSuccess) return err;
  journal.paths.push_back(path);
  journal.prefix = prefix;
  return fs::err::kSuccess;
}

}  // namespace

fs::Win32Error JournalAppend(fs::FileSystem& files, NativeState& state, const std::string& prefix,
                             bool first_installation, const UndoLines& entry) {
  JournalState& journal = state.journal;
  // A prefix without a folder names no log: nothing will be flushed there.
  if (base::ExtractFilePath(prefix).empty()) return fs::err::kSuccess;
  if (base::EqualsNoCase(journal.unavailable, prefix)) return fs::err::kSuccess;
  if (!base::EqualsNoCase(journal.prefix, prefix)) {
    // A journal that cannot be begun (its folder cannot be made) leaves the
    // run as it was without one: the flush of the log meets the same fault
    // and fails the installation then.
    if (fs::Win32Error err = OpenJournal(files, state, prefix, first_installation); err != fs::err::kSuccess) {
      journal.unavailable = prefix;
      journal.unavailable_error = err;
      return fs::err::kSuccess;
    }
  }
  const std::string line = base::JoinCommaText({"+", entry.element, entry.data, entry.weight, entry.bitness});
  const std::string path = prefix + kJournalSuffix;
  fs::Win32Error err = AppendLine(files, path, line);
  if (err != fs::err::kSuccess && !files.FileExists(path)) {
    // The log was deleted with its journal (a removal or rollback of this
    // run took it away): the next entries begin a new one.
    if (OpenJournal(files, state, prefix, first_installation) == fs::err::kSuccess) err = AppendLine(files, path, line);
  }
  return err;
}

fs::Win32Error JournalDropLast(fs::FileSystem& files, NativeState& state) {
  if (state.journal.prefix.empty()) return fs::err::kSuccess;
  return AppendLine(files, state.journal.prefix + kJournalSuffix, "-");
}

void JournalFlushed(fs::FileSystem& files, NativeState& state, const std::string& prefix) {
  if (!base::EqualsNoCase(state.journal.prefix, prefix)) return;
  // Should this line be lost, a recovery finds the entries both in the log
  // and in the journal; undoing a change twice is harmless.
  platform::IgnoreError(AppendLine(files, prefix + kJournalSuffix, kFlushedTag));
}

void CloseJournals(fs::FileSystem& files, NativeState& state) {
  for (const std::string& path : state.journal.paths) platform::IgnoreError(files.DeleteFile(path));
  // A log folder made for the journal alone goes with it.
  if (!state.journal.created_folder.empty())
    platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(state.journal.created_folder)));
  state.journal = JournalState{};
}

std::string TakeJournalFolder(NativeState& state, const std::string& prefix) {
  JournalState& journal = state.journal;
  if (journal.created_folder.empty() ||
      !base::EqualsNoCase(journal.created_folder, base::ExtractFilePath(prefix)))
    return "";
  return std::exchange(journal.created_folder, std::string());
}

bool ReadJournal(fs::FileSystem& files, const std::string& prefix, InterruptedRun* run) {
  *run = InterruptedRun{};
  std::string text;
  if (files.ReadWholeFile(prefix + kJournalSuffix, &text) != fs::err::kSuccess) return false;
  // Only lines that were written whole count.
  const size_t end = text.rfind("\r\n");
  if (end == std::string::npos) return false;
  text.resize(end + 2);
  const std::vector<std::string> lines = base::TextLines(text);
  if (lines.empty()) return false;
  const std::vector<std::string> header = base::SplitCommaText(lines[0]);
  if (header.size() < 5 || header[0] != kHeaderTag) return false;
  run->mark = base::ParseInteger<size_t>(header[2]).value_or(0);
  run->new_log = base::ToBoolean(header[3]);
  run->first_installation = base::ToBoolean(header[4]);
  PendingUndo& entries = run->unflushed;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == kFlushedTag) {
      entries = PendingUndo{};
    } else if (lines[i] == "-") {
      if (entries.empty()) continue;
      entries.elements.pop_back();
      entries.data.pop_back();
      entries.weights.pop_back();
      entries.bitness.pop_back();
    } else {
      std::vector<std::string> fields = base::SplitCommaText(lines[i]);
      if (fields.size() != 5 || fields[0] != "+") continue;
      entries.elements.push_back(fields[1]);
      entries.data.push_back(fields[2]);
      entries.weights.push_back(fields[3]);
      entries.bitness.push_back(fields[4]);
    }
  }
  return true;
}

void DeleteJournal(fs::FileSystem& files, const std::string& prefix) {
  platform::IgnoreError(files.DeleteFile(prefix + kJournalSuffix));
}

}  // namespace kestrawl::engine::native
