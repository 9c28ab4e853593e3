// The .NET commands on throw-away machines: the framework tools are the
// machine's logging programs (C:\Windows\Logs\dotnet-tools.log).
#include "script/commands/dotnet_commands.h"

#include <gtest/gtest.h>

#include "platform/assembly_cache.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using testing::ScriptFixture;

// The simulated framework tools append their command lines to this file, so deleting it before
// each run leaves only that command's lines.
constexpr const char* kToolLog = "C:\\Windows\\Logs\\dotnet-tools.log";
// The engine trace, written as UTF-16 and read back through Trace.
constexpr const char* kTrace = "C:\\trace.log";
// Tool paths are quoted in command lines, hence the leading quote.
constexpr const char* kNet = "\"C:\\Windows\\Microsoft.NET\\";

platform::sim::InitOptions Profile(const char* name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

// One fixture per machine profile, with a tracing log and a small C:\App\Lib.dll that the commands
// can name.
struct Machine {
  explicit Machine(const char* profile) : f(Profile(profile)) {
    f.engine().log.SetPath(kTrace);
    EXPECT_EQ(f.machine().Files().CreateFolderTree("C:\\App"), 0u);
    EXPECT_EQ(f.machine().Files().WriteWholeFile("C:\\App\\Lib.dll", "MZ"), 0u);
  }
  // Runs one command and gives what the tools logged meanwhile.
  std::string Run(const std::string& bitness, const std::string& name, std::vector<std::string> params) {
    // The error is ignored because the log does not exist before the first run.
    platform::IgnoreError(f.machine().Files().DeleteFile(kToolLog));  // absent before the first run
    f.run().bitness = bitness;
    // Bitness decides between Framework and Framework64, so it is set before the handler runs.
    testing::RunCommand(f, FindHandler(name), name, std::move(params));
    return Read(kToolLog);
  }
  std::string Read(const std::string& path) {
    std::string text;
    // An absent file reads as "", which is what the tests expect when no tool ran.
    return f.machine().Files().ReadWholeFile(path, &text) == 0 ? text : "";
  }
  std::string Trace() { return testing::Utf16FileText(Read(kTrace)); }
  ScriptFixture f;
};

TEST(DotNetCommandsTest, ToolCommandLinesByFrameworkAndBitness) {
  struct Row {
    const char* profile;
    const char* bitness;
    const char* command;
    std::vector<std::string> params;
    std::string logged;  // after "C:\Windows\Microsoft.NET\ without CRLF
  };
  const std::string lib = " \"C:\\App\\Lib.dll\"";
  // For Register Assembly the second parameter adds /unregister, the third /tlb and the fourth
  // /codebase, always in the order /tlb, /unregister, /codebase, then /silent. For ngen TRUE means
  // install and FALSE uninstall; for installutil TRUE adds /u. x64 picks Framework64.
  const Row rows[] = {
      {"win10", "Win32", "Register Assembly", {"C:\\App\\Lib.dll", "", "", ""},
       "Framework\\v4.0.30319\\regasm.exe\"" + lib + " /silent"},
      {"win10", "x64", "Register Assembly", {"C:\\App\\Lib.dll", "TRUE", "TRUE", ""},
       "Framework64\\v4.0.30319\\regasm.exe\"" + lib + " /tlb /unregister /silent"},
      {"server2019", "x64", "Register Assembly", {"C:\\App\\Lib.dll", "FALSE", "TRUE", "TRUE"},
       "Framework64\\v4.0.30319\\regasm.exe\"" + lib + " /tlb /codebase /silent"},
      {"win7-32", "Win32", "Register Assembly", {"C:\\App\\Lib.dll", "", "", "TRUE"},
       "Framework\\v4.0.30319\\regasm.exe\"" + lib + " /codebase /silent"},
      {"win10", "Win32", "Generate Native Images", {"C:\\App\\Lib.dll", "TRUE"},
       "Framework\\v4.0.30319\\ngen.exe\" install" + lib},
      {"win10", "x64", "Generate Native Images", {"C:\\App\\Lib.dll", "FALSE"},
       "Framework64\\v4.0.30319\\ngen.exe\" uninstall" + lib},
      {"win7-32", "Win32", "Run .NET Installer Class", {"C:\\App\\Lib.dll", "TRUE"},
       "Framework\\v4.0.30319\\installutil.exe\" /u" + lib},
      {"server2019", "x64", "Run .NET Installer Class", {"C:\\App\\Lib.dll", ""},
       "Framework64\\v4.0.30319\\installutil.exe\"" + lib},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.profile) + " " + row.bitness + " " + row.command);
    Machine m(row.profile);
    EXPECT_EQ(m.Run(row.bitness, row.command, row.params), kNet + row.logged + "\r\n");
    // Each successful run is also traced, with the command, the full command line and its exit
    // code.
    EXPECT_NE(m.Trace().find(std::string("    <.NET> ") + row.command + ": " + kNet + row.logged + ": exit code 0"),
              std::string::npos)
        << m.Trace();
  }
  // A 32-bit Windows has no Framework64 folder.
  Machine seven("win7-32");
  EXPECT_TRUE(seven.f.machine().Files().FolderExists("C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727"));
  EXPECT_FALSE(seven.f.machine().Files().FolderExists("C:\\Windows\\Microsoft.NET\\Framework64"));
}

TEST(DotNetCommandsTest, OlderFrameworksAndTheGlobalCache) {
  Machine m("win10");
  auto& files = m.f.machine().Files();
  // Assemblies in the cache of .NET 4 and in the older one.
  const std::string v4 = "C:\\Windows\\Microsoft.NET\\assembly\\GAC_MSIL\\Shop.Data\\v4.0_1.2.0.0__31bf3856ad364e35\\";
  const std::string v2 = "C:\\Windows\\assembly\\GAC_32\\Old.Lib\\2.0.0.0_de_b77a5c561934e089\\";
  for (const std::string& folder : {v4, v2}) ASSERT_EQ(files.CreateFolderTree(folder), 0u);
  ASSERT_EQ(files.WriteWholeFile(v4 + "Shop.Data.dll", "MZ"), 0u);
  ASSERT_EQ(files.WriteWholeFile(v2 + "Old.Lib.dll", "MZ"), 0u);
  // Display names resolve to the file inside the cache. The upper-case token matches the
  // lower-case folder, and Culture=neutral leaves the culture empty, giving the double underscore
  // in the v4 folder name. The older cache keeps de in its folder name.
  EXPECT_EQ(m.Run("Win32", "Register Assembly",
                  {"Shop.Data, Version=1.2.0.0, Culture=neutral, PublicKeyToken=31BF3856AD364E35", "", "", ""}),
            std::string(kNet) + "Framework\\v4.0.30319\\regasm.exe\" \"" + v4 + "Shop.Data.dll\" /silent\r\n");
  EXPECT_EQ(m.Run("Win32", "Register Assembly",
                  {"Old.Lib, Version=2.0.0.0, Culture=de, PublicKeyToken=b77a5c561934e089", "", "", ""}),
            std::string(kNet) + "Framework\\v4.0.30319\\regasm.exe\" \"" + v2 + "Old.Lib.dll\" /silent\r\n");
  // What "Install Assembly" put into this machine's cache keeps its source name.
  const platform::gac::Reference reference{platform::gac::kOpaqueStringScheme, "{6F1C1A5E-0000-4000-8000-000000000003}",
                                           "Kestrawl"};
  ASSERT_EQ(platform::gac::InstallAssembly(files, m.f.machine().System(), "Shop.Lib", "C:\\App\\Lib.dll", reference,
                                           false),
            0u);
  // An assembly placed by InstallAssembly is found in its name folder, where it keeps its source
  // file name Lib.dll.
  EXPECT_EQ(m.Run("Win32", "Register Assembly", {"Shop.Lib, Version=1.0.0.0, PublicKeyToken=aa", "", "", ""}),
            std::string(kNet) + "Framework\\v4.0.30319\\regasm.exe\" \"C:\\Windows\\Microsoft.NET\\assembly\\GAC_MSIL\\"
            "Shop.Lib\\Lib.dll\" /silent\r\n");
  // An assembly not in either cache runs no tool, so the log stays empty and only the trace
  // explains why.
  EXPECT_EQ(m.Run("Win32", "Register Assembly", {"Missing, Version=1.0.0.0, PublicKeyToken=aa", "", "", ""}), "");
  EXPECT_NE(m.Trace().find("Register Assembly: assembly Missing, Version=1.0.0.0, PublicKeyToken=aa is not in the "
                           "global assembly cache"),
            std::string::npos);

  // Without the newest framework's tool the next older one runs.
  ASSERT_EQ(files.DeleteFile("C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe"), 0u);
  EXPECT_EQ(m.Run("Win32", "Register Assembly", {"C:\\App\\Lib.dll", "", "", ""}),
            std::string(kNet) + "Framework\\v2.0.50727\\regasm.exe\" \"C:\\App\\Lib.dll\" /silent\r\n");
  // Without any, nothing runs and the trace says so.
  ASSERT_EQ(files.DeleteFile("C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe"), 0u);
  EXPECT_EQ(m.Run("Win32", "Register Assembly", {"C:\\App\\Lib.dll", "", "", ""}), "");
  EXPECT_NE(m.Trace().find("    <.NET> Register Assembly: no regasm.exe in C:\\Windows\\Microsoft.NET\\Framework"),
            std::string::npos)
      << m.Trace();
  // A missing assembly: the tool runs and fails, the script goes on.
  m.Run("x64", "Run .NET Installer Class", {"C:\\App\\Gone.dll", ""});
  EXPECT_NE(m.Trace().find("installutil.exe\" \"C:\\App\\Gone.dll\": exit code 1"), std::string::npos) << m.Trace();
  m.Run("x64", "Generate Native Images", {"", "TRUE"});
  EXPECT_NE(m.Trace().find("    <.NET> Generate Native Images: no assembly named"), std::string::npos);
}

// PRODUCTCODE picks this setup's references. Assemblies only it references are removed, shared
// ones lose only its reference, and assemblies it never referenced are neither touched nor traced.
TEST(DotNetCommandsTest, RemoveAssembliesTakesOnlyThisSetupsReferences) {
  Machine m("win10");
  auto& files = m.f.machine().Files();
  auto& system = m.f.machine().System();
  m.f.vars().DeclareVariable("PRODUCTCODE", "{6F1C1A5E-0000-4000-8000-000000000001}", "test");
  const platform::gac::Reference ours{platform::gac::kOpaqueStringScheme, "{6F1C1A5E-0000-4000-8000-000000000001}",
                                      "Kestrawl"};
  const platform::gac::Reference theirs{platform::gac::kOpaqueStringScheme, "{0BE2B0D1-0000-4000-8000-000000000002}",
                                        "Kestrawl"};
  // Nothing in the cache: nothing happens.
  m.Run("Win32", "Remove Assemblies", {});
  // With an empty cache the command writes no trace line at all.
  EXPECT_EQ(m.Trace().find("Remove Assemblies"), std::string::npos) << m.Trace();

  ASSERT_EQ(platform::gac::InstallAssembly(files, system, "Ours.Only", "C:\\App\\Lib.dll", ours, false), 0u);
  ASSERT_EQ(platform::gac::InstallAssembly(files, system, "Shared", "C:\\App\\Lib.dll", ours, false), 0u);
  ASSERT_EQ(platform::gac::InstallAssembly(files, system, "Shared", "C:\\App\\Lib.dll", theirs, false), 0u);
  ASSERT_EQ(platform::gac::InstallAssembly(files, system, "Theirs.Only", "C:\\App\\Lib.dll", theirs, false), 0u);
  m.Run("Win32", "Remove Assemblies", {});
  EXPECT_FALSE(files.FolderExists(platform::gac::AssemblyFolder(system, "Ours.Only")));
  EXPECT_EQ(platform::gac::References(files, system, "Shared").size(), 1u);
  EXPECT_EQ(platform::gac::References(files, system, "Shared")[0].identifier, theirs.identifier);
  EXPECT_EQ(platform::gac::References(files, system, "Theirs.Only").size(), 1u);
  const std::string trace = m.Trace();
  EXPECT_NE(trace.find("    <.NET> Remove Assemblies: Ours.Only removed"), std::string::npos) << trace;
  EXPECT_NE(trace.find("    <.NET> Remove Assemblies: Shared kept: other setups still use it"), std::string::npos);
  EXPECT_EQ(trace.find("Theirs.Only"), std::string::npos);
}

}  // namespace
}  // namespace kestrawl::script
