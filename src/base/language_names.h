// Language names as setups use them: the English name of a language
// ("German"), compared without regard to letter case, and the Windows
// language identifiers they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrawl::base {

// The table's name for a Windows language identifier, nullopt when the
// table has none.
std::optional<std::string> TableLanguageName(uint32_t language_id);

// The language name of a Windows language identifier: the table's, else
// the table's name of `locale_english_name` (the English name the system
// gives the locale's language, e.g. "German" for German (Austria)) when it
// names another language than English, else "English".
std::string LanguageNameOf(uint32_t language_id, std::string_view locale_english_name);

// The Windows language identifier of a name, as decimal text ("1031");
// "1033" for a name the table does not know. Also takes the spellings
// "Portugese (Brazil)" and "Portugese (Portugal)".
std::string LanguageIdOf(std::string_view name);

// Locales a machine can have: the Windows locale identifier, its tag and
// the English name of its language, as the system gives them.
struct LocaleInfo {
  uint32_t lcid;
  const char* tag;               // "de-AT"
  const char* english_language;  // "German"
};
// nullptr for a locale the table does not know.
const LocaleInfo* FindLocale(uint32_t lcid);
// By tag, letter case ignored ("de-at"); nullptr when unknown.
const LocaleInfo* FindLocaleByTag(std::string_view tag);

}  // namespace kestrawl::base
