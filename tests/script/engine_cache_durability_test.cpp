// The engine cache written at the end of an installation reaches the disk
// before the change log that makes the instance installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_journal.h"
#include "platform/fault_injection.h"
#include "script/interpreter.h"
#include "script/native_host.h"
#include "support/recording_files.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptCommand;
using testing::ScriptFixture;

using testing::RecordingFiles;

TEST(EngineCacheDurabilityTest, CacheIsFlushedBeforeTheChangeLogIsWritten) {
  ScriptFixture f;
  // RecordingFiles logs each file operation in events as a verb, a blank and a path, which is the
  // format the lambdas below take apart.
  RecordingFiles files(f.machine().Files());
  platform::PlatformWithFiles platform(f.machine(), files);
  f.UsePlatform(platform);
  f.SetScript({{"Set Variable", {"NATIVE_ENGINE", "TRUE"}},
               {"Create Folder", {"C:\\Durable"}},
               {"Apply Changes", {"", "RESULT", "FALSE", "FALSE"}}});
  f.engine().settings.silent = true;
  RunScript(f.engine(), f.run());
  ASSERT_EQ(f.vars().GetVariable("RESULT"), "COMPLETE");

  const std::string cache = f.vars().GetVariable("ENGINECACHE");
  const std::string prefix = DefaultLogPrefix(f.engine());
  ASSERT_FALSE(cache.empty());
  const auto& events = files.events;
  // A cache event is any operation other than a flush whose path lies under the cache folder,
  // matched without regard to case. Paths under the log prefix are left out so the change log's
  // own files never count as cache files.
  auto in_cache = [&](const std::string& e) {
    const size_t blank = e.find(' ');
    return e.rfind("flush ", 0) != 0 && base::StartsWithNoCase(e.substr(blank + 1), cache) &&
           !base::StartsWithNoCase(e.substr(blank + 1), prefix);
  };
  // Takes the first write of the change log itself. The journal file's name carries
  // kJournalSuffix, so it is skipped.
  const auto log = std::find_if(events.begin(), events.end(), [&](const std::string& e) {
    // (the change journal beside the log is written from the first change on)
    return e.rfind("write ", 0) == 0 && base::StartsWithNoCase(e.substr(6), prefix) &&
           e.find(engine::native::kJournalSuffix) == std::string::npos;
  });
  ASSERT_NE(log, events.end());
  // Searches backwards from the log write. base() of the found reverse iterator points one past
  // the last cache event, so [last_cache_file, log) holds only what came after it. Finding nothing
  // yields rend().base(), which is begin().
  const auto last_cache_file = std::find_if(std::make_reverse_iterator(log), events.rend(), in_cache).base();
  ASSERT_NE(last_cache_file, events.begin()) << "the cache got files before the change log";
  // The flush event names the cache folder without its trailing backslash, so the expected string
  // is built the same way.
  EXPECT_NE(std::find(last_cache_file, log, "flush " + base::ExcludeTrailingBackslash(cache)), log)
      << "no flush between the cache files and the change log";
}

}  // namespace
}  // namespace kestrawl::script
