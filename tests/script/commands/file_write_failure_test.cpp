// "Write to Text File" and "Edit XML File" on a file that cannot be read or
// written: the file stays as it was, LASTERROR says why, the script goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "script/commands/ini_xml_commands.h"
#include "script/commands/text_file_commands.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

namespace fs = kestrawl::platform;
using testing::RunCommand;
using testing::ScriptFixture;

// A file system on which files of one open mode cannot be opened.
class RefusingFiles : public fs::FileSystemWrapper {
 public:
  // Only Open is overridden; refused and error choose which open mode fails and which Win32 code
  // that failure returns.
  RefusingFiles(fs::FileSystem& target, fs::OpenMode refused, fs::Win32Error error)
      : fs::FileSystemWrapper(target), refused_(refused), error_(error) {}
  fs::Win32Error Open(const std::string& path, fs::OpenMode mode, fs::ShareMode share,
                      std::unique_ptr<fs::File>* file) override {
    // The match is on mode alone, so any path opened in the refused mode fails whatever its share
    // mode; nothing is opened and *file is not touched here.
    if (mode == refused_) return error_;
    return fs::FileSystemWrapper::Open(path, mode, share, file);
  }

 private:
  fs::OpenMode refused_;
  fs::Win32Error error_;
};

// Looks in the text file handlers first, then in the INI/XML ones, and returns the first exact,
// case-sensitive name match; an unknown name gives nullptr.
CommandHandler Handler(std::string_view name) {
  for (const auto& list : {TextFileCommandHandlers(), IniXmlCommandHandlers()})
    for (const auto& e : list)
      if (e.name == name) return e.handler;
  return nullptr;
}

TEST(FileWriteFailureTest, TheFileStaysAsItWasAndLastErrorSaysWhy) {
  constexpr const char* kText = "C:\\Data\\log.txt";
  constexpr const char* kXml = "C:\\Data\\config.xml";
  // Extra bytes ahead of the text and a CRLF ending make the byte-for-byte comparison after the
  // command show that the file was left exactly as written.
  const std::string text_content = "\xEF\xBB\xBF" "first\r\n";
  const std::string xml_content = "<?xml version=\"1.0\"?>\r\n<config><item>old</item></config>\r\n";
  struct Case {
    std::string command;
    std::vector<std::string> params;
    std::string file;
    fs::OpenMode refused;
    fs::Win32Error error;
    std::string last_error;
  };
  // Each case refuses one open mode on the file the command uses. The expected LASTERROR is a verb
  // chosen by the command, the path and the system text of the error. For kAccessDenied that text
  // is spelled out; for the other errors it comes from SystemMessage.
  const Case cases[] = {
      {"Write to Text File", {kText, "second", "FALSE"}, kText, fs::OpenMode::kWrite, fs::err::kAccessDenied,
       std::string("Unable to write ") + kText + ": Access is denied."},
      {"Write to Text File", {kText, "second", "TRUE"}, kText, fs::OpenMode::kRead, fs::err::kSharingViolation,
       std::string("Unable to read ") + kText + ": " + fs::SystemMessage(fs::err::kSharingViolation)},
      {"Edit XML File", {kXml, "", "", "config\\item", "new", "", "1", "", "FALSE", "FALSE"}, kXml, fs::OpenMode::kWrite,
       fs::err::kDiskFull, std::string("Unable to edit ") + kXml + ": " + fs::SystemMessage(fs::err::kDiskFull)},
      {"Edit XML File", {kXml, "", "", "config\\item", "new", "", "1", "", "FALSE", "FALSE"}, kXml, fs::OpenMode::kRead,
       fs::err::kAccessDenied, std::string("Unable to edit ") + kXml + ": Access is denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.last_error);
    // A new fixture per case, so the files, LASTERROR and end_requested of one case cannot carry
    // over into the next.
    ScriptFixture f;
    fs::FileSystem& files = f.machine().Files();
    ASSERT_EQ(files.CreateFolderTree("C:\\Data"), 0u);
    // The files are written through the plain file system before the wrapper exists, so setting
    // them up is never refused.
    ASSERT_EQ(files.WriteWholeFile(kText, text_content), 0u);
    ASSERT_EQ(files.WriteWholeFile(kXml, xml_content), 0u);
    RefusingFiles refusing(files, c.refused, c.error);
    // The command sees only the wrapped files through this platform, while files stays unwrapped,
    // so the read-back below is not refused.
    fs::PlatformWithFiles platform(f.machine(), refusing);
    f.UsePlatform(platform);
    RunCommand(f, Handler(c.command), c.command, c.params);
    std::string data;
    ASSERT_EQ(files.ReadWholeFile(c.file, &data), 0u);
    // Both files exist in every case, and the one the command targeted must still hold its
    // original content.
    EXPECT_EQ(data, c.file == kText ? text_content : xml_content);
    EXPECT_EQ(f.vars().GetVariable("LASTERROR"), c.last_error);
    EXPECT_FALSE(f.run().end_requested);
  }
}

TEST(FileWriteFailureTest, AWriteThatWorksLeavesLastErrorAlone) {
  ScriptFixture f;
  ASSERT_EQ(f.machine().Files().CreateFolderTree("C:\\Data"), 0u);
  // LASTERROR gets a known value first, so the test can tell that a command which succeeds neither
  // clears it nor overwrites it.
  f.vars().AssignVariable("LASTERROR", "earlier", "Test");
  RunCommand(f, Handler("Write to Text File"), "Write to Text File", {"C:\\Data\\new.txt", "line", "FALSE"});
  RunCommand(f, Handler("Edit XML File"), "Edit XML File",
             {"C:\\Data\\new.xml", "", "", "config", "", "", "2", "", "FALSE", "FALSE"});
  // Neither file existed before, so finding both shows that the commands really wrote them.
  EXPECT_TRUE(f.machine().Files().FileExists("C:\\Data\\new.txt"));
  EXPECT_TRUE(f.machine().Files().FileExists("C:\\Data\\new.xml"));
  EXPECT_EQ(f.vars().GetVariable("LASTERROR"), "earlier");
}

}  // namespace
}  // namespace kestrawl::script
