/*
 * Maps between Windows language identifiers, locale tags and English language names using two
 * fixed tables searched linearly. kLanguages gives the name a setup uses for a language, and
 * kLocales describes locales a machine can have. LanguageNameOf chains them: an identifier that
 * kLanguages lacks is resolved through the locale's English language name, using LanguageIdOf, and
 * then back through TableLanguageName.
 */
#include "base/language_names.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace kestrawl::base {

namespace {

// Maps a language identifier to a setup name; both the identifiers and the names are distinct, so
// a search finds at most one entry.
constexpr std::array<std::pair<uint32_t, const char*>, 35> kLanguages = {{
    {1025, "Arabic"},        {1027, "Catalan"},    {1028, "Chinese (Taiwan)"},
    {2052, "Chinese (PRC)"}, {1029, "Czech"},      {1030, "Danish"},
    {1031, "German"},        {1032, "Greek"},      {1033, "English"},
    {3082, "Spanish"},       {1061, "Estonian"},   {1035, "Finnish"},
    {1036, "French"},        {1037, "Hebrew"},     {1038, "Hungarian"},
    {1040, "Italian"},       {1041, "Japanese"},   {1042, "Korean"},
    {1063, "Lithuanian"},    {1062, "Latvian"},    {1043, "Dutch"},
    {1044, "Norwegian"},     {1045, "Polish"},     {1046, "Portuguese (Brazil)"},
    {2070, "Portuguese (Portugal)"}, {1048, "Romanian"}, {1049, "Russian"},
    {1050, "Croatian"},      {1051, "Slovak"},     {1053, "Swedish"},
    {1054, "Thai"},          {1055, "Turkish"},    {1060, "Slovenian"},
    {1066, "Vietnamese"},    {1069, "Basque"},
}};

// Its english_language values are the system's plain names, such as "Chinese" or "Portuguese",
// which do not always match the kLanguages spellings.
constexpr LocaleInfo kLocales[] = {
    {1025, "ar-SA", "Arabic"},     {1027, "ca-ES", "Catalan"},    {1028, "zh-TW", "Chinese"},
    {1029, "cs-CZ", "Czech"},      {1030, "da-DK", "Danish"},     {1031, "de-DE", "German"},
    {1032, "el-GR", "Greek"},      {1033, "en-US", "English"},    {1035, "fi-FI", "Finnish"},
    {1036, "fr-FR", "French"},     {1037, "he-IL", "Hebrew"},     {1038, "hu-HU", "Hungarian"},
    {1039, "is-IS", "Icelandic"},  {1040, "it-IT", "Italian"},    {1041, "ja-JP", "Japanese"},
    {1042, "ko-KR", "Korean"},     {1043, "nl-NL", "Dutch"},      {1044, "nb-NO", "Norwegian"},
    {1045, "pl-PL", "Polish"},     {1046, "pt-BR", "Portuguese"}, {1048, "ro-RO", "Romanian"},
    {1049, "ru-RU", "Russian"},    {1050, "hr-HR", "Croatian"},   {1051, "sk-SK", "Slovak"},
    {1053, "sv-SE", "Swedish"},    {1054, "th-TH", "Thai"},       {1055, "tr-TR", "Turkish"},
    {1058, "uk-UA", "Ukrainian"},  {1060, "sl-SI", "Slovenian"},  {1061, "et-EE", "Estonian"},
    {1062, "lv-LV", "Latvian"},    {1063, "lt-LT", "Lithuanian"}, {1066, "vi-VN", "Vietnamese"},
    {1069, "eu-ES", "Basque"},     {1078, "af-ZA", "Afrikaans"},  {2052, "zh-CN", "Chinese"},
    {2055, "de-CH", "German"},     {2057, "en-GB", "English"},    {2058, "es-MX", "Spanish"},
    {2060, "fr-BE", "French"},     {2070, "pt-PT", "Portuguese"}, {3079, "de-AT", "German"},
    {3081, "en-AU", "English"},    {3082, "es-ES", "Spanish"},    {3084, "fr-CA", "French"},
    {4108, "fr-CH", "French"},     {4105, "en-CA", "English"},    {5127, "de-LI", "German"},
};

}  // namespace

// Returns a pointer into the static table, so it stays valid for the whole run and must not be
// freed.
const LocaleInfo* FindLocale(uint32_t lcid) {
  for (const LocaleInfo& l : kLocales)
    if (l.lcid == lcid) return &l;
  return nullptr;
}

// Compares with EqualsNoCase, and the first matching entry is returned.
const LocaleInfo* FindLocaleByTag(std::string_view tag) {
  for (const LocaleInfo& l : kLocales)
    if (EqualsNoCase(l.tag, tag)) return &l;
  return nullptr;
}

std::optional<std::string> TableLanguageName(uint32_t language_id) {
  for (const auto& [id, name] : kLanguages)
    if (id == language_id) return std::string(name);
  return std::nullopt;
}

// For example, "german" becomes "GERMAN", matches German and gives "1031".
std::string LanguageIdOf(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  for (const auto& [id, known] : kLanguages)
    if (AsciiUpper(known) == upper) return std::to_string(id);
  // These misspellings are checked only after the table, and they map to the same identifiers as
  // the correct spellings.
  if (upper == "PORTUGESE (BRAZIL)") return "1046";
  if (upper == "PORTUGESE (PORTUGAL)") return "2070";
  // Any unknown name, including "", gives English's identifier.
  return "1033";
}

std::string LanguageNameOf(uint32_t language_id, std::string_view locale_english_name) {
  // An identifier that is in kLanguages wins outright: 1031 gives "German" whatever the locale
  // name is.
  if (std::optional<std::string> name = TableLanguageName(language_id)) return *name;
  const std::string id = LanguageIdOf(locale_english_name);
  // Every identifier other than 1033 that LanguageIdOf returns, including 1046 and 2070, is in
  // kLanguages, so this lookup finds a name. For example, 3079 with "German" is not in the table,
  // gives "1031", and ends as "German"; 1039 with "Icelandic" gives "1033" and ends as "English".
  if (id != "1033") return *TableLanguageName(static_cast<uint32_t>(std::stoul(id)));
  return "English";
}

}  // namespace kestrawl::base
