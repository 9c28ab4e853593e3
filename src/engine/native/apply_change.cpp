#include <optional>
#include <variant>

#include "base/comma_list.h"
#include "base/text_boolean.h"
#include "engine/native/change_kinds.h"
#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

namespace {

using ApplyFunction = bool (*)(NativeRun&, const Fields&);

struct KindEntry {
  const char* kind;
  ApplyFunction apply;
};

// The kinds without a typed value, in the order they are tested.
constexpr KindEntry kKinds[] = {
    {"Install Service", ApplyInstallService},
    {"Control Service", ApplyControlService},
    {"Create File Type", ApplyCreateFileType},
    {"Install ODBC Driver", ApplyInstallOdbcDriver},
};

}  // namespace

const std::string& Field(const Fields& fields, size_t i) {
  static const std::string kEmpty;
  return i < fields.size() ? fields[i] : kEmpty;
}

bool FieldFlag(const Fields& fields, size_t i) { return base::ToBoolean(Field(fields, i)); }

bool ApplyChange(NativeRun& run) {
  const Fields fields = base::SplitCommaText(run.record);
  if (const std::optional<Change> change = DecodeChange(run.kind, fields)) {
    run.Trace("        <" + run.kind + ">");
    const std::string kind = run.kind;
    const bool result = std::visit([&run](const auto& typed) { return Apply(run, typed); }, *change);
    if (result) run.Trace("        </" + kind + ">");
    return result;
  }
  for (const KindEntry& entry : kKinds) {
    if (run.kind != entry.kind) continue;
    run.Trace("        <" + run.kind + ">");
    const std::string kind = run.kind;
    const bool result = entry.apply(run, fields);
    if (result) run.Trace("        </" + kind + ">");
    return result;
  }
  return true;
}

bool ApplyNestedChange(NativeRun& run, const Change& change) {
  return run.ApplyNested(std::string(KindOf(change)), RecordOf(change));
}

}  // namespace kestrawl::engine::native
