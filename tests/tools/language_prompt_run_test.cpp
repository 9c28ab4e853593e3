// A built setup that may ask for its language: kestrawl build ships the user
// interface module beside it even without pages, and an interactive run
// loads it only to show the window, so one with no translations to offer
// runs to its end without a display.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSetup;
using testing::RunResult;

TEST(LanguagePromptRunTest, TheModuleTravelsWithASetupThatMayAskAndIsLoadedOnlyToShowTheWindow) {
  const struct {
    const char* header;
    bool shipped;
  } cases[] = {{"language-prompt = true\n", true}, {"language-prompt = false\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    BuiltSetup setup;
    setup.WriteScript(
        "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
        "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\Orbit\" value_name=Ran data=yes string_type=TRUE\n",
        c.header);
    const RunResult built = setup.Build();
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    EXPECT_EQ(fs::exists(setup.out() + "/kestrawl-ui-qt.so"), c.shipped);

    const RunResult r = setup.Run({}, {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const RunResult value = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\Orbit", "Ran"});
    EXPECT_EQ(value.out, "yes\n") << value.err;
  }
}

}  // namespace
}  // namespace kestrawl
