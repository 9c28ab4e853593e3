// Undo kinds for system facilities: "Remove Assembly" (drops this instance's
// assembly cache reference), "Delete Service", "Delete ODBC Driver" (one use
// less; the last use removes the driver's files and registration) and
// "Remove ODBC DSN".
#include "engine/native/change_kinds.h"
#include "engine/native/undo_kinds.h"
#include "platform/assembly_cache.h"
#include "platform/odbc_installer.h"

namespace kestrawl::engine::native {

namespace {

namespace fs = platform;
namespace err = platform::err;
using platform::RegRoot;

// Together with the run host's instance code and the opaque-string scheme, this description makes
// up the reference the uninstall is asked to drop.
constexpr const char* kReferenceDescription = "Kestrawl";
// Ends in a backslash so that the driver name is appended directly to form the driver's own key.
constexpr const char* kOdbcInstKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
// The list value named after the driver is deleted from here only once the driver's key is gone.
constexpr const char* kOdbcDriversKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";

}  // namespace

UndoResult UndoRemoveAssembly(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& name = Field(data, 0);
  // The reference is built the same way for every name, so a name empty or not makes no difference
  // to it.
  const fs::gac::Reference reference{fs::gac::kOpaqueStringScheme, run.host.InstanceCode(), kReferenceDescription};
  bool removed = false;
  // A failed or skipped uninstall is neither prompted nor retried; it only leaves no trace line,
  // and progress is reported either way.
  if (!name.empty() &&
      fs::gac::UninstallAssembly(run.platform().Files(), run.platform().System(), name, reference, &removed) ==
          err::kSuccess)
    run.Trace("        < GAC: " + name + " >");
  return step.Report("GAC: " + name, step.weight) ? UndoResult::kDone : UndoResult::kStop;
}

UndoResult UndoDeleteService(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& name = Field(data, 0);
  if (name.empty()) return run.RejectRecord("Delete Service: no service name") ? UndoResult::kDone : UndoResult::kStop;
  fs::Services& services = run.platform().Services();
  const OpOutcome outcome = run.Attempt(
      [&]() -> uint32_t {
        // Deletion only marks a service while it still runs or has open handles, which is why a
        // marked service counts as done.
        const uint32_t rc = services.Delete(name);
        // Gone already, or already on its way out.
        return rc == fs::svc::kServiceDoesNotExist || rc == fs::svc::kServiceMarkedForDelete ? err::kSuccess : rc;
      },
      [&](uint32_t code) { return FailureMessage(code, name); });
  if (outcome == OpOutcome::kAborted) return UndoResult::kStop;
  // An ignored failure leaves no trace line, but the step still reports its weight below.
  if (outcome == OpOutcome::kSucceeded) run.Trace("        < " + name + " >");
  return step.Report(name, step.weight) ? UndoResult::kDone : UndoResult::kStop;
}

UndoResult UndoDeleteOdbcDriver(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& driver = Field(data, 0);
  const std::string& driver_file = Field(data, 1);
  const std::string& setup_file = Field(data, 2);
  // Progress is reported before the record is checked, so a rejected record still advances the
  // bar.
  if (!step.Report(driver, step.weight)) return UndoResult::kStop;
  // An empty name would name ODBCINST.INI itself.
  if (driver.empty())
    return run.RejectRecord("Delete ODBC Driver: no driver name") ? UndoResult::kDone : UndoResult::kStop;

  fs::Registry& reg = run.platform().Registry();
  const fs::RegView view = run.RegistryView();
  const std::string key = kOdbcInstKey + driver;
  const auto message = [&](const std::string& subject) {
    return [subject](uint32_t code) { return FailureMessage(code, subject); };
  };

  // A driver whose key is gone has no uses left: it is removed completely
  // (no count is written back, which would register it again).
  if (reg.KeyExists(RegRoot::kLocalMachine, key, view) == err::kSuccess) {
    fs::RegValue count;
    // A missing or non-DWORD count counts as a single use. For example, a UsageCount of 3 writes 2
    // and returns, while a count of 1 or an unreadable one gives 0 remaining and removes the
    // driver.
    int64_t uses = 1;
    if (reg.GetValue(RegRoot::kLocalMachine, key, "UsageCount", view, &count) == err::kSuccess &&
        count.type == fs::regtype::kDword)
      uses = count.AsDword();
    const int64_t remaining = uses - 1;
    // While uses remain, the files and the key stay untouched.
    if (remaining > 0) {
      const std::string subject = key + "\\UsageCount\\" + std::to_string(remaining);
      const OpOutcome written = run.Attempt(
          [&]() -> uint32_t {
            return reg.SetValue(RegRoot::kLocalMachine, key, "UsageCount", view,
                                fs::RegValue::Dword(static_cast<uint32_t>(remaining)));
          },
          message(subject));
      if (written == OpOutcome::kAborted) return UndoResult::kStop;
      // This is traced even when the write failed and was ignored.
      run.Trace("          < " + subject + " >");
      return UndoResult::kDone;
    }
  }

  // The driver file goes first, then the setup file. A file whose deletion was ignored does not
  // keep the key from being removed.
  for (const std::string& file : {driver_file, setup_file}) {
    if (file.empty()) continue;
    if (DeleteFileInUse(run, file) == OpOutcome::kAborted) return UndoResult::kStop;
    run.Trace("          < " + file + " >");
  }
  const OpOutcome key_removed = run.Attempt(
      [&]() -> uint32_t {
        // Removes the driver's key together with any sub-keys; a key already missing counts as
        // removed.
        const uint32_t rc = reg.DeleteTree(RegRoot::kLocalMachine, key, view);
        return rc == err::kFileNotFound ? err::kSuccess : rc;
      },
      message(key));
  if (key_removed == OpOutcome::kAborted) return UndoResult::kStop;
  // The driver stays listed while its key could not be removed, so the list and the keys keep
  // agreeing.
  if (key_removed == OpOutcome::kSucceeded) {
    const OpOutcome listed = run.Attempt(
        [&]() -> uint32_t {
          const uint32_t rc = reg.DeleteValue(RegRoot::kLocalMachine, kOdbcDriversKey, driver, view);
          return rc == err::kFileNotFound ? err::kSuccess : rc;
        },
        message(key));
    if (listed == OpOutcome::kAborted) return UndoResult::kStop;
  }
  run.Trace("          < " + driver + " >");
  return UndoResult::kDone;
}

UndoResult UndoRemoveOdbcDsn(UndoStep& step, const UndoData& data) {
  NativeRun& run = step.run;
  const std::string& name = Field(data, 0);
  const std::string& driver = Field(data, 1);
  if (!step.Report(name, step.weight)) return UndoResult::kStop;
  // A set flag in the third field selects the system-wide data source.
  const int request = FieldFlag(data, 2) ? fs::odbc::kRemoveSystemDsn : fs::odbc::kRemoveDsn;
  std::string block = "DSN=" + name;
  // One attribute pair ends with its own NUL, and a second NUL closes the list in the installer's
  // attribute format.
  block.append(2, '\0');
  // Failures are not prompted: a data source that is gone needs nothing.
  if (!name.empty() && fs::odbc::ConfigDataSource(run.platform().Registry(), request, driver, block, run.RegistryView()))
    run.Trace("        < " + name + " >");
  // Always done, whether or not the data source was found and removed.
  return UndoResult::kDone;
}

}  // namespace kestrawl::engine::native
