// What the native engine needs from the program that runs it: its settings
// by name, progress reports and stop requests, questions to the user, trace
// lines, and where the running instance keeps its engine cache and payload.
// The engine reaches nothing else of its host; the interpreter implements
// this over its variables and worker, and tests with a small fake.
//
// A host is called from the native engine thread. Calls that change what
// the run sees (ChangeSetting, Progress, Trace, Ask) are made through the
// thread's RunLink (native_run.h), never after the link was cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawl::engine::native {

// Progress text that leaves the shown text as it is.
inline constexpr std::string_view kKeepProgressText = "$IGNORE$";

// The answer to a question with Yes, Yes to all, No, No to all and Cancel.
enum class Answer { kYes, kYesToAll, kNo, kNoToAll, kCancel };
// The icon a question shows.
enum class AskIcon { kError, kQuestion };

// One file of a file group: the source path relative to the data folder and
// the second line of its pair (destination subfolder, assembly name, or the
// ODBC driver's setup file).
struct GroupFile {
  std::string relative_source;
  std::string second;
};

class NativeHost {
 public:
  virtual ~NativeHost() = default;

  // A setting by name ("NATIVE_ERROR", "ALLUSERS", ...); "" when unset.
  virtual std::string Setting(std::string_view name) const = 0;
  // Changes a setting; source names who changed it.
  virtual void ChangeSetting(std::string_view name, const std::string& value, const char* source) = 0;

  // Reports progress: text (kKeepProgressText keeps the shown one) and the
  // bar at position between min and max. Returns whether to go on.
  virtual bool Progress(std::string_view text, int64_t min, int64_t max, int64_t position) = 0;
  // The run asked the engine to stop.
  virtual bool StopRequested() const = 0;

  // The run shows no questions (silent): the engine answers for the user.
  virtual bool Silent() const = 0;
  // Asks the user and waits for the answer.
  virtual Answer Ask(const std::string& caption, const std::string& text, AskIcon icon) = 0;

  // Writes a line of the setup trace log.
  virtual void Trace(const std::string& line) = 0;

  // The engine cache folder of the running instance (trailing backslash).
  virtual std::string CacheFolder() const = 0;
  // The code of the running instance.
  virtual std::string InstanceCode() const = 0;
  // The folder holding the setup's payload files.
  virtual std::string DataFolder() const = 0;
  // The files of a file group of the setup ("" or unknown key: none).
  virtual std::vector<GroupFile> FileGroup(const std::string& key) const = 0;
};

}  // namespace kestrawl::engine::native
