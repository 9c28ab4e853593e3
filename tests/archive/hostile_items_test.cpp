// zel.lib refuses archives with items that would land outside the
// destination or that are links: every extraction (whole archive, named
// items, with or without folders) and every listing fails with
// ZEL_E_UNSAFE_ITEM, and nothing is written, neither outside nor inside.
#include <filesystem>
#include <set>

#include "support/archive_fixture.h"
#include "support/hostile_archives.h"

namespace kestrawl::testing {
namespace {

namespace fs = std::filesystem;

class HostileItemsTest : public ArchiveTest {
 protected:
  // <tmp>/outer/dest is the destination; <tmp>/outside is where links point.
  std::string outer_ = tmp_ / "outer";
  std::string dest_ = outer_ + "/dest";
  std::string outside_ = tmp_ / "outside";
};

TEST_F(HostileItemsTest, EveryExtractionAndListingRefusesTheArchive) {
  const std::vector<std::string> good = {"good.txt"};
  struct Mode {
    const char* label;
    const std::vector<std::string>* items;  // nullptr: the whole archive
    bool full_paths;
  };
  const Mode modes[] = {{"whole archive", nullptr, true}, {"whole archive, flat", nullptr, false},
                        {"only good.txt", &good, true}, {"only good.txt, flat", &good, false}};
  for (const HostileItem& item : HostileItems()) {
    SCOPED_TRACE(item.label);
    const std::string archive = tmp_ / (item.tar ? "hostile.tar" : "hostile.7z");
    fs::create_directories(outside_);
    MakeHostileArchive(item, archive, outside_, tmp_ / "scratch");
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.label);
      fs::remove_all(outer_);
      fs::create_directories(dest_);
      EXPECT_FALSE(lib().Extract(archive, dest_, mode.items, mode.full_paths, "", nullptr, nullptr, nullptr,
                                 nullptr));
      EXPECT_EQ(lib().LastError(), ZEL_E_UNSAFE_ITEM);
      EXPECT_EQ(EntriesBelow(outer_), std::vector<std::string>{"dest"}) << "nothing beside the destination";
      EXPECT_EQ(EntriesBelow(dest_), std::vector<std::string>{}) << "nothing extracted";
      EXPECT_EQ(EntriesBelow(outside_), std::vector<std::string>{}) << "nothing through a link";
    }
    std::vector<media::ListedArchiveItem> listed;
    EXPECT_FALSE(lib().List(archive, "", nullptr, listed));
    EXPECT_EQ(lib().LastError(), ZEL_E_UNSAFE_ITEM);
    EXPECT_TRUE(listed.empty());
  }
  EXPECT_NE(std::string(ZelErrorText(ZEL_E_UNSAFE_ITEM)).find("outside the destination"), std::string::npos);
}

// Dots inside names and a plain folder are ordinary items.
TEST_F(HostileItemsTest, NamesWithDotsThatStayInsideAreExtracted) {
  const std::string src = MakeSource({{"a..b.txt", "1"}, {"..x", "2"}, {"sub/...", "3"}, {"sub/x..", "4"}});
  const std::string archive = MakeArchive(src);
  ASSERT_TRUE(lib().Extract(archive, dest_, nullptr, true, "", nullptr, nullptr, nullptr, nullptr))
      << lib().LastError();
  EXPECT_EQ(EntriesBelow(dest_), (std::vector<std::string>{"..x", "a..b.txt", "sub", "sub/...", "sub/x.."}));
  std::vector<media::ListedArchiveItem> listed;
  EXPECT_TRUE(lib().List(archive, "", nullptr, listed));
  EXPECT_EQ(listed.size(), 5u);
}

}  // namespace
}  // namespace kestrawl::testing
