// One line of a page's rule file:
//   IF (Source.Property = value)  THEN  Target.Property := new value;
// The first four characters are skipped; " <> " anywhere in the line makes
// the rule fire when the texts differ, else " = " when they are equal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrawl::ui::wizard {

struct PageRule {
  std::string source_control, source_property;
  bool fires_when_different = false;
  std::string compare;  // a text, or Control.Property
  std::string target_control, target_property;
  std::string value;  // a text, or Control.Property
};

// Nothing when the line is not a rule (a separator is missing).
std::optional<PageRule> ParsePageRule(std::string_view line);

}  // namespace kestrawl::ui::wizard
