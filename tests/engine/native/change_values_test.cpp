// Typed change values and their record fields.
#include "engine/native/change_values.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace kestrawl::engine::native {
namespace {

TEST(ChangeValuesTest, ShortRecordsReadAsEmptyTextAndFalseFlags) {
  const std::optional<Change> change = DecodeChange("Write Registry", {"TRUE", "2"});
  ASSERT_TRUE(change.has_value());
  const auto& write = std::get<WriteRegistryChange>(*change);
  EXPECT_TRUE(write.permanent);
  EXPECT_EQ(write.root, "2");
  EXPECT_EQ(write.key, "");
  EXPECT_EQ(write.type, "");
  // Written back, the record has every field of its kind.
  EXPECT_EQ(EncodeChange(*change), (std::vector<std::string>{"TRUE", "2", "", "", "", ""}));

  const std::optional<Change> files = DecodeChange("Install Files", {"00000001", "C:\\App", "-1"});
  ASSERT_TRUE(files.has_value());
  EXPECT_TRUE(std::get<InstallFilesChange>(*files).read_only);
  EXPECT_FALSE(std::get<InstallFilesChange>(*files).skip_existing);
}

TEST(ChangeValuesTest, KindNamesAndWeightsComeFromTheStructs) {
  const Change folder = CreateFolderChange{"C:\\Data"};
  EXPECT_EQ(KindOf(folder), "Create Folder");
  EXPECT_EQ(WeightOf(folder), 1024);
  EXPECT_EQ(RecordOf(folder), "C:\\Data");
  EXPECT_EQ(WeightOf(WriteRegistryChange{}), 512);
  // Letter case counts in kind names, as in the plan.
  EXPECT_FALSE(DecodeChange("create folder", {"C:\\Data"}).has_value());
  EXPECT_FALSE(DecodeChange("DELAYEDINSTALL", {}).has_value());
}

}  // namespace
}  // namespace kestrawl::engine::native
