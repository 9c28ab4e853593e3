// How each change kind is applied on the machine, from its typed value
// (change_values.h). Every function returns the change's result: true when
// made, skipped or ignored; false when the run must stop. ApplyChange
// (native_run.h) decodes the record, writes the opening and closing trace
// lines and calls these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/change_values.h"
#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

using Fields = std::vector<std::string>;

// Field i of a comma list (an undo entry's data), or "" when it is shorter.
const std::string& Field(const Fields& fields, size_t i);
// "TRUE" (any case) or "-1".
bool FieldFlag(const Fields& fields, size_t i);

// A record field read as a decimal 32-bit integer with an optional sign,
// blanks around it allowed. nullopt for anything else (empty, trailing
// letters, out of range).
std::optional<int32_t> ParseInt32(std::string_view text);

// One overload per alternative of Change.
bool Apply(NativeRun& run, const WriteRegistryChange& change);
bool Apply(NativeRun& run, const InstallFilesChange& change);
bool Apply(NativeRun& run, const InstallAssemblyChange& change);
bool Apply(NativeRun& run, const CreateFolderChange& change);
bool Apply(NativeRun& run, const DeleteFilesChange& change);
bool Apply(NativeRun& run, const SetEnvironmentChange& change);
bool Apply(NativeRun& run, const EditIniFileChange& change);
bool Apply(NativeRun& run, const CopyMoveLocalFilesChange& change);
bool Apply(NativeRun& run, const CreateOdbcDsnChange& change);
bool Apply(NativeRun& run, const CreateShortcutChange& change);
bool Apply(NativeRun& run, const ControlServiceChange& change);
bool Apply(NativeRun& run, const CreateFileTypeChange& change);
bool Apply(NativeRun& run, const InstallOdbcDriverChange& change);
bool Apply(NativeRun& run, const InstallServiceChange& change);

// Applies a change made by another change through the same dispatch (its
// own trace lines); returns the nested change's result.
bool ApplyNestedChange(NativeRun& run, const Change& change);

}  // namespace kestrawl::engine::native
