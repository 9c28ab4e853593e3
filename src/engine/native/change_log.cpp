/*
 * Keeps the native engine's undo log. Each change becomes an undo entry (kind, comma data, weight,
 * bitness) that waits in NativeState's pending lists until Flush appends it to the four parallel
 * files at a log prefix. ComposeUndo probes the registry or file system, so a "Write Registry" or
 * "Create Folder" entry also names each key or folder that did not exist yet. The other functions
 * read, check, rewrite, cut and delete the four files as one set. ListOf ties each file suffix to
 * the pending list of the same index, which keeps lists and files line-aligned.
 */
#include "engine/native/change_log.h"

#include <array>

#include "base/comma_list.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_journal.h"
#include "platform/errors.h"

namespace kestrawl::engine::native {

namespace fs = platform;

namespace {

// Order matters: index i here must match case i of ListOf, because every loop pairs a suffix with
// the list of the same index.
constexpr std::array<const char*, 4> kSuffixes = {kElementsSuffix, kDataSuffix, kWeightSuffix,
                                                  kBitnessSuffix};
// UTF-8 byte-order mark. WriteLog starts each rewritten file with it, and CutLog steps over it
// before counting lines.
constexpr const char* kBom = "\xEF\xBB\xBF";

// One row of the change-to-undo table: the change name, the undo kind logged for it, and the
// weight of one entry (for "Write Registry" and "Create Folder", of each key or folder listed).
struct UndoRow {
  const char* change;
  const char* undo;
  int64_t weight;
};

constexpr UndoRow kUndoRows[] = {
    {"Write Registry", "Delete Registry", 512},
    {"Create File", "Delete File", 1024},
    {"Register File", "Unregister File", 102400},
    {"Share File", "Unshare File", 512},
    {"Share Self Registering File", "Unshare Self Registering File", 102912},
    {"Install Assembly", "Remove Assembly", 102400},
    {"Create Service", "Delete Service", 5120},
    {"Install ODBC Driver", "Delete ODBC Driver", 10240},
    {"Set Environment", "Delete Environment", 1024},
    {"Edit INI File", "Remove INI Entry", 10240},
    {"Create ODBC DSN", "Remove ODBC DSN", 5120},
    {"Create Folder", "Delete Folder", 1024},
};

// Case-sensitive linear search on the exact change name. A name without a row gives nullptr, which
// UndoKindOf, UndoWeightOf and ComposeUndo treat as "not logged".
const UndoRow* FindRow(std::string_view change) {
  for (const auto& row : kUndoRows)
    if (change == row.change) return &row;
  return nullptr;
}

// The path up to its last backslash (without it); the path itself when it
// has none.
std::string ParentOf(const std::string& path) {
  // For example "C:\App\Sub" gives "C:\App". "C:" has no backslash and comes back unchanged, which
  // ends the parent walks in ComposeUndo.
  const size_t pos = path.rfind('\\');
  return pos == std::string::npos ? path : path.substr(0, pos);
}

// The undo kinds whose data line may hold a comma list wrapped as a single item; UnwrapUndoData
// splits only these further.
bool IsNestedKind(std::string_view undo_kind) {
  return undo_kind == "Delete Registry" || undo_kind == "Delete ODBC Driver" ||
         undo_kind == "Delete Environment" || undo_kind == "Remove INI Entry" ||
         undo_kind == "Remove ODBC DSN";
}

// Any index from 3 up maps to bitness, so callers keep i below kSuffixes.size().
std::vector<std::string>* ListOf(PendingUndo& entries, size_t i) {
  switch (i) {
    case 0: return &entries.elements;
    case 1: return &entries.data;
    case 2: return &entries.weights;
    default: return &entries.bitness;
  }
}

}  // namespace

std::string UndoKindOf(std::string_view change) {
  const UndoRow* row = FindRow(change);
  return row ? row->undo : "";
}

int64_t UndoWeightOf(std::string_view change) {
  const UndoRow* row = FindRow(change);
  return row ? row->weight : 0;
}

std::string RootHandleText(platform::RegRoot root) {
  switch (root) {
    case platform::RegRoot::kClassesRoot: return "-2147483648";
    case platform::RegRoot::kCurrentUser: return "-2147483647";
    case platform::RegRoot::kLocalMachine: return "-2147483646";
    case platform::RegRoot::kUsers: return "-2147483645";
    case platform::RegRoot::kCurrentConfig: return "-2147483643";
  }
  // Reached only for a root value outside the five cases, which is written as the current-user
  // handle text.
  return "-2147483647";
}

bool RootFromHandleText(std::string_view text, platform::RegRoot* root) {
  // Non-numeric text returns false and leaves *root untouched, so callers keep their default.
  const std::optional<int64_t> handle = base::ParseInteger<int64_t>(text);
  if (!handle) return false;
  int64_t value = *handle;
  // Handles may be written signed or as their unsigned 32-bit value.
  if (value > 0) value -= 4294967296LL;
  // After folding, "2147483650" becomes -2147483646 and maps to local machine, the same as
  // "-2147483646". Zero, and any value not among the five, fails.
  switch (value) {
    case -2147483648LL: *root = platform::RegRoot::kClassesRoot; return true;
    case -2147483647LL: *root = platform::RegRoot::kCurrentUser; return true;
    case -2147483646LL: *root = platform::RegRoot::kLocalMachine; return true;
    case -2147483645LL: *root = platform::RegRoot::kUsers; return true;
    case -2147483643LL: *root = platform::RegRoot::kCurrentConfig; return true;
    default: return false;
  }
}

platform::RegView ViewOfBitness(const platform::MachineFacts& facts, const std::string& bitness) {
  // A 32-bit system has a single view. Otherwise only "Win32" picks the 32-bit view, and any other
  // bitness text, empty included, picks the 64-bit one.
  if (!facts.os64) return platform::RegView::kDefault;
  return bitness == "Win32" ? platform::RegView::k32 : platform::RegView::k64;
}

// Only the word FALSE turns logging off; an empty or any other setting leaves it on.
bool LoggingOff(const NativeHost& host) { return base::EqualsNoCase(host.Setting("NATIVE_LOGGING"), "FALSE"); }

bool ComposeUndo(const NativeHost& host, platform::Platform& platform, const std::string& bitness,
                 std::string_view change, const std::string& data_text, UndoLines* entry) {
  // Nothing is composed when logging is off or the change has no undo row, so callers may call
  // this for every change.
  if (LoggingOff(host)) return false;
  const UndoRow* row = FindRow(change);
  if (row == nullptr) return false;
  std::vector<std::string> data;
  int64_t weight = 0;
  if (change == "Write Registry") {
    // Padded to at least three items so the root text, key and value name read as "" when the data
    // is short; items past the third are dropped.
    std::vector<std::string> items = base::SplitCommaText(data_text);
    items.resize(std::max<size_t>(items.size(), 3));
    data = {items[0], items[1], items[2]};
    weight = row->weight;
    const size_t bar = items[0].find('|');
    // Root stays current user when the text before "|" is not a known handle; the machine part
    // after "|" plays no part in the probe.
    platform::RegRoot root = platform::RegRoot::kCurrentUser;
    RootFromHandleText(items[0].substr(0, bar), &root);
    const platform::RegView view = ViewOfBitness(platform.System().Facts(), bitness);
    std::string key = base::ExcludeTrailingBackslash(items[1]);
    // Walks up from the key, adding each key that does not exist in the chosen view, deepest
    // first, with one more row weight each. With only "Software" existing, key "Software\A\B"
    // gives root, key, name, "Software\A\B", "Software\A" and weight 512+512+512 = 1536. Any probe
    // result other than success counts as missing.
    while (!key.empty() && platform.Registry().KeyExists(root, key, view) != platform::err::kSuccess) {
      data.push_back(key);
      weight += row->weight;
      const std::string parent = ParentOf(key);
      if (parent == key) break;
      key = parent;
    }
  } else if (change == "Create Folder") {
    // Same walk for folders. With "C:\" existing and "C:\App" missing, "C:\App\Sub\" logs
    // "C:\App\Sub", "C:\App" with weight 2048. When "C:\App" exists, it logs "C:\App\Sub" with
    // weight 1024.
    std::string folder = base::ExcludeTrailingBackslash(data_text);
    while (!folder.empty() && !platform.Files().FolderExists(folder)) {
      data.push_back(folder);
      weight += row->weight;
      const std::string parent = ParentOf(folder);
      if (parent == folder) break;
      folder = parent;
    }
    // A folder that already exists leaves nothing to undo, so no entry is made.
    if (data.empty()) return false;
  } else {
    // Every other kind logs its data text as one item with the row's fixed weight.
    data = {data_text};
    weight = row->weight;
  }
  *entry = {row->undo, base::JoinCommaText(data), std::to_string(weight), bitness};
  return true;
}

// Pushes one line onto each of the four lists together, keeping them the same length.
void AppendUndo(NativeState& state, const UndoLines& entry) {
  PendingUndo& pending = state.pending;
  pending.elements.push_back(entry.element);
  pending.data.push_back(entry.data);
  pending.weights.push_back(entry.weight);
  pending.bitness.push_back(entry.bitness);
}

// Returns whether an entry was appended. The machine is probed here, at the moment of the change.
bool LogUndo(const NativeHost& host, platform::Platform& platform, NativeState& state, const std::string& bitness,
             std::string_view change, const std::string& data_text) {
  UndoLines entry;
  if (!ComposeUndo(host, platform, bitness, change, data_text, &entry)) return false;
  AppendUndo(state, entry);
  return true;
}

void DropLastUndo(const NativeHost& host, NativeState& state) {
  if (LoggingOff(host)) return;
  PendingUndo& pending = state.pending;
  // Each list is popped on its own; an empty list is skipped.
  for (size_t i = 0; i < 4; ++i) {
    std::vector<std::string>* list = ListOf(pending, i);
    if (!list->empty()) list->pop_back();
  }
}

// No separator is added between the cache folder and the instance code.
std::string DefaultLogPrefix(const NativeHost& host) { return host.CacheFolder() + host.InstanceCode(); }

std::string ResolveLogPrefix(fs::FileSystem& files, const std::string& native_logging,
                             const std::string& default_prefix) {
  // The setting is used only when it is neither empty nor FALSE, its folder exists, and all four
  // files already exist there (create is false). A partial or absent log falls back to the default
  // prefix.
  if (!native_logging.empty() && !base::EqualsNoCase(native_logging, "FALSE")) {
    const std::string folder = base::ExtractFilePath(native_logging);
    if (!folder.empty() && files.FolderExists(folder) && CheckOrCreateLogFiles(files, native_logging, false))
      return native_logging;
  }
  return default_prefix;
}

std::string ResolveLogPrefix(const NativeHost& host, fs::FileSystem& files) {
  return ResolveLogPrefix(files, host.Setting("NATIVE_LOGGING"), DefaultLogPrefix(host));
}

fs::Win32Error Flush(fs::FileSystem& files, NativeState& state, const std::string& prefix,
                     std::string* created_folder) {
  // Cleared first so the caller sees "" on every early return.
  if (created_folder) created_folder->clear();
  const std::string folder = base::ExtractFilePath(prefix);
  if (folder.empty()) return fs::err::kPathNotFound;
  if (!files.FolderExists(folder)) {
    // With nothing pending, a missing folder is not created and the call succeeds without touching
    // the disk.
    if (state.pending.empty()) return fs::err::kSuccess;
    if (fs::Win32Error err = files.CreateFolderTree(folder); err != fs::err::kSuccess) return err;
    if (created_folder) *created_folder = folder;
  } else {
    // The journal of this run's first entry made the folder: the first
    // flush that follows is the one that brought the log into being.
    std::string made_by_journal = TakeJournalFolder(state, prefix);
    if (created_folder) *created_folder = std::move(made_by_journal);
  }
  if (!state.pending.empty()) {
    // The first entries of this run at this log: remember where they begin
    // (again when the log was deleted meanwhile).
    const std::string key = base::AsciiUpper(prefix);
    // log_marks is keyed by the upper-cased prefix, so prefixes differing only in case share one
    // mark. The mark is the number of entries already in the log before this run's first flush
    // there, or 0 when it cannot be read.
    if (!state.log_marks.contains(key) || !files.FileExists(prefix + kElementsSuffix)) {
      PendingUndo existing;
      state.log_marks[key] = ReadLog(files, prefix, &existing) ? existing.size() : 0;
    }
  }
  // Lines are appended with CR LF and no byte-order mark. A list is cleared only after its own
  // file was written.
  for (size_t i = 0; i < kSuffixes.size(); ++i) {
    std::vector<std::string>* list = ListOf(state.pending, i);
    std::string text;
    for (const std::string& line : *list) text += line + "\r\n";
    std::unique_ptr<fs::File> file;
    fs::Win32Error err = files.Open(prefix + kSuffixes[i], fs::OpenMode::kAppend, fs::ShareMode::kShared, &file);
    if (err == fs::err::kSuccess && !text.empty()) err = file->Write(text.data(), text.size());
    if (err != fs::err::kSuccess) return err;
    list->clear();
  }
  // Called only after all four files were written.
  JournalFlushed(files, state, prefix);
  return fs::err::kSuccess;
}

bool CheckOrCreateLogFiles(fs::FileSystem& files, const std::string& prefix, bool create) {
  const std::string folder = base::ExtractFilePath(prefix);
  if (folder.empty() || base::ExtractFileName(prefix).empty()) return false;
  // All four files present is success whatever create says. With create, only a prefix where none
  // exists is set up, so a partial log is never filled in.
  size_t present = 0;
  for (const char* suffix : kSuffixes)
    if (files.FileExists(prefix + suffix)) ++present;
  if (present == kSuffixes.size()) return true;
  if (!create || present != 0) return false;
  if (files.CreateFolderTree(folder) != fs::err::kSuccess) return false;
  for (const char* suffix : kSuffixes) {
    // If any empty file cannot be written, all four are deleted again with errors ignored, so a
    // failed create leaves no partial set.
    if (files.WriteWholeFile(prefix + suffix, "") != fs::err::kSuccess) {
      for (const char* created : kSuffixes) platform::IgnoreError(files.DeleteFile(prefix + created));
      return false;
    }
  }
  return true;
}

bool ReadLog(fs::FileSystem& files, const std::string& prefix, PendingUndo* entries) {
  *entries = PendingUndo{};
  std::array<std::vector<std::string>, 4> lists;
  // Starts at SIZE_MAX so the first file sets the count. Every list is then cut to the shortest:
  // files of 5, 5, 4 and 5 lines give 4 entries.
  size_t count = SIZE_MAX;
  for (size_t i = 0; i < kSuffixes.size(); ++i) {
    std::string text;
    // One unreadable file fails the whole read; *entries has already been reset to empty.
    if (files.ReadWholeFile(prefix + kSuffixes[i], &text) != fs::err::kSuccess) return false;
    lists[i] = base::TextLines(text);
    count = std::min(count, lists[i].size());
  }
  for (size_t i = 0; i < lists.size(); ++i) {
    lists[i].resize(count);
    *ListOf(*entries, i) = std::move(lists[i]);
  }
  return true;
}

std::string LogDamage(fs::FileSystem& files, const std::string& prefix) {
  size_t present = 0;
  for (const char* suffix : kSuffixes)
    if (files.FileExists(prefix + suffix)) ++present;
  // No file at all is not damage, since nothing was logged there.
  if (present == 0) return "";
  size_t first_count = 0;
  for (size_t i = 0; i < kSuffixes.size(); ++i) {
    const std::string path = prefix + kSuffixes[i];
    // Files are checked in suffix order, and the first problem found is the one reported.
    if (!files.FileExists(path)) return "the change log file " + path + " is missing";
    std::string text;
    if (fs::Win32Error err = files.ReadWholeFile(path, &text); err != fs::err::kSuccess)
      return "the change log file " + path + " cannot be read: " + fs::SystemMessage(err);
    const size_t count = base::TextLines(text).size();
    if (i == 0) first_count = count;
    // Each file's count is compared with the elements file's count.
    if (count != first_count)
      return "the change log files at " + prefix + " do not hold the same number of entries";
  }
  return "";
}

fs::Win32Error WriteLog(fs::FileSystem& files, const std::string& prefix, const PendingUndo& entries) {
  const std::string folder = base::ExtractFilePath(prefix);
  if (folder.empty()) return fs::err::kPathNotFound;
  if (fs::Win32Error err = files.CreateFolderTree(folder); err != fs::err::kSuccess) return err;
  // Copied because ListOf needs a non-const PendingUndo.
  PendingUndo copy = entries;
  for (size_t i = 0; i < kSuffixes.size(); ++i) {
    // Each file is replaced whole, starting with the byte-order mark, so its earlier content is
    // gone.
    std::string text = kBom;
    for (const std::string& line : *ListOf(copy, i)) text += line + "\r\n";
    if (fs::Win32Error err = files.WriteWholeFile(prefix + kSuffixes[i], text); err != fs::err::kSuccess)
      return err;
  }
  return fs::err::kSuccess;
}

fs::Win32Error CutLog(fs::FileSystem& files, const std::string& prefix, size_t count) {
  for (const char* suffix : kSuffixes) {
    std::string text;
    if (fs::Win32Error err = files.ReadWholeFile(prefix + suffix, &text); err != fs::err::kSuccess) return err;
    // Lines end at LF (CR LF as written); the same count as ReadLog's.
    size_t end = text.compare(0, 3, kBom) == 0 ? 3 : 0;
    // With count 2, "a\r\nb\r\nc\r\n" leaves end after "b\r\n" at byte 6, so the file keeps
    // "a\r\nb\r\n".
    for (size_t line = 0; line < count && end < text.size(); ++line) {
      const size_t lf = text.find('\n', end);
      end = lf == std::string::npos ? text.size() : lf + 1;
    }
    // A file with no more than count lines is left as it is.
    if (end >= text.size()) continue;
    text.resize(end);
    if (fs::Win32Error err = files.WriteWholeFile(prefix + suffix, text); err != fs::err::kSuccess) return err;
  }
  return fs::err::kSuccess;
}

void DeleteLogs(fs::FileSystem& files, const std::string& prefix, bool remove_folder) {
  for (const char* suffix : kSuffixes) {
    // Attributes are reset first so a read-only file can still be deleted. Every error here is
    // ignored, including a missing file.
    platform::IgnoreError(files.SetAttributes(prefix + suffix, fs::attr::kNormal));
    platform::IgnoreError(files.DeleteFile(prefix + suffix));
  }
  DeleteJournal(files, prefix);
  // The folder is taken from the prefix without its trailing backslash, after the files and the
  // journal are gone.
  if (remove_folder) platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(base::ExtractFilePath(prefix))));
}

bool LoadInstanceLogs(fs::FileSystem& files, NativeState& state, const std::string& prefix) {
  LoadedLog& loaded = state.instance_log;
  // Any earlier loaded log is discarded. loaded records whether the read worked, and
  // SaveInstanceLogs writes only then.
  loaded = LoadedLog{};
  loaded.prefix = prefix;
  loaded.loaded = ReadLog(files, loaded.prefix, &loaded.entries);
  return loaded.loaded;
}

fs::Win32Error SaveInstanceLogs(fs::FileSystem& files, NativeState& state) {
  LoadedLog& loaded = state.instance_log;
  // Saving with nothing loaded succeeds without writing.
  if (!loaded.loaded) return fs::err::kSuccess;
  const fs::Win32Error err = WriteLog(files, loaded.prefix, loaded.entries);
  // Reset whether or not the write worked, so a second call writes nothing.
  loaded = LoadedLog{};
  return err;
}

std::vector<std::string> UnwrapUndoData(std::string_view undo_kind, std::string_view data_line) {
  std::vector<std::string> items = base::SplitCommaText(data_line);
  // Kinds other than the nested ones return the first split as is.
  if (!IsNestedKind(undo_kind)) return items;
  // A one-item list is split again until it grows or stops changing. The equality check ends the
  // loop for an item that splitting leaves as it is.
  while (items.size() == 1) {
    std::vector<std::string> inner = base::SplitCommaText(items[0]);
    if (inner == items) break;
    items = std::move(inner);
  }
  return items;
}

}  // namespace kestrawl::engine::native
