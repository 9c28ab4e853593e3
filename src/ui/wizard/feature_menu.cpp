/*
 * Builds the feature tree's pop-up menu and carries out its entries on the page model's tree nodes
 * and the run's component store. FeatureMenuOpens decides from the selected path and the trigger
 * whether a menu appears at all. ApplyFeatureMenuEntry looks the chosen entry up by exact name in
 * the action table, sets the node (and, when asked, its subtree) through SetFeatureNode, then
 * marks every ancestor selected. Node images follow the feature state (1 selected, 0 not), and
 * nodes whose data is 0 carry no feature and only pass a change on to their children.
 */
#include "ui/wizard/feature_menu.h"

#include "base/engine_messages.h"

namespace kestrawl::ui::wizard {
namespace {

// What an entry does: to the node alone or with its descendants, selected
// or not, and whether the ancestors become selected too.
struct EntryAction {
  std::string_view name;
  bool descendants;
  bool selected;
  bool select_ancestors;
};

// Looked up by exact, case-sensitive name; the two "DoNotInstall" entries are not in
// FeatureMenuEntries, so they are reached only when a caller passes their name.
constexpr EntryAction kActions[] = {
    {"InstallComponentOnly1", false, true, true},
    {"InstallComponentwithSubComponents1", true, true, true},
    {"Entirefeaturewillbeunavailable1", true, false, false},
    {"DoNotInstallComponentOnly1", false, false, false},
    {"DoNotInstallComponentorSubComponents1", true, false, false},
};

// The node at a path of indices, or null (for both constant and changing
// trees).
template <typename Nodes>
auto NodeAt(Nodes& nodes, const std::vector<size_t>& path) -> decltype(&nodes[0]) {
  // One level per index; the result is the node at the last index, so an empty path gives null, as
  // does any index past its level's end (path {1, 0} is the first child of the second root).
  Nodes* level = &nodes;
  decltype(&nodes[0]) node = nullptr;
  for (size_t index : path) {
    if (index >= level->size()) return nullptr;
    node = &(*level)[index];
    level = &node->children;
  }
  return node;
}

bool Locked(const script::ComponentStore& features, const TreeNode& node) {
  // The node's data is the feature's 1-based position; NameAt turns it into the name the store
  // locks by.
  return features.IsLocked(features.NameAt(node.data));
}

}  // namespace

std::vector<MenuEntry> FeatureMenuEntries() {
  using base::EngineMessage;
  namespace msg = base::msg;
  // The "N1" entry, with empty text and -1, is the separator between the install and unavailable
  // entries.
  return {
      {"InstallComponentOnly1", EngineMessage(msg::kWillBeInstalled), 4},
      {"InstallComponentwithSubComponents1", EngineMessage(msg::kEntireFeatureInstalled), 5},
      {"N1", "", -1},
      {"Entirefeaturewillbeunavailable1", EngineMessage(msg::kEntireFeatureUnavailable), 2},
  };
}

bool FeatureMenuOpens(const script::ComponentStore& features, const std::vector<TreeNode>& nodes,
                      const std::vector<size_t>& selected, MenuTrigger trigger) {
  // Only a release over the node's text is refused here; every other trigger goes on to the node
  // checks.
  if (trigger == MenuTrigger::kTextRelease) return false;
  const TreeNode* node = NodeAt(nodes, selected);
  // A level-only node (data 0) or a locked feature gets no menu, and neither does a path that
  // leads to no node.
  return node != nullptr && node->data != 0 && !Locked(features, *node);
}

void SetFeatureNode(script::ComponentStore& features, TreeNode& node, bool descendants, bool selected) {
  if (node.data != 0) {
    features.SetStateAt(node.data, selected);
    node.image = selected ? 1 : 0;
  }
  if (!descendants) return;
  for (TreeNode& child : node.children) {
    // A locked child is skipped with its whole subtree; a level-only child (data 0) is never
    // checked for a lock and recurses.
    if (child.data != 0 && Locked(features, child)) continue;
    SetFeatureNode(features, child, true, selected);
  }
}

bool ApplyFeatureMenuEntry(script::ComponentStore& features, std::vector<TreeNode>& nodes,
                           const std::vector<size_t>& path, std::string_view entry) {
  TreeNode* node = NodeAt(nodes, path);
  if (node == nullptr) return false;
  for (const EntryAction& action : kActions) {
    if (action.name != entry) continue;
    SetFeatureNode(features, *node, action.descendants, action.selected);
    if (action.select_ancestors) {
      // The node was found, so the path has at least one index and the loop cannot underflow; each
      // prefix shorter than the path is an ancestor that resolves too. Path {2, 0, 3} selects {2,
      // 0}, then {2}.
      for (size_t depth = path.size() - 1; depth > 0; --depth)
        SetFeatureNode(features, *NodeAt(nodes, {path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth)}),
                       false, true);
    }
    return true;
  }
  // No entry of the table has this name; nothing was changed.
  return false;
}

}  // namespace kestrawl::ui::wizard
