// The immediate registry commands on a throw-away machine.
#include "script/commands/registry_commands.h"

#include <gtest/gtest.h>

#include "script/script_error.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testing::RunCommand;
using testing::ScriptFixture;

// Looks up a handler by exact name in RegistryCommandHandlers(). An unknown name gives nullptr,
// which the callers pass straight to RunCommand.
CommandHandler Handler(std::string_view name) {
  for (const auto& e : RegistryCommandHandlers())
    if (e.name == name) return e.handler;
  return nullptr;
}

// Each test gets a fresh ScriptFixture. SetUp fills HKCU\Software\Kestrawl Test with one value per
// data type the read tests cover, plus two subkeys.
class RegistryCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& reg = fixture_.machine().Registry();
    const std::string key = "Software\\Kestrawl Test";
    // Every write must return 0. A failed ASSERT in SetUp stops the test before any command runs.
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Str", RegView::kDefault, RegValue::String("hello")), 0u);
    // "Exp" is stored with the expand-string type, so the read cases can show that %TEMP% comes
    // back unexpanded.
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Exp", RegView::kDefault,
                             RegValue::String("%TEMP%\\x", platform::regtype::kExpandSz)),
              0u);
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Num", RegView::kDefault, RegValue::Dword(42)), 0u);
    // 0xFFFFFFFF stored as a DWORD is expected back as "-1", so DWORDs are rendered as signed
    // 32-bit numbers.
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Neg", RegView::kDefault, RegValue::Dword(0xFFFFFFFFu)), 0u);
    // The three raw bytes 01 AB FF are expected back as the uppercase hex text "01ABFF".
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Bin", RegView::kDefault,
                             RegValue::Binary(std::string("\x01\xAB\xFF", 3))),
              0u);
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Multi", RegView::kDefault,
                             RegValue::MultiString({"a", "b c"})),
              0u);
    // An empty multi-string must read back as "", not as a missing value.
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "NoItems", RegView::kDefault, RegValue::MultiString({})),
              0u);
    // The QWORD is the unhandled type in the cases: Check gives "UNKNOWN$TYPE" and Read gives "".
    ASSERT_EQ(reg.WriteValue(RegRoot::kCurrentUser, key, "Big", RegView::kDefault, RegValue::Qword(7)), 0u);
    // Sub B is created before Sub A, so the Find All test shows the listing does not follow
    // creation order.
    ASSERT_EQ(reg.CreateKey(RegRoot::kCurrentUser, key + "\\Sub B", RegView::kDefault), 0u);
    ASSERT_EQ(reg.CreateKey(RegRoot::kCurrentUser, key + "\\Sub A", RegView::kDefault), 0u);
  }

  // The first parameter names the result variable, and R is read afterwards whether it was written
  // as "R" or "$R$".
  std::string Run(const std::string& command, std::vector<std::string> params) {
    RunCommand(fixture_, Handler(command), command, std::move(params));
    return fixture_.vars().GetVariable("R");
  }

  ScriptFixture fixture_;
};

TEST_F(RegistryCommandsTest, ReadAndCheckGiveValuesAndMarkers) {
  struct Case {
    std::string key, value, check, read;
  };
  // This C++ literal holds two backslashes between the parts. Like the leading and trailing
  // backslashes in the last case, the extra separators still reach the same key.
  const std::string k = "Software\\\\Kestrawl Test";
  // Check gives the value text or a marker (NO$VALUE, NO$KEY, UNKNOWN$TYPE). Read gives the same
  // text but "" wherever Check gives a marker. Multi-string items are joined with $NEWLINE$.
  const Case cases[] = {
      {k, "Str", "hello", "hello"},
      {k, "Exp", "%TEMP%\\x", "%TEMP%\\x"},  // stored text, not expanded
      {k, "Num", "42", "42"},
      {k, "Neg", "-1", "-1"},
      {k, "Bin", "01ABFF", "01ABFF"},
      {k, "Multi", "a$NEWLINE$b c", "a$NEWLINE$b c"},
      {k, "NoItems", "", ""},
      {k, "Big", "UNKNOWN$TYPE", ""},
      {k, "Missing", "NO$VALUE", ""},
      {"Software\\Nowhere", "Str", "NO$KEY", ""},
      {"\\Software\\Kestrawl Test\\", "Str", "hello", "hello"},
  };
  for (const Case& c : cases) {
    // Root "1" is HKEY_CURRENT_USER. The streamed key and value name identify the failing case.
    EXPECT_EQ(Run("Check Registry", {"R", "1", c.key, c.value}), c.check) << c.key << " " << c.value;
    // The result variable is given wrapped in dollar signs, yet R is what gets read, so this
    // passes only if the command takes "$R$" as the name R.
    EXPECT_EQ(Run("Read Registry", {"$R$", "1", c.key, c.value}), c.read) << c.key << " " << c.value;
  }
}

TEST_F(RegistryCommandsTest, MachineNameCountsOnlyForHklmAndHku) {
  // Root 1 ignores the machine; root 9 falls back to HKEY_CURRENT_USER.
  EXPECT_EQ(Run("Check Registry", {"R|server", "1", "Software\\Kestrawl Test", "Str"}), "hello");
  // A machine name comes after the bar. Root 9 is not a known root and is served from
  // HKEY_CURRENT_USER, where the machine name is ignored.
  EXPECT_EQ(Run("Check Registry", {"R|server", "9", "Software\\Kestrawl Test", "Str"}), "hello");
  // Root 2 honours the machine name. No such machine answers here, so Check reports NO$COMPUTER.
  EXPECT_EQ(Run("Check Registry", {"R|server", "2", "Software", ""}), "NO$COMPUTER");
  // Root 3 also honours the machine name, here written with leading backslashes. Read turns the
  // failed connection into "".
  EXPECT_EQ(Run("Read Registry", {"R|\\\\server", "3", "Software", ""}), "");
  // Find All with a machine it cannot reach gives an empty list rather than a marker.
  EXPECT_EQ(Run("Find All Registry", {"R|server", "2", "Software", "TRUE"}), "");
  // A root that is not a number throws instead of returning a marker.
  EXPECT_THROW(Run("Read Registry", {"R", "one", "Software", ""}), EScriptError);
}

TEST_F(RegistryCommandsTest, ViewFollowsTheEngineBitness) {
  ASSERT_EQ(fixture_.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\ViewProbe", "Where", RegView::k64,
                                          RegValue::String("64")),
            0u);
  ASSERT_EQ(fixture_.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\ViewProbe", "Where", RegView::k32,
                                          RegValue::String("32")),
            0u);
  // Win32 must read the 32-bit view and x64 the 64-bit view. The two writes above hold different
  // text, so each read shows which view was used.
  fixture_.run().bitness = "Win32";
  EXPECT_EQ(Run("Read Registry", {"R", "2", "SOFTWARE\\ViewProbe", "Where"}), "32");
  fixture_.run().bitness = "x64";
  EXPECT_EQ(Run("Read Registry", {"R", "2", "SOFTWARE\\ViewProbe", "Where"}), "64");
}

TEST_F(RegistryCommandsTest, FindAllListsSubKeysOrValueNames) {
  // TRUE lists subkey names. They come back as Sub A then Sub B, not in creation order.
  EXPECT_EQ(Run("Find All Registry", {"R", "1", "Software\\Kestrawl Test", "TRUE"}), "Sub A$NEWLINE$Sub B");
  // FALSE lists value names. Sub A has none yet, so the result is "".
  EXPECT_EQ(Run("Find All Registry", {"R", "1", "Software\\Kestrawl Test\\Sub A", "FALSE"}), "");

  // An empty value name writes the key's default value, which Find All lists as "(Default)".
  ASSERT_EQ(fixture_.machine().Registry().WriteValue(RegRoot::kCurrentUser, "Software\\Kestrawl Test\\Sub A", "",
                                          RegView::kDefault, RegValue::String("d")),
            0u);
  ASSERT_EQ(fixture_.machine().Registry().WriteValue(RegRoot::kCurrentUser, "Software\\Kestrawl Test\\Sub A", "Named",
                                          RegView::kDefault, RegValue::Dword(1)),
            0u);
  EXPECT_EQ(Run("Find All Registry", {"R", "1", "Software\\Kestrawl Test\\Sub A", "FALSE"}),
            "(Default)$NEWLINE$Named");
  // A missing key gives an empty list, not a marker.
  EXPECT_EQ(Run("Find All Registry", {"R", "1", "Software\\Nowhere", "TRUE"}), "");
}

TEST_F(RegistryCommandsTest, DeleteRemovesAValueOrTheWholeKey) {
  auto& reg = fixture_.machine().Registry();
  const std::string key = "Software\\Kestrawl Test";
  // The parameters are root, key, value name and whole-key flag. FALSE removes only the named
  // value and leaves its siblings.
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", key, "Str", "FALSE"});
  RegValue v;
  EXPECT_EQ(reg.GetValue(RegRoot::kCurrentUser, key, "Str", RegView::kDefault, &v), platform::err::kFileNotFound);
  EXPECT_EQ(reg.GetValue(RegRoot::kCurrentUser, key, "Num", RegView::kDefault, &v), 0u);

  // Missing values and keys and a failed connection are ignored.
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", key, "Missing", "FALSE"});
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", "Software\\Nowhere", "x", "FALSE"});
  // Root 2 with a machine name cannot connect. The command returns normally, and HKLM\Software
  // (KeyExists 0) is untouched.
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"2|server", "Software", "", "TRUE"});
  EXPECT_EQ(reg.KeyExists(RegRoot::kLocalMachine, "Software", RegView::kDefault), 0u);

  // TRUE with an empty value name removes the whole key. A nonzero KeyExists means it is gone,
  // while the parent Software stays.
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", key, "", "TRUE"});
  EXPECT_NE(reg.KeyExists(RegRoot::kCurrentUser, key, RegView::kDefault), 0u);
  EXPECT_EQ(reg.KeyExists(RegRoot::kCurrentUser, "Software", RegView::kDefault), 0u);
}

TEST_F(RegistryCommandsTest, DeleteWholeKeyWithEmptyPathLeavesTheRootAlone) {
  // A key path that came out empty (an unset variable) must not wipe HKCU.
  fixture_.vars().DeclareVariable("UNSET_KEY", "", "test");
  // The unset variable expands to an empty path, and "\" reduces to an empty path too. Neither may
  // delete anything, so the test key must still exist.
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", "$UNSET_KEY$", "", "TRUE"});
  RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"1", "\\", "", "TRUE"});
  EXPECT_EQ(fixture_.machine().Registry().KeyExists(RegRoot::kCurrentUser, "Software\\Kestrawl Test", RegView::kDefault), 0u);
}

TEST_F(RegistryCommandsTest, DeleteWithNonNumericRootIsAScriptError) {
  // "HKCU" is not numeric, and "|server" leaves the root before the bar empty. Both throw.
  EXPECT_THROW(RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"HKCU", "Software", "", "TRUE"}),
               EScriptError);
  EXPECT_THROW(RunCommand(fixture_, Handler("Delete Registry"), "Delete Registry", {"|server", "Software", "", "TRUE"}),
               EScriptError);
}

}  // namespace
}  // namespace kestrawl::script
