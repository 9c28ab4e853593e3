// "Set Environment" and "Edit INI File": what each mode and position does to
// the machine, and the undo entries they leave.
#include "engine/native/kinds_fixture.h"
#include "platform/private_profile.h"

namespace kestrawl::engine::native {
namespace {

using platform::RegRoot;
using platform::RegValue;
namespace regtype = platform::regtype;

// The system-wide environment key under the local machine root; SetEnv writes here by default and
// under the current user's "Environment" key when system is false.
constexpr const char* kSystemEnv = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

class SetEnvironmentTest : public KindsTest {
 protected:
  // name, value, mode, position, log, system-wide
  bool SetEnv(const std::string& name, const std::string& value, int mode, int position, bool log = true,
              bool system = true) {
    // The record holds six fields in this order; mode and position are sent as decimal text, so
    // callers that need a non-numeric mode build the record through Apply themselves.
    return Apply("Set Environment", {name, value, std::to_string(mode), std::to_string(position),
                                     log ? "TRUE" : "FALSE", system ? "TRUE" : "FALSE"});
  }
};

TEST_F(SetEnvironmentTest, AppendingToAnExpandablePathKeepsItsTypeAndAddsNoSeparator) {
  ASSERT_EQ(reg().WriteValue(RegRoot::kLocalMachine, kSystemEnv, "KW_PATH", view(),
                             RegValue::String("%SystemRoot%;C:\\A", regtype::kExpandSz)),
            0u);
  // Position 1 appends the given text exactly as passed, so the leading ";" here is the only
  // separator between "C:\A" and "C:\B".
  ASSERT_TRUE(SetEnv("KW_PATH", ";C:\\B", 0, 1));
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kSystemEnv, "KW_PATH"),
            RegValue::String("%SystemRoot%;C:\\A;C:\\B", regtype::kExpandSz));
  const auto undo = Undo();
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].element, "Delete Environment");
  // The undo record keeps the text that was added, not the whole new value, along with the mode
  // and position used.
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"-2147483646", kSystemEnv, "KW_PATH", ";C:\\B", "2", "FALSE"}));
  EXPECT_EQ(undo[0].weight, "1024");
}

TEST_F(SetEnvironmentTest, PositionAndModeDecideTheNewValue) {
  struct Case {
    std::optional<RegValue> before;
    int mode, position;
    std::optional<RegValue> after;
    bool logged;
  };
  // Position 0 prepends, 1 appends and 2 replaces; mode 1 writes only when the value is absent and
  // mode 2 deletes it. A new value, a replaced one and any value that was not a plain or
  // expandable string all come out as a plain string, e.g. the multi-string "m" plus "new;" gives
  // "mnew;".
  const Case cases[] = {
      {RegValue::String("old"), 0, 0, RegValue::String("new;old"), true},
      {RegValue::String("old", regtype::kExpandSz), 0, 2, RegValue::String("new;"), true},  // replaced: a string
      {RegValue::MultiString({"m"}), 0, 1, RegValue::String("mnew;"), true},             // other types: a string
      {std::nullopt, 0, 1, RegValue::String("new;"), true},
      {RegValue::String("old"), 1, 2, RegValue::String("old"), false},  // only when absent
      {std::nullopt, 1, 2, RegValue::String("new;"), true},
      {RegValue::String("old"), 2, 2, std::nullopt, false},  // delete
      {std::nullopt, 2, 0, std::nullopt, false},             // delete what is gone: no prompt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.position));
    // Clearing the pending undo lists makes each case's undo count cover only its own change.
    run_.native.pending = {};
    // Each case starts from its own "before" state, so any earlier value is deleted first,
    // ignoring the error if it is already gone.
    kestrawl::platform::IgnoreError(reg().DeleteValue(RegRoot::kCurrentUser, "Environment", "KW_VAR", view()));
    if (c.before) kestrawl::platform::IgnoreError(reg().WriteValue(RegRoot::kCurrentUser, "Environment", "KW_VAR", view(), *c.before));
    EXPECT_TRUE(SetEnv("KW_VAR", "new;", c.mode, c.position, true, false));
    EXPECT_EQ(Value(RegRoot::kCurrentUser, "Environment", "KW_VAR"), c.after);
    EXPECT_EQ(Undo().size(), c.logged ? 1u : 0u);
  }
  EXPECT_TRUE(host_.prompts.empty());
}

TEST_F(SetEnvironmentTest, LogsOnlyWhenTheRecordAsksAndRejectsBadModes) {
  ASSERT_TRUE(SetEnv("KW_QUIET", "1", 0, 2, false));
  EXPECT_TRUE(Value(RegRoot::kLocalMachine, kSystemEnv, "KW_QUIET"));
  EXPECT_TRUE(Undo().empty());

  // A non-numeric mode and an out-of-range position each cause a prompt, yet Apply still returns
  // true; nothing is written and no undo entry is made.
  EXPECT_TRUE(Apply("Set Environment", {"KW_BAD", "1", "x", "0", "TRUE", "TRUE"}));
  EXPECT_TRUE(SetEnv("KW_BAD", "1", 0, 5));
  EXPECT_EQ(host_.prompts.size(), 2u);
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kSystemEnv, "KW_BAD"));
  EXPECT_TRUE(Undo().empty());
}

class EditIniTest : public KindsTest {
 protected:
  static constexpr const char* kIni = "C:\\App\\app.ini";
  // The folder must exist for the INI writes to succeed; the failing-write test relies on a path
  // whose folder does not exist.
  void SetUp() override { kestrawl::platform::IgnoreError(files().CreateFolderTree("C:\\App")); }
  bool Edit(int mode, const std::string& value, const std::string& file = kIni) {
    return Apply("Edit INI File", {file, "Main", "List", value, std::to_string(mode)});
  }
  std::string Entry() { return platform::profile::GetString(files(), kIni, "Main", "List", "<none>", 4096); }
  void SetEntry(const std::optional<std::string>& value) {
    ASSERT_EQ(platform::profile::WriteString(files(), kIni, "Main", "List", value), 0u);
  }
};

TEST_F(EditIniTest, ListModesAddAndRemoveWholeItems) {
  struct Case {
    std::optional<std::string> before;
    int mode;
    std::string value;
    std::string after;  // "<none>": the key is gone
  };
  // Mode 4 removes one whole item, ignoring letter case and surrounding blanks, and deletes the
  // key once no item is left. Mode 3 prepends with ", ", mode 0 replaces, mode 1 writes only when
  // the key is absent, and mode 2 deletes the key.
  const Case cases[] = {
      {"a, b, c", 4, "b", "a, c"},
      {"a, b, c", 4, "c", "a, b"},
      {"a, b, c", 4, "A", "b, c"},
      {"a,b", 4, "B", "a"},
      {"b", 4, "b", "<none>"},
      {" b ", 4, "b", "<none>"},
      {"a, b", 4, "x", "a, b"},
      {"ab, c", 4, "b", "ab, c"},   // only whole items are removed
      {"a, bc", 4, "b", "a, bc"},
      {"x", 3, "y", "y, x"},
      {std::nullopt, 3, "y", "y"},
      {"x", 0, "y", "y"},
      {"x", 1, "y", "x"},
      {std::nullopt, 1, "y", "y"},
      {"x", 2, "", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.value + " on " + c.before.value_or("<none>"));
    SetEntry(c.before);
    EXPECT_TRUE(Edit(c.mode, c.value));
    EXPECT_EQ(Entry(), c.after);
  }
  EXPECT_TRUE(host_.prompts.empty());
}

TEST_F(EditIniTest, LogsTheModesThatAddAndDropsTheEntryWhenNothingIsWritten) {
  ASSERT_TRUE(Edit(3, "y"));
  ASSERT_TRUE(Edit(0, "z"));
  ASSERT_TRUE(Edit(1, "w"));  // present: nothing written, entry dropped
  ASSERT_TRUE(Edit(4, "z"));
  ASSERT_TRUE(Edit(2, ""));
  const auto undo = Undo();
  // Only the mode 3 and mode 0 edits leave entries: mode 3's entry records the added item so the
  // undo removes just that item, while mode 0's entry carries an empty value.
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[0].element, "Remove INI Entry");
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{kIni, "Main", "List", "y"}));
  EXPECT_EQ(undo[1].data, (std::vector<std::string>{kIni, "Main", "List", ""}));
  EXPECT_EQ(undo[1].weight, "10240");
}

TEST_F(EditIniTest, AWriteThatFailsIsPromptedAndLeavesNoUndoEntry) {
  const std::string missing = "C:\\No Such Folder\\app.ini";
  EXPECT_TRUE(Edit(0, "v", missing));
  ASSERT_EQ(host_.prompts.size(), 1u);
  // The prompt names the target file followed by the section, key and value that could not be
  // written.
  EXPECT_NE(host_.prompts[0].text.find("\r\r" + missing + ": [Main] List=v"), std::string::npos);
  EXPECT_TRUE(Undo().empty());

  // An unknown mode is prompted about rather than failing the Apply call.
  EXPECT_TRUE(Apply("Edit INI File", {kIni, "Main", "List", "v", "9"}));
  EXPECT_EQ(host_.prompts.size(), 2u);
}

}  // namespace
}  // namespace kestrawl::engine::native
