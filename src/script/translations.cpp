/*
 * Chooses the run's language and serves translated texts from parallel line files in the support
 * folder. SetUpLanguage runs once at start and only assigns LANGUAGE. RefreshTranslations compares
 * LANGUAGE with the language already loaded in RunState::translations, and when they differ it
 * reads the map, language, source-text and key files again. TranslateParameter and
 * TranslateCaption look a key up in the key file and then read the same line, or a line offset
 * from it, in the other files. The files must therefore stay parallel, line for line.
 */
#include "script/translations.h"

#include <algorithm>

#include "base/engine_messages.h"
#include "base/language_names.h"
#include "base/text.h"
#include "base/win_path.h"
#include "platform/system.h"
#include "script/engine_context.h"
#include "script/run_state.h"
#include "script/script_error.h"
#include "script/substitution.h"
#include "script/variable_store.h"

namespace kestrawl::script {

namespace {

// The source name given to the variable store when LANGUAGE is declared and assigned.
constexpr const char* kInitialization = "Initialization";
constexpr const char* kLanguagePrefix = "translations.";

// A UTF-8 list of lines as the translation files keep them: a byte-order
// mark is skipped, lines end with CR LF or LF, a final line end makes no
// empty last line.
std::vector<std::string> SplitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A text that ends without a newline gives end == text.size(), so at passes the size and the
    // loop stops; a final "\n" ends the loop the same way, so "a\r\nb\n" gives {"a", "b"}.
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> ReadLines(EngineContext& engine, const std::string& path) {
  std::string text;
  const platform::Win32Error e = engine.platform.Files().ReadWholeFile(path, &text);
  // Required translation files stop the command when they cannot be read, while the optional
  // ".lan" and shared message files are skipped quietly.
  if (e != platform::err::kSuccess)
    throw EScriptError("Cannot read the translation file " + path + ": " + platform::SystemMessage(e));
  return SplitLines(text);
}

bool IsSilent(const EngineContext& engine) {
  return engine.settings.silent || ToBoolean(engine.variables.GetVariable("SILENT"));
}

// The patch package beside the setup: support folder + base name of
// MSIFILE + ".msp".
bool PatchPackageExists(EngineContext& engine) {
  // ExtractFileName drops MSIFILE's folder, so only the base name is looked for in the support
  // folder: "C:\x\Setup.msi" gives support folder + "Setup.msp".
  const std::string package = base::ExtractFileName(engine.variables.GetVariable("MSIFILE"));
  if (package.empty()) return false;
  return engine.platform.Files().FileExists(engine.paths.support_folder + base::ChangeFileExt(package, ".msp"));
}

// The window's item to pre-select: the first equal to the user's language
// at once; else the last equal to the default language; else the first.
size_t Preselect(const std::vector<std::string>& items, const std::string& user_language,
                 const std::string& default_language) {
  std::optional<size_t> default_item;
  // The default check comes before the user check on each item, so a user match returns at once:
  // items {English, German, English}, user French, default English ends with default_item 2 and
  // returns 2.
  for (size_t i = 0; i < items.size(); ++i) {
    if (base::EqualsNoCase(items[i], default_language)) default_item = i;
    if (base::EqualsNoCase(items[i], user_language)) return i;
  }
  return default_item.value_or(0);
}

}  // namespace

std::string UserLanguageName(platform::System& system, LocaleLanguage item) {
  (void)item;  // the machine's locales have the same language and default language
  // Only the low 16 bits of the locale identifier are used for the lookup; an unknown locale
  // passes an empty English name to LanguageNameOf.
  const uint32_t lcid = system.Facts().user_lcid & 0xFFFF;
  const base::LocaleInfo* locale = base::FindLocale(lcid);
  return base::LanguageNameOf(lcid, locale ? locale->english_language : "");
}

bool SetUpLanguage(EngineContext& engine, RunState& run) {
  TranslationState& t = run.translations;
  // The fresh state puts loaded back to its initial value, so a language loaded earlier is read
  // again on the next refresh.
  t = TranslationState{};
  VariableStore& vars = engine.variables;
  // LANGUAGE is declared empty first, so a setup with no key file or no language files returns
  // true with nothing translated.
  vars.DeclareVariable("LANGUAGE", "", kInitialization);
  platform::FileSystem& files = engine.platform.Files();
  const std::string& support = engine.paths.support_folder;
  if (!files.FileExists(support + engine.script.product_title + ".mtx")) return true;

  // The languages carried: "translations.<Language>", without the map, the
  // source texts and the engine message files.
  std::vector<platform::FileEntry> entries;
  // A failed listing counts as no languages, not as an error.
  if (files.List(support + kLanguagePrefix + "*", &entries) != platform::err::kSuccess) entries.clear();
  std::vector<std::string> languages;
  std::string selected;
  // Walking the listing backwards while inserting at the front keeps the listing's order; selected
  // picks up the default language only when its file is present.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->IsFolder()) continue;
    const std::string& name = it->name;
    if (base::EqualsNoCase(name, "translations.Map") || base::EqualsNoCase(name, "translations.Original")) continue;
    if (name.find("shared") != std::string::npos) continue;
    if (base::EqualsNoCase(name, kLanguagePrefix + engine.script.default_language))
      selected = engine.script.default_language;
    // The prefix is cut off: "translations.German" gives "German".
    languages.insert(languages.begin(), name.substr(std::string(kLanguagePrefix).size()));
  }
  if (languages.empty()) return true;

  const bool maintenance = ToBoolean(vars.GetVariable("MAINTENANCE"));
  const bool patch = PatchPackageExists(engine);
  // The window appears only for a first installation; maintenance and patch runs take their
  // language from the ".lan" file below.
  if (engine.script.language_prompt && !maintenance && !patch) {
    ui::LanguageChoice choice;
    choice.caption = base::EngineMessage(base::msg::kSelectLanguageCaption);
    choice.text = base::EngineMessage(base::msg::kSelectLanguageText);
    choice.ok = base::EngineMessage(base::msg::kOk);
    choice.cancel = base::EngineMessage(base::msg::kCancel);
    choice.languages = languages;
    choice.preselected = Preselect(languages, UserLanguageName(engine.platform.System(), LocaleLanguage::kDefaultLanguage),
                                   engine.script.default_language);
    const platform::MachineFacts& facts = engine.platform.System().Facts();
    // Major above 5, or 5 with a minor above 0: 5.1 is true and 5.0 is false.
    choice.modern_icon = facts.major > 5 || (facts.major == 5 && facts.minor > 0);
    size_t chosen = choice.preselected;
    // A silent run, or one with no language window, takes the pre-selected item without asking.
    if (!IsSilent(engine) && engine.language_window) {
      const std::optional<size_t> answer = engine.language_window->Choose(choice);
      if (!answer) {
        engine.log.Write("    <Language> the language window was cancelled");
        return false;
      }
      // An answer past the end is clamped to the last language; languages is never empty here, so
      // size() - 1 cannot wrap.
      chosen = std::min(*answer, languages.size() - 1);
    }
    // Without a prompt, selected stays as the default language when its file was found, or empty.
    selected = languages[chosen];
  }
  if (maintenance || patch) {
    const std::string cache = base::IncludeTrailingBackslash(vars.GetVariable("ENGINECACHE"));
    const std::string lan =
        cache + base::ChangeFileExt(base::ExtractFileName(vars.GetVariable("MSIFILE")), ".lan");
    std::string text;
    if (files.ReadWholeFile(lan, &text) == platform::err::kSuccess) {
      const std::vector<std::string> lines = SplitLines(text);
      // The ".lan" file's first line overrides any choice made above; an unreadable file leaves
      // selected as it was, and an empty file clears it.
      selected = lines.empty() ? "" : lines[0];
    }
  }
  vars.AssignVariable("LANGUAGE", selected, kInitialization);
  return true;
}

void RefreshTranslations(EngineContext& engine, RunState& run) {
  TranslationState& t = run.translations;
  t.selected = engine.variables.GetVariable("LANGUAGE");
  // The maintenance state takes the current language on every refresh, even when no file is read.
  run.maintenance.language = t.selected;
  // An empty LANGUAGE turns translation off without unloading the tables; the same language skips
  // the reads.
  if (t.selected.empty() || t.selected == t.loaded) return;
  t.loaded = t.selected;
  const std::string& support = engine.paths.support_folder;
  t.map = ReadLines(engine, support + "translations.Map");
  t.language = ReadLines(engine, support + kLanguagePrefix + t.selected);
  t.original = ReadLines(engine, support + "translations.Original");
  t.keys = ReadLines(engine, support + engine.script.product_title + ".mtx");
  const std::string shared = support + "shared." + kLanguagePrefix + t.selected;
  std::string messages;
  if (engine.platform.Files().FileExists(shared) &&
      engine.platform.Files().ReadWholeFile(shared, &messages) == platform::err::kSuccess) {
    // Engine messages change only when the shared file exists and can be read; they are loaded
    // under the language name of the user's locale.
    base::LoadEngineMessages(messages, UserLanguageName(engine.platform.System(), LocaleLanguage::kLanguage));
  }
  engine.log.Write("    <Language> " + t.selected + " loaded");
}

std::string TranslateParameter(const EngineContext& engine, const RunState& run, const std::string& raw,
                               const std::string& key, int ordinal) {
  const TranslationState& t = run.translations;
  std::string mode = ExpandCompilerVariables(engine.script.compiler_variables, "#LOCMODE#");
  // An undefined LOCMODE leaves the token unexpanded, and NEWONLY then applies.
  if (mode == "#LOCMODE#") mode = "NEWONLY";
  if (base::EqualsNoCase(mode, "VARSONLY") &&
      (key.find(kLocalizationKeyPrefix) == std::string::npos || key.find(kLocalizationKeySuffix) == std::string::npos))
    return raw;
  const auto found = std::find_if(t.keys.begin(), t.keys.end(),
                                  [&](const std::string& line) { return base::EqualsNoCase(line, key); });
  // Ordinal 1 is the key's own line, so ordinals below 1 have no line and keep the raw text.
  if (found == t.keys.end() || ordinal < 1) return raw;
  // A key on index 9 with ordinal 3 gives j = 11: the third line counted from the key's line.
  const size_t j = static_cast<size_t>(found - t.keys.begin()) + static_cast<size_t>(ordinal - 1);
  // Every table is indexed with the key file's numbering, so a shorter table raises an error
  // instead of being read out of range.
  auto line = [&](const std::vector<std::string>& table, const char* what) -> const std::string& {
    if (j >= table.size())
      throw EScriptError(std::string("The translation files do not match: the ") + what + " file has no line " +
                         std::to_string(j + 1));
    return table[j];
  };
  // Under NEWONLY, a raw text that differs from the translated source text is kept as it is.
  if (base::EqualsNoCase(mode, "NEWONLY") && raw != line(t.original, "source text")) return raw;
  // The translation is expanded for compiler variables as well.
  return ExpandCompilerVariables(engine.script.compiler_variables, line(t.language, "language"));
}

std::optional<std::string> TranslateCaption(const RunState& run, const std::string& dialog,
                                            const std::string& control) {
  const TranslationState& t = run.translations;
  // With no language selected the caller keeps its own caption.
  if (t.selected.empty()) return std::nullopt;
  // The first line where both the dialog and the control match wins; its index is also the line in
  // the language file.
  for (size_t i = 0; i < t.map.size() && i < t.keys.size(); ++i) {
    if (base::EqualsNoCase(t.map[i], dialog) && base::EqualsNoCase(t.keys[i], control)) {
      if (i >= t.language.size()) return std::nullopt;
      return t.language[i];
    }
  }
  return std::nullopt;
}

}  // namespace kestrawl::script
