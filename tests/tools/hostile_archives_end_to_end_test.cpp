// Built setups meet media and archives with items that would land outside their
// destination, or links: the web medium grabbed into the media cache, the
// archive commands of a script and the out-of-process extractor all refuse
// them, report the error as they report errors, and write nothing, neither
// outside the destination nor inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/built_setup.h"
#include "support/hostile_archives.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::EntriesBelow;
using testing::HostileItem;
using testing::HostileItems;
using testing::ReadHostFile;
using testing::RunResult;
using testing::WriteHostFile;
using testing::ZPath;

// 1603 as a Linux process sees it.
constexpr int kFatalErrorExit = 1603 & 0xFF;

// Entries below `folder` whose name shows a hostile item's payload.
std::vector<std::string> HostilePayloadBelow(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& e : EntriesBelow(folder))
    if (e.find("evil") != std::string::npos || e.find("link.txt") != std::string::npos) found.push_back(e);
  return found;
}

class HostileArchivesEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.WriteProjectFile("files/a.txt", "payload");
    fs::create_directories(outside_);
  }

  BuiltSetup s_;
  std::string outside_ = s_.dir() / "outside";  // where link items point
  std::string scratch_ = s_.dir() / "scratch";
};

// The web medium shipped beside the setup carries the item next to the
// builder's files: the grab refuses it, the run ends on an error, and
// neither the media cache nor the staging folder keeps anything of it.
TEST_F(HostileArchivesEndToEndTest, AWebMediumWithAHostileItemEndsTheRunAndLeavesNothing) {
  s_.WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                 "Install Files: source=files\\a.txt build_options=media=Docs destination=C:\\App\n"
                 "Apply Changes: result=RESULT apply_plan=TRUE\n"
                 "Write to Text File: file=C:\\after.txt line=ran\n",
                 "cache-mode = 2\n");
  RunResult built = s_.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  const std::string medium = s_.out() + "/Docs.7z";
  const std::string pristine = s_.dir() / "Docs.pristine";
  fs::copy_file(medium, pristine);

  std::vector<HostileItem> items = {
      {"inside the block folder Docs\\..\\..\\evil.txt",
       "printf evil > 'Docs\\..\\..\\evil.txt' && 7zz a -bb0 \"$A\" 'Docs\\..\\..\\evil.txt'"}};
  for (const HostileItem& item : HostileItems())
    if (!item.tar) items.push_back(item);
  for (const HostileItem& item : items) {
    SCOPED_TRACE(item.label);
    fs::remove_all(s_.machine());
    fs::copy_file(pristine, medium, fs::copy_options::overwrite_existing);
    testing::AddHostileItem(item, medium, outside_, scratch_);

    const std::string log = s_.dir() / "trace.log";
    fs::remove(log);
    RunResult r = s_.Run({"/s", "/l=" + ZPath(log)});
    EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
    const std::string trace = s_.TraceLog(log);
    EXPECT_NE(trace.find("<Error> Unable to extract installation data"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<WebMedia> Docs: extraction failed: #10 The archive holds an item that would be written "
                         "outside the destination folder"),
              std::string::npos)
        << trace;
    EXPECT_FALSE(fs::exists(s_.HostC("after.txt"))) << "the run went on";
    EXPECT_FALSE(fs::exists(s_.HostC("App/a.txt")));
    EXPECT_EQ(HostilePayloadBelow(s_.machine()), std::vector<std::string>{});
    EXPECT_EQ(HostilePayloadBelow(s_.out()), std::vector<std::string>{});
    EXPECT_EQ(EntriesBelow(outside_), std::vector<std::string>{});
    // The staging folder and the medium's cache folder keep nothing.
    EXPECT_FALSE(fs::exists(s_.HostC("ProgramData/velk")));
    for (const std::string& e : EntriesBelow(s_.HostC("ProgramData"))) EXPECT_NE(fs::path(e).filename(), "Docs") << e;
  }
}

// A media file table entry (in a setup changed after the build: the builder
// writes only plain relative paths) that would place a file outside the
// media cache fails the medium before anything is extracted.
TEST_F(HostileArchivesEndToEndTest, AMediaFileTableEntryLeadingOutsideEndsTheRunAndLeavesNothing) {
  s_.WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                 "Install Files: source=files\\a.txt build_options=media=Docs destination=C:\\App\n"
                 "Apply Changes: result=RESULT apply_plan=TRUE\n"
                 "Write to Text File: file=C:\\after.txt line=ran\n",
                 "cache-mode = 2\n");
  RunResult built = s_.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  const std::string setup = s_.dir() / "setup.pristine";
  fs::copy_file(s_.setup_path(), setup);
  struct Case {
    const char* label;
    size_t field;  // 1: stored path, 2: target subfolder
    std::string (*edit)(const std::string&);
  };
  const Case cases[] = {
      {"stored path with ..", 1, [](const std::string& p) { return "..\\..\\" + p; }},
      {"stored path on a drive", 1, [](const std::string& p) { return "C:\\" + p; }},
      {"target with ..", 2, [](const std::string&) { return std::string("..\\..\\"); }},
      {"absolute target", 2, [](const std::string&) { return std::string("\\Windows\\"); }},
      {"UNC target", 2, [](const std::string&) { return std::string("\\\\server\\share\\"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(s_.machine());
    fs::copy_file(setup, s_.setup_path(), fs::copy_options::overwrite_existing);
    s_.EditCompiledScript([&](script::CompiledScript& compiled) {
      ASSERT_EQ(compiled.media_files.size(), 3u);
      compiled.media_files[c.field] = c.edit(compiled.media_files[c.field]);
    });
    const std::string log = s_.dir() / "trace.log";
    fs::remove(log);
    RunResult r = s_.Run({"/s", "/l=" + ZPath(log)});
    EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
    const std::string trace = s_.TraceLog(log);
    EXPECT_NE(trace.find("<Error> Unable to extract installation data"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<WebMedia> Docs: extraction failed: Invalid media file entry"), std::string::npos)
        << trace;
    EXPECT_FALSE(fs::exists(s_.HostC("after.txt"))) << "the run went on";
    std::vector<std::string> payload;
    for (const std::string& e : EntriesBelow(s_.machine()))
      if (fs::path(e).filename() == "a.txt") payload.push_back(e);
    EXPECT_EQ(payload, std::vector<std::string>{}) << "no file of the medium anywhere";
    EXPECT_FALSE(fs::exists(s_.HostC("ProgramData/velk")));
  }
}

// The offline medium is a folder beside the setup: a host file there whose
// name reads as a path leading elsewhere refuses the medium before anything
// is copied into the media cache.
TEST_F(HostileArchivesEndToEndTest, AnOfflineMediumWithAHostileNameEndsTheRunAndCopiesNothing) {
  s_.WriteScript("Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
                 "Install Files: source=files\\a.txt destination=C:\\App\n"
                 "Apply Changes: result=RESULT apply_plan=TRUE\n"
                 "Write to Text File: file=C:\\after.txt line=ran\n",
                 "cache-mode = 2\n");
  RunResult built = s_.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  const std::vector<std::string> shipped = EntriesBelow(s_.out() + "/offline");
  ASSERT_EQ(shipped.size(), 2u);  // <HEADER>, <HEADER>/a.txt
  for (const char* name : {"..\\..\\..\\..\\evil.txt", "..\\..\\..\\..\\evil-folder/evil.txt",
                           "C:\\evil.txt"}) {
    SCOPED_TRACE(name);
    fs::remove_all(s_.machine());
    fs::remove_all(s_.out() + "/offline");
    fs::create_directories(s_.out() + "/offline/" + shipped[0]);
    WriteHostFile(s_.out() + "/offline/" + shipped[1], "payload");
    WriteHostFile(s_.out() + "/offline/" + shipped[0] + "/" + name, "evil");

    const std::string log = s_.dir() / "trace.log";
    fs::remove(log);
    RunResult r = s_.Run({"/s", "/l=" + ZPath(log)});
    EXPECT_EQ(r.exit_code, kFatalErrorExit) << r.out << r.err;
    EXPECT_NE(s_.TraceLog(log).find("<Error> Unable to copy installation data"), std::string::npos)
        << s_.TraceLog(log);
    EXPECT_FALSE(fs::exists(s_.HostC("after.txt"))) << "the run went on";
    EXPECT_EQ(HostilePayloadBelow(s_.machine()), std::vector<std::string>{});
    std::vector<std::string> payload;
    for (const std::string& e : EntriesBelow(s_.machine()))
      if (fs::path(e).filename() == "a.txt") payload.push_back(e);
    EXPECT_EQ(payload, std::vector<std::string>{}) << "nothing copied";
  }
}

// "Extract 7Zip Archive" puts the library's error in its result variable
// and extracts nothing; "List 7Zip Archive" hands the script no names.
TEST_F(HostileArchivesEndToEndTest, ArchiveCommandsRefuseHostileArchives) {
  const std::string archive = s_.dir() / "hostile.7z";
  const std::string report = s_.dir() / "report.txt";
  s_.WriteScript("Extract 7Zip Archive: archive=" + ZPath(archive) + " destination=C:\\Unpacked result=X\n" +
                 "Extract 7Zip Archive: archive=" + ZPath(archive) +
                 " destination=C:\\Flat result=F flat=TRUE\n"
                 "List 7Zip Archive: archive=" + ZPath(archive) + " result=L\n" +
                 "Write to Text File: file=" + ZPath(report) + " line=\"$X$ $F$ $L$\"\n");
  RunResult built = s_.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;

  for (const HostileItem& item : HostileItems()) {
    SCOPED_TRACE(item.label);
    fs::remove_all(s_.machine());
    fs::remove(report);
    testing::MakeHostileArchive(item, archive, outside_, scratch_);
    RunResult r = s_.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadHostFile(report), "\xEF\xBB\xBF#10 #10 #ERROR\\#10\r\n");
    EXPECT_EQ(EntriesBelow(s_.HostC("Unpacked")), std::vector<std::string>{});
    EXPECT_EQ(EntriesBelow(s_.HostC("Flat")), std::vector<std::string>{});
    EXPECT_EQ(HostilePayloadBelow(s_.machine()), std::vector<std::string>{});
    EXPECT_EQ(EntriesBelow(outside_), std::vector<std::string>{});
    EXPECT_EQ(HostilePayloadBelow(s_.dir().path()), std::vector<std::string>{});
  }
}

// The out-of-process extractor (the fallback after running out of memory)
// goes through the same check: its answer in the job file is the error (its
// exit code 0 says only that it answered).
TEST_F(HostileArchivesEndToEndTest, TheOutOfProcessExtractorRefusesHostileArchives) {
  s_.WriteScript("Set Variable: variable=A value=1\n");
  RunResult built = s_.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  const std::string archive = s_.dir() / "hostile.7z";
  const std::string dest = s_.dir() / "outer/dest";
  const std::string job = s_.dir() / "job.txt";
  for (const HostileItem& item : HostileItems()) {
    SCOPED_TRACE(item.label);
    fs::remove_all(s_.dir() / "outer");
    fs::create_directories(dest);
    testing::MakeHostileArchive(item, archive, outside_, scratch_);
    WriteHostFile(job, "\xEF\xBB\xBF" + ZPath(archive) + "\r\n\r\n" + ZPath(dest) + "\r\nFALSE\r\nFALSE\r\n");
    RunResult r = testing::Run({s_.setup_path(), "OutOfProcessExtract", ZPath(job)},
                               {"KESTRAWL_MACHINE=" + s_.machine()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadHostFile(job).substr(0, 5), "#10\r\n");
    EXPECT_EQ(EntriesBelow(s_.dir() / "outer"), std::vector<std::string>{"dest"});
    EXPECT_EQ(EntriesBelow(outside_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kestrawl
