/*
 * Wraps a variable manager with the engine's assignment rules. A value equal to "$NAME$" is stored
 * as empty, and in silent runs a name given as a command-line override can be reassigned only from
 * the override-injection source. DeclareVariable and AssignVariable call each other: declaring an
 * existing name assigns it, and assigning a missing name declares it. The comma-text export and
 * import carry the whole set as alternating name and value items.
 */
#include "script/variable_store.h"

#include "base/comma_list.h"
#include "base/text.h"
#include "base/text_boolean.h"

namespace kestrawl::script {

namespace {

// True when value is "$" + name + "$", compared without regard to case.
bool IsOwnMarker(std::string_view name, std::string_view value) {
  // Name "PATH" with value "$path$" is true; a lone "$" fails the size check.
  if (value.size() < 2 || value.front() != '$' || value.back() != '$') return false;
  return base::EqualsNoCase(value.substr(1, value.size() - 2), name);
}

}  // namespace

void VariableStore::SetCommandLineOverrides(std::vector<std::string> overrides) {
  overrides_ = std::move(overrides);
}

std::string VariableStore::GetVariable(std::string_view name) const { return manager_.Get(name); }

bool VariableStore::VariableExists(std::string_view name) const { return manager_.Exists(name); }

void VariableStore::DeclareVariable(std::string_view name, std::string_view value,
                                    std::string_view source) {
  if (name.empty()) return;
  if (IsOwnMarker(name, value)) value = {};
  if (manager_.Exists(name)) AssignVariable(name, value, source);
  else manager_.Set(name, value);
}

bool VariableStore::IsProtectedOverride(std::string_view upper_name) const {
  // Entries alternate name, value: only the names count.
  for (size_t i = 0; i < overrides_.size(); i += 2)
    if (base::EqualsNoCase(overrides_[i], upper_name)) return true;
  return false;
}

void VariableStore::AssignVariable(std::string_view name, std::string_view value,
                                   std::string_view source) {
  std::string upper;
  // Only silent runs upper-case the name and check the overrides, so outside silent mode an
  // override never blocks an assignment.
  if (Silent()) {
    upper = base::ToUpper(name);
    name = upper;
    if (IsProtectedOverride(name) && source != kInjectOverrideSource) return;
  }
  // The mutual calls cannot loop: Assign declares only a missing name, and Declare assigns only an
  // existing one.
  if (manager_.Exists(name)) manager_.Set(name, IsOwnMarker(name, value) ? std::string_view() : value);
  else DeclareVariable(name, value, source);
}

void VariableStore::DeleteVariable(std::string_view name) {
  if (!name.empty() && manager_.Exists(name)) manager_.Delete(name);
}

void VariableStore::ClearAllVariables() {
  std::vector<std::string> names;
  manager_.Names(names);
  // The names are collected before anything is deleted, so the manager is not changed while it
  // lists them.
  for (const std::string& name : names) manager_.Delete(name);
}

std::string VariableStore::AllVariablesAsCommaText() const {
  std::vector<std::string> pairs;
  manager_.Pairs(pairs);
  return base::JoinCommaText(pairs);
}

void VariableStore::ApplyCommaText(std::string_view text) {
  std::vector<std::string> items = base::SplitCommaText(text);
  // A last item with no value is ignored; Set is called directly, so the marker and override rules
  // do not apply.
  for (size_t i = 0; i + 1 < items.size(); i += 2) manager_.Set(items[i], items[i + 1]);
}

bool ToBoolean(std::string_view text) { return base::ToBoolean(text); }

std::string FromBoolean(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace kestrawl::script
