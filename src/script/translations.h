// Translated setups: the translation set of the support folder (a key file
// "<product title>.mtx", "translations.Map", "translations.Original" and one
// "translations.<Language>" per language, parallel line files), the choice
// of the language when a run starts, and the replacement of an author's
// texts (command parameters, page captions, localization variables) while
// LANGUAGE names a language.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrawl::platform {
class System;
}

namespace kestrawl::script {

class EngineContext;
class RunState;

struct TranslationState {
  std::string selected;          // LANGUAGE as of the last refresh; empty: nothing is translated
  std::string loaded = "ZILCH";  // the language whose files are loaded
  std::vector<std::string> keys, map, original, language;
};

// The prefix and suffix of a localization variable's key.
inline constexpr const char* kLocalizationKeyPrefix = "PELLAMOR$";
inline constexpr const char* kLocalizationKeySuffix = "$PELLAMOR";

// Which value of the user's default locale names the language.
enum class LocaleLanguage {
  kLanguage,         // the locale's language: picks the engine message block
  kDefaultLanguage,  // the locale's default language: pre-selects the language window
};
// The language name of the user's default locale (German for German
// (Austria); English for a language the name table does not know).
std::string UserLanguageName(platform::System& system, LocaleLanguage item);

// Run start: declares LANGUAGE, finds the languages the setup carries,
// shows the language window when the setup asks for it (interactive,
// first installation), takes a maintenance run's language from the
// engine cache's ".lan" file, and assigns LANGUAGE. False when the user
// cancelled the language window: the run ends before its first command.
bool SetUpLanguage(EngineContext& engine, RunState& run);

// Before every command: follows LANGUAGE, loading the language's files when
// it names another language than the loaded one (and its engine message
// file "shared.translations.<Language>" when there is one). A file that
// cannot be read raises EScriptError.
void RefreshTranslations(EngineContext& engine, RunState& run);

// The text to use for a translated parameter whose raw text is `raw`: key
// is the command's GUID (or a localization variable's key) and ordinal the
// parameter's translation ordinal. Honours the compiler variable LOCMODE:
// undefined or "NEWONLY" translates only while the raw text equals the
// text that was translated, "VARSONLY" only localization variables, any
// other value always. Raises EScriptError when the files are not parallel.
std::string TranslateParameter(const EngineContext& engine, const RunState& run, const std::string& raw,
                               const std::string& key, int ordinal);

// A page control's translated caption (dialog: the page's definition file
// name; control: its name), or nullopt.
std::optional<std::string> TranslateCaption(const RunState& run, const std::string& dialog,
                                            const std::string& control);

}  // namespace kestrawl::script
