/*
 * Decodes a record's comma-separated fields into a typed change chosen by its kind and dispatches
 * it to the matching Apply overload. Work that succeeds is wrapped in opening and closing trace
 * lines. Nested changes go back through the run as kind and record text.
 */
#include <optional>
#include <variant>

#include "base/comma_list.h"
#include "base/number_text.h"
#include "base/text_boolean.h"
#include "engine/native/change_kinds.h"
#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

// An index past the end yields a static empty string, so a missing trailing field reads as empty
// and the returned reference stays valid.
const std::string& Field(const Fields& fields, size_t i) {
  static const std::string kEmpty;
  return i < fields.size() ? fields[i] : kEmpty;
}

bool FieldFlag(const Fields& fields, size_t i) { return base::ToBoolean(Field(fields, i)); }

std::optional<int32_t> ParseInt32(std::string_view text) {
  return base::ParseInteger<int32_t>(text, {.plus = true, .blanks = base::Blanks::kAround});
}

bool ApplyChange(NativeRun& run) {
  // A kind the engine does not know changes nothing.
  const std::optional<Change> change = DecodeChange(run.kind, base::SplitCommaText(run.record));
  if (!change) return true;
  run.Trace("        <" + run.kind + ">");
  const std::string kind = run.kind;
  const bool result = std::visit([&run](const auto& typed) { return Apply(run, typed); }, *change);
  if (result) run.Trace("        </" + kind + ">");
  return result;
}

bool ApplyNestedChange(NativeRun& run, const Change& change) {
  return run.ApplyNested(std::string(KindOf(change)), RecordOf(change));
}

}  // namespace kestrawl::engine::native
