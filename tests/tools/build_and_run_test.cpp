// Whole setups: projects built with `kestrawl build`, run by the engine on a
// throw-away machine, reporting through their exit code.
#include <gtest/gtest.h>

#include <filesystem>

#include "bootstrap/stub_size.h"
#include "script/compiled_script_reader.h"
#include "script/compiled_script_writer.h"
#include "script/web_media_blocks.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BinPath;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDir;
using testing::WriteHostFile;

// Header shared by every project here; Build prepends it to the body, so each body starts at its
// own section.
const char* kHeader =
    "[setup]\n"
    "name = app\n"
    "title = Test App\n"
    "product-code = {11111111-2222-3333-4444-555555555555}\n"
    "revision-code = {66666666-7777-8888-9999-AAAAAAAAAAAA}\n";

class BuildAndRunTest : public ::testing::Test {
 protected:
  // Writes setup.kws and builds into out; a failed build stops the test with the builder's error
  // text.
  void Build(const std::string& body) {
    WriteHostFile(dir_ / "project/setup.kws", std::string(kHeader) + body);
    RunResult r = testing::Run({BinPath("kestrawl"), "build", dir_ / "project", "-o", dir_ / "out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  RunResult Setup(std::vector<std::string> args) {
    // The built setup out/app is put first, and the run gets KESTRAWL_MACHINE set to this test's
    // own machine folder.
    args.insert(args.begin(), dir_ / "out/app");
    return testing::Run(args, {"KESTRAWL_MACHINE=" + (dir_ / "machine")});
  }
  TempDir dir_;
};

TEST_F(BuildAndRunTest, LoopsComponentsAndIncludeScriptsWorkTogether) {
  WriteHostFile(dir_ / "project/lib.kws",
                "# an include script\n"
                "Set Variable: variable=INLIB value=yes\n"
                "Return from Include Script: value=\"lib:$N$\"\n"
                "Set Variable: variable=INLIB value=no\n");
  // Exit 42 needs all three checks to hold. FROMLIB must be "lib:3", so the For Each over "a;b;;c"
  // counts three items and skips the empty one. SIZE must be the 1000 declared for Core. INLIB
  // must stay yes, so Return from Include Script stops lib.kws before its last line. Any other
  // outcome falls through to exit 1.
  Build("[components]\nCore = 1000\n\n[script]\n"
        "Set Variable: variable=N value=0\n"
        "Set Variable: variable=FROMLIB\n"
        "For Each: variable=ITEM delimiter=; list=\"a;b;;c\"\n"
        "  Mathematics: operand_a=$N$ operand_b=1 operation=0 result=N\n"
        "Next\n"
        "Define Component: name=Core selected=TRUE\n"
        "Get Component Space: name=Core result=SIZE\n"
        "Include Script: file=lib.kws result=FROMLIB\n"
        "If: variable=FROMLIB operator=0 value=\"lib:3\"\n"
        "  If: variable=SIZE operator=0 value=1000\n"
        "    If: variable=INLIB operator=0 value=yes\n"
        "      Terminate with Exit Code: exit_code=42\n"
        "    End\n"
        "  End\n"
        "End\n"
        "Terminate with Exit Code: exit_code=1\n");
  RunResult r = Setup({"/s"});
  EXPECT_EQ(r.exit_code, 42) << r.err;
}

TEST_F(BuildAndRunTest, SilentRunsKeepCommandLineValuesAgainstTheScript) {
  Build("[script]\n"
        "Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\App\"\n"
        "If: variable=TARGETDIR operator=0 value=\"D:\\App\"\n"
        "  Terminate with Exit Code: exit_code=10\n"
        "End\n"
        "Terminate with Exit Code: exit_code=20\n");
  // Silent mode keeps the command-line TARGETDIR over the script's Set Variable (exit 10); without
  // /s the script's value wins (exit 20).
  EXPECT_EQ(Setup({"/s", "TARGETDIR=D:\\App"}).exit_code, 10);
  EXPECT_EQ(Setup({"TARGETDIR=D:\\App"}).exit_code, 20);
}

TEST_F(BuildAndRunTest, PluginCommandsReturnVariables) {
  fs::create_directories(dir_ / "project/support");
  fs::copy_file(BinPath("plugins/example_plugin.so"), dir_ / "project/support/example_plugin.so");
  // The plugin is copied into project/support and declared under [plugins]. The script's library
  // path is used only as written; the expected greeting combines the second parameter with the
  // setup's title.
  Build("[plugins]\nSay Hello\n\n[script]\n"
        "Set Variable: variable=GREETING\n"
        "Say Hello: params=\"GREETING,Bob Smith\" library=\"C:\\Design\\example_plugin.so\"\n"
        "If: variable=GREETING operator=0 value=\"Hello, Bob Smith from Test App\"\n"
        "  Terminate with Exit Code: exit_code=7\n"
        "End\n");
  RunResult r = Setup({"/s"});
  EXPECT_EQ(r.exit_code, 7) << r.err;
}

TEST_F(BuildAndRunTest, BuilderWritesComponentsAndScrambledBlockPasswords) {
  Build("[components]\nCore = 1000\n\n[web-media]\nDocs = \"s3cret pw\"\noffline = fallback\n\n[script]\n"
        "Comment: text=x\n");
  const std::string setup = ReadHostFile(dir_ / "out/app");
  auto stub = bootstrap::ComputeStubSize(setup);
  ASSERT_TRUE(stub.has_value());
  // The compiled script sits right after the stub, so the stub size gives its offset in the setup
  // file.
  script::CompiledScript compiled = script::ParseCompiledScript(std::string_view(setup).substr(*stub));
  EXPECT_EQ(compiled.component_sizes,
            (std::vector<std::string>{"VELK-PREDEF-COMPONENT", "0", "Core", "1000"}));
  // The lookup matches "DOCS\\" to the block declared as Docs, and a name with no block of its own
  // gets the offline fallback.
  EXPECT_EQ(script::WebBlockPassword(compiled, "DOCS\\"), "s3cret pw");
  EXPECT_EQ(script::WebBlockPassword(compiled, "Other"), "fallback");
  // Block 1's stored text must not contain the password in plain form.
  EXPECT_EQ(compiled.web_media_blocks.at(1).find("s3cret"), std::string::npos) << "stored scrambled";
}

TEST_F(BuildAndRunTest, TheDemoProjectBuildsAndRunsSilently) {
  RunResult built = testing::Run({BinPath("kestrawl"), "build", testing::SourcePath("examples/demo"), "-o", dir_ / "demo"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  RunResult run = testing::Run({dir_ / "demo/demo-setup", "/s"}, {"KESTRAWL_MACHINE=" + (dir_ / "machine")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The demo must also write nothing to stderr.
  EXPECT_EQ(run.err, "");
}

TEST_F(BuildAndRunTest, BlockErrorsStopBeforeTheFirstCommand) {
  // `kestrawl build` refuses an unbalanced script, so the stray End is built
  // switched off and switched on again in the built setup's compiled script.
  Build("[script]\n"
        "Set Variable: variable=X value=1\n"
        "Terminate with Exit Code: exit_code=5\n"
        "~End\n");
  const std::string setup = ReadHostFile(dir_ / "out/app");
  const auto stub = bootstrap::ComputeStubSize(setup);
  ASSERT_TRUE(stub.has_value());
  script::CompiledScript compiled = script::ParseCompiledScript(std::string_view(setup).substr(*stub));
  // The third command, the stray End, carries the "C" disable flag; clearing it and rewriting the
  // file after the untouched stub re-enables it.
  ASSERT_EQ(compiled.disable_flags, (std::vector<std::string>{"", "", "C"}));
  compiled.disable_flags[2] = "";
  WriteHostFile(dir_ / "out/app", setup.substr(0, *stub) + script::WriteCompiledScript(compiled));
  const std::string log = dir_ / "trace.log";
  // The setup takes Windows-style paths, so the host log path is passed under Z: with backslashes.
  std::string z = "Z:" + log;
  for (char& c : z)
    if (c == '/') c = '\\';
  RunResult r = Setup({"/l=" + z});
  // Only the low byte of the exit status reaches the host: 314 & 0xFF is 58.
  EXPECT_EQ(r.exit_code, 314 & 0xFF);
  EXPECT_EQ(r.err, "") << "no message for a broken script";
  std::string text;
  // Keeping the byte at each even offset recovers ASCII text from the log's two-byte characters.
  for (size_t i = 0; i < ReadHostFile(log).size(); i += 2) text.push_back(ReadHostFile(log)[i]);
  EXPECT_NE(text.find("    <CompileScript>\r\n"), std::string::npos);
  // The run stops inside the compile pre-pass: the CompileScript element opens but is never
  // closed, and neither is the outer Kestrawl element.
  EXPECT_EQ(text.find("</CompileScript>"), std::string::npos);
  EXPECT_EQ(text.find("</Kestrawl>"), std::string::npos);
}

}  // namespace
}  // namespace kestrawl
