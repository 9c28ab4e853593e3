/*
 * Builds a test setup project with the kestrawl tool and runs the built setup on a simulated
 * machine folder, which both programs receive through KESTRAWL_MACHINE. BuiltSetup writes the
 * project's setup.kws and its files, builds them to out/, and can rewrite the compiled script
 * stored after the stub. It can also copy the machine folder and put it back later.
 * MachineSnapshot lists drive C: and adds a registry export, so that SnapshotDifference can
 * compare two states line by line.
 */
#include "support/built_setup.h"

#include "base/text.h"

#include <set>
#include <algorithm>
#include <filesystem>

#include "base/utf.h"
#include "bootstrap/stub_size.h"
#include "script/compiled_script_reader.h"
#include "script/compiled_script_writer.h"
#include "platform/sim/sim_machine.h"

namespace kestrawl::testing {

namespace fs = std::filesystem;

// Prefixes "Z:" and turns every "/" into "\". For example, "/tmp/a/b" becomes "Z:\tmp\a\b".
std::string ZPath(const std::string& host) {
  std::string path = "Z:" + host;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Reads the bytes as little-endian pairs, low byte first. The bytes "A", 0 give u'A', and an odd
// final byte is dropped.
std::string Utf16FileText(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return base::Utf16ToUtf8(units);
}

// setup_extra comes after the fixed keys and before "[script]", so it can add keys to [setup] or
// start new sections.
void BuiltSetup::WriteScript(const std::string& script, const std::string& setup_extra, const std::string& title) {
  WriteHostFile(project() + "/setup.kws",
                "[setup]\nname = " + name_ + "\ntitle = " + title +
                    "\nversion = 1.0\npublisher = Tests\n"
                    "product-code = {7E57B111-0000-4000-8000-000000000001}\n"
                    "revision-code = {7E57B111-0000-4000-8000-000000000002}\n" +
                    setup_extra + "\n[script]\n" + script);
}

void BuiltSetup::WriteProjectFile(const std::string& relative, const std::string& data) {
  WriteHostFile(project() + "/" + relative, data);
}

std::string BuiltSetup::CopyMachine(const std::string& name) {
  const std::string copy = machine() + "-" + name;
  // Any earlier copy of the same name is removed, so the copy is made into an empty target.
  fs::remove_all(copy);
  // The machine's drive links (z: is the host's root) are copied as links.
  fs::copy(machine(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return copy;
}

void BuiltSetup::RestoreMachine(const std::string& copy) {
  // The current machine folder is removed first, so files created since the copy do not survive
  // the restore.
  fs::remove_all(machine());
  fs::copy(copy, machine(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

RunResult BuiltSetup::Build() { return testing::Run({BinPath("kestrawl"), "build", project(), "-o", out()}); }

void BuiltSetup::EditCompiledScript(const std::function<void(script::CompiledScript&)>& edit) {
  const std::string setup = ReadHostFile(setup_path());
  // ComputeStubSize tells where the compiled script starts. The bytes before that point are
  // written back unchanged.
  const auto stub = bootstrap::ComputeStubSize(setup);
  if (!stub) throw std::runtime_error("no compiled script in " + setup_path());
  script::CompiledScript compiled = script::ParseCompiledScript(std::string_view(setup).substr(*stub));
  edit(compiled);
  WriteHostFile(setup_path(), setup.substr(0, *stub) + script::WriteCompiledScript(compiled));
  // The owner's read, write and execute bits are added, so the rewritten setup can still be run.
  fs::permissions(setup_path(), fs::perms::owner_all, fs::perm_options::add);
}

RunResult BuiltSetup::Run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> argv = {setup_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  // KESTRAWL_MACHINE comes first, and the caller's extra entries follow it.
  std::vector<std::string> environment = {"KESTRAWL_MACHINE=" + machine()};
  environment.insert(environment.end(), env.begin(), env.end());
  return testing::Run(argv, environment);
}

RunResult BuiltSetup::Kestrawl(std::vector<std::string> args) {
  args.insert(args.begin(), BinPath("kestrawl"));
  return testing::Run(args, {"KESTRAWL_MACHINE=" + machine()});
}

std::string BuiltSetup::HostC(const std::string& relative) const {
  return (fs::path(machine()) / "drive_c" / relative).string();
}

std::string BuiltSetup::TraceLog(const std::string& host) const {
  if (!fs::is_regular_file(host)) return "";
  return Utf16FileText(ReadHostFile(host));
}

// Lines are compared as set members, so order and repeats are ignored and a line that only moved
// shows up nowhere. For example, "a\nb" before and "b\nc" after give "- a\n+ c\n".
std::string SnapshotDifference(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = base::TextLines(before);
  const std::vector<std::string> new_lines = base::TextLines(after);
  const std::set<std::string> old_set(old_lines.begin(), old_lines.end());
  const std::set<std::string> new_set(new_lines.begin(), new_lines.end());
  std::string difference;
  for (const std::string& line : old_lines)
    if (!new_set.contains(line)) difference += "- " + line + "\n";
  for (const std::string& line : new_lines)
    if (!old_set.contains(line)) difference += "+ " + line + "\n";
  return difference;
}

std::string MachineSnapshot(const std::string& machine_dir) {
  std::vector<std::string> lines;
  {
    // The simulated machine is opened inside this block, so it is closed again before the registry
    // export process runs on the same folder.
    auto sim = platform::sim::SimMachine::Open(machine_dir);
    platform::FileSystem& files = sim->Files();
    // A stack of folder names, starting at C:\, walks the drive depth first.
    std::vector<std::string> folders = {"C:\\"};
    while (!folders.empty()) {
      const std::string folder = folders.back();
      folders.pop_back();
      std::vector<platform::FileEntry> entries;
      // A folder that cannot be listed adds no lines, and the walk goes on.
      kestrawl::platform::IgnoreError(files.List(folder + "*", &entries));
      for (const platform::FileEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        lines.push_back(folder + e.name + " " + std::to_string(e.size) + " " + std::to_string(e.attributes));
        // A folder whose attributes have bit 0x400 set is listed but not entered.
        if (e.IsFolder() && (e.attributes & 0x400) == 0) folders.push_back(folder + e.name + "\\");
      }
    }
  }
  // Sorting makes the text independent of the order in which the walk visited folders.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  TempDir scratch;
  const std::string export_path = scratch / "registry.reg";
  // The 64-bit view holds every key, the 32-bit ones under Wow6432Node.
  RunResult r = Run({BinPath("kestrawl"), "machine", "reg", "export", "--view", "64", "-o", export_path},
                    {"KESTRAWL_MACHINE=" + machine_dir});
  // A failed export does not throw: the listing is returned with a failure line and stderr, so a
  // comparison shows the failure.
  if (r.exit_code != 0) return text + "=== registry export failed: " + r.err;
  return text + "=== registry\n" + Utf16FileText(ReadHostFile(export_path));
}

}  // namespace kestrawl::testing
