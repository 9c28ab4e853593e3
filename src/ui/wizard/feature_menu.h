// The feature tree's pop-up menu: which entries it has, when it opens, and
// what each entry does to the features and the tree's node images (image 1
// selected, 0 not). It works on the page model's nodes and the run's
// features alone; the toolkit only shows the menu and reports the choice.
#pragma once

#include <string_view>
#include <vector>

#include "script/component_store.h"
#include "ui/wizard/page.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {

// The entries the menu shows, in order (a separator among them).
std::vector<MenuEntry> FeatureMenuEntries();

// True when the menu opens for the node at `selected`: it carries a feature
// that is not locked, and a mouse release was over the node's image (the
// context-menu key needs no such place).
bool FeatureMenuOpens(const script::ComponentStore& features, const std::vector<TreeNode>& nodes,
                      const std::vector<size_t>& selected, MenuTrigger trigger);

// Carries out the entry named `entry` (shown or hidden) on the node at
// `path`; false when there is no such entry or node.
bool ApplyFeatureMenuEntry(script::ComponentStore& features, std::vector<TreeNode>& nodes,
                           const std::vector<size_t>& path, std::string_view entry);

// Sets a node's feature (when it carries one) and its image; with
// `descendants` the children follow, except a locked feature, which keeps
// its state and its whole subtree unchanged. A node without a feature is
// passed through to its children.
void SetFeatureNode(script::ComponentStore& features, TreeNode& node, bool descendants, bool selected);

}  // namespace kestrawl::ui::wizard
