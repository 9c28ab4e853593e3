// The engine's own texts (start-up errors, download and extraction dialogs,
// progress suffixes, the cancel question, installer message captions,
// overwrite prompts, feature menu entries, size units, the language window):
// 126 numbered lines with English defaults. An engine message file replaces
// them with another language's; every place that shows one of these texts
// reads it here when it shows it, so a replacement takes effect at the next
// display. Replaced only between two script commands; any thread may read.
#pragma once

#include <string>
#include <string_view>

namespace kestrawl::base {

inline constexpr int kEngineMessageCount = 126;

// Line numbers of the texts the engine shows.
namespace msg {
inline constexpr int kResourceNotFound = 2;
inline constexpr int kResourceDecompressionFailure = 3;
inline constexpr int kRuntimeErrorInInstall = 5;
inline constexpr int kBytes = 6;
inline constexpr int kKilobytes = 7;
inline constexpr int kMegabytes = 8;
inline constexpr int kCannotCopyInstallationData = 12;
inline constexpr int kDownloadingWebMedia = 13;
inline constexpr int kCannotDownload = 14;
inline constexpr int kExtractingWebMedia = 15;
inline constexpr int kCannotExtractDownload = 16;
inline constexpr int kLocateSources = 17;
inline constexpr int kSourcesNotFound = 18;
inline constexpr int kGeneralSetupFailure = 19;
inline constexpr int kRuntimeErrorInScript = 20;
inline constexpr int kPercentComplete = 21;
inline constexpr int kBytesReceived = 22;
inline constexpr int kWizardCaption = 23;
inline constexpr int kPreparingWizard = 24;
inline constexpr int kRetryDownloadCaption = 25;
inline constexpr int kRetryDownloadQuestion = 26;
inline constexpr int kProxyGroup = 27;
inline constexpr int kProxyServer = 28;
inline constexpr int kProxyPort = 29;
inline constexpr int kRetryDownloadNote = 30;
inline constexpr int kYes = 31;
inline constexpr int kNo = 32;
inline constexpr int kRetryExtractionCaption = 33;
inline constexpr int kRetryExtractionQuestion = 34;
inline constexpr int kDownloadFreshCopy = 35;
inline constexpr int kExtractAgain = 36;
inline constexpr int kRetryExtractionNote = 37;
inline constexpr int kOk = 38;
inline constexpr int kCancel = 39;
inline constexpr int kCancelQuestion = 40;
inline constexpr int kProxyUser = 41;
inline constexpr int kProxyPassword = 42;
inline constexpr int kFatalError = 43;
inline constexpr int kError = 44;
inline constexpr int kWarning = 45;
inline constexpr int kFilesInUse = 47;
inline constexpr int kOutOfDiskSpace = 48;
inline constexpr int kDownloadFailedConnect = 49;
inline constexpr int kWouldYouLikeTo = 50;
inline constexpr int kResumeBrokenDownload = 51;
inline constexpr int kDownloadNewCopy = 52;
inline constexpr int kResumeDownloadNote = 53;
inline constexpr int kDownloadStatusFirst = 54;  // + status code 0..33
inline constexpr int kDownloadStatusCount = 34;
inline constexpr int kSelectLanguageCaption = 89;
inline constexpr int kSelectLanguageText = 90;
inline constexpr int kFlashFailed = 112;
inline constexpr int kWillBeInstalled = 113;
inline constexpr int kEntireFeatureInstalled = 114;
inline constexpr int kEntireFeatureUnavailable = 115;
inline constexpr int kSetupCancelled = 116;
inline constexpr int kTryAgain = 117;
inline constexpr int kCannotCreateShortcut = 118;
inline constexpr int kOldFileDate = 119;
inline constexpr int kOldFileVersion = 120;
inline constexpr int kNewFileDate = 121;
inline constexpr int kNewFileVersion = 122;
inline constexpr int kOverwrite = 123;
inline constexpr int kOverwriteQuestion = 124;
inline constexpr int kUnknownDate = 125;
inline constexpr int kNoVersionInformation = 126;
}  // namespace msg

// The current text of a line (1..126); "" for any other number.
std::string EngineMessage(int line);
// The built-in English text of a line.
std::string_view DefaultEngineMessage(int line);
// Puts every line back to its default (a new run, a test).
void ResetEngineMessages();

// Applies an engine message file: UTF-8, an optional leading byte-order
// mark, CR LF (or LF) line ends. Its unnamed block of 126 lines comes first;
// then any number of blocks, each a language name line and 126 lines. Each
// block read replaces the table; reading stops after the block whose name
// equals `user_language` (letter case ignored), so without one the last
// block stays. Lines 91 to 111 are reserved: read and dropped. A file that
// ends inside a block leaves the rest of that block's lines empty.
void LoadEngineMessages(std::string_view file_text, std::string_view user_language);

}  // namespace kestrawl::base
