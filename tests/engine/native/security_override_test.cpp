// NATIVE_OVERRIDE_PERMISSIONS on a throw-away machine: taking a file with a
// descriptor of its own over, giving it back, and "Delete Files" on a file
// whose descriptor refuses its deletion.
#include <gtest/gtest.h>

#include "engine/native/file_placement.h"
#include "engine/native/kinds_fixture.h"
#include "platform/security_descriptor.h"

namespace kestrawl::engine::native {
namespace {

namespace sec = platform::security;

// Nobody may delete the file; everyone may do the rest.
constexpr const char* kNoDelete = "O:BAG:SYD:P(D;;SD;;;WD)(A;;FA;;;WD)";

class SecurityOverrideTest : public KindsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(files().CreateFolderTree("C:\\App"), 0u);
    ASSERT_EQ(files().WriteWholeFile("C:\\App\\plain.dat", "plain"), 0u);
    ASSERT_EQ(files().WriteWholeFile("C:\\App\\kept.dat", "kept"), 0u);
    // SetDescriptor takes the binary form, so the SDDL text is parsed and converted first; the
    // dereference assumes kNoDelete parses.
    ASSERT_EQ(Security().SetDescriptor(platform::SecurableObject::File("C:\\App\\kept.dat"),
                                       sec::ToBinary(*sec::ParseSddl(kNoDelete))),
              0u);
  }
  platform::ObjectSecurity& Security() { return fixture_.machine().Security(); }
  // Reads a descriptor back as SDDL text so expectations compare readable strings; a failed read
  // returns "<error>", which matches no expected value, so the check fails instead of
  // dereferencing nothing.
  std::string Sddl(const std::string& path) {
    std::string binary;
    if (Security().GetDescriptor(platform::SecurableObject::File(path), &binary) != 0) return "<error>";
    return sec::FormatSddl(*sec::FromBinary(binary));
  }
};

TEST_F(SecurityOverrideTest, TakesOverOnlyWhenAskedAndOnlyFilesWithTheirOwnDescriptor) {
  EXPECT_FALSE(TakeOverSecurity(native_, "C:\\App\\kept.dat")) << "the setting is FALSE";
  SetVar("NATIVE_OVERRIDE_PERMISSIONS", "TRUE");
  EXPECT_FALSE(TakeOverSecurity(native_, "C:\\App\\plain.dat")) << "nothing of its own to take over";
  EXPECT_FALSE(TakeOverSecurity(native_, "C:\\App\\missing.dat"));
  // With the setting TRUE the takeover returns a snapshot of the old descriptor and leaves the
  // current user as owner with full access.
  auto snapshot = TakeOverSecurity(native_, "C:\\App\\kept.dat");
  ASSERT_TRUE(snapshot);
  const std::string user = fixture_.machine().System().Facts().user_sid;
  EXPECT_EQ(Sddl("C:\\App\\kept.dat"), "O:" + user + "D:P(A;;GA;;;" + user + ")");
  // Restoring from the snapshot must give back kNoDelete exactly, its protected flag included.
  RestoreSecurity(native_, "C:\\App\\kept.dat", *snapshot);
  EXPECT_EQ(Sddl("C:\\App\\kept.dat"), kNoDelete);
}

TEST_F(SecurityOverrideTest, DeleteFilesRemovesARefusingFileOnlyWithTheOverride) {
  // Without the override only plain.dat goes, yet Apply still reports success while kept.dat
  // survives.
  ASSERT_TRUE(Apply("Delete Files", {"C:\\App", "*.dat"}));
  EXPECT_FALSE(files().FileExists("C:\\App\\plain.dat"));
  EXPECT_TRUE(files().FileExists("C:\\App\\kept.dat"));
  EXPECT_EQ(Sddl("C:\\App\\kept.dat"), kNoDelete) << "a failed deletion leaves the descriptor";
  SetVar("NATIVE_OVERRIDE_PERMISSIONS", "TRUE");
  ASSERT_TRUE(Apply("Delete Files", {"C:\\App", "*.dat"}));
  EXPECT_FALSE(files().FileExists("C:\\App\\kept.dat"));
}

}  // namespace
}  // namespace kestrawl::engine::native
