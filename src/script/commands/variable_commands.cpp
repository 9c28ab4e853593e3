#include "script/commands/variable_commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "script/native_host.h"
#include "platform/file_system.h"
#include "script/commands/math_commands.h"
#include "script/commands/path_commands.h"
#include "script/commands/string_commands.h"
#include "script/commands/wow64_file_view.h"
#include "script/progress_display.h"
#include "script/run_state.h"
#include "script/substitution.h"
#include "script/translations.h"

namespace kestrawl::script {

void SetVariableCommand(CommandContext& ctx) {
  VariableStore& vars = ctx.engine.variables;
  // Parameter 2 is the translatable line; the translation layer replaces the
  // stored line before substitution once languages exist.
  std::string value = ctx.Text("value");

  std::string target = ctx.Raw("variable");
  bool persist = false;
  if (size_t at = target.find(kSaveMarker); at != std::string::npos) {
    persist = target.substr(at + kSaveMarker.size()) == "TRUE";
    target.resize(at);
  }
  const std::string name = StripDollarPair(target);
  if (name.empty()) return;
  if (!vars.VariableExists(name)) vars.DeclareVariable(base::ToUpper(name), "", ctx.Source());

  if (base::EqualsNoCase(name, "NATIVE_LOGGING") && value != vars.GetVariable(name)) {
    // The change log sees the change before it is stored: it writes out
    // pending undo entries and turns an unusable prefix into the empty text.
    value = SwitchLogLocation(ctx.engine, ctx.run, value);
  }

  ctx.SetResult(name, value);
  if (persist) ctx.run.saved_variables.Add(name);

  if (base::EqualsNoCase(name, "ABORT")) {
    vars.AssignVariable("VELK_IsCancelled", value, kAbortMirrorSource);
  } else if (base::EqualsNoCase(name, "VELK_TIMEOUT")) {
    int32_t seconds = 0;
    ctx.run.web_media.download_timeout = ParseInt32(value, &seconds) ? seconds : kDefaultDownloadTimeout;
  } else if (base::EqualsNoCase(name, "PROGRESS") || base::EqualsNoCase(name, "PROGRESSTEXT")) {
    // The page on screen shows it at once.
    RefreshScriptProgress(ctx.engine, false);
  }
}

void GetEnvironmentCommand(CommandContext& ctx) {
  platform::System& sys = ctx.engine.platform.System();
  Wow64FileView view(sys, ctx.run.bitness);
  const std::string name = ctx.Text("name");
  std::string result;
  if (!name.empty()) {
    // An undefined name stays as the reference %NAME%.
    result = sys.ExpandEnvironment("%" + name + "%");
  } else {
    for (const auto& [key, val] : sys.EnvironmentBlock()) {
      if (!result.empty()) result += "$NEWLINE$";
      result += key + "=" + val;
    }
  }
  ctx.SetResultParam("result", result);
}

void GetTemporaryFileCommand(CommandContext& ctx) {
  platform::System& sys = ctx.engine.platform.System();
  platform::FileSystem& files = ctx.engine.platform.Files();
  Wow64FileView view(sys, ctx.run.bitness);
  // The folder the engine received at start-up, not the TEMPDIR variable.
  std::string folder = ctx.engine.paths.temp_folder;
  if (folder.empty()) folder = sys.TempFolder();
  if (!folder.empty() && folder.back() != '\\') folder += '\\';

  // Like the system's temporary names: "zel" + up to four hex digits +
  // ".tmp", starting at a tick-derived number and taking the first free one.
  std::string path;
  const uint32_t start = sys.TickCount() & 0xFFFF;
  for (uint32_t k = 0; k < 0x10000 && path.empty(); ++k) {
    const uint32_t unique = (start + k) & 0xFFFF;
    if (unique == 0) continue;
    char name[16];
    snprintf(name, sizeof name, "zel%X.tmp", static_cast<unsigned>(unique));
    const std::string candidate = folder + name;
    if (files.Exists(candidate)) continue;
    std::unique_ptr<platform::File> file;
    platform::Win32Error e =
        files.Open(candidate, platform::OpenMode::kWrite, platform::ShareMode::kShared, &file);
    if (e != platform::err::kSuccess) break;
    path = candidate;
  }
  // A folder that cannot take the file yields the empty text.
  ctx.SetResultParam("result", path);
}

void Set64BitModeCommand(CommandContext& ctx) {
  // Each parameter is named for the mode it selects; the last TRUE wins.
  static constexpr std::pair<std::string_view, const char*> kModes[] = {
      {"win32", "Win32"}, {"ia64", "ia64"}, {"x64", "x64"}};
  for (const auto& [param, mode] : kModes)
    if (ctx.Raw(param) == "TRUE") ctx.run.bitness = mode;
}

void CommentCommand(CommandContext&) {}
void IgnoreCommand(CommandContext&) {}

// "Localization Variable": like "Set Variable", with the value translated
// under the variable's own key while a language is selected.
void LocalizationVariableCommand(CommandContext& ctx) {
  const std::string raw_name = ctx.Raw("variable");
  std::string name = VariableNameOf(raw_name);
  if (name.empty()) name = raw_name;
  VariableStore& vars = ctx.engine.variables;
  const std::string source = "Localization Variable Action";
  if (!vars.VariableExists(name)) vars.DeclareVariable(base::ToUpper(name), "", source);
  std::string text = ctx.Raw("value");
  if (!ctx.run.translations.selected.empty())
    text = TranslateParameter(ctx.engine, ctx.run, text, kLocalizationKeyPrefix + name + kLocalizationKeySuffix, 1);
  vars.AssignVariable(name, Expand(vars, text), source);
}

std::vector<HandlerEntry> VariableCommandHandlers() {
  std::vector<HandlerEntry> all = {
      {"Set Variable", SetVariableCommand},
      {"Get Environment", GetEnvironmentCommand},
      {"Get Temporary File", GetTemporaryFileCommand},
      {"Set 64 Bit Mode", Set64BitModeCommand},
      {"Comment", CommentCommand},
      {"Ignore", IgnoreCommand},
      {"Localization Variable", LocalizationVariableCommand},
  };
  for (auto part : {StringCommandHandlers(), PathCommandHandlers(), MathCommandHandlers()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace kestrawl::script
