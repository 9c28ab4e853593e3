// `kestrawl form text` and `kestrawl form binary` through the real program:
// the conversions in both directions, the header the binary form gets, and
// the FILE:place: message errors with exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace kestrawl {
namespace {

using testing::BinPath;
using testing::ReadHostFile;
using testing::RunResult;
using testing::TempDir;
using testing::WriteHostFile;

// A form with a label, in the writer's text layout.
constexpr char kText[] =
    "object Form1: TForm1\n"
    "  Caption = 'Hello'#13#10'world'\n"
    "  Width = int32 5\n"
    "  object Label1: TLabel\n"
    "    Align = alTop\n"
    "  end\n"
    "end\n";

// Puts the binary path and the word "form" before `args`, so {"text", path} runs `kestrawl form
// text path`.
RunResult Form(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinPath("kestrawl"), "form"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::Run(argv);
}

TEST(FormCommandTest, ConvertsTextToBinaryAndBack) {
  TempDir dir;
  WriteHostFile(dir / "form.txt", kText);
  const RunResult to_binary = Form({"binary", dir / "form.txt", "-o", dir / "form.res"});
  ASSERT_EQ(to_binary.exit_code, 0) << to_binary.err;
  // With -o given, a successful conversion prints nothing on standard output.
  EXPECT_EQ(to_binary.out, "");
  const std::string binary = ReadHostFile(dir / "form.res");
  // The default resource header: type 10, the class name in capitals,
  // memory flags 0x1030.
  EXPECT_EQ(binary.substr(0, 12), std::string("\xFF\x0A\x00TFORM1\x00\x30\x10", 12));
  // The form data itself begins at the "TPF0" marker, which follows the resource header.
  EXPECT_NE(binary.find("TPF0"), std::string::npos);

  // Without -o the text form goes to standard output, which the next check compares against the
  // input.
  const RunResult to_text = Form({"text", dir / "form.res"});
  ASSERT_EQ(to_text.exit_code, 0) << to_text.err;
  // The round trip yields kText byte for byte, so kText must stay in exactly the layout the writer
  // produces.
  EXPECT_EQ(to_text.out, kText);

  // Binary to binary keeps the bytes; --bare drops the header.
  ASSERT_EQ(Form({"binary", dir / "form.res", "-o", dir / "again.res"}).exit_code, 0);
  // Converting a file that is already binary reproduces it unchanged, header included.
  EXPECT_EQ(ReadHostFile(dir / "again.res"), binary);
  ASSERT_EQ(Form({"binary", dir / "form.txt", "--bare", "-o", dir / "bare.bin"}).exit_code, 0);
  // The bare output equals everything from "TPF0" onward, so the header is exactly the bytes
  // before that marker.
  EXPECT_EQ(ReadHostFile(dir / "bare.bin"), binary.substr(binary.find("TPF0")));
}

TEST(FormCommandTest, ErrorsNameTheFileAndThePlace) {
  TempDir dir;
  // 300 does not fit in int8; in "  Width = int8 300" the number starts at column 16 (1-based),
  // giving the expected place 2:16.
  WriteHostFile(dir / "bad.txt", "object Form1: TForm1\n  Width = int8 300\nend\n");
  // The 11-byte file ends right after the class name, so the reader fails at offset 11 where the
  // object name should begin.
  WriteHostFile(dir / "bad.res", std::string("TPF0\x06TForm1", 11));
  WriteHostFile(dir / "form.txt", kText);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"text error", {"text", dir / "bad.txt"}, dir / "bad.txt" + ":2:16: the integer does not fit in 8 bits\n"},
      {"binary error", {"binary", dir / "bad.res", "-o", dir / "out.res"},
       dir / "bad.res" + ":11: the data ends inside the object name (1 bytes needed, 0 left)\n"},
      {"missing file", {"text", dir / "none.txt"}, dir / "none.txt" + ": cannot open the file\n"},
      {"unwritable output", {"binary", dir / "form.txt", "-o", dir / "no/such/folder.res"},
       dir / "no/such/folder.res" + ": cannot write the file\n"},
  };
  // Every case must fail with exit code 1, the exact stderr message and empty stdout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = Form(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST(FormCommandTest, RendersAPagePictureAtItsSizeWithTheValuesGiven) {
  TempDir dir;
  WriteHostFile(dir / "welcome.dfm",
                "object Welcome: TForm\n"
                "  ClientWidth = 320\n"
                "  ClientHeight = 200\n"
                "  object Title: TLabel\n"
                "    Left = 8\n"
                "    Top = 8\n"
                "    Width = 300\n"
                "    Height = 20\n"
                "    Caption = 'Welcome to $TITLE$'\n"
                "  end\n"
                "end\n");
  // --set supplies TITLE, which replaces $TITLE$ in the label's caption.
  const RunResult r = Form({"render", dir / "welcome.dfm", "-o", dir / "welcome.png", "--set", "TITLE=Orbit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string png = ReadHostFile(dir / "welcome.png");
  // At least 24 bytes are needed so the reads at offsets 16 and 20 stay inside the file.
  ASSERT_GT(png.size(), 24u);
  // Byte 0 of the PNG signature is not ASCII, so only bytes 1 to 3 are compared as text.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Going through uint8_t keeps bytes of 0x80 and above from sign-extending before the shifts.
  auto big_endian = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) | static_cast<uint8_t>(png[at + 3]);
  };
  // Offset 16 is the 8-byte signature plus the IHDR chunk's 4-byte length and 4-byte type.
  EXPECT_EQ(big_endian(16), 320u);  // the header chunk's width and height
  EXPECT_EQ(big_endian(20), 200u);

  // A --set argument with an empty name before "=" is rejected.
  const RunResult bad = Form({"render", dir / "welcome.dfm", "-o", dir / "x.png", "--set", "=x"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "--set takes NAME=VALUE, not =x\n");
}

}  // namespace
}  // namespace kestrawl
