/*
 * Runs the native engine thread's work and builds the delayed change plan. RunThreadWork picks one
 * of three paths by kind: a removal or rollback through RunRemoval, a replay of the recorded plan
 * through ApplyChange with each entry's own bitness, or a single change applied at once. Each path
 * reports through run.state (result, and the error message on an exception). RecordChange appends
 * to state.plan and adds RecordingWeight to plan_total, which the replay then uses as its progress
 * total.
 */
#include "engine/native/native_engine.h"

#include <optional>

#include "base/comma_list.h"
#include "base/engine_messages.h"
#include "base/text_boolean.h"
#include "engine/native/change_kinds.h"
#include "engine/native/file_placement.h"
#include "engine/native/native_run.h"
#include "engine/native/removal.h"

namespace kestrawl::engine::native {

namespace {


}  // namespace

void RunThreadWork(NativeRun& nr, const std::string& kind, size_t position, const std::string& record) {
  NativeState& state = nr.state;
  nr.plan_mode = false;
  nr.byte_progress = false;
  if (kind == "UNINSTALL" || kind == "ROLLBACK") {
    nr.rollback = kind == "ROLLBACK";
    nr.kind = kind;
    nr.Trace("      <NATIVE " + kind + ">");
    try {
      state.result = RunRemoval(nr, kind == "UNINSTALL");
      nr.Trace("      </NATIVE " + kind + ">");
    } catch (const std::exception&) {
      state.result = -1;
      state.error_message = base::EngineMessage(base::msg::kGeneralSetupFailure);
    }
    // A rollback always ends with result 1, even after an exception; the error message set in the
    // catch stays.
    if (kind == "ROLLBACK") state.result = 1;
    return;
  }
  if (kind == "DELAYEDINSTALL") {
    nr.plan_mode = true;
    nr.Trace("      <NATIVE DELAYEDINSTALL>");
    const std::string saved_bitness = nr.engine_bitness;
    const int64_t saved_total = state.progress_total;
    // Replay progress is measured against the recorded weight; Restore puts back the bitness and
    // the previous total on every exit, including the early returns and exceptions.
    state.progress_total = state.plan_total;
    struct Restore {
      NativeRun& nr;
      std::string bitness;
      int64_t total;
      ~Restore() {
        nr.engine_bitness = bitness;
        nr.state.progress_total = total;
      }
    } restore{nr, saved_bitness, saved_total};
    try {
      // The plan may not grow while it runs, but copy the entries anyway:
      // a change must never see the list move under it.
      const std::vector<PlanEntry> plan = state.plan;
      for (const PlanEntry& entry : plan) {
        nr.kind = entry.kind;
        nr.position = entry.position;
        nr.record = entry.record;
        nr.engine_bitness = entry.bitness;
        // The first change that fails ends the replay with result 0; later entries are not
        // applied.
        if (!ApplyChange(nr)) {
          state.result = 0;
          return;
        }
      }
    } catch (const std::exception&) {
      state.result = -1;
      state.error_message = base::EngineMessage(base::msg::kGeneralSetupFailure);
      return;
    }
    nr.Trace("      </NATIVE DELAYEDINSTALL>");
    state.result = 1;
    return;
  }
  nr.kind = kind;
  nr.position = position;
  nr.record = record;
  nr.Trace("      <NATIVE INSTALL>");
  try {
    // Only failure sets the result here; a success leaves state.result as it already was.
    if (!ApplyChange(nr)) state.result = 0;
    nr.Trace("      </NATIVE INSTALL>");
  } catch (const std::exception&) {
    state.result = -1;
    state.error_message = base::EngineMessage(base::msg::kGeneralSetupFailure);
  }
}

int64_t RecordingWeight(platform::FileSystem& files, const std::string& kind, const std::string& record) {
  const std::vector<std::string> fields = base::SplitCommaText(record);
  const std::optional<Change> change = DecodeChange(kind, fields);
  // A record that cannot be decoded adds no weight.
  if (!change) return 0;
  // The weight is the size of the files present at recording time: two matches of 100 and 250
  // bytes weigh 350.
  if (const auto* local = std::get_if<CopyMoveLocalFilesChange>(&*change)) {
    int64_t total = 0;
    for (const LocalFile& file :
         ListLocalFiles(files, local->source_folder, local->pattern, base::ToBoolean(local->recurse)))
      total += static_cast<int64_t>(file.size);
    return total;
  }
  return WeightOf(*change);
}

void RecordChange(platform::FileSystem& files, NativeState& state, const std::string& kind, size_t position,
                  const std::string& record, const std::string& bitness) {
  state.plan.push_back({kind, position, record, bitness});
  state.plan_total += RecordingWeight(files, kind, record);
}

}  // namespace kestrawl::engine::native
