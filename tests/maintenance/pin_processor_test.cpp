// The pin processor on throw-away machines: which list pins where, on which
// Windows, and unpinning what was pinned.
#include "maintenance/pin_processor.h"

#include <gtest/gtest.h>

#include "support/script_fixture.h"

namespace kestrawl::maintenance {
namespace {

using testing::ScriptFixture;

// Only the profile name is set; every other init option keeps its default.
platform::sim::InitOptions Profile(const std::string& name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

// Each case pins six lists of the same shortcut and expects copies only for lists 0 to 2; since
// the trace must hold exactly one line per copy made, lists 3 to 5, including the "|Orbit text"
// entry, leave no line on these profiles.
TEST(PinProcessorTest, ListsPinIntoTheShellsFoldersAndUnpinTakesThemBack) {
  const std::string shortcut = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orbit\\Orbit.lnk";
  const std::string quick = "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\";
  struct Case {
    const char* profile;
    std::map<std::string, std::string> facts;
    std::vector<std::string> pinned;  // for lists 0, 1, 2 ("" none)
  } cases[] = {
      {"win7-32", {}, {quick + "User Pinned\\TaskBar\\Orbit.lnk", quick + "User Pinned\\StartMenu\\Orbit.lnk", quick + "Orbit.lnk"}},
      // Windows Vista: no taskbar or Start menu pins.
      {"win7-32", {{"os.minor", "0"}}, {"", "", quick + "Orbit.lnk"}},
  };
  for (const Case& c : cases) {
    // A new fixture per case, so files pinned by the first case cannot leak into the second.
    ScriptFixture f(Profile(c.profile), c.facts);
    platform::FileSystem& files = f.machine().Files();
    // The substring up to the last backslash is the shortcut's folder, ...\Programs\Orbit, which
    // must exist before the file is written into it.
    ASSERT_EQ(files.CreateFolderTree(shortcut.substr(0, shortcut.rfind('\\'))), 0u);
    ASSERT_EQ(files.WriteWholeFile(shortcut, "shell link bytes"), 0u);
    std::vector<std::vector<std::string>> lists(6);
    for (auto& list : lists) list.push_back(shortcut);
    lists[5] = {shortcut + "|Orbit text"};
    std::vector<std::string> trace;
    ProcessPins(f.machine(), lists, PinAction::kPin, [&](const std::string& line) { trace.push_back(line); });
    size_t made = 0;
    for (const std::string& pinned : c.pinned) {
      if (pinned.empty()) continue;
      ++made;
      std::string data;
      // Each pin is a copy carrying the shortcut's own bytes.
      EXPECT_EQ(files.ReadWholeFile(pinned, &data), 0u) << pinned;
      EXPECT_EQ(data, "shell link bytes");
    }
    EXPECT_EQ(trace.size(), made);
    // This only bites in the second case: with os.minor 0 no taskbar pin may appear; in the first
    // case pinned[0] is set, so the check always holds.
    EXPECT_FALSE(files.FileExists(quick + "User Pinned\\TaskBar\\Orbit.lnk") && c.pinned[0].empty());

    trace.clear();
    // Unpinning deletes each copy with one trace line apiece and leaves the source shortcut in
    // place.
    ProcessPins(f.machine(), lists, PinAction::kUnpin, [&](const std::string& line) { trace.push_back(line); });
    for (const std::string& pinned : c.pinned) {
      if (!pinned.empty()) {
        EXPECT_FALSE(files.FileExists(pinned)) << pinned;
      }
    }
    EXPECT_EQ(trace.size(), made);
    EXPECT_TRUE(files.FileExists(shortcut));
    // Unpinning again finds nothing to do.
    trace.clear();
    ProcessPins(f.machine(), lists, PinAction::kUnpin, [&](const std::string& line) { trace.push_back(line); });
    EXPECT_TRUE(trace.empty());
  }
}

// A pin of a missing shortcut is not silent: one trace line names the action and the source, then
// the system's not-found message after a colon.
TEST(PinProcessorTest, AShortcutThatIsGoneLeavesATraceLine) {
  ScriptFixture f(Profile("win10"));
  std::vector<std::vector<std::string>> lists(6);
  lists[0] = {"C:\\Nowhere\\Gone.lnk"};
  std::vector<std::string> trace;
  ProcessPins(f.machine(), lists, PinAction::kPin, [&](const std::string& line) { trace.push_back(line); });
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("<Pins> pin C:\\Nowhere\\Gone.lnk -> "), std::string::npos) << trace[0];
  EXPECT_NE(trace[0].find(": The system cannot find"), std::string::npos) << trace[0];
}

}  // namespace
}  // namespace kestrawl::maintenance
