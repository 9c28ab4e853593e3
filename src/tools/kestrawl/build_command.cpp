/*
 * Registers the "build" subcommand. Its callback reads the project folder, builds the setup into
 * the output folder (passing the tool's own folder as a third input), prints every warning on the
 * error stream and a one-line summary on the output stream. An EProjectError becomes its message
 * and exit code 1.
 */
#include "tools/kestrawl/build_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tools/kestrawl/setup_builder.h"

namespace kestrawl::tools {

namespace {
// Resolves the running executable through /proc/self/exe; when readlink fails, the result is "."
// instead of an error.
std::string OwnFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, n)).parent_path().string();
}
}  // namespace

void AddBuildCommand(CLI::App& app, int& exit_code) {
  // Static because the options bind to these strings and the callback reads them after parsing,
  // long after this function has returned.
  static std::string project_dir, out_dir;
  CLI::App* cmd = app.add_subcommand("build", "Build a setup from a project folder (its setup.kws)");
  cmd->add_option("PROJECT", project_dir, "Project folder")->required();
  cmd->add_option("-o,--output", out_dir, "Output folder")->required();
  cmd->callback([&exit_code] {
    try {
      Project project = ReadProject(project_dir);
      BuildResult r = BuildSetup(project, out_dir, OwnFolder());
      for (const std::string& warning : r.warnings) std::cerr << warning << "\n";
      std::cout << "Built " << r.setup_path << " (" << r.command_count << " commands) and "
                << std::filesystem::path(r.resource_path).filename().string() << "\n";
    } catch (const EProjectError& e) {
      std::cerr << e.what() << "\n";
      exit_code = 1;
    }
  });
}

}  // namespace kestrawl::tools
