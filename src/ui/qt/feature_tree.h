// The feature tree's pictures and pop-up menu in Qt: the node images
// (0 not selected, 1 selected) and the menu's entry images (2 unavailable,
// 3 not installed with its parts, 4 installed on the local drive, 5 the
// entire feature installed), where on a node its image lies, and the menu
// itself.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "ui/wizard/page_view.h"

namespace kestrawl::ui::qt {

// The picture of image `index`; an empty icon for an unknown one.
QIcon FeatureImage(int index);

// True when `position` (in the tree's viewport) lies over the image of
// `item` rather than its text.
bool OverNodeImage(const QTreeWidget* tree, const QTreeWidgetItem* item, QPoint position);

// Shows the entries as a pop-up menu at `global` and waits until it
// closes; the chosen entry's name, empty when none was chosen. Each action
// carries its entry's name as its object name.
std::string ShowPopupMenu(QWidget* parent, const std::vector<wizard::MenuEntry>& entries, QPoint global);

}  // namespace kestrawl::ui::qt
