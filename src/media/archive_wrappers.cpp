/*
 * Wraps the archive library's list, extract, test, create and delete calls so that each returns
 * success plus an error text and lets no exception escape. Every call except listing builds a
 * CallContext, publishes it with a ContextScope, and passes the plain-function trampolines that
 * read it back, so the caller's std::function callbacks, or the defaults, reach the library.
 * Extraction and creation react to the library's "#1018" failure, the one answered by freeing
 * memory. Extraction retries once in process and then through the host's out-of-process hook.
 * Creation retries with the levels from PresetRetryLevels when its switches match a known preset.
 */
#include "media/archive_wrappers.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>

#include "base/text.h"
#include "media/compression_presets.h"

namespace kestrawl::media {
namespace {

// The library takes plain C function pointers, which cannot carry the
// caller's callbacks. Each wrapper call therefore publishes its context in
// a thread-local pointer for the duration of the library call; the library
// calls back on the calling thread only (zel.h), so the trampolines below
// always find the context of the call that is running on their thread.
struct CallContext {
  // Null when the caller gave no callbacks; each trampoline then answers with its default.
  const ArchiveCallbacks* callbacks = nullptr;
  // Loaded before each library call from the password argument, with an empty password giving
  // nullopt. The library's first password request gets it; any later request gets nothing.
  std::optional<std::string> one_shot_password;  // handed out once, then forgotten
  // Consulted by OverwriteTrampoline only when no overwrite callback is set: true skips files
  // already in the destination, false overwrites them.
  bool skip_existing = false;
};

// Null outside a wrapper call, so a trampoline that runs then finds no context and gives its
// default answer.
thread_local CallContext* t_context = nullptr;

// Installs a context for one scope and restores the previous pointer on exit. A nested wrapper
// call on the same thread, or an exception thrown through the scope, therefore leaves t_context at
// the outer call's context or back at null.
class ContextScope {
 public:
  explicit ContextScope(CallContext& context) : previous_(t_context) { t_context = &context; }
  ~ContextScope() { t_context = previous_; }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  CallContext* previous_;
};

const ArchiveCallbacks* Callbacks() { return t_context ? t_context->callbacks : nullptr; }

// Prefers the caller's password callback; otherwise it hands out the one-shot password. The
// one-shot password is reset after the move, because a moved-from optional still holds a value.
// The text is converted to UTF-16 and cut to 255 units, so at most 256 units are written,
// including the terminating zero. Returns 1 when a password was written and 0 when there is none.
int PasswordTrampoline(char16_t* buffer) {
  if (!t_context || !buffer) return 0;
  std::optional<std::string> password;
  if (const auto* cb = Callbacks(); cb && cb->password) {
    password = cb->password();
  } else {
    password = std::move(t_context->one_shot_password);
    t_context->one_shot_password.reset();
  }
  if (!password) return 0;
  const std::u16string text = base::Utf8ToUtf16(*password).substr(0, 255);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return 1;
}

// A false from the progress callback returns 0, which stops the library operation; without a
// callback the operation always continues.
int ProgressTrampoline(const char16_t* file, uint64_t done, uint64_t total) {
  const auto* cb = Callbacks();
  if (!cb || !cb->progress) return 1;
  return cb->progress(file ? base::Utf16ToUtf8(file) : std::string(), done, total) ? 1 : 0;
}

int OpenTrampoline(const char16_t* archive, uint32_t operation) {
  const auto* cb = Callbacks();
  if (!cb || !cb->open) return 1;
  return cb->open(archive ? base::Utf16ToUtf8(archive) : std::string(), operation) ? 1 : 0;
}

// All six arguments are ignored. Without an overwrite callback, skip_existing decides between
// skipping and overwriting.
int OverwriteTrampoline(const char16_t*, uint64_t, uint64_t, const char16_t*, uint64_t, uint64_t) {
  if (const auto* cb = Callbacks(); cb && cb->overwrite) return cb->overwrite();
  return t_context && t_context->skip_existing ? ZEL_OVERWRITE_SKIP : ZEL_OVERWRITE_ALL;
}

// Passing no function when there is no progress callback means the library makes no progress calls
// for that operation.
ZelProgressCallback ProgressFor(const ArchiveCallbacks* callbacks) {
  return callbacks && callbacks->progress ? &ProgressTrampoline : nullptr;
}

// Library failures read "#" plus the code, for example "#1018", which is the text the retry logic
// below compares against.
std::string LibraryError(const ArchiveLibrary& library) { return "#" + std::to_string(library.LastError()); }

// Throws when the host has no library; Guarded turns the throw into a false result with this
// message as the error text.
const ArchiveLibrary& LibraryOf(const ArchiveHost& host) {
  if (!host.library) throw std::runtime_error("The archive library is not loaded.");
  return *host.library;
}

// Gives freed memory back to the system before a memory-hungry retry.
void TrimWorkingSet() { malloc_trim(0); }

// Turns any std::exception into a false result with the exception's message in error. An operation
// that returns normally keeps its own result and its own error text.
template <typename F>
bool Guarded(std::string& error, F&& operation) {
  try {
    return operation();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::vector<std::string> CollapseAll(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(CollapseAllFilesPattern(n));
  return out;
}

// Appends only the item names, after any names already present. A failed listing stores the
// library's code as "#code" in error.
bool ListNames(const ArchiveLibrary& library, const std::string& archive, const std::string& password,
               ZelPasswordCallback password_callback, std::string& error, std::vector<std::string>& names) {
  std::vector<ListedArchiveItem> items;
  if (!library.List(archive, password, password_callback, items)) {
    error = LibraryError(library);
    return false;
  }
  for (auto& item : items) names.push_back(std::move(item.name));
  return true;
}

// An empty password means nothing is handed out through the one-shot path.
std::optional<std::string> OneShot(const std::string& password) {
  return password.empty() ? std::nullopt : std::optional<std::string>(password);
}

}  // namespace

// A first pass over case-folded names finds whether there are duplicates, so a list without them
// comes back unchanged and in order. Otherwise the list is walked backwards and the first spelling
// met of each name is kept: {"A", "b", "a"} gives {"a", "b"}.
std::vector<std::string> RemoveDuplicateNames(const std::vector<std::string>& names) {
  std::unordered_set<std::string> seen;
  bool duplicates = false;
  for (const auto& n : names) duplicates |= !seen.insert(base::CaseFold(n)).second;
  if (!duplicates) return names;
  seen.clear();
  std::vector<std::string> distinct;
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (seen.insert(base::CaseFold(*it)).second) distinct.push_back(*it);
  return distinct;
}

// After each replacement the search resumes one character past the "*" left behind: "C:\src\*.*"
// becomes "C:\src\*".
std::string CollapseAllFilesPattern(const std::string& name) {
  std::string out = name;
  for (size_t at = out.find("*.*"); at != std::string::npos; at = out.find("*.*", at + 1))
    out.replace(at, 3, "*");
  return out;
}

// A path already ending in either separator is returned unchanged. A forward slash is added only
// when the path has forward slashes and no backslash: "/tmp/out" gives "/tmp/out/". "C:\out" or a
// mixed path gets a backslash, and an empty path gives "\".
std::string WithTrailingSeparator(const std::string& path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  const bool forward = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
  return path + (forward ? '/' : '\\');
}

// Clears both outputs first, then lists without a context or password callback, so only the given
// password is ever offered.
bool ListArchive(const ArchiveHost& host, const std::string& archive, const std::string& password,
                 std::string& error, std::vector<std::string>& names) {
  error.clear();
  names.clear();
  return Guarded(error, [&] { return ListNames(LibraryOf(host), archive, password, nullptr, error, names); });
}

bool ExtractArchive(const ArchiveHost& host, const std::string& archive, const std::string& password,
                    const std::string& destination, std::string& error,
                    const std::vector<std::string>* items, const ArchiveCallbacks* callbacks,
                    bool skip_existing, bool flat) {
  error.clear();
  return Guarded(error, [&] {
    const ArchiveLibrary& library = LibraryOf(host);
    const std::string dest = WithTrailingSeparator(destination);
    CallContext context;
    context.callbacks = callbacks;
    context.skip_existing = skip_existing;
    ContextScope scope(context);
    // Without an item list, the archive is listed first with the password trampoline, and the
    // names found become the items to extract.
    std::vector<std::string> all;
    if (!items) {
      context.one_shot_password = OneShot(password);
      if (!ListNames(library, archive, password, &PasswordTrampoline, error, all)) return false;
      items = &all;
    }
    // Reloads the one-shot password on each attempt, because the listing or an earlier attempt may
    // have used it up. Folders are kept unless flat is set.
    auto attempt = [&] {
      context.one_shot_password = OneShot(password);
      const bool ok = library.Extract(archive, dest, items, !flat, password, &PasswordTrampoline,
                                      ProgressFor(callbacks), &OpenTrampoline, &OverwriteTrampoline);
      error = ok ? std::string() : LibraryError(library);
      return ok;
    };
    if (attempt()) return true;
    // Only "#1018" leads on. The first retry comes after freed memory is given back to the system;
    // the second goes through the host's out-of-process hook, when one is set.
    if (error != "#1018") return false;
    TrimWorkingSet();
    if (attempt()) return true;
    if (error != "#1018" || !host.out_of_process_extract) return false;
    // items is non-null at this point, so the request always carries an explicit list: the listed
    // names when the caller gave none.
    OutOfProcessExtractRequest request{archive, password, dest, flat, skip_existing, *items};
    return host.out_of_process_extract(request, error);
  });
}

bool TestArchive(const ArchiveHost& host, const std::string& archive, const std::string& password,
                 std::string& error, const ArchiveCallbacks* callbacks) {
  error.clear();
  return Guarded(error, [&] {
    const ArchiveLibrary& library = LibraryOf(host);
    CallContext context;
    context.callbacks = callbacks;
    context.one_shot_password = OneShot(password);
    ContextScope scope(context);
    if (library.Test(archive, password, &PasswordTrampoline, ProgressFor(callbacks))) return true;
    error = LibraryError(library);
    return false;
  });
}

bool CreateArchive(const ArchiveHost& host, const std::string& archive, const std::string& password,
                   const std::string& switches, const ArchiveCallbacks* callbacks,
                   const std::vector<std::string>& first, const std::vector<std::string>& second,
                   std::string& error, uint32_t update_mode, uint32_t kind) {
  error.clear();
  return Guarded(error, [&] {
    const ArchiveLibrary& library = LibraryOf(host);
    // Duplicates are removed before "*.*" is collapsed, so "dir\*" and "dir\*.*" both survive as
    // separate "dir\*" entries.
    const std::vector<std::string> first_names = CollapseAll(RemoveDuplicateNames(first));
    const std::vector<std::string> second_names = CollapseAll(RemoveDuplicateNames(second));
    TrimWorkingSet();
    // Only a switch text equal to a known preset, ignoring case, gives a match, and only a match
    // allows the fallback levels.
    const std::optional<PresetMatch> preset = FindPresetLevel(switches, host.processors);

    CallContext context;
    context.callbacks = callbacks;
    ContextScope scope(context);
    auto attempt = [&](const std::string& with_switches) {
      const bool ok = library.Create(archive, kind, first_names, second_names, update_mode, with_switches,
                                     password, ProgressFor(callbacks), &OpenTrampoline);
      error = ok ? std::string() : LibraryError(library);
      return ok;
    };
    // A failure other than "#1018", or any failure when the switches match no preset, ends the
    // call at once. Each retry level is tried with the matched header-encryption setting. The
    // first failure other than "#1018" stops the loop, and the last attempt's error text is kept.
    if (attempt(switches)) return true;
    if (error != "#1018" || !preset) return false;
    for (const auto& level : PresetRetryLevels(preset->level, host.windows_64bit)) {
      if (attempt(BuildPreset(level, preset->header_encryption, host.processors))) return true;
      if (error != "#1018") return false;
    }
    return false;
  });
}

// Deletes items whose names are collapsed but, unlike in CreateArchive, not deduplicated.
bool DeleteFromArchive(const ArchiveHost& host, const std::string& archive, const std::string& password,
                       std::string& error, const ArchiveCallbacks* callbacks,
                       const std::vector<std::string>& items) {
  error.clear();
  return Guarded(error, [&] {
    const ArchiveLibrary& library = LibraryOf(host);
    CallContext context;
    context.callbacks = callbacks;
    ContextScope scope(context);
    if (library.Delete(archive, CollapseAll(items), password, ProgressFor(callbacks), &OpenTrampoline))
      return true;
    error = LibraryError(library);
    return false;
  });
}

}  // namespace kestrawl::media
