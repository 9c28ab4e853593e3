#include "engine/native/native_run.h"

#include <algorithm>
#include <stdexcept>

#include "base/date_time_format.h"
#include "base/engine_messages.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "engine/native/change_journal.h"
#include "engine/native/change_log.h"
#include "platform/errors.h"
#include "platform/file_version.h"

namespace kestrawl::engine::native {

namespace {

constexpr const char* kErrorSource = "Native Error Processor";
constexpr const char* kOverwriteSource = "Native Overwrite Processor";
constexpr const char* kProgressSource = "Native Progress";

std::string VersionText(const platform::FileVersion& version) {
  return version.empty() ? base::EngineMessage(base::msg::kNoVersionInformation) : version.ToString();
}

// The system's short date and time of a file (the engine's "<unknown date>"
// without one).
std::string DateText(const platform::FileEntry* entry) {
  if (entry == nullptr || entry->last_write == 0) return base::EngineMessage(base::msg::kUnknownDate);
  const base::CivilTime time = base::CivilTimeFromFileTime(entry->last_write);
  return base::FormatDatePicture("M/d/yyyy", time) + " " + base::FormatTimePicture("h:mm tt", time);
}

enum class Choice { kYes, kNo, kCancel };

// A five-button question. Yes-to-all and no-to-all also store yes_word /
// no_word in the policy setting, so later failures are answered without
// asking; cancel sets VELK_IsCancelled.
Choice AskToAll(NativeRun& run, const std::string& caption, const std::string& text, AskIcon icon,
                const char* policy_variable, const char* yes_word, const char* no_word, const char* source) {
  // A question of an abandoned thread is never shown.
  if (run.Abandoned()) return Choice::kCancel;
  const Answer answer = run.host.Ask(caption, text, icon);
  // Abandoned meanwhile: the answer (if any) belongs to nobody.
  if (run.Abandoned()) return Choice::kCancel;
  switch (answer) {
    case Answer::kYes:
      return Choice::kYes;
    case Answer::kYesToAll:
      run.ChangeSetting(policy_variable, yes_word, source);
      return Choice::kYes;
    case Answer::kNoToAll:
      run.ChangeSetting(policy_variable, no_word, source);
      return Choice::kNo;
    case Answer::kCancel:
      run.ChangeSetting("VELK_IsCancelled", "TRUE", kErrorSource);
      return Choice::kCancel;
    default:
      return Choice::kNo;
  }
}

}  // namespace

std::string FailureMessage(uint32_t code, const std::string& subject) {
  return platform::SystemMessage(code) + "\r\r" + subject;
}

bool RunLink::Use(const std::function<void()>& fn) {
  std::lock_guard lock(mu_);
  if (cut_) return false;
  fn();
  return true;
}

void RunLink::Cut(const std::function<void()>& last) {
  std::lock_guard lock(mu_);
  cut_ = true;
  if (last) last();
}

bool RunLink::IsCut() const {
  std::lock_guard lock(mu_);
  return cut_;
}

NativeRun::NativeRun(NativeHost& host_in, platform::Platform& platform_in, NativeState& state_in,
                     std::string& bitness_in, std::shared_ptr<RunLink> link)
    : host(host_in), state(state_in), engine_bitness(bitness_in), platform_(platform_in), link_(std::move(link)) {}

bool NativeRun::TerminateRequested() const {
  return Abandoned() || host.StopRequested();
}

bool NativeRun::WithRun(const std::function<void()>& fn) {
  if (link_ == nullptr) {
    fn();
    return true;
  }
  return link_->Use(fn);
}

void NativeRun::ChangeSetting(const char* name, const std::string& value, const char* source) {
  WithRun([&] { host.ChangeSetting(name, value, source); });
}

bool NativeRun::Report(const std::string& text, int64_t weight) {
  bool go_on = false;
  WithRun([&] {
    int64_t progress = base::ParseInteger<int64_t>(host.Setting("NATIVE_PROGRESS")).value_or(0);
    progress += weight;
    host.ChangeSetting("NATIVE_PROGRESS", std::to_string(progress), kProgressSource);
    const int64_t total = state.progress_total;
    int64_t position = rollback ? total - progress : progress;
    // The totals do not always hold every weight reported: keep the bar inside.
    position = std::clamp<int64_t>(position, 0, std::max<int64_t>(total, 0));
    go_on = host.Progress(text, 1, total, position);
  });
  return go_on;
}

bool NativeRun::ErrorPrompt(const std::string& message, int64_t error_code, bool* retry) {
  *retry = false;
  if (error_code == 0) return false;
  // An abandoned thread stops at its next failure.
  if (Abandoned()) return true;
  Trace("        <NATIVE ERROR>");
  Trace("          < " + message + " >");
  Trace("        </NATIVE ERROR>");
  const std::string policy = base::AsciiUpper(host.Setting("NATIVE_ERROR"));
  if (policy == "RETRY") {
    *retry = true;
    return false;
  }
  if (policy == "IGNORE") return false;
  if (policy == "ABORT") {
    ChangeSetting("VELK_IsCancelled", "TRUE", kErrorSource);
    return true;
  }
  // A run that already went on past an unobtainable medium keeps going.
  if (base::ToBoolean(host.Setting("ABORTEDONERROR"))) return false;
  // Nobody can answer in a silent run: the change cannot be made (or undone,
  // in a removal), so the run stops rather than end as a success with part
  // of the product missing or left behind. A script that can do without a
  // change says so with NATIVE_ERROR=IGNORE.
  // A rollback goes on past what it cannot undo: the rest is still taken back.
  if (host.Silent()) {
    if (rollback) return false;
    WithRun([&] { state.error_message = message; });
    return true;
  }
  const Choice choice = AskToAll(*this, base::EngineMessage(base::msg::kError),
                                 message + "\r\r" + base::EngineMessage(base::msg::kTryAgain),
                                 AskIcon::kError, "NATIVE_ERROR", "RETRY", "IGNORE", kErrorSource);
  *retry = choice == Choice::kYes;
  return choice == Choice::kCancel;
}

bool NativeRun::RejectRecord(const std::string& subject) {
  bool retry = false;
  const bool abort =
      ErrorPrompt(FailureMessage(platform::err::kInvalidParameter, subject), platform::err::kInvalidParameter, &retry);
  return !abort;
}

bool NativeRun::OverwriteDecision(const std::string& source, const std::string& destination, bool* copy) {
  *copy = true;
  platform::FileSystem& files = platform().Files();
  platform::FileEntry existing;
  if (files.GetEntry(destination, &existing) != platform::err::kSuccess) return false;
  platform::FileEntry incoming;
  const bool have_incoming = files.GetEntry(source, &incoming) == platform::err::kSuccess;

  const std::string mode = base::AsciiUpper(host.Setting("NATIVE_OVERWRITE"));
  const bool older_too = base::EqualsNoCase(host.Setting("NATIVE_OVERWRITE_OLDER"), "TRUE");
  if (mode == "NEVER") {
    *copy = false;
    return false;
  }
  const platform::FileVersion old_version = platform::ReadFileVersion(files, destination);
  const platform::FileVersion new_version = platform::ReadFileVersion(files, source);
  bool newer;
  if (!old_version.empty() && !new_version.empty())
    newer = new_version > old_version;
  else if (!old_version.empty())
    newer = false;
  else
    newer = have_incoming && incoming.last_write > existing.last_write;

  if (mode == "ALWAYS") {
    *copy = older_too || newer;
    return false;
  }
  if (!older_too && !newer) {
    *copy = false;
    return false;
  }
  // Silent runs take the dialog's default button: overwrite.
  if (host.Silent()) return false;
  using base::EngineMessage;
  namespace msg = base::msg;
  const std::string text = destination + "\r\r" + EngineMessage(msg::kOldFileVersion) + VersionText(old_version) +
                           "\r" + EngineMessage(msg::kOldFileDate) + DateText(&existing) + "\r\r" +
                           EngineMessage(msg::kNewFileVersion) + VersionText(new_version) + "\r" +
                           EngineMessage(msg::kNewFileDate) + DateText(have_incoming ? &incoming : nullptr) +
                           "\r\r" + EngineMessage(msg::kOverwriteQuestion);
  const Choice choice = AskToAll(*this, EngineMessage(msg::kOverwrite), text, AskIcon::kQuestion, "NATIVE_OVERWRITE",
                                 "ALWAYS", "NEVER", kOverwriteSource);
  *copy = choice == Choice::kYes;
  return choice == Choice::kCancel;
}

OpOutcome NativeRun::Attempt(const std::function<uint32_t()>& op,
                             const std::function<std::string(uint32_t)>& message) {
  for (;;) {
    const uint32_t err = op();
    if (err == 0) return OpOutcome::kSucceeded;
    bool retry = false;
    if (ErrorPrompt(message(err), err, &retry)) return OpOutcome::kAborted;
    if (!retry) return OpOutcome::kIgnored;
  }
}

bool NativeRun::ApplyNested(const std::string& nested_kind, const std::string& nested_record) {
  std::string saved_kind = std::move(kind);
  std::string saved_record = std::move(record);
  kind = nested_kind;
  record = nested_record;
  const bool result = ApplyChange(*this);
  kind = std::move(saved_kind);
  record = std::move(saved_record);
  return result;
}

bool NativeRun::LogUndo(std::string_view change, const std::string& data_text) {
  // The machine is probed outside the link's lock: a probe that hangs must
  // not hold up the wait that abandons this thread.
  UndoLines entry;
  if (!ComposeUndo(host, platform_, engine_bitness, change, data_text, &entry)) return false;
  platform::Win32Error journaled = platform::err::kSuccess;
  const bool linked = WithRun([&] {
    AppendUndo(state, entry);
    // On disk before the change is made: a run killed from here on leaves
    // the entry for the next run to undo.
    JournalState& journal = state.journal;
    const std::string logging = host.Setting("NATIVE_LOGGING");
    if (!journal.resolved || journal.resolved_from != logging) {
      journal.log_prefix = ResolveLogPrefix(host, platform_.Files());
      journal.resolved_from = logging;
      journal.resolved = true;
    }
    const bool first_installation = !base::ToBoolean(host.Setting("MAINTENANCE")) && !state.install_completed;
    const bool was_unavailable = !journal.unavailable.empty();
    journaled = JournalAppend(platform_.Files(), state, journal.log_prefix, first_installation, entry);
    if (!was_unavailable && !journal.unavailable.empty())
      host.Trace("        < The change journal cannot be begun at " + journal.unavailable + ": " +
                 platform::SystemMessage(journal.unavailable_error) + " >");
  });
  if (journaled != platform::err::kSuccess)
    throw std::runtime_error("Unable to write the change journal: " + platform::SystemMessage(journaled));
  return linked;
}

void NativeRun::DropLastUndo() {
  platform::Win32Error journaled = platform::err::kSuccess;
  WithRun([&] {
    if (LoggingOff(host)) return;
    native::DropLastUndo(host, state);
    journaled = JournalDropLast(platform_.Files(), state);
  });
  if (journaled != platform::err::kSuccess)
    throw std::runtime_error("Unable to write the change journal: " + platform::SystemMessage(journaled));
}

void NativeRun::Trace(const std::string& line) {
  WithRun([&] { host.Trace(line); });
}

platform::RegView NativeRun::RegistryView() const {
  return ViewOfBitness(platform().System().Facts(), engine_bitness);
}

const std::string& NativeRun::bitness() const { return engine_bitness; }

bool NativeRun::AllUsers() const { return base::ToBoolean(host.Setting("ALLUSERS")); }

bool NativeRun::Setting(const char* name) const { return base::ToBoolean(host.Setting(name)); }

}  // namespace kestrawl::engine::native
