// Typed change values: one struct per change kind, each with its kind name
// and weight, built from named parts by the script side and taken by the
// apply step. A change's comma text (its record) exists only where a change
// is stored or handed over: the change plan and the engine thread's run of
// one change. EncodeChange and DecodeChange are the one place that maps each
// kind's members to and from its record fields; text the apply step checks
// (numbers, markers) is kept as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrawl::engine::native {

// Sets one registry value.
struct WriteRegistryChange {
  static constexpr std::string_view kKind = "Write Registry";
  static constexpr int64_t kWeight = 512;
  bool permanent = false;   // not logged for undo
  std::string root;         // root number "0".."3", optionally "|" and a machine name
  std::string key;
  std::string value_name;
  std::string data;
  std::string type;         // STRING, INTEGER, EXPANDSTRING, APPEND, PREPEND or BINARY
};

// Places the files of one file group in a folder.
struct InstallFilesChange {
  static constexpr std::string_view kKind = "Install Files";
  static constexpr int64_t kWeight = 0;  // the files report their bytes
  std::string group;        // the command header naming the file group
  std::string destination;
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  bool stop_on_failure = false;
  bool self_register = false;
  bool shared = false;
  bool permanent = false;
  bool skip_existing = false;
};

// Places a .NET assembly in a folder or the global assembly cache.
struct InstallAssemblyChange {
  static constexpr std::string_view kKind = "Install Assembly";
  static constexpr int64_t kWeight = 0;
  std::string group;
  std::string destination;
  bool global_cache = false;
};

// Creates a folder with its missing parents.
struct CreateFolderChange {
  static constexpr std::string_view kKind = "Create Folder";
  static constexpr int64_t kWeight = 1024;
  std::string folder;
};

// Deletes the files matching a pattern in one folder.
struct DeleteFilesChange {
  static constexpr std::string_view kKind = "Delete Files";
  static constexpr int64_t kWeight = 102400;
  std::string folder;
  std::string pattern;
};

// Sets, adds to or deletes an environment variable.
struct SetEnvironmentChange {
  static constexpr std::string_view kKind = "Set Environment";
  static constexpr int64_t kWeight = 1024;
  std::string name;
  std::string value;
  std::string mode;       // as written: "0" set, "1" set if absent, "2" delete
  std::string position;   // as written: "0" before the old text, "1" after it, "2" replace
  bool log = false;
  bool system_wide = false;
};

// Sets, adds to or deletes an INI file entry.
struct EditIniFileChange {
  static constexpr std::string_view kKind = "Edit INI File";
  static constexpr int64_t kWeight = 10240;
  std::string file;       // the INI file's full path
  std::string section;
  std::string key;
  std::string value;
  std::string mode;       // as written: "0".."4"
};

// Copies or moves files already on the machine.
struct CopyMoveLocalFilesChange {
  static constexpr std::string_view kKind = "Copy/Move Local Files";
  // Applied at once; a recorded one weighs the sizes of the files it
  // matches when it is recorded (RecordingWeight).
  static constexpr int64_t kWeight = 1048576;
  std::string source_folder;
  std::string pattern;
  std::string destination;
  bool copy = false;        // false moves
  std::string recurse;      // the recurse flag as written ("FALSE" when none)
  std::string new_name;     // ignored when it or the pattern holds a wildcard
};

// Creates a data source of an ODBC driver.
struct CreateOdbcDsnChange {
  static constexpr std::string_view kKind = "Create ODBC DSN";
  static constexpr int64_t kWeight = 5120;
  std::string name;
  std::string driver;
  std::string system;       // the system flag as written (kept in the undo entry)
  std::string attributes;   // name=value lines separated by CR LF
};

// Creates a shortcut.
struct CreateShortcutChange {
  static constexpr std::string_view kKind = "Create Shortcut";
  static constexpr int64_t kWeight = 10240;
  std::string name;
  std::string description;
  std::string folder;
  std::string target;
  std::string arguments;
  std::string working_folder;
  std::string icon_file;
  std::string icon_index;
  std::string show_mode;
};

// Starts, stops or deletes a service.
struct ControlServiceChange {
  static constexpr std::string_view kKind = "Control Service";
  static constexpr int64_t kWeight = 2097152;  // in the plan; applied, it reports none
  std::string service;
  std::string arguments;
  std::string action;       // as written: "0" start, "1" stop, "2" stop and delete
  bool wait = false;
  std::string start_type;   // as written: "10", "20", "30"; anything else leaves it
};

// Registers a file type: program identifier, extensions and verbs.
struct CreateFileTypeChange {
  static constexpr std::string_view kKind = "Create File Type";
  static constexpr int64_t kWeight = 5120;
  std::string prog_id;
  std::string program;
  std::string description;
  std::string icon_file;
  std::string icon_index;
  std::string extensions;   // a comma list
  std::string verbs;        // a comma list of five-item comma lists
};

// Places the files of an ODBC driver's file group and registers the driver.
struct InstallOdbcDriverChange {
  static constexpr std::string_view kKind = "Install ODBC Driver";
  static constexpr int64_t kWeight = 0;  // the files report their bytes
  std::string group;
  std::string driver;
  std::string destination;
  std::string attributes;
};

// Places a service program's file group and creates the service.
struct InstallServiceChange {
  static constexpr std::string_view kKind = "Install Service";
  static constexpr int64_t kWeight = 0;  // the files report their bytes
  std::string group;
  std::string service;
  // "$NULL$" (any case) stands for an empty value in these four.
  std::string display_name;
  std::string description;
  std::string load_order_group;
  std::string dependencies;
  std::string destination;
  bool shares_process = true;
  bool interactive = false;
  std::string start_type;     // as written: "0" automatic, "1" on demand, other disabled
  std::string error_control;  // as written: "0" ignore, "1" normal, other severe
  std::string account;
  std::string password;
  std::string arguments;
};

using Change = std::variant<WriteRegistryChange, InstallFilesChange, InstallAssemblyChange, CreateFolderChange,
                            DeleteFilesChange, SetEnvironmentChange, EditIniFileChange, CopyMoveLocalFilesChange,
                            CreateOdbcDsnChange, CreateShortcutChange, ControlServiceChange,
                            CreateFileTypeChange, InstallOdbcDriverChange, InstallServiceChange>;

// The kind name of a change.
std::string_view KindOf(const Change& change);
// The weight of a change of this kind: what a recorded one adds to the plan
// total (a recorded "Copy/Move Local Files" weighs its files instead, see
// RecordingWeight); an applied one reports the same unless its struct says
// otherwise.
int64_t WeightOf(const Change& change);

// The record fields of a change, in stored order.
std::vector<std::string> EncodeChange(const Change& change);
// The comma text of a change, as the plan stores it.
std::string RecordOf(const Change& change);
// The typed change of a kind from its record fields (missing fields read as
// empty or false); nullopt for a kind without a typed value.
std::optional<Change> DecodeChange(std::string_view kind, const std::vector<std::string>& fields);

// A nested registry write: root number 0..3, STRING or INTEGER data.
WriteRegistryChange NestedRegistryWrite(bool permanent, int root, const std::string& key, const std::string& name,
                                        const std::string& data, bool integer);

}  // namespace kestrawl::engine::native
