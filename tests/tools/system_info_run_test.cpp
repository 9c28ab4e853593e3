// A built setup that asks the machine about itself and writes the answers
// into the registry, run silently on machines of two profiles.
#include <gtest/gtest.h>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;

TEST(SystemInfoRunTest, ScriptAnswersComeFromTheMachine) {
  BuiltSetup setup;
  // The seven answers are joined with '|' into one registry string, so a single read per profile
  // compares them all in the order IS64, LEVEL, FILES, SHELL, HASFILES, SERVICE, TOTAL.
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Get System Settings: result=IS64 item=65\n"
      "Get OS or SP Level: result=LEVEL os_level=TRUE\n"
      "Get Folder Location: result=FILES folder=20 common=FALSE\n"
      "Get File Version: file=\"$WINDIR$System32\\shdocvw.dll\" result=SHELL\n"
      "Does File/Folder Exist: result=HASFILES path=$FILES$ is_file=FALSE\n"
      "Check Service: service=NoSuchService result=SERVICE\n"
      "Check Disk Space: result=TOTAL folder=C:\\ free_space=FALSE\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\SysInfo\" value_name=Answers "
      "data=\"$IS64$|$LEVEL$|$FILES$|$SHELL$|$HASFILES$|$SERVICE$|$TOTAL$\" string_type=TRUE\n",
      "", "System Info");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;

  struct Case {
    const char* profile;
    const char* answers;
  };
  // Each string lists those answers as the matching profile should give them; the checked service
  // exists on neither profile, so both read NOTINSTALLED.
  const Case cases[] = {
      {"win10", "TRUE|TENTWO|C:\\Program Files (x86)\\|10.0.19041.3636|TRUE|NOTINSTALLED|548682072064"},
      {"win7-32", "FALSE|SEVEN|C:\\Program Files\\|6.1.7601.17514|TRUE|NOTINSTALLED|268435456000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // Each case initialises the machine from its own profile before the setup runs against it.
    ASSERT_EQ(setup.Kestrawl({"machine", "init", "--profile", c.profile, "--force"}).exit_code, 0);
    // WINDIR is given on the command line because the script builds the file version path from
    // $WINDIR$.
    RunResult r = setup.Run({"/s", "WINDIR=C:\\Windows\\"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    RunResult value = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\SysInfo", "Answers"});
    ASSERT_EQ(value.exit_code, 0) << value.err;
    // The tool prints the value followed by a newline.
    EXPECT_EQ(value.out, std::string(c.answers) + "\n");
  }
}

}  // namespace
}  // namespace kestrawl
