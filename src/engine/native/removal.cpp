#include "engine/native/removal.h"

#include <algorithm>
#include <limits>

#include "base/comma_list.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_log.h"
#include "engine/native/undo_kinds.h"

namespace kestrawl::engine::native {

namespace {

namespace fs = platform;

constexpr const char* kProgressSource = "Native Progress";
constexpr const char* kDefaultBitness = "Win32";

struct UndoKindRow {
  const char* kind;
  UndoResult (*undo)(UndoStep&, const UndoData&);
};

constexpr UndoKindRow kUndoKinds[] = {
    {"Delete Registry", UndoDeleteRegistry},
    {"Delete File", UndoDeleteFile},
    {"Unshare File", UndoUnshareFile},
    {"Unshare Self Registering File", UndoUnshareSelfRegisteringFile},
    {"Unregister File", UndoUnregisterFile},
    {"Remove Assembly", UndoRemoveAssembly},
    {"Delete Service", UndoDeleteService},
    {"Delete ODBC Driver", UndoDeleteOdbcDriver},
    {"Remove ODBC DSN", UndoRemoveOdbcDsn},
    {"Delete Environment", UndoDeleteEnvironment},
    {"Remove INI Entry", UndoRemoveIniEntry},
    {"Delete Folder", UndoDeleteFolder},
};

const UndoKindRow* FindUndoKind(std::string_view kind) {
  for (const UndoKindRow& row : kUndoKinds)
    if (kind == row.kind) return &row;
  return nullptr;
}

// A weight line: a decimal 64-bit integer. Anything else (and a negative
// number) weighs nothing, so a damaged line cannot push the bar backwards.
int64_t WeightOf(std::string_view line) {
  const int64_t value = base::ParseInteger<int64_t>(line, {.blanks = base::Blanks::kAround}).value_or(0);
  return value < 0 ? 0 : value;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

// Appends from's entries when its four lists line up (a half-written flush
// may leave them uneven; such lists cannot be paired up safely).
void Append(PendingUndo& to, const PendingUndo& from) {
  const size_t n = from.elements.size();
  if (from.data.size() != n || from.weights.size() != n || from.bitness.size() != n) return;
  to.elements.insert(to.elements.end(), from.elements.begin(), from.elements.end());
  to.data.insert(to.data.end(), from.data.begin(), from.data.end());
  to.weights.insert(to.weights.end(), from.weights.begin(), from.weights.end());
  to.bitness.insert(to.bitness.end(), from.bitness.begin(), from.bitness.end());
}

void DropLast(PendingUndo& entries, size_t count) {
  for (std::vector<std::string>* list : {&entries.elements, &entries.data, &entries.weights, &entries.bitness})
    list->resize(list->size() - std::min(count, list->size()));
}

// What the walk changes in the run, put back however it ends.
class RunSettingsScope {
 public:
  RunSettingsScope(NativeRun& run, bool uninstall)
      : run_(run),
        bitness_(run.engine_bitness),
        total_(run.state.progress_total),
        progress_(run.SettingText("NATIVE_PROGRESS")),
        rollback_(run.rollback) {
    run.rollback = !uninstall;
  }
  ~RunSettingsScope() {
    run_.ChangeSetting("NATIVE_PROGRESS", progress_, kProgressSource);
    run_.engine_bitness = bitness_;
    run_.state.progress_total = total_;
    run_.rollback = rollback_;
  }
  RunSettingsScope(const RunSettingsScope&) = delete;
  RunSettingsScope& operator=(const RunSettingsScope&) = delete;

 private:
  NativeRun& run_;
  std::string bitness_;
  int64_t total_;
  std::string progress_;
  bool rollback_;
};

// Applies the entry's undo kind. An unknown kind is shown as a bad record
// (the user may stop there); a blank line is passed over.
UndoResult UndoEntry(UndoStep& step, const std::string& kind, const std::string& data_line) {
  if (base::Trim(kind).empty()) return UndoResult::kDone;
  const UndoKindRow* row = FindUndoKind(kind);
  if (row == nullptr)
    return step.run.RejectRecord("Unknown change log entry: " + kind + " " + data_line) ? UndoResult::kDone
                                                                                      : UndoResult::kStop;
  return row->undo(step, UnwrapUndoData(kind, data_line));
}

// Walks entries from the last down to `first`. Returns the index of the last
// entry fully processed (entries.size() when none was).
size_t Walk(NativeRun& run, bool uninstall, const PendingUndo& entries, size_t first, int* result) {
  size_t next = entries.size();
  while (next > first) {
    // An abandoned thread changes nothing more.
    if (run.Abandoned()) {
      *result = 0;
      break;
    }
    const size_t i = next - 1;
    const std::string& kind = entries.elements[i];
    run.Trace("        <" + kind + ">");
    run.engine_bitness = entries.bitness[i].empty() ? kDefaultBitness : entries.bitness[i];
    run.Trace("        < " + base::JoinCommaText(base::SplitCommaText(entries.data[i])) + " >");
    UndoStep step(run, uninstall, WeightOf(entries.weights[i]));
    const UndoResult outcome = UndoEntry(step, kind, entries.data[i]);
    run.Trace("        </" + kind + ">");
    if (outcome == UndoResult::kStop || (uninstall && step.terminated)) {
      *result = 0;
      break;
    }
    next = i;
  }
  return next;
}

// A folder that must never be deleted whole: not absolute, a drive or share
// root, or a special folder of the machine or one of their parents.
bool IsProtectedFolder(fs::Platform& platform, const std::string& folder) {
  if (!base::IsAbsolutePath(folder)) return true;
  const std::string path = base::ExcludeTrailingBackslash(base::NormalizeWindowsPath(folder));
  if (path.size() <= 2) return true;  // "C:"
  if (path.rfind("\\\\", 0) == 0) {
    // "\\server\share" and above.
    const std::vector<std::string> parts = base::Split(std::string_view(path).substr(2), '\\');
    if (parts.size() <= 2) return true;
  } else if (path.find('\\') == std::string::npos) {
    return true;
  }
  fs::System& system = platform.System();
  std::vector<std::string> guarded = {system.WindowsFolder(), system.TempFolder()};
  for (const int csidl :
       {fs::csidl::kWindows, fs::csidl::kSystem, fs::csidl::kSystemX86, fs::csidl::kProgramFiles,
        fs::csidl::kProgramFilesX86, fs::csidl::kProgramFilesCommon, fs::csidl::kProgramFilesCommonX86,
        fs::csidl::kCommonAppData, fs::csidl::kAppData, fs::csidl::kLocalAppData, fs::csidl::kProfile,
        fs::csidl::kPersonal, fs::csidl::kDesktopDirectory, fs::csidl::kCommonDesktopDirectory,
        fs::csidl::kCommonDocuments, fs::csidl::kStartMenu, fs::csidl::kCommonStartMenu, fs::csidl::kPrograms,
        fs::csidl::kCommonPrograms, fs::csidl::kFonts}) {
    std::string found;
    if (system.SpecialFolder(csidl, &found) == fs::err::kSuccess) guarded.push_back(found);
  }
  const std::string with_slash = path + "\\";
  for (const std::string& entry : guarded) {
    if (entry.empty()) continue;
    const std::string other = base::ExcludeTrailingBackslash(base::NormalizeWindowsPath(entry));
    if (base::EqualsNoCase(other, path) || base::StartsWithNoCase(other, with_slash)) return true;
  }
  return false;
}

// A removal that cannot start: the native engine result -1 with the reason
// as its error message (the caller's LASTERROR).
int FailRemoval(NativeRun& run, const std::string& damage) {
  run.state.error_message = "The product cannot be removed: " + damage + ".";
  run.Trace("        < " + run.state.error_message + " >");
  return -1;
}

}  // namespace

bool UndoStep::Report(const std::string& text, int64_t units) {
  if (run.Report(text, units)) return true;
  terminated = true;
  return !uninstall;
}

int RunRemoval(NativeRun& run, bool uninstall) {
  return RunRemoval(run, uninstall, ResolveLogPrefix(run.host, run.platform().Files()));
}

int RunRemoval(NativeRun& run, bool uninstall, const std::string& prefix) {
  fs::FileSystem& files = run.platform().Files();

  // 1-2. Pending entries go to the log first; the walk reads the log whole.
  // The pending entries are the run's: an abandoned thread leaves them be.
  // A removal that read a damaged log in part would report success and
  // leave the rest installed with nothing left to remove it: it fails
  // instead, before the flush could paper over a missing file.
  if (uninstall) {
    if (const std::string damage = LogDamage(files, prefix); !damage.empty()) return FailRemoval(run, damage);
  }
  std::string created_folder;
  bool flushed = false;
  PendingUndo entries;
  size_t on_disk = 0;
  size_t first = 0;
  bool unreadable = false;
  const bool linked = run.WithRun([&] {
    flushed = Flush(files, run.state, prefix, &created_folder) == fs::err::kSuccess;
    if (!ReadLog(files, prefix, &entries)) {
      unreadable = uninstall && flushed && CheckOrCreateLogFiles(files, prefix, false);
      entries = PendingUndo{};
    }
    // Entries that could not be written are still undone, from memory.
    on_disk = entries.size();
    if (!flushed) Append(entries, run.state.pending);
    // A rollback undoes what this run changed, nothing older: the entries
    // from where this run began appending to the log.
    if (!uninstall) {
      const auto mark = run.state.log_marks.find(base::AsciiUpper(prefix));
      first = std::min(mark != run.state.log_marks.end() ? mark->second : on_disk, on_disk);
    }
  });
  if (!linked) return 0;
  if (unreadable) return FailRemoval(run, "the change log at " + prefix + " cannot be read");

  int64_t total = 0;
  for (size_t i = first; i < entries.size(); ++i) total = SaturatingAdd(total, WeightOf(entries.weights[i]));

  int result = 1;
  {
    // 3. The bar runs over the log's weights (backwards in a rollback).
    RunSettingsScope scope(run, uninstall);
    run.ChangeSetting("NATIVE_PROGRESS", "0", kProgressSource);
    run.state.progress_total = total;
    // 4-5.
    const size_t next = Walk(run, uninstall, entries, first, &result);
    run.WithRun([&] {
      if (!flushed && next < entries.size())
        DropLast(run.state.pending, entries.size() - std::max(next, on_disk));
      // 6. A log this walk brought into being goes again with its folder.
      if (!created_folder.empty()) {
        DeleteLogs(files, prefix, true);
        run.state.log_marks.erase(base::AsciiUpper(prefix));
      } else if (!uninstall && next < on_disk) {
        // The log keeps describing what is installed: the entries undone
        // leave it (those an abort left in place stay).
        if (CutLog(files, prefix, next) != fs::err::kSuccess)
          run.Trace("        < The change log could not be cut back: " + prefix + " >");
      }
      // A rollback that went through leaves nothing for a later run to undo.
      if (!uninstall && result == 1) CloseJournals(files, run.state);
    });
  }
  return result;
}

int RollBackInterruptedRun(NativeRun& run, const std::string& prefix, const InterruptedRun& journal) {
  fs::FileSystem& files = run.platform().Files();
  run.state.pending = journal.unflushed;
  run.state.log_marks[base::AsciiUpper(prefix)] = journal.mark;
  run.rollback = true;
  const int result = RunRemoval(run, false, prefix);
  if (result != 1) return result;
  if (journal.new_log)
    DeleteLogs(files, prefix, false);
  else
    DeleteJournal(files, prefix);
  return result;
}

void CleanUpForeignLog(const NativeHost& host, platform::Platform& platform) {
  const std::string prefix = host.Setting("NATIVE_LOGGING");
  if (prefix.empty() || base::EqualsNoCase(prefix, "FALSE")) return;
  const std::string folder = base::ExtractFilePath(prefix);
  if (folder.empty()) return;
  const std::string old_folder = base::ExtractFilePath(host.Setting("NATIVE_OLDLOG"));
  fs::FileSystem& files = platform.Files();
  const bool same_folder =
      !old_folder.empty() && base::EqualsNoCase(base::IncludeTrailingBackslash(base::NormalizeWindowsPath(folder)),
                                                base::IncludeTrailingBackslash(base::NormalizeWindowsPath(old_folder)));
  if (!same_folder || IsProtectedFolder(platform, folder)) {
    DeleteLogs(files, prefix, false);
    return;
  }
  platform::IgnoreError(files.DeleteTree(base::ExcludeTrailingBackslash(folder)));
}

}  // namespace kestrawl::engine::native
