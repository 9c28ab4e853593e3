/*
 * Splits a rule line by locating its separators in a fixed order, each search starting past the
 * one before, so a separator that is missing or out of order yields nothing; the parts are cut
 * only after every position is known.
 */
#include "ui/wizard/page_rule.h"

namespace kestrawl::ui::wizard {

std::optional<PageRule> ParsePageRule(std::string_view line) {
  if (line.size() <= 4) return std::nullopt;
  const std::string rule(line.substr(4));
  PageRule out;
  out.fires_when_different = rule.find(" <> ") != std::string::npos;
  const std::string_view op = out.fires_when_different ? " <> " : " = ";
  constexpr std::string_view kThen = ")  THEN  ";
  constexpr std::string_view kAssign = " := ";
  const size_t dot = rule.find('.');
  if (dot == std::string::npos) return std::nullopt;
  // Worked example: "IF (Opt.Checked = 1)  THEN  Next.Enabled := 0;" loses "IF (", gives Opt and
  // Checked as the source, compares with "1", targets Next and Enabled, and assigns "0"; any text
  // after ";" is ignored.
  const size_t at_op = rule.find(op, dot + 1);
  if (at_op == std::string::npos) return std::nullopt;
  const size_t then = rule.find(kThen, at_op + op.size());
  if (then == std::string::npos) return std::nullopt;
  const size_t target = then + kThen.size();
  const size_t target_dot = rule.find('.', target);
  if (target_dot == std::string::npos) return std::nullopt;
  const size_t assign = rule.find(kAssign, target_dot + 1);
  if (assign == std::string::npos) return std::nullopt;
  const size_t value = assign + kAssign.size();
  const size_t end = rule.find(';', value);
  if (end == std::string::npos) return std::nullopt;
  out.source_control = rule.substr(0, dot);
  out.source_property = rule.substr(dot + 1, at_op - dot - 1);
  out.compare = rule.substr(at_op + op.size(), then - at_op - op.size());
  out.target_control = rule.substr(target, target_dot - target);
  out.target_property = rule.substr(target_dot + 1, assign - target_dot - 1);
  out.value = rule.substr(value, end - value);
  return out;
}

}  // namespace kestrawl::ui::wizard
