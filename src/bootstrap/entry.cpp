#include "bootstrap/entry.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/engine_messages.h"
#include "base/text.h"
#include "base/win_path.h"
#include "bootstrap/appended_data.h"
#include "bootstrap/run_wizard.h"
#include "bootstrap/startup_settings.h"
#include "bootstrap/stub_size.h"
#include "bootstrap/worker_mode.h"
#include "media/archive_library.h"
#include "media/archive_wrappers.h"
#include "script/compiled_script_reader.h"
#include "script/engine_context.h"
#include "script/interpreter.h"
#include "script/run_failure.h"
#include "script/translations.h"

namespace kestrawl::bootstrap {

using platform::err::kSuccess;
namespace err = platform::err;

namespace {

// In every support folder: the owner's process id, in a file the owner
// keeps open exclusively until it removes the folder.
constexpr const char* kOwnerFileName = "zel.own";
// A support folder without an owner file is being set up, unless it is
// older than this (100 ns units: 10 minutes): then its run is long gone.
constexpr uint64_t kOwnerlessFolderAge = 10ull * 60 * 10'000'000;

// Ends the start-up with an exit code, skipping to the end of the process.
struct StartupStop {
  int exit_code;
};

class Startup {
 public:
  Startup(platform::Platform& platform, ui::MessageHost& messages)
      : platform_(platform), ctx_(platform, messages) {}

  int Run(const std::string& raw_command_line);

 private:
  void Tag(const char* tag) { ctx_.log.Write(tag); }
  void StopWith(const std::string& message, int code) {
    if (!ctx_.settings.silent)
      ctx_.messages.ShowMessage(base::EngineMessage(base::msg::kWizardCaption), message, ui::MessageIcon::kError, ui::MessageButtons::kOk);
    // The trace keeps the reason; a silent start-up stop prints nothing.
    Tag(("    <Error> " + message).c_str());
    throw StartupStop{code};
  }
  // An exception ended the start-up: its box, the trace line, exit code 11.
  int StartupFault(const std::exception& e) {
    const std::string message = base::EngineMessage(base::msg::kRuntimeErrorInInstall) + e.what();
    if (!ctx_.settings.silent)
      ctx_.messages.ShowMessage(base::EngineMessage(base::msg::kWizardCaption), message, ui::MessageIcon::kError, ui::MessageButtons::kOk);
    script::FailRun(ctx_, message);
    return 11;
  }
  void DeterminePaths();
  void NormaliseSwitchPaths();
  void CreateSupportFolder();
  // The support folder's owner file, held open (exclusively) for the whole
  // run: a folder whose owner file another engine can take belongs to a run
  // that is gone.
  std::string OwnerFile(const std::string& folder) const { return folder + "\\" + kOwnerFileName; }
  // False when the folder went away before its owner file was made.
  bool ClaimSupportFolder(const std::string& folder);
  // What killed runs left: their support folders, and the empty library
  // folder when no other engine runs.
  void RemoveStaleRunFolders();
  enum class Owner { kLive, kGone, kUnknown };
  Owner OwnerOf(const std::string& folder, const platform::FileEntry& entry);
  std::unique_ptr<platform::File> support_owner_;
  // The copy of the compiled script lives in this process's own support
  // folder: engines started together never read each other's copy.
  std::string ScriptCopyPath() const { return ctx_.paths.support_folder + "zel.tmp"; }
  void ExtractScript();
  bool OnlyByteOrderMarkAfter(uint64_t stub, uint64_t size);
  void LoadScript();
  void ExtractResources();
  void CopyPackages();
  void PreloadDialogs();
  void RemoveSupportFolder();
  // The library folder when this run created it (removed again at the end
  // when it is still empty, so a run leaves no trace of itself).
  std::string created_library_folder_;
  void PrepareLibraryFolder();
  void LoadLibraryMessages();
  // <local application data>\ZADIV\ (see PrepareLibraryFolder); empty when
  // the machine has none of the folders it could be in.
  std::string LibraryFolder();
  std::string Native(const std::string& windows_path);

  platform::Platform& platform_;
  script::EngineContext ctx_;
  media::ArchiveLibrary archive_;
  // The run's state (features, variables kept by the commands) and its
  // wizard, which reads and writes them.
  script::RunState run_;
  std::unique_ptr<RunWizard> wizard_;
};

std::string Startup::Native(const std::string& windows_path) {
  std::string native;
  if (platform_.Files().GetNativePath(windows_path, &native) != kSuccess) return windows_path;
  return native;
}

void Startup::DeterminePaths() {
  script::WorkingPaths& w = ctx_.paths;
  w.executable = platform_.Processes().ExecutablePath();
  w.executable_folder = base::ExtractFilePath(w.executable);
  std::string name = base::ExtractFileName(w.executable);
  std::string ext = base::ExtractFileExt(name);
  w.base_name = name.substr(0, name.size() - ext.size());
  std::string temp = platform_.System().TempFolder();
  platform::IgnoreError(platform_.Files().CreateFolderTree(temp));
  std::string long_temp;
  if (platform_.Files().GetLongPath(temp, &long_temp) == kSuccess) temp = long_temp;
  w.temp_folder = base::IncludeTrailingBackslash(temp);
  w.resource_archive = w.executable_folder + w.base_name + ".res";
}

void Startup::NormaliseSwitchPaths() {
  script::StartupSettings& s = ctx_.settings;
  std::string long_path;
  if (!s.group_policy.empty() && platform_.Files().GetLongPath(s.group_policy, &long_path) == kSuccess)
    s.group_policy = long_path;
  if (!s.self_extractor.empty()) {
    std::string folder = base::ExtractFilePath(s.self_extractor);
    if (!folder.empty() && platform_.Files().GetLongPath(folder, &long_path) == kSuccess)
      s.self_extractor = base::IncludeTrailingBackslash(long_path) + base::ExtractFileName(s.self_extractor);
  }
}

void Startup::CreateSupportFolder() {
  // The first free number: a folder or a file of that name makes it taken.
  // Creating the folder is the claim, so two engines never share one.
  int lost = 0;
  for (unsigned n = 1;; ++n) {
    std::string candidate = ctx_.paths.temp_folder + "zel" + std::to_string(n);
    if (platform_.Files().Exists(candidate)) continue;
    platform::Win32Error e = platform_.Files().CreateFolder(candidate);
    if (e == kSuccess) {
      // Another start may take an empty folder for a killed run's leftover
      // (RemoveStaleRunFolders) before the owner file is in it: then the
      // search goes on.
      if (!ClaimSupportFolder(candidate) && ++lost < 100) continue;
      ctx_.paths.support_folder = candidate + "\\";
      return;
    }
    if (e != err::kAlreadyExists && e != err::kFileExists)
      throw std::runtime_error("cannot create the support folder " + candidate + ": " + platform::SystemMessage(e));
  }
}

bool Startup::ClaimSupportFolder(const std::string& folder) {
  // Another engine that looks at the folder right now holds the file for a
  // moment: try again briefly. Without an owner file the folder still counts
  // as in use (OwnerOf), so the run goes on either way.
  for (int attempt = 0; attempt < 50; ++attempt) {
    platform::Win32Error e =
        platform_.Files().Open(OwnerFile(folder), platform::OpenMode::kWrite, platform::ShareMode::kExclusive, &support_owner_);
    if (e == kSuccess) {
      const std::string pid = std::to_string(platform_.Processes().ProcessId());
      if (support_owner_->Write(pid.data(), pid.size()) != kSuccess) support_owner_.reset();
      return true;
    }
    if (e == err::kPathNotFound || e == err::kFileNotFound) return false;
    if (e != err::kSharingViolation) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Startup::Owner Startup::OwnerOf(const std::string& folder, const platform::FileEntry& entry) {
  std::unique_ptr<platform::File> owner;
  const platform::Win32Error e =
      platform_.Files().Open(OwnerFile(folder), platform::OpenMode::kRead, platform::ShareMode::kExclusive, &owner);
  if (e == err::kSharingViolation) return Owner::kLive;
  if (e == err::kFileNotFound) {
    const uint64_t now = platform_.System().Now();
    return now > entry.last_write && now - entry.last_write > kOwnerlessFolderAge ? Owner::kGone : Owner::kUnknown;
  }
  if (e != kSuccess) return Owner::kUnknown;
  // Taken: its owner closed it or died. An empty file is one whose owner has
  // just created it and not yet written its id.
  char byte = 0;
  size_t read = 0;
  if (owner->Read(&byte, 1, &read) != kSuccess || read == 0) return Owner::kUnknown;
  return Owner::kGone;
}

void Startup::RemoveStaleRunFolders() {
  platform::FileSystem& files = platform_.Files();
  std::vector<platform::FileEntry> entries;
  if (files.List(ctx_.paths.temp_folder + "zel*", &entries) != kSuccess) entries.clear();
  const std::string own = base::ExcludeTrailingBackslash(ctx_.paths.support_folder);
  bool others_running = false;
  for (const platform::FileEntry& entry : entries) {
    const std::string number = entry.name.size() > 3 ? entry.name.substr(3) : "";
    if (!entry.IsFolder() || !base::StartsWithNoCase(entry.name, "zel") || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string folder = ctx_.paths.temp_folder + entry.name;
    if (base::EqualsNoCase(folder, own)) continue;
    // An empty folder has no owner file, so no live owner: a run killed as
    // it removed its folder left it (one being claimed right now is claimed
    // again under another number).
    if (files.RemoveFolder(folder) == kSuccess) continue;
    if (OwnerOf(folder, entry) != Owner::kGone) {
      others_running = true;
      continue;
    }
    // Its run is gone: what it extracted, half-written files included.
    for (int i = 0; i < 3 && files.FolderExists(folder); ++i) platform::IgnoreError(files.DeleteTree(folder));
  }
  // The library folder is shared: only with no other engine about is an
  // empty one a killed run's leftover rather than another run's.
  const std::string library = LibraryFolder();
  if (!others_running && !library.empty() && files.FolderExists(library))
    platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(library)));
}

void Startup::ExtractScript() {
  Tag("    <StubSize>");
  uint64_t stub = 0;
  platform::Win32Error e = ComputeStubSizeOfFile(platform_.Files(), ctx_.paths.executable, &stub);
  if (e != kSuccess)
    throw std::runtime_error("cannot read " + ctx_.paths.executable + ": " + platform::SystemMessage(e));
  platform::FileEntry entry;
  e = platform_.Files().GetEntry(ctx_.paths.executable, &entry);
  if (e != kSuccess)
    throw std::runtime_error("cannot read " + ctx_.paths.executable + ": " + platform::SystemMessage(e));
  if (entry.size <= stub || OnlyByteOrderMarkAfter(stub, entry.size)) StopWith("For internal use only", 13);
  Tag("    </StubSize>");

  Tag("    <StubData>");
  std::unique_ptr<platform::File> in;
  e = platform_.Files().Open(ctx_.paths.executable, platform::OpenMode::kRead, platform::ShareMode::kShared, &in);
  if (e == kSuccess) e = in->Seek(stub);
  std::string data;
  if (e == kSuccess) {
    data.resize(entry.size - stub);
    size_t got = 0;
    e = in->Read(data.data(), data.size(), &got);
    data.resize(got);
  }
  if (e == kSuccess) e = platform_.Files().WriteWholeFile(ScriptCopyPath(), data);
  if (e != kSuccess) throw std::runtime_error("cannot copy the setup script: " + platform::SystemMessage(e));
  Tag("    </StubData>");
}

// True when the bytes after the stub are a byte-order mark alone: the
// setup carries no script either.
bool Startup::OnlyByteOrderMarkAfter(uint64_t stub, uint64_t size) {
  if (size - stub > 3) return false;
  std::unique_ptr<platform::File> in;
  std::string tail(size - stub, '\0');
  size_t got = 0;
  if (platform_.Files().Open(ctx_.paths.executable, platform::OpenMode::kRead, platform::ShareMode::kShared, &in) !=
          kSuccess ||
      in->Seek(stub) != kSuccess || in->Read(tail.data(), tail.size(), &got) != kSuccess || got != tail.size())
    return false;
  return script::IsEmptyCompiledScript(tail);
}

void Startup::LoadScript() {
  Tag("    <GlobalLists>");
  const std::string tmp = ScriptCopyPath();
  platform::Win32Error e = script::LoadCompiledScript(platform_.Files(), tmp, &ctx_.script);
  platform::IgnoreError(platform_.Files().DeleteFile(tmp));
  if (e != kSuccess) throw std::runtime_error("cannot read the setup script: " + platform::SystemMessage(e));
  Tag("    </GlobalLists>");
}

void Startup::ExtractResources() {
  Tag("    <ExtractArchive>");
  if (!platform_.Files().FileExists(ctx_.paths.resource_archive)) StopWith(base::EngineMessage(base::msg::kResourceNotFound), 14);
  if (!archive_.loaded() && archive_.Load(Native(ctx_.paths.executable_folder + "zel.lib"))) PrepareLibraryFolder();
  media::ArchiveHost host;
  host.library = archive_.loaded() ? &archive_ : nullptr;
  host.processors = platform_.System().Facts().processors;
  host.windows_64bit = platform_.System().Facts().os64;
  std::string error;
  if (!host.library ||
      !media::ExtractArchive(host, Native(ctx_.paths.resource_archive), "", Native(ctx_.paths.support_folder),
                             error, nullptr, nullptr, false, false))
    StopWith(base::EngineMessage(base::msg::kResourceDecompressionFailure), 15);
  ctx_.archive = &archive_;
  Tag("    </ExtractArchive>");
}

void Startup::CopyPackages() {
  Tag("    <ResourcePath>");
  for (const char* ext : {".msi", ".msp"}) {
    std::string from = ctx_.paths.executable_folder + ctx_.paths.base_name + ext;
    std::string to = ctx_.paths.support_folder + ctx_.paths.base_name + ext;
    if (!platform_.Files().FileExists(from)) continue;
    if (platform_.Files().CopyFile(from, to, false) == kSuccess)
      platform::IgnoreError(platform_.Files().SetAttributes(to, platform::attr::kNormal));
  }
  Tag("    </ResourcePath>");
  ctx_.paths.data_folder = ctx_.paths.executable_folder + "data\\";
}

void Startup::PreloadDialogs() {
  Tag("    <Dialogs>");
  const script::CompiledScript& s = ctx_.script;
  for (size_t i = 0; i < s.command_count(); ++i) {
    if (s.command_names[i] != "Display Dialog") continue;
    if (i < s.disable_flags.size() && s.disable_flags[i] == "C") continue;
    ctx_.dialogs[i] = ctx_.paths.support_folder + s.GetParameter(i, 1) + ".dfm";
  }
  try {
    wizard_ = RunWizard::Create(ctx_, run_);
  } catch (const WizardFailure& failure) {
    StopWith(failure.message, failure.exit_code);
  }
  if (wizard_) {
    wizard_->LoadPages();
    ctx_.pages = &wizard_->host();
  }
  Tag("    </Dialogs>");
}

// The archive library's own folder: <local application data>\ZADIV\ (else
// the roaming one, else "Application Data" in the profile; the common files
// folder on 9x).
std::string Startup::LibraryFolder() {
  platform::System& sys = platform_.System();
  std::string base;
  if (!sys.Facts().nt) {
    platform::IgnoreError(sys.SpecialFolder(platform::csidl::kProgramFilesCommon, &base));
  } else if (sys.SpecialFolder(platform::csidl::kLocalAppData, &base) != kSuccess &&
             sys.SpecialFolder(platform::csidl::kAppData, &base) != kSuccess) {
    std::string profile;
    if (sys.SpecialFolder(platform::csidl::kProfile, &profile) == kSuccess) base = profile + "\\Application Data";
  }
  if (base.empty()) return "";
  return base::IncludeTrailingBackslash(base) + "ZADIV\\";
}

// The library folder, created, without a stale "7z.dll".
void Startup::PrepareLibraryFolder() {
  const std::string folder = LibraryFolder();
  if (folder.empty()) return;
  if (!platform_.Files().FolderExists(folder)) created_library_folder_ = folder;
  platform::IgnoreError(platform_.Files().CreateFolderTree(folder));
  if (platform_.Files().FileExists(folder + "7z.dll")) platform::IgnoreError(platform_.Files().DeleteFile(folder + "7z.dll"));
  archive_.SetDllDirectory(Native(folder));
}

// What cannot be removed now (in use, access denied) is scheduled for the
// next restart; the next start also clears it when nothing else runs.
void Startup::RemoveSupportFolder() {
  namespace err = platform::err;
  const auto gone = [](platform::Win32Error e) { return e == kSuccess || e == err::kFileNotFound || e == err::kPathNotFound; };
  platform::FileSystem& files = platform_.Files();
  if (!created_library_folder_.empty()) {
    const std::string library = base::ExcludeTrailingBackslash(created_library_folder_);
    const platform::Win32Error removed = files.RemoveFolder(library);
    // Only an empty folder goes at the restart, and one that holds another
    // run's files is left to that run.
    if (!gone(removed) && removed != err::kDirNotEmpty)
      platform::IgnoreError(files.MoveFile(library, "", platform::move::kDelayUntilReboot));
  }
  // The owner file goes with the rest: it is closed first.
  support_owner_.reset();
  const std::string folder = base::ExcludeTrailingBackslash(ctx_.paths.support_folder);
  if (folder.empty()) return;
  for (int i = 0; i < 3; ++i)
    if (gone(files.DeleteTree(folder))) return;
  files.ScheduleTreeDeletion(folder);
}

// The engine message file the archive library carries after its image
// (put there by the builder) replaces the engine's English texts, read up
// to the block of the user's language. A library without one, or none at
// all, leaves them as they are.
void Startup::LoadLibraryMessages() {
  std::string messages;
  if (ReadAppendedBytesOfFile(platform_.Files(), ctx_.paths.executable_folder + "zel.lib", &messages) != kSuccess ||
      messages.empty())
    return;
  base::LoadEngineMessages(messages,
                           script::UserLanguageName(platform_.System(), script::LocaleLanguage::kLanguage));
}

int Startup::Run(const std::string& raw) {
  try {
    // Everything up to the support folder: failures here are start-up errors too.
    ctx_.settings = ParseStartupSettings(raw);
    ctx_.log.SetPath(ctx_.settings.log_file);
    ctx_.variables.SetSilent(ctx_.settings.silent);
    ctx_.variables.SetCommandLineOverrides(ctx_.settings.overrides);
    DeterminePaths();
    NormaliseSwitchPaths();
    LoadLibraryMessages();

    Tag("<Kestrawl>");
    Tag("    <SupportDir>");
    CreateSupportFolder();
    RemoveStaleRunFolders();
    Tag("    </SupportDir>");
  } catch (const std::exception& e) {
    return StartupFault(e);
  }

  try {
    Tag("  <SetupSplash>");
    ExtractScript();
    LoadScript();
    ExtractResources();
    CopyPackages();
    PreloadDialogs();
    Tag("  </SetupSplash>");

    Tag("  <RunScript>");
    run_.package_path = ctx_.paths.support_folder + ctx_.paths.base_name + ".msi";
    script::RunScript(ctx_, run_);
    if (ctx_.end_process_now) throw StartupStop{ctx_.exit_code};
    Tag("  </RunScript>");

    Tag("  <Free>");
    ctx_.script = script::CompiledScript();
    ctx_.dialogs.clear();
    Tag("  </Free>");
  } catch (const StartupStop& stop) {
    // The process ends at once; only the temporary support folder goes.
    RemoveSupportFolder();
    platform_.System().ReleaseInstallationLock();
    return stop.exit_code;
  } catch (const std::exception& e) {
    ctx_.exit_code = StartupFault(e);
  }

  Tag("  <CachedSupportDir>");
  RemoveSupportFolder();
  // Other engines may change the machine from here on.
  platform_.System().ReleaseInstallationLock();
  Tag("  </CachedSupportDir>");
  Tag("</Kestrawl>");
  if (ctx_.terminate_immediately) return 0;
  return ctx_.exit_code;
}

}  // namespace

int RunEngine(platform::Platform& platform, ui::MessageHost& messages) {
  const std::string raw = platform.Processes().CommandLine();
  std::vector<std::string> params = base::SplitParameters(raw);
  if (params.size() > 1 && params[1] == kWorkerModeParameter) return RunWorkerMode(platform, params);
  Startup startup(platform, messages);
  return startup.Run(raw);
}

}  // namespace kestrawl::bootstrap
