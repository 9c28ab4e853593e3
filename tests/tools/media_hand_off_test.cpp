// How a built setup hands its media over to the machine: the offline folder
// shipped beside it, web media blocks shipped beside it or downloaded, the
// compiler variables the builder writes for the media cache, and the
// out-of-process extractor. Each setup is built with `kestrawl build` and
// run on a throw-away machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/built_setup.h"
#include "support/loopback_http_server.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::ReadHostFile;
using testing::RunResult;
using testing::WriteHostFile;
using testing::ZPath;

// Every file below `folder` (relative path -> content).
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = ReadHostFile(it->path().string());
  return out;
}

// The media root of the product on the machine: the folder that holds the
// offline medium (empty when there is none).
std::string MediaRootOf(const BuiltSetup& setup) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(setup.HostC("ProgramData"), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory() && it->path().filename() == "OFFLINE") return it->path().parent_path().string();
  return {};
}

class MediaHandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.WriteProjectFile("files/app.exe", "program bytes");
    setup_.WriteProjectFile("docs/guide.txt", "guide bytes");
  }

  // The script head every setup here shares: the native engine, a target
  // folder and a plan applied at "Apply Changes".
  static std::string Head() {
    return "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
           "Set Variable: variable=TARGETDIR value=\"C:\\Program Files\\Hand Off\\\"\n"
           "Set Variable: variable=DELAYUNTIL_APPLYCHANGES value=TRUE\n";
  }
  std::string ReportLine(const std::string& text) const {
    return "Write to Text File: file=" + ZPath(setup_.dir() / "report.txt") + " line=\"" + text + "\"\n";
  }
  std::string Tail() const {
    return "Apply Changes: result=RESULT apply_plan=TRUE\n" + ReportLine("installed $RESULT$");
  }
  std::string Report() const { return ReadHostFile(setup_.dir() / "report.txt"); }
  std::string Installed(const std::string& relative) const {
    const std::string path = setup_.HostC("Program Files/Hand Off/" + relative);
    return fs::is_regular_file(path) ? ReadHostFile(path) : "<missing>";
  }
  void BuildOk() {
    RunResult r = setup_.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  BuiltSetup setup_;
};

// The first run copies the offline folder into the media cache; when it
// fails and rolls back, the folder beside the setup is still complete, and
// the next run of the same setup from the same folder installs.
TEST_F(MediaHandOffTest, OfflineMediaStayBesideTheSetupWhenARunRollsBack) {
  setup_.WriteScript(Head() +
                 "Set Variable: variable=NATIVE_ERROR value=ABORT\n"
                 "Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
                 "Read from Text File: file=" + ZPath(setup_.dir() / "break.txt") + " result=BREAK\n"
                 "If: variable=BREAK operator=0 value=TRUE\n"
                 "  Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Hand Off\" value_name=N data=12a "
                 "integer_type=TRUE\n"
                 "End\n" +
                 Tail());
  BuildOk();
  const auto shipped = FilesBelow(setup_.out() + "/offline");
  ASSERT_FALSE(shipped.empty());

  WriteHostFile(setup_.dir() / "break.txt", "TRUE");
  setup_.Run();
  EXPECT_EQ(Report().find("installed COMPLETE"), std::string::npos) << Report();
  EXPECT_EQ(Installed("app.exe"), "<missing>");
  EXPECT_EQ(FilesBelow(setup_.out() + "/offline"), shipped);

  fs::remove(setup_.dir() / "break.txt");
  fs::remove(setup_.dir() / "report.txt");
  RunResult r = setup_.Run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(Report().find("installed COMPLETE"), std::string::npos) << Report();
  EXPECT_EQ(Installed("app.exe"), "program bytes");
  EXPECT_EQ(FilesBelow(setup_.out() + "/offline"), shipped);
}

// A setup started from drive C: (where the media cache and the product are)
// copies its offline files into the cache: an installed file changed in
// place later leaves the setup's own media as shipped.
TEST_F(MediaHandOffTest, OfflineMediaOnTheProductDriveAreCopiedNotLinked) {
  setup_.WriteScript(Head() + "Install Files: source=files\\app.exe destination=$TARGETDIR$\n" + Tail());
  BuildOk();
  ASSERT_EQ(setup_.Kestrawl({"machine", "init"}).exit_code, 0);
  const std::string folder = setup_.HostC("Setup");
  fs::copy(setup_.out(), folder, fs::copy_options::recursive);
  const auto shipped = FilesBelow(folder + "/offline");
  ASSERT_FALSE(shipped.empty());

  RunResult r = testing::Run({folder + "/app", "/s"}, {"KESTRAWL_MACHINE=" + setup_.machine()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Installed("app.exe"), "program bytes");
  {
    // Rewritten in place, as a program updating its own file would.
    std::fstream installed(setup_.HostC("Program Files/Hand Off/app.exe"), std::ios::in | std::ios::out);
    installed << "PATCHED";
  }
  EXPECT_EQ(Installed("app.exe").substr(0, 7), "PATCHED");
  EXPECT_EQ(FilesBelow(folder + "/offline"), shipped);
}

// A web block shipped beside the setup under the name the builder gives it
// is extracted from there; its URL is never asked.
TEST_F(MediaHandOffTest, AWebBlockShippedBesideTheSetupIsUsedWithoutDownloading) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/Docs.7z";
  setup_.WriteScript(Head() +
                     "Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
                     "Web Media Block: name=Docs urls=\"" + closed + "\"\n"
                     "Install Files: source=docs\\* build_options=\"media=Docs\" destination=$TARGETDIR$Docs\n" +
                     Tail(),
                 "[web-media]\nDocs = \"block pw\"\n");
  BuildOk();
  ASSERT_TRUE(fs::is_regular_file(setup_.out() + "/Docs.7z"));
  RunResult r = setup_.Run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(Report().find("installed COMPLETE"), std::string::npos) << Report() << r.err;
  EXPECT_EQ(Installed("Docs/guide.txt"), "guide bytes");
  EXPECT_TRUE(fs::is_regular_file(setup_.out() + "/Docs.7z")) << "a shipped block stays where it is";
}

// CACHESOURCES as written in [compiler-variables]: TRUE keeps the shipped
// sources and the extracted blocks in the media cache; FALSE leaves only the
// offline medium there after the run.
TEST_F(MediaHandOffTest, CacheSourcesFromTheProjectReachTheEngine) {
  struct Case {
    const char* value;
    bool block_kept;
  };
  for (const Case& c : {Case{"TRUE", true}, Case{"FALSE", false}}) {
    SCOPED_TRACE(c.value);
    BuiltSetup setup;
    setup.WriteProjectFile("files/app.exe", "program bytes");
    setup.WriteProjectFile("docs/guide.txt", "guide bytes");
    setup.WriteScript(Head() +
                          "Install Files: source=files\\app.exe destination=$TARGETDIR$\n"
                          "Web Media Block: name=Docs urls=http://127.0.0.1:9/Docs.7z\n"
                          "Install Files: source=docs\\* build_options=\"media=Docs\" "
                          "destination=$TARGETDIR$Docs\n"
                          "Apply Changes: result=RESULT apply_plan=TRUE\n",
                      std::string("[compiler-variables]\nCACHESOURCES = ") + c.value + "\n");
    RunResult r = setup.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto shipped = FilesBelow(setup.out() + "/offline");
    r = setup.Run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(setup.HostC("Program Files/Hand Off/Docs/guide.txt")));

    const std::string root = MediaRootOf(setup);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(fs::exists(root + "/Docs"), c.block_kept);
    EXPECT_FALSE(FilesBelow(root + "/OFFLINE").empty());
    if (c.block_kept) {
      EXPECT_EQ(FilesBelow(setup.out() + "/offline"), shipped);
    }
  }
}

// A symbolic link in the project is the file or folder it points to: the
// setup installs what the link leads to, in offline media and in a web
// block alike. A link to nothing stops the build with a message naming it.
TEST_F(MediaHandOffTest, LinkedProjectFilesAreShippedAsTheirTargets) {
  for (const char* medium : {"", " media=Docs"}) {
    SCOPED_TRACE(*medium ? "web block" : "offline");
    BuiltSetup setup;
    setup.WriteProjectFile("files/app.exe", "program bytes");
    setup.WriteProjectFile("shared/lib/helper.dll", "helper bytes");
    setup.WriteProjectFile("shared/readme.txt", "readme bytes");
    fs::create_symlink("../shared/readme.txt", setup.project() + "/files/readme.txt");
    fs::create_directory_symlink("../shared/lib", setup.project() + "/files/lib");
    setup.WriteScript(Head() +
                          "Web Media Block: name=Docs urls=http://127.0.0.1:9/Docs.7z\n"
                          "Install Files: source=files\\* build_options=\"recurse" + medium +
                          "\" destination=$TARGETDIR$\n"
                          "Apply Changes: result=RESULT apply_plan=TRUE\n"
                          "If: variable=RESULT operator=0 value=COMPLETE negate=TRUE\n"
                          "  Terminate with Exit Code: exit_code=9\n"
                          "End\n");
    RunResult r = setup.Build();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = setup.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& [file, bytes] : std::map<std::string, std::string>{
             {"app.exe", "program bytes"}, {"readme.txt", "readme bytes"}, {"lib/helper.dll", "helper bytes"}}) {
      const std::string path = setup.HostC("Program Files/Hand Off/" + file);
      EXPECT_EQ(fs::is_regular_file(path) ? ReadHostFile(path) : "<missing>", bytes) << file;
    }
  }

  fs::create_symlink("../gone.txt", setup_.project() + "/files/gone.txt");
  setup_.WriteScript(Head() + "Install Files: source=files\\* destination=$TARGETDIR$\n" + Tail());
  RunResult r = setup_.Build();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE((r.out + r.err).find("files\\gone.txt points to nothing"), std::string::npos) << r.out << r.err;
  // A link the source does not name is not looked at.
  setup_.WriteScript(Head() + "Install Files: source=files\\*.exe destination=$TARGETDIR$\n" + Tail());
  r = setup_.Build();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// The 7-Zip program the archive library would find on PATH.
std::string RealSevenZip() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/7zz";
    if (fs::is_regular_file(candidate)) return candidate;
    start = end + 1;
  }
  return "7zz";
}

// Extraction that runs out of memory twice in the engine goes to a second
// engine process started in "OutOfProcessExtract" mode; its result, success
// or its own error text, is what the script sees.
TEST_F(MediaHandOffTest, ExtractionOutOfMemoryIsHandedToTheOutOfProcessExtractor) {
  WriteHostFile(setup_.HostC("Data/readme.txt"), "hello");
  setup_.WriteScript("Compress 7Zip Archive: archive=C:\\Out\\pack.7z files=C:\\Data\\* kind=0 "
                 "switches=-mx=1 result=C\n"
                 "Extract 7Zip Archive: archive=C:\\Out\\pack.7z destination=C:\\Unpacked result=X\n" +
                 ReportLine("$C$ $X$"));
  BuildOk();
  struct Case {
    int failures;  // extraction runs of pack.7z that run out of memory
    const char* report;
    int runs;      // extraction runs of pack.7z in all
  };
  for (const Case& c : {Case{2, "SUCCESS SUCCESS", 3}, Case{1000, "SUCCESS #1018", 4}}) {
    SCOPED_TRACE(c.failures);
    fs::remove_all(setup_.HostC("Unpacked"));
    fs::remove(setup_.dir() / "report.txt");
    const std::string count = setup_.dir() / "extract-count";
    fs::remove(count);
    // 7-Zip that runs out of memory on the first extractions of pack.7z,
    // then does the real work.
    const std::string fake = setup_.dir() / "fake7zz";
    WriteHostFile(fake, "#!/bin/sh\n"
                        "case \"$1 $*\" in\n"
                        "  [xe]\\ *pack.7z*)\n"
                        "    n=$(( $(cat '" + count + "' 2>/dev/null || echo 0) + 1 ))\n"
                        "    echo $n > '" + count + "'\n"
                        "    if [ $n -le " + std::to_string(c.failures) + " ]; then\n"
                        "      echo \"ERROR: Can't allocate required memory!\" >&2; exit 2\n"
                        "    fi;;\n"
                        "esac\n"
                        "exec '" + RealSevenZip() + "' \"$@\"\n");
    fs::permissions(fake, fs::perms::owner_all);
    RunResult r = setup_.Run({"/s"}, {"KESTRAWL_7ZIP=" + fake});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(Report().find(std::string(c.report) + "\r\n"), std::string::npos) << Report() << r.err;
    EXPECT_EQ(ReadHostFile(count), std::to_string(c.runs) + "\n");
    if (c.failures == 2) {
      EXPECT_EQ(ReadHostFile(setup_.HostC("Unpacked/readme.txt")), "hello");
    }
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Without a window nobody can answer the retry prompts: a non-silent run
// whose web block cannot be downloaded asks once, takes "No", and the
// script goes on with ABORTEDONERROR set (here: to end with its own code).
TEST_F(MediaHandOffTest, ADownloadThatCannotBeAnsweredEndsPromptly) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/Docs.7z";
  setup_.WriteScript(Head() +
                     "Set Variable: variable=ABORTONERROR value=FALSE\n"
                     "Web Media Block: name=Docs urls=\"" + closed + "\"\n"
                     "Install Files: source=docs\\* build_options=\"media=Docs\" destination=$TARGETDIR$Docs\n"
                     "If: variable=ABORTEDONERROR operator=4 value=TRUE\n"
                     "  Terminate with Exit Code: exit_code=7\n"
                     "End\n" +
                     Tail(),
                 "[web-media]\nDocs = \"block pw\"\n");
  BuildOk();
  fs::remove(setup_.out() + "/Docs.7z");  // published on a server that is down
  const std::string log = setup_.dir() / "trace.log";
  RunResult r = testing::Run({"/usr/bin/timeout", "60", setup_.setup_path(), "/l=" + ZPath(log)},
                             {"KESTRAWL_MACHINE=" + setup_.machine()});
  EXPECT_EQ(r.exit_code, 7) << r.err.substr(0, 2000);
  EXPECT_LE(Count(r.err, "[Retry Download?]"), 1u);
  EXPECT_NE(setup_.TraceLog(log).find("Docs: Unable to download installation data from the web"), std::string::npos)
      << setup_.TraceLog(log);
  EXPECT_EQ(Installed("Docs/guide.txt"), "<missing>");
}

}  // namespace
}  // namespace kestrawl
