// A native engine run on a throw-away machine for the change-kind tests,
// driven through a fake host that records every prompt (and answers "No",
// or what the test sets) and trace line; a data folder with the payload,
// and helpers to apply one change record and read the pending undo entries.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/comma_list.h"
#include "engine/native/change_kinds.h"
#include "engine/native/change_log.h"
#include "engine/native/fake_host.h"
#include "engine/native/native_run.h"
#include "platform/sim/sim_machine.h"
#include "support/test_support.h"

namespace kestrawl::engine::native {

// A throw-away simulated machine.
class MachineFixture {
 public:
  platform::sim::SimMachine& machine() { return *machine_; }

 private:
  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
};

// What the run hands the engine: its native state and engine bitness.
struct RunOfTest {
  NativeState native;
  std::string bitness = "Win32";
};

// One pending undo entry, as the four lists hold it.
struct UndoEntry {
  std::string element;
  std::vector<std::string> data;  // the data line unwrapped
  std::string weight;
};

class KindsTest : public ::testing::Test {
 protected:
  static constexpr const char* kDataFolder = "C:\\Setup\\data\\";
  static constexpr const char* kProductCode = "{11111111-2222-3333-4444-555555555555}";

  // The engine may run on a wrapper of the machine (fault injection, hooks):
  // `wrap` makes it from the machine; files() and reg() stay unwrapped.
  using PlatformWrap = std::function<std::unique_ptr<platform::Platform>(platform::Platform&)>;

  explicit KindsTest(const PlatformWrap& wrap = {}, const char* revision_code = "")
      : engine_platform_(EnginePlatform(wrap)), native_(host_, engine_platform_, run_.native, run_.bitness) {
    host_.data_folder = kDataFolder;
    // The instance's own engine cache folder, which holds the default log.
    host_.cache_folder = std::string("C:\\ProgramData\\Engine Cache\\") + revision_code + (*revision_code ? "\\" : "");
    SetVar("PRODUCTCODE", kProductCode);
    kestrawl::platform::IgnoreError(files().CreateFolderTree(kDataFolder));
  }

  // Applies one change through the dispatch.
  bool Apply(const std::string& kind, const std::vector<std::string>& fields) {
    native_.kind = kind;
    native_.record = base::JoinCommaText(fields);
    return ApplyChange(native_);
  }

  void SetVar(const std::string& name, const std::string& value) { host_.ChangeSetting(name, value, "test"); }

  // A file group of the setup: key, then (source, second line) pairs
  // whose sources are written into the data folder.
  void AddGroup(const std::string& key, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<GroupFile>& group = host_.groups[base::AsciiUpper(key)];
    for (const auto& [source, second] : pairs) {
      group.push_back({source, second});
      kestrawl::platform::IgnoreError(files().WriteWholeFile(std::string(kDataFolder) + source, "payload of " + source));
    }
  }

  std::vector<UndoEntry> Undo() const {
    const PendingUndo& p = run_.native.pending;
    std::vector<UndoEntry> out;
    for (size_t i = 0; i < p.size(); ++i)
      out.push_back({p.elements[i], UnwrapUndoData(p.elements[i], p.data[i]), p.weights[i]});
    return out;
  }
  std::vector<std::string> UndoKinds() const { return run_.native.pending.elements; }

  platform::FileSystem& files() { return fixture_.machine().Files(); }
  platform::Registry& reg() { return fixture_.machine().Registry(); }
  platform::Services& services() { return fixture_.machine().Services(); }
  platform::RegView view() const { return native_.RegistryView(); }

  std::optional<platform::RegValue> Value(platform::RegRoot root, const std::string& key,
                                          const std::string& name) {
    platform::RegValue v;
    if (reg().GetValue(root, key, name, view(), &v) != platform::err::kSuccess) return std::nullopt;
    return v;
  }
  std::string Text(const std::string& path) {
    std::string data;
    kestrawl::platform::IgnoreError(files().ReadWholeFile(path, &data));
    return data;
  }
  std::string Var(const std::string& name) { return host_.Setting(name); }
  // The change log prefix in force.
  std::string LogPrefix() { return ResolveLogPrefix(host_, engine_platform_.Files()); }

  MachineFixture fixture_;
  FakeHost host_;
  std::unique_ptr<platform::Platform> wrapper_;  // null when the engine runs on the machine itself
  platform::Platform& engine_platform_;  // what the engine runs on
  RunOfTest run_;
  NativeRun native_;

 private:
  platform::Platform& EnginePlatform(const PlatformWrap& wrap) {
    if (!wrap) return fixture_.machine();
    wrapper_ = wrap(fixture_.machine());
    return *wrapper_;
  }
};

}  // namespace kestrawl::engine::native
