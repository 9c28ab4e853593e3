// The language window a setup may show before its first command: a list of
// the languages the setup carries, one pre-selected, OK and Cancel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl::ui {

struct LanguageChoice {
  std::string caption;  // engine message 89 ("Select Setup Language")
  std::string text;     // engine message 90
  std::string ok, cancel;  // engine messages 38 and 39 ("&OK", "&Cancel")
  std::vector<std::string> languages;  // language names in the order offered
  size_t preselected = 0;              // index into languages
  bool modern_icon = true;             // Windows XP and later
};

class LanguageWindow {
 public:
  virtual ~LanguageWindow() = default;
  // Shows the window modally; the chosen index, or nullopt when the user
  // cancelled (Cancel, the close button, Escape).
  virtual std::optional<size_t> Choose(const LanguageChoice& choice) = 0;
};

}  // namespace kestrawl::ui
