/*
 * Paints the feature tree's node and menu images in code, tells whether a point on a node lies
 * over its image, and runs the tree's pop-up menu. FeatureImage draws each known index into a
 * transparent 16-pixel square from three drawing helpers. ShowPopupMenu reuses those images for
 * its entry icons and reports the chosen action by the object name it gave that action.
 */
#include "ui/qt/feature_tree.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "ui/qt/control_properties.h"

namespace kestrawl::ui::qt {
namespace {

// Edge length in pixels of each feature image; the drawing rectangles below are laid out inside
// this square.
constexpr int kSize = 16;

// A small drive: a grey box with a green light.
void DrawDrive(QPainter& p, QRect box) {
  p.setPen(QColor(0x50, 0x50, 0x50));
  p.setBrush(QColor(0xd8, 0xd8, 0xd8));
  p.drawRoundedRect(box, 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0xa0, 0x20));
  p.drawRect(box.right() - 4, box.bottom() - 3, 2, 2);
}

void DrawCross(QPainter& p, QRect box) {
  p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(box.topLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomLeft());
}

void DrawCheck(QPainter& p, QRect box, bool checked) {
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawRect(box);
  if (!checked) return;
  QPainterPath tick;
  // The tick starts at mid-height on the left, dips to near the bottom and rises to the top right,
  // kept inset from the frame.
  tick.moveTo(box.left() + 3, box.center().y());
  tick.lineTo(box.left() + 6, box.bottom() - 3);
  tick.lineTo(box.right() - 2, box.top() + 3);
  p.setPen(QPen(QColor(0x10, 0x70, 0x10), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

}  // namespace

QIcon FeatureImage(int index) {
  // Only indices 0 to 5 have pictures; any other index, negative ones included, gives a null icon.
  if (index < 0 || index > 5) return QIcon();
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0: DrawCheck(p, QRect(1, 1, 13, 13), false); break;
    case 1: DrawCheck(p, QRect(1, 1, 13, 13), true); break;
    case 2: DrawCross(p, QRect(3, 3, 10, 10)); break;
    case 3:
      // Index 3 lays a red cross over a drive, and index 5 puts a smaller drive behind a
      // full-width one.
      DrawDrive(p, QRect(1, 6, 14, 8));
      DrawCross(p, QRect(4, 2, 8, 8));
      break;
    case 4: DrawDrive(p, QRect(1, 5, 14, 8)); break;
    case 5:
      DrawDrive(p, QRect(3, 1, 12, 7));
      DrawDrive(p, QRect(1, 7, 14, 8));
      break;
  }
  return QIcon(pixmap);
}

bool OverNodeImage(const QTreeWidget* tree, const QTreeWidgetItem* item, QPoint position) {
  if (item == nullptr || item->icon(0).isNull()) return false;
  const QRect cell = tree->visualItemRect(item);
  // The image is drawn at the cell's start, after the focus frame's margin.
  const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  // If the focus margin metric is 1, margin becomes 2, so with 16-pixel icons only the first 20
  // pixels of the cell count as the image.
  const int image_end = cell.left() + 2 * margin + tree->iconSize().width();
  return cell.contains(position) && position.x() < image_end;
}

std::string ShowPopupMenu(QWidget* parent, const std::vector<wizard::MenuEntry>& entries, QPoint global) {
  QMenu menu(parent);
  for (const wizard::MenuEntry& entry : entries) {
    // An empty caption makes a separator, which gets no icon.
    QAction* action = entry.caption.empty() ? menu.addSeparator() : menu.addAction(ToQString(entry.caption));
    action->setObjectName(ToQString(entry.name));
    if (!entry.caption.empty() && entry.image >= 0) action->setIcon(FeatureImage(entry.image));
  }
  const QAction* chosen = menu.exec(global);
  // A dismissed menu returns no action and yields an empty string, so an entry needs a non-empty
  // name to be told apart from no choice.
  return chosen == nullptr ? std::string() : chosen->objectName().toStdString();
}

}  // namespace kestrawl::ui::qt
