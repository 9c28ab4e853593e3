// The error prompt and the overwrite decision: their texts, and the to-all
// answers that turn into fixed policies for the rest of the run.
#include "engine/native/kinds_fixture.h"
#include "platform/errors.h"

namespace kestrawl::engine::native {
namespace {

using PromptsTest = KindsTest;

TEST_F(PromptsTest, ToAllAnswersBecomeThePolicy) {
  struct Case {
    Answer answer;
    bool abort, retry;
    const char* policy;  // NATIVE_ERROR afterwards
  } cases[] = {
      {Answer::kYes, false, true, "PROMPT"},     {Answer::kNo, false, false, "PROMPT"},
      {Answer::kYesToAll, false, true, "RETRY"}, {Answer::kNoToAll, false, false, "IGNORE"},
      {Answer::kCancel, true, false, "PROMPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    SetVar("NATIVE_ERROR", "PROMPT");
    SetVar("VELK_IsCancelled", "FALSE");
    host_.answer = c.answer;
    host_.prompts.clear();
    // Retry starts at the opposite of the expected value, which proves that ErrorPrompt always
    // sets it.
    bool retry = !c.retry;
    EXPECT_EQ(native_.ErrorPrompt("Access is denied.\r\rC:\\x", 5, &retry), c.abort);
    EXPECT_EQ(retry, c.retry);
    EXPECT_EQ(Var("NATIVE_ERROR"), c.policy);
    EXPECT_EQ(Var("VELK_IsCancelled"), c.abort ? "TRUE" : "FALSE");
    ASSERT_EQ(host_.prompts.size(), 1u);
    EXPECT_EQ(host_.prompts[0].caption, "Error");
    // The fixed question is appended to the message after a blank line.
    EXPECT_EQ(host_.prompts[0].text, "Access is denied.\r\rC:\\x\r\rWould you like to try again?");
  }
  // A fixed policy answers without asking; code 0 is never an error.
  host_.prompts.clear();
  SetVar("NATIVE_ERROR", "IGNORE");
  bool retry = true;
  // With IGNORE in force, the call returns without asking, neither aborting nor retrying.
  EXPECT_FALSE(native_.ErrorPrompt("m", 5, &retry));
  EXPECT_FALSE(retry);
  SetVar("NATIVE_ERROR", "PROMPT");
  EXPECT_FALSE(native_.ErrorPrompt("m", 0, &retry));
  EXPECT_TRUE(host_.prompts.empty());
}

TEST_F(PromptsTest, OverwriteDialogShowsBothFilesAndRemembersToAllAnswers) {
  kestrawl::platform::IgnoreError(files().WriteWholeFile("C:\\old.txt", "old"));
  kestrawl::platform::IgnoreError(files().WriteWholeFile("C:\\new.txt", "new"));
  const platform::FileTime t = 133000000000000000ULL;  // 2022-06-17
  kestrawl::platform::IgnoreError(files().SetLastWriteTime("C:\\old.txt", t));
  kestrawl::platform::IgnoreError(files().SetLastWriteTime("C:\\new.txt", t + 36000000000ULL));
  host_.answer = Answer::kYesToAll;
  bool copy = false;
  // YesToAll copies the file, returns false (no abort), and stores ALWAYS so later calls skip the
  // dialog.
  EXPECT_FALSE(native_.OverwriteDecision("C:\\new.txt", "C:\\old.txt", &copy));
  EXPECT_TRUE(copy);
  EXPECT_EQ(Var("NATIVE_OVERWRITE"), "ALWAYS");
  ASSERT_EQ(host_.prompts.size(), 1u);
  EXPECT_EQ(host_.prompts[0].caption, "Overwrite");
  const std::string& text = host_.prompts[0].text;
  // rfind with start 0 checks that the text begins with the existing file's path; neither file
  // carries version information.
  EXPECT_EQ(text.rfind("C:\\old.txt\r\rOld file version: <no version information>\rOld file date: ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\rNew file version: <no version information>\rNew file date: "), std::string::npos);
  EXPECT_NE(text.find("\r\rWould you like to overwrite this file?"), std::string::npos);

  // Now fixed: no second dialog, and an older incoming file is kept.
  kestrawl::platform::IgnoreError(files().SetLastWriteTime("C:\\new.txt", t - 36000000000ULL));
  EXPECT_FALSE(native_.OverwriteDecision("C:\\new.txt", "C:\\old.txt", &copy));
  EXPECT_FALSE(copy);
  EXPECT_EQ(host_.prompts.size(), 1u);

  // Cancel keeps the file and aborts.
  SetVar("NATIVE_OVERWRITE", "PROMPT");
  // Both settings are reset so that this call, with the incoming file still older, reaches the
  // dialog again.
  SetVar("NATIVE_OVERWRITE_OLDER", "TRUE");
  host_.answer = Answer::kCancel;
  EXPECT_TRUE(native_.OverwriteDecision("C:\\new.txt", "C:\\old.txt", &copy));
  EXPECT_FALSE(copy);
  EXPECT_EQ(Var("VELK_IsCancelled"), "TRUE");
}

}  // namespace
}  // namespace kestrawl::engine::native
