#include "base/language_names.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace kestrawl::base {

namespace {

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

}  // namespace

std::optional<std::string> TableLanguageName(uint32_t language_id) {
  for (const auto& [id, name] : kLanguages)
    if (id == language_id) return std::string(name);
  return std::nullopt;
}

std::string LanguageIdOf(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  for (const auto& [id, known] : kLanguages)
    if (AsciiUpper(known) == upper) return std::to_string(id);
  if (upper == "PORTUGESE (BRAZIL)") return "1046";
  if (upper == "PORTUGESE (PORTUGAL)") return "2070";
  return "1033";
}

std::string LanguageNameOf(uint32_t language_id, std::string_view locale_english_name) {
  if (std::optional<std::string> name = TableLanguageName(language_id)) return *name;
  const std::string id = LanguageIdOf(locale_english_name);
  if (id != "1033") return *TableLanguageName(static_cast<uint32_t>(std::stoul(id)));
  return "English";
}

}  // namespace kestrawl::base
