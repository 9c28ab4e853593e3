// A setup project built with `kestrawl build` and run on a throw-away
// simulated machine: the one harness for tests where the builder and the
// engine meet. Everything lives below one temporary host folder:
//   project/   the project (setup.kws and its files)
//   out/       the built setup and its side files
//   machine/   the simulated machine (KESTRAWL_MACHINE)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script/compiled_script.h"

#include "support/test_support.h"

namespace kestrawl::testing {

// "Z:\..." names a host path on the simulated machine.
std::string ZPath(const std::string& host);

// UTF-16LE bytes (a trace log, a registry export) as UTF-8 text.
std::string Utf16FileText(const std::string& bytes);

// Every file and folder of drive C: of the machine in `machine_dir` (name,
// size, attributes, sorted) and the whole registry export as UTF-8: one text
// to compare before and after.
std::string MachineSnapshot(const std::string& machine_dir);
// The lines only one of two snapshots has, "- " (before) and "+ " (after)
// first: "" when they are equal. Short enough to read in a failure.
std::string SnapshotDifference(const std::string& before, const std::string& after);

class BuiltSetup {
 public:
  // `name` is the setup's base name (out/<name>); the product and revision
  // codes are fixed unless the setup section sets its own.
  explicit BuiltSetup(std::string name = "app") : name_(std::move(name)) {}

  const TempDir& dir() const { return dir_; }
  std::string project() const { return dir_ / "project"; }
  std::string out() const { return dir_ / "out"; }
  std::string machine() const { return dir_ / "machine"; }
  std::string setup_path() const { return out() + "/" + name_; }

  // Writes project/setup.kws: a [setup] section with name, title, version,
  // product and revision codes, then `setup_extra` (more keys or sections),
  // then `[script]` and `script`.
  void WriteScript(const std::string& script, const std::string& setup_extra = "",
                   const std::string& title = "Built Setup");
  // A file of the project (relative path with "/").
  void WriteProjectFile(const std::string& relative, const std::string& data);
  // `kestrawl build project -o out`.
  RunResult Build();
  // Reads the built setup's compiled script, lets `edit` change it and writes
  // it back: how a test makes a script the builder would refuse (a broken
  // block structure, a damaged table).
  void EditCompiledScript(const std::function<void(script::CompiledScript&)>& edit);
  // Runs the built setup with these arguments (default: silent) against the
  // machine, with extra environment entries.
  RunResult Run(const std::vector<std::string>& args = {"/s"}, const std::vector<std::string>& env = {});
  // `kestrawl ARGS...` against the machine.
  RunResult Kestrawl(std::vector<std::string> args);

  // Host path of a path below C:\ ("Program Files/App/app.exe").
  std::string HostC(const std::string& relative) const;
  // The trace log written with /l=<ZPath(host)>, as UTF-8 (empty when missing).
  std::string TraceLog(const std::string& host) const;
  // MachineSnapshot of this setup's machine.
  std::string Snapshot() { return MachineSnapshot(machine()); }
  // Keeps a copy of the machine as it is now (machine-<name>), and puts it
  // back later: a test that runs many times from the same state.
  std::string CopyMachine(const std::string& name);
  void RestoreMachine(const std::string& copy);

 private:
  std::string name_;
  TempDir dir_;
};

}  // namespace kestrawl::testing
