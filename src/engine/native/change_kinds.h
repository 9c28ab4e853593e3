// How each change kind is applied on the machine. A kind with a typed value
// (change_values.h) is applied from that value; the others still get the
// change record split into its fields (comma list). Every function returns
// the change's result: true when made, skipped or ignored; false when the
// run must stop. ApplyChange (native_run.h) writes the opening and closing
// trace lines and calls these.
#pragma once

#include <string>
#include <vector>

#include "engine/native/change_values.h"
#include "engine/native/native_run.h"

namespace kestrawl::engine::native {

using Fields = std::vector<std::string>;

// Field i, or "" when the record is shorter.
const std::string& Field(const Fields& fields, size_t i);
// "TRUE" (any case) or "-1".
bool FieldFlag(const Fields& fields, size_t i);

// Typed kinds: one overload per alternative of Change.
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

// Applies a change made by another change through the same dispatch (its
// own trace lines); returns the nested change's result.
bool ApplyNestedChange(NativeRun& run, const Change& change);

// Kinds read field by field.
bool ApplyInstallService(NativeRun& run, const Fields& fields);
bool ApplyControlService(NativeRun& run, const Fields& fields);
bool ApplyCreateFileType(NativeRun& run, const Fields& fields);
bool ApplyInstallOdbcDriver(NativeRun& run, const Fields& fields);

}  // namespace kestrawl::engine::native
