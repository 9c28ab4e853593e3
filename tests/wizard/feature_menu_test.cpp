// The feature tree's pop-up menu without a display: what each entry does to
// the features and the node images (ancestors selected, locked subtrees
// left alone, level-only nodes passed through), when the menu opens, and
// the whole round through the page binding.
#include "ui/wizard/feature_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "support/page_objects.h"
#include "support/test_support.h"
#include "ui/wizard/page_binding.h"

namespace kestrawl::ui::wizard {
namespace {

namespace page = testing::page;

// Product            (not selected)
//   Tools            (not selected)
//     Extras         (not selected)
//     Locked         (not selected, locked)
//       Inner        (selected)
//   Docs             (selected)
// Suite              (no feature: stands for a level)
//   Player           (no feature)
//     Codecs         (not selected)
constexpr const char* kFeatures[] = {"Product", "Product\\Tools", "Product\\Tools\\Extras", "Product\\Tools\\Locked",
                                     "Product\\Tools\\Locked\\Inner", "Product\\Docs", "Suite\\Player\\Codecs"};
constexpr const char* kInitial = "FFFFTTF";

std::vector<TreeNode> Nodes(const std::vector<script::ComponentTreeNode>& from) {
  std::vector<TreeNode> out;
  for (const script::ComponentTreeNode& node : from) out.push_back({node.text, node.image, node.data, Nodes(node.children)});
  return out;
}

// The features above and their tree, as the binding fills it.
struct FeatureTree {
  FeatureTree() {
    for (size_t i = 0; i < std::size(kFeatures); ++i) features.Define(kFeatures[i], kFeatures[i], kInitial[i] == 'T', "");
    features.SetChoice("Product\\Tools\\Locked", false);
    nodes = Nodes(features.FillTree());
  }

  // The state of every feature, in definition order ("T" or "F" each).
  std::string States() const {
    std::string states;
    for (const char* name : kFeatures) states += features.IsSelected(name) ? 'T' : 'F';
    return states;
  }
  // Every node that carries a feature shows the feature's state.
  void ExpectImagesFollowStates(const std::vector<TreeNode>& level) const {
    for (const TreeNode& node : level) {
      if (node.data != 0) {
        EXPECT_EQ(node.image, features.IsSelected(features.NameAt(node.data)) ? 1 : 0) << node.text;
      }
      ExpectImagesFollowStates(node.children);
    }
  }

  script::ComponentStore features;
  std::vector<TreeNode> nodes;
};

class FeatureMenuTest : public ::testing::Test {
 protected:
  FeatureTree tree_;
};

TEST_F(FeatureMenuTest, EntriesSetTheNodeItsPartsAndItsParentsButNeverALockedSubtree) {
  const std::vector<size_t> product = {0}, tools = {0, 0}, extras = {0, 0, 0}, docs = {0, 1}, suite = {1};
  struct Case {
    const char* entry;
    std::vector<size_t> path;
    const char* states;  // after the entry, in definition order
  } cases[] = {
      // The node alone, then its parent and grandparent.
      {"InstallComponentOnly1", extras, "TTTFTTF"},
      {"InstallComponentOnly1", tools, "TTFFTTF"},
      // With its parts; the locked child keeps its state and so does its child.
      {"InstallComponentwithSubComponents1", tools, "TTTFTTF"},
      {"Entirefeaturewillbeunavailable1", product, "FFFFTFF"},
      {"DoNotInstallComponentorSubComponents1", product, "FFFFTFF"},
      {"DoNotInstallComponentOnly1", docs, "FFFFTFF"},
      // A node without a feature passes the walk on to its children.
      {"InstallComponentwithSubComponents1", suite, "FFFFTTT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + ::testing::PrintToString(c.path));
    FeatureTree fresh;
    ASSERT_TRUE(ApplyFeatureMenuEntry(fresh.features, fresh.nodes, c.path, c.entry));
    EXPECT_EQ(fresh.States(), c.states);
    fresh.ExpectImagesFollowStates(fresh.nodes);
  }
  // Unavailable on a selected parent: the locked child's selected part stays.
  tree_.features.SetState("Product", true);
  tree_.features.SetState("Product\\Tools", true);
  ASSERT_TRUE(ApplyFeatureMenuEntry(tree_.features, tree_.nodes, product, "Entirefeaturewillbeunavailable1"));
  EXPECT_EQ(tree_.States(), "FFFFTFF");
  EXPECT_FALSE(ApplyFeatureMenuEntry(tree_.features, tree_.nodes, product, "N1"));
  EXPECT_FALSE(ApplyFeatureMenuEntry(tree_.features, tree_.nodes, {0, 7}, "InstallComponentOnly1"));
}

TEST_F(FeatureMenuTest, OpensOnlyOnTheImageOfAFeatureThatIsNotLocked) {
  struct Case {
    std::vector<size_t> path;
    MenuTrigger trigger;
    bool opens;
  } cases[] = {
      {{0, 0}, MenuTrigger::kImageRelease, true},
      {{0, 0}, MenuTrigger::kKey, true},
      {{0, 0}, MenuTrigger::kTextRelease, false},
      {{0, 0, 1}, MenuTrigger::kImageRelease, false},     // locked
      {{0, 0, 1, 0}, MenuTrigger::kImageRelease, false},  // below a locked feature
      {{0, 0, 1, 0}, MenuTrigger::kKey, false},
      {{1}, MenuTrigger::kImageRelease, false},  // no feature
      {{1, 0}, MenuTrigger::kKey, false},
      {{}, MenuTrigger::kKey, false},  // nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path) + " " + std::to_string(static_cast<int>(c.trigger)));
    EXPECT_EQ(FeatureMenuOpens(tree_.features, tree_.nodes, c.path, c.trigger), c.opens);
  }
}

TEST_F(FeatureMenuTest, TheBindingOffersTheMenuAndRefreshesTheTreeTextsAndRulesAfterIt) {
  testing::TempDir dir;
  auto machine = platform::sim::SimMachine::Open(dir / "machine", {"setup"});
  script::VariableStore variables;
  BindingContext context{variables, tree_.features, machine->Files(), "C:\\Support\\"};
  PageBinding binding{context};
  tree_.features.SetSize("Product\\Tools", 1500);
  tree_.features.SetSize("Product\\Tools\\Extras", 500);
  auto page = Page::FromDefinition(
      page::Control("TForm", "Features", {},
                    {page::Control("TTreeView", "Tree", {{"Tag", page::Int(1)}}),
                     page::Control("TStaticText", "Needed", {{"Tag", page::Int(4)}}),
                     page::Control("TButton", "Next", {{"Tag", page::Int(1)}})}),
      "features.dfm");
  page->rules = {"IF (Needed.Caption = 0 bytes)  THEN  Next.Enabled := False;",
                 "IF (Needed.Caption <> 0 bytes)  THEN  Next.Enabled := True;"};
  WindowlessPageView view;
  page->SetView(&view);
  Control& tree = *page->Find("Tree");

  // Not offered before the page is prepared.
  EXPECT_TRUE(binding.OnFeatureMenuRequest(*page, tree, MenuTrigger::kKey).empty());
  binding.Prepare(*page);
  EXPECT_EQ(page->Find("Needed")->Get("Caption"), "0 bytes");
  EXPECT_FALSE(page->Find("Next")->Enabled());

  tree.SelectNode({0, 0});  // Tools
  std::vector<std::string> names;
  for (const MenuEntry& entry : binding.OnFeatureMenuRequest(*page, tree, MenuTrigger::kImageRelease))
    names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"InstallComponentOnly1", "InstallComponentwithSubComponents1", "N1",
                                             "Entirefeaturewillbeunavailable1"}));
  EXPECT_TRUE(binding.OnFeatureMenuRequest(*page, tree, MenuTrigger::kTextRelease).empty());

  binding.OnFeatureMenuClosed(*page, tree, "InstallComponentwithSubComponents1");
  EXPECT_EQ(tree_.States(), "TTTFTTF");
  tree_.ExpectImagesFollowStates(tree.nodes());
  EXPECT_EQ(tree.selected_node(), (std::vector<size_t>{0, 0}));
  EXPECT_EQ(page->Find("Needed")->Get("Caption"), "2,000 bytes");
  EXPECT_TRUE(page->Find("Next")->Enabled());

  // Closed without a choice: nothing changes.
  binding.OnFeatureMenuClosed(*page, tree, "");
  EXPECT_EQ(tree_.States(), "TTTFTTF");
}

}  // namespace
}  // namespace kestrawl::ui::wizard
