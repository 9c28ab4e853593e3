// The record fields of each typed change kind: one Encode / Decode pair per
// kind, in the field order the change plan stores.
#include <utility>

#include "base/comma_list.h"
#include "base/text_boolean.h"
#include "engine/native/change_values.h"

namespace kestrawl::engine::native {

namespace {

using Fields = std::vector<std::string>;

// Flags are stored as "TRUE" or "FALSE"; FieldReader::Flag reads them back through
// base::ToBoolean, so any text that function does not take as true reads as false.
std::string Bool(bool value) { return value ? "TRUE" : "FALSE"; }

// Reads the fields of a record one after the other; a short record reads
// as empty text and false flags.
class FieldReader {
 public:
  // Holds a reference, not a copy: the reader must not outlive the field vector. DecodeAny builds
  // it from the caller's fields for one Decode call only.
  explicit FieldReader(const Fields& fields) : fields_(fields) {}
  std::string Text() {
    // The index advances even past the end, so once fields run out every later Text() and Flag()
    // also yields empty text or false, and the remaining members get those defaults.
    const size_t i = next_++;
    return i < fields_.size() ? fields_[i] : std::string();
  }
  bool Flag() { return base::ToBoolean(Text()); }

 private:
  const Fields& fields_;
  size_t next_ = 0;
};

// Each Encode must list its fields in exactly the order its Decode reads them; reordering one side
// alone shifts every later field into the wrong member.
Fields Encode(const WriteRegistryChange& c) {
  return {Bool(c.permanent), c.root, c.key, c.value_name, c.data, c.type};
}
void Decode(FieldReader r, WriteRegistryChange& c) {
  c.permanent = r.Flag();
  c.root = r.Text();
  c.key = r.Text();
  c.value_name = r.Text();
  c.data = r.Text();
  c.type = r.Text();
}

Fields Encode(const InstallFilesChange& c) {
  return {c.group,
          c.destination,
          Bool(c.read_only),
          Bool(c.hidden),
          Bool(c.system),
          Bool(c.stop_on_failure),
          Bool(c.self_register),
          Bool(c.shared),
          Bool(c.permanent),
          Bool(c.skip_existing)};
}
void Decode(FieldReader r, InstallFilesChange& c) {
  c.group = r.Text();
  c.destination = r.Text();
  c.read_only = r.Flag();
  c.hidden = r.Flag();
  c.system = r.Flag();
  c.stop_on_failure = r.Flag();
  c.self_register = r.Flag();
  c.shared = r.Flag();
  c.permanent = r.Flag();
  c.skip_existing = r.Flag();
}

Fields Encode(const InstallAssemblyChange& c) { return {c.group, c.destination, Bool(c.global_cache)}; }
void Decode(FieldReader r, InstallAssemblyChange& c) {
  c.group = r.Text();
  c.destination = r.Text();
  c.global_cache = r.Flag();
}

Fields Encode(const CreateFolderChange& c) { return {c.folder}; }
void Decode(FieldReader r, CreateFolderChange& c) { c.folder = r.Text(); }

Fields Encode(const DeleteFilesChange& c) { return {c.folder, c.pattern}; }
void Decode(FieldReader r, DeleteFilesChange& c) {
  c.folder = r.Text();
  c.pattern = r.Text();
}

Fields Encode(const SetEnvironmentChange& c) {
  return {c.name, c.value, c.mode, c.position, Bool(c.log), Bool(c.system_wide)};
}
void Decode(FieldReader r, SetEnvironmentChange& c) {
  c.name = r.Text();
  c.value = r.Text();
  c.mode = r.Text();
  c.position = r.Text();
  c.log = r.Flag();
  c.system_wide = r.Flag();
}

Fields Encode(const EditIniFileChange& c) { return {c.file, c.section, c.key, c.value, c.mode}; }
void Decode(FieldReader r, EditIniFileChange& c) {
  c.file = r.Text();
  c.section = r.Text();
  c.key = r.Text();
  c.value = r.Text();
  c.mode = r.Text();
}

// The copy field is a TRUE/FALSE flag, while recurse and new_name stay free text and are read back
// unchanged.
Fields Encode(const CopyMoveLocalFilesChange& c) {
  return {c.source_folder, c.pattern, c.destination, Bool(c.copy), c.recurse, c.new_name};
}
void Decode(FieldReader r, CopyMoveLocalFilesChange& c) {
  c.source_folder = r.Text();
  c.pattern = r.Text();
  c.destination = r.Text();
  c.copy = r.Flag();
  c.recurse = r.Text();
  c.new_name = r.Text();
}

Fields Encode(const CreateOdbcDsnChange& c) { return {c.name, c.driver, c.system, c.attributes}; }
void Decode(FieldReader r, CreateOdbcDsnChange& c) {
  c.name = r.Text();
  c.driver = r.Text();
  c.system = r.Text();
  c.attributes = r.Text();
}

Fields Encode(const CreateShortcutChange& c) {
  return {c.name,           c.description, c.folder,     c.target,   c.arguments,
          c.working_folder, c.icon_file,   c.icon_index, c.show_mode};
}
void Decode(FieldReader r, CreateShortcutChange& c) {
  c.name = r.Text();
  c.description = r.Text();
  c.folder = r.Text();
  c.target = r.Text();
  c.arguments = r.Text();
  c.working_folder = r.Text();
  c.icon_file = r.Text();
  c.icon_index = r.Text();
  c.show_mode = r.Text();
}

// The action and start type codes travel as plain text; Apply for Control Service parses them only
// when the change runs, so bad codes are not rejected here.
Fields Encode(const ControlServiceChange& c) {
  return {c.service, c.arguments, c.action, Bool(c.wait), c.start_type};
}
void Decode(FieldReader r, ControlServiceChange& c) {
  c.service = r.Text();
  c.arguments = r.Text();
  c.action = r.Text();
  c.wait = r.Flag();
  c.start_type = r.Text();
}

Fields Encode(const CreateFileTypeChange& c) {
  return {c.prog_id, c.program, c.description, c.icon_file, c.icon_index, c.extensions, c.verbs};
}
void Decode(FieldReader r, CreateFileTypeChange& c) {
  c.prog_id = r.Text();
  c.program = r.Text();
  c.description = r.Text();
  c.icon_file = r.Text();
  c.icon_index = r.Text();
  c.extensions = r.Text();
  c.verbs = r.Text();
}

Fields Encode(const InstallOdbcDriverChange& c) { return {c.group, c.driver, c.destination, c.attributes}; }
void Decode(FieldReader r, InstallOdbcDriverChange& c) {
  c.group = r.Text();
  c.driver = r.Text();
  c.destination = r.Text();
  c.attributes = r.Text();
}

// The shares_process field is written as "1" or "0", not as TRUE/FALSE, so Decode cannot read it
// with Flag().
Fields Encode(const InstallServiceChange& c) {
  return {c.group,
          c.service,
          c.display_name,
          c.description,
          c.load_order_group,
          c.dependencies,
          c.destination,
          c.shares_process ? "1" : "0",
          Bool(c.interactive),
          c.start_type,
          c.error_control,
          c.account,
          c.password,
          c.arguments};
}
void Decode(FieldReader r, InstallServiceChange& c) {
  c.group = r.Text();
  c.service = r.Text();
  c.display_name = r.Text();
  c.description = r.Text();
  c.load_order_group = r.Text();
  c.dependencies = r.Text();
  c.destination = r.Text();
  // Any text other than "0" counts as a shared process. A record cut short before this field reads
  // "" here, which is not "0", so it decodes as shares_process true.
  c.shares_process = r.Text() != "0";
  c.interactive = r.Flag();
  c.start_type = r.Text();
  c.error_control = r.Text();
  c.account = r.Text();
  c.password = r.Text();
  c.arguments = r.Text();
}

// Tries each alternative of Change in variant order through a fold expression. The first
// alternative whose kKind equals kind decodes the fields, and the result check makes all later
// ones return at once. A kind that matches no alternative leaves the result empty.
template <size_t... I>
std::optional<Change> DecodeAny(std::string_view kind, const Fields& fields, std::index_sequence<I...>) {
  std::optional<Change> result;
  auto try_one = [&](auto tag) {
    using C = typename decltype(tag)::type;
    if (result || kind != C::kKind) return;
    C change;
    // Each attempt gets a fresh reader that starts at field 0.
    Decode(FieldReader(fields), change);
    result = std::move(change);
  };
  (try_one(std::type_identity<std::variant_alternative_t<I, Change>>{}), ...);
  return result;
}

}  // namespace

std::string_view KindOf(const Change& change) {
  // kKind and kWeight are static members of each change type, so these visits read a per-type
  // constant rather than a field of the object.
  return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kKind; }, change);
}

int64_t WeightOf(const Change& change) {
  return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kWeight; }, change);
}

Fields EncodeChange(const Change& change) {
  return std::visit([](const auto& c) { return Encode(c); }, change);
}

// RecordOf produces the same field list as EncodeChange, joined into one comma text by
// base::JoinCommaText.
std::string RecordOf(const Change& change) { return base::JoinCommaText(EncodeChange(change)); }

std::optional<Change> DecodeChange(std::string_view kind, const Fields& fields) {
  // The index sequence runs from 0 to the variant's size minus one, so every Change alternative is
  // tried.
  return DecodeAny(kind, fields, std::make_index_sequence<std::variant_size_v<Change>>{});
}

// Builds a registry write in memory for a change that runs inside another one, such as a service
// description.
WriteRegistryChange NestedRegistryWrite(bool permanent, int root, const std::string& key, const std::string& name,
                                        const std::string& data, bool integer) {
  WriteRegistryChange c;
  c.permanent = permanent;
  // The root becomes decimal text, so kLocalMachineRoot 2 is stored as "2", the form a decoded
  // record would hold.
  c.root = std::to_string(root);
  c.key = key;
  c.value_name = name;
  c.data = data;
  // Only two value types can come out of here: "INTEGER" when integer is true and "STRING"
  // otherwise.
  c.type = integer ? "INTEGER" : "STRING";
  return c;
}

}  // namespace kestrawl::engine::native
