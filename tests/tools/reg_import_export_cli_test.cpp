// `kestrawl machine reg import` and `reg export` run for real against
// throw-away machine folders: registry views and what the import accepts.
#include <gtest/gtest.h>

#include "platform/sim/reg_file.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl {
namespace {

using testing::BinPath;
using testing::RunResult;
using testing::TempDir;
using testing::WriteHostFile;

// Each helper call is a real run of the kestrawl binary against the machine folder in `machine_`,
// so every call sees what the earlier calls left on disk.
class RegImportExportCliTest : public ::testing::Test {
 protected:
  // `kestrawl machine reg <command> --machine <machine_> args...`
  RunResult Reg(const std::string& command, const std::vector<std::string>& args) {
    // The caller's arguments go after `--machine`, so a test can add `--view` or a key path
    // without repeating the fixed prefix.
    std::vector<std::string> all = {BinPath("kestrawl"), "machine", "reg", command, "--machine", machine_};
    all.insert(all.end(), args.begin(), args.end());
    return testing::Run(all);
  }
  // A .reg file as the registry editor saves it (UTF-16LE with byte order
  // mark, CR LF), holding `lines`.
  std::string RegFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string text = std::string(platform::sim::kRegFileHeader) + "\r\n\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    const std::string path = dir_ / name;
    WriteHostFile(path, platform::sim::EncodeRegFile(text));
    return path;
  }

  // `dir_` is declared before `machine_` because `machine_` is built from it, and members are
  // initialised in declaration order.
  TempDir dir_;
  std::string machine_ = dir_ / "m";
};

TEST_F(RegImportExportCliTest, ImportsIntoAViewAndExportsThatView) {
  // The file mixes what the import must normalise: a comment line, a trailing comment after a
  // value, a space after "dword:", and a hex(7) value continued over lines with a comment between
  // them.
  const std::string file = RegFile("acme.reg", {
                                                   "; Acme settings",
                                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]",
                                                   "\"Path\"=\"C:\\\\Acme\" ; install folder",
                                                   "\"Level\"=dword: 00000003",
                                                   "\"Items\"=hex(7):61,00,00,00,\\",
                                                   "  ; the second item",
                                                   "  62,00,",
                                               });
  // Importing into the 32-bit view is what makes the key reachable both as HKLM\SOFTWARE\Acme in
  // view 32 and under Wow6432Node in view 64, as the exports below check.
  RunResult r = Reg("import", {file, "--view", "32"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Compared with the file, the comments and the space after "dword:" are gone, the continued
  // lines are joined, and Items ends with four more zero bytes.
  const std::string values =
      "\"Path\"=\"C:\\\\Acme\"\r\n"
      "\"Level\"=dword:00000003\r\n"
      "\"Items\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n\r\n";
  r = Reg("export", {"HKLM\\SOFTWARE\\Acme", "--view", "32"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n" + values);
  r = Reg("export", {"HKLM\\SOFTWARE\\Wow6432Node\\Acme", "--view", "64"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Acme]\r\n" + values);
  r = Reg("export", {"HKLM\\SOFTWARE\\Acme", "--view", "64"});
  // The same path in the 64-bit view is a different key, which was never created, so the export
  // fails with exit code 1.
  EXPECT_EQ(r.exit_code, 1) << "the 64-bit view has no Acme key";
  EXPECT_NE(r.err.find("cannot export HKLM\\SOFTWARE\\Acme"), std::string::npos) << r.err;
  // `get` prints a multi-string value one item per line.
  EXPECT_EQ(Reg("get", {"HKLM\\SOFTWARE\\Acme", "Items", "--view", "32"}).out, "a\nb\n");

  // A view other than 32 or 64 is refused with a non-zero exit code.
  EXPECT_NE(Reg("export", {"--view", "48"}).exit_code, 0);
}

TEST_F(RegImportExportCliTest, RefusedLineFailsTheImportAndNamesTheLine) {
  // Lines ending in CR alone; the third line's "\T" is no escape.
  const std::string file = dir_ / "bad.reg";
  // The file is written raw rather than through `RegFile`, so its bytes are plain text with
  // CR-only line ends.
  WriteHostFile(file,
                "Windows Registry Editor Version 5.00\r[HKEY_CURRENT_USER\\Software\\Acme]\r"
                "\"ok\"=dword:1\r\"Temp\"=\"C:\\Temp\"\r");
  RunResult r = Reg("import", {file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "kestrawl: " + file + ": line 4: unknown escape \"\\T\" (only \\\\ and \\\" are escapes)\n");
  // The valid "ok" value comes before the bad line, yet it is absent: one refused line keeps the
  // whole file from being imported.
  EXPECT_EQ(Reg("get", {"HKCU\\Software\\Acme", "ok"}).exit_code, 1) << "nothing imported";
}

TEST_F(RegImportExportCliTest, EveryRegCommandDefaultsToTheEnginesView) {
  // A 32-bit engine on a 64-bit system sees the 32-bit view.
  platform::sim::SimMachine::Open(machine_)->Store().SetFact("process.32bit", "1");
  const std::string file = RegFile("acme.reg", {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]", "\"v\"=\"x\""});
  // There is no `--view` here, so the fact set above decides the view.
  RunResult r = Reg("import", {file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Reg("get", {"HKLM\\SOFTWARE\\Acme", "v"}).out, "x\n");
  // The 32-bit key shows through the 64-bit view under Wow6432Node, which proves the import went
  // to the 32-bit view.
  EXPECT_EQ(Reg("get", {"HKLM\\SOFTWARE\\Wow6432Node\\Acme", "v", "--view", "64"}).out, "x\n");
  r = Reg("export", {"HKLM\\SOFTWARE\\Acme"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, Reg("export", {"HKLM\\SOFTWARE\\Acme", "--view", "32"}).out);
  // The delete also defaults to the 32-bit view, so the key disappears from Wow6432Node in the
  // 64-bit view.
  ASSERT_EQ(Reg("delete", {"HKLM\\SOFTWARE\\Acme"}).exit_code, 0);
  EXPECT_EQ(Reg("get", {"HKLM\\SOFTWARE\\Wow6432Node\\Acme", "v", "--view", "64"}).exit_code, 1);
}

}  // namespace
}  // namespace kestrawl
