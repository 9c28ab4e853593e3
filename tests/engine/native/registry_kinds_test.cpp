// "Write Registry": value types, multi-string append/prepend, undo entries,
// the error prompt for data that cannot be written, and named machines.
#include "engine/native/kinds_fixture.h"

namespace kestrawl::engine::native {
namespace {

using platform::RegRoot;
using platform::RegValue;
namespace regtype = platform::regtype;

// Every record in this file writes the value named "Value" under this key, so each case can read
// the result back and clear it by that one name.
constexpr const char* kKey = "Software\\Kestrawl Test";

// Builds a record in the order the kind reads it: permanent flag, root, key, value name, data,
// type. In these tests root "2|" lands in HKEY_LOCAL_MACHINE and "1|" in HKEY_CURRENT_USER, and
// any text after the bar names a machine.
std::vector<std::string> Record(const std::string& type, const std::string& data,
                                const std::string& root = "2|", const std::string& permanent = "FALSE") {
  return {permanent, root, kKey, "Value", data, type};
}

class WriteRegistryTest : public KindsTest {};

TEST_F(WriteRegistryTest, WritesEachTypeAsItsRegistryValue) {
  struct Case {
    std::string type, data;
    RegValue expected;
  };
  // Worked cases: " -1 " has its spaces ignored and wraps to the 32-bit value 0xFFFFFFFF. "$10" is
  // read as hexadecimal and gives 16. Binary digits pair up into bytes regardless of case, and an
  // empty string gives an empty binary value. APPEND on an absent value makes a one-item
  // multi-string, and type keywords match regardless of case.
  const Case cases[] = {
      {"STRING", "hello, world", RegValue::String("hello, world")},
      {"INTEGER", "42", RegValue::Dword(42)},
      {"INTEGER", " -1 ", RegValue::Dword(0xFFFFFFFFu)},
      {"INTEGER", "$10", RegValue::Dword(16)},
      {"EXPANDSTRING", "%SystemRoot%\\x", RegValue::String("%SystemRoot%\\x", regtype::kExpandSz)},
      {"BINARY", "00aBFf10", RegValue::Binary(std::string("\x00\xab\xff\x10", 4))},
      {"BINARY", "", RegValue::Binary("")},
      {"APPEND", "only", RegValue::MultiString({"only"})},
      {"string", "lower-case keyword", RegValue::String("lower-case keyword")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.data);
    // Each case starts with no value, so APPEND meets nothing to extend, and a failed write cannot
    // pass by leaving the previous case's data behind.
    kestrawl::platform::IgnoreError(reg().DeleteValue(RegRoot::kLocalMachine, kKey, "Value", view()));
    EXPECT_TRUE(Apply("Write Registry", Record(c.type, c.data)));
    EXPECT_EQ(Value(RegRoot::kLocalMachine, kKey, "Value"), c.expected);
  }
  // None of the valid inputs may raise the error prompt.
  EXPECT_TRUE(host_.prompts.empty());
}

TEST_F(WriteRegistryTest, AppendAndPrependExtendAMultiStringAndReplaceOtherTypes) {
  struct Case {
    RegValue before;
    std::string type;
    std::vector<std::string> after;
  };
  // Only an existing multi-string is extended, at the end for APPEND and at the front for PREPEND.
  // A string or DWORD is replaced by a one-item multi-string holding just the new text.
  const Case cases[] = {
      {RegValue::MultiString({"a", "b"}), "APPEND", {"a", "b", "new"}},
      {RegValue::MultiString({"a", "b"}), "PREPEND", {"new", "a", "b"}},
      {RegValue::String("plain"), "APPEND", {"new"}},
      {RegValue::Dword(7), "PREPEND", {"new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // WriteValue overwrites the previous case's value, its type included, so no delete is needed
    // between cases.
    ASSERT_EQ(reg().WriteValue(RegRoot::kLocalMachine, kKey, "Value", view(), c.before), 0u);
    EXPECT_TRUE(Apply("Write Registry", Record(c.type, "new")));
    const auto v = Value(RegRoot::kLocalMachine, kKey, "Value");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, regtype::kMultiSz);
    EXPECT_EQ(v->AsMultiString(), c.after);
  }
}

TEST_F(WriteRegistryTest, LogsTheValueAndEveryKeyItCreatesDeepestFirst) {
  // Software\Base already exists, so only A and A\B are new, and only they may appear in the undo
  // entry.
  ASSERT_EQ(reg().CreateKey(RegRoot::kCurrentUser, "Software\\Base", view()), 0u);
  ASSERT_TRUE(Apply("Write Registry", {"FALSE", "1|", "Software\\Base\\A\\B", "N", "d", "STRING"}));
  const auto undo = Undo();
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].element, "Delete Registry");
  // The undo data holds the root, key and value name, then each key the write created, deepest
  // first, so a removal can delete a child before its parent. Software\Base is absent from it
  // because it existed beforehand.
  EXPECT_EQ(undo[0].data, (std::vector<std::string>{"-2147483647|", "Software\\Base\\A\\B", "N",
                                                    "Software\\Base\\A\\B", "Software\\Base\\A"}));
  EXPECT_EQ(undo[0].weight, "1536");
}

TEST_F(WriteRegistryTest, PermanentWritesAreNotLogged) {
  ASSERT_TRUE(Apply("Write Registry", Record("STRING", "x", "2|", "TRUE")));
  EXPECT_TRUE(Value(RegRoot::kLocalMachine, kKey, "Value"));
  EXPECT_TRUE(Undo().empty());
}

TEST_F(WriteRegistryTest, IntegerThatIsNotANumberPromptsWith1700AndDropsTheUndoEntry) {
  // "12a" is not a number, yet Apply still returns true: the prompt was answered without
  // cancelling, and the run goes on with this record skipped.
  ASSERT_TRUE(Apply("Write Registry", Record("INTEGER", "12a")));
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].caption, "Error");
  // The prompt joins three parts with double carriage returns: the system message, the full value
  // path with the data after a backslash, and the retry question.
  EXPECT_EQ(host_.prompts[0].text, platform::SystemMessage(1700) + "\r\r" +
                                       "HKEY_LOCAL_MACHINE\\Software\\Kestrawl Test\\Value\\12a" + "\r\r" +
                                       "Would you like to try again?");
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kKey, "Value"));
  EXPECT_TRUE(Undo().empty());
}

TEST_F(WriteRegistryTest, IgnorePolicySkipsTheFailureWithoutAPrompt) {
  // With NATIVE_ERROR set to IGNORE, the same bad integer is skipped silently and still leaves no
  // undo entry for a value that was never written.
  SetVar("NATIVE_ERROR", "IGNORE");
  EXPECT_TRUE(Apply("Write Registry", Record("INTEGER", "12a")));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_TRUE(Undo().empty());
}

TEST_F(WriteRegistryTest, CancelAbortsTheRunAndLeavesNoUndoEntry) {
  host_.answer = Answer::kCancel;
  // 99999999999 does not fit in 32 bits, so it fails like a non-number. Answering Cancel makes
  // Apply return false and sets VELK_IsCancelled.
  EXPECT_FALSE(Apply("Write Registry", Record("INTEGER", "99999999999")));
  EXPECT_EQ(host_.prompts.size(), 1u);
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(Var("VELK_IsCancelled"), "TRUE");
}

TEST_F(WriteRegistryTest, MalformedRecordsAreRefusedWithAPromptAndWriteNothing) {
  struct Case {
    std::vector<std::string> record;
    uint32_t code;
  };
  // Each malformed record must produce exactly one prompt whose text starts with the message for
  // the expected code, and must leave neither a value nor an undo entry.
  const Case cases[] = {
      {Record("BINARY", "abc"), platform::err::kInvalidData},          // odd digit count
      {Record("BINARY", "zz"), platform::err::kInvalidData},           // not hexadecimal
      {Record("DWORDISH", "1"), platform::err::kInvalidParameter},     // unknown type
      {Record("STRING", "x", "7|"), platform::err::kInvalidParameter},  // unknown root
      {{"FALSE"}, platform::err::kInvalidParameter},                    // fields missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::JoinCommaText(c.record));
    host_.prompts.clear();
    EXPECT_TRUE(Apply("Write Registry", c.record));
    ASSERT_EQ(host_.prompts.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the prompt begins
    // with the message.
    EXPECT_EQ(host_.prompts[0].text.rfind(platform::SystemMessage(c.code), 0), 0u) << host_.prompts[0].text;
    EXPECT_FALSE(Value(RegRoot::kLocalMachine, kKey, "Value"));
    EXPECT_TRUE(Undo().empty());
  }
}

TEST_F(WriteRegistryTest, AnotherMachineFailsAsTheRegistryReportsIt) {
  // The simulated registry has no machine called OTHERPC, so the write fails with the
  // bad-network-path error and nothing is written locally.
  EXPECT_TRUE(Apply("Write Registry", Record("STRING", "x", "2|OTHERPC")));
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].text.rfind(platform::SystemMessage(platform::err::kBadNetPath), 0), 0u);
  EXPECT_FALSE(Value(RegRoot::kLocalMachine, kKey, "Value"));

  // This machine by name, and a name on a per-user root (where it is not used).
  const std::string self = fixture_.machine().System().Facts().computer_name;
  host_.prompts.clear();
  // Two backslashes followed by this machine's own computer name reach the local registry.
  EXPECT_TRUE(Apply("Write Registry", Record("STRING", "here", "2|\\\\" + self)));
  EXPECT_TRUE(Apply("Write Registry", {"FALSE", "1|OTHERPC", kKey, "Value", "user", "STRING"}));
  EXPECT_TRUE(host_.prompts.empty());
  EXPECT_EQ(Value(RegRoot::kLocalMachine, kKey, "Value"), RegValue::String("here"));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, kKey, "Value"), RegValue::String("user"));
}

TEST_F(WriteRegistryTest, TracesTheWrittenValueBetweenTheKindsLines) {
  ASSERT_TRUE(Apply("Write Registry", Record("STRING", "data")));
  // The trace line joins the full value path and the data with no separator between them.
  EXPECT_EQ(host_.trace, (std::vector<std::string>{
                             "        <Write Registry>",
                             "        < HKEY_LOCAL_MACHINE\\Software\\Kestrawl Test\\Valuedata >",
                             "        </Write Registry>",
                         }));
}

TEST_F(WriteRegistryTest, NestedRecordsCarryEveryFieldThroughTheCommaList) {
  // The comma in the key and the quotes in the name must each come back as a single field after
  // splitting. The last argument chooses INTEGER when true and STRING when false.
  const std::string record =
      RecordOf(NestedRegistryWrite(false, 3, "S-1\\Key, with comma", "Name \"q\"", "data x", true));
  const auto fields = base::SplitCommaText(record);
  EXPECT_EQ(fields, (std::vector<std::string>{"FALSE", "3", "S-1\\Key, with comma", "Name \"q\"", "data x",
                                              "INTEGER"}));
  EXPECT_EQ(base::SplitCommaText(RecordOf(NestedRegistryWrite(true, 0, "K", "", "", false))),
            (std::vector<std::string>{"TRUE", "0", "K", "", "", "STRING"}));
}

}  // namespace
}  // namespace kestrawl::engine::native
