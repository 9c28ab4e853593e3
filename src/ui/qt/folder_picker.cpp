/*
 * Runs a modal folder dialog whose tree is filled on demand. Each item carries its full path in
 * kPathRole and holds one dummy child until its first expansion; Fill then replaces that child
 * with the real sub-folders from the FolderSource. Selecting an item copies its path into the edit
 * line, and on OK the caller receives whatever text that line holds, selected or typed. Before the
 * dialog shows, the starting path is walked part by part to expand and select the deepest folder
 * that exists.
 */
#include "ui/qt/folder_picker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace kestrawl::ui::qt {
namespace {

constexpr int kPathRole = Qt::UserRole;
// Set once an item has been listed, so collapsing and expanding it again does not reread the
// folder.
constexpr int kFilledRole = Qt::UserRole + 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Child(const std::string& folder, const std::string& name) {
  // Avoids a doubled separator: "C:\" plus "Windows" gives "C:\Windows", and "C:\Windows" plus
  // "Fonts" gives "C:\Windows\Fonts".
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Gives an item its sub-folders (once) and a placeholder to each of them, so
// that they show as expandable before they are read.
void Fill(QTreeWidgetItem* item, FolderSource* folders) {
  if (item->data(0, kFilledRole).toBool()) return;
  // The item is marked before listing, so a failed listing is not retried and the item is left
  // with no children.
  item->setData(0, kFilledRole, true);
  // Removes the placeholder child the item was created with.
  qDeleteAll(item->takeChildren());
  std::vector<FolderItem> entries;
  const std::string path = item->data(0, kPathRole).toString().toStdString();
  if (folders == nullptr || !folders->List(path, &entries)) return;
  for (const FolderItem& entry : entries) {
    // Files in the listing are skipped; only folders become items.
    if (!entry.folder) continue;
    auto* child = new QTreeWidgetItem(item, {Q(entry.name)});
    child->setData(0, kPathRole, Q(Child(path, entry.name)));
    new QTreeWidgetItem(child);  // placeholder until expanded
  }
}

}  // namespace

bool PickFolder(QWidget* owner, FolderSource* folders, std::string* folder) {
  QDialog dialog(owner);
  dialog.setObjectName(QString::fromLatin1(kFolderPickerName));
  dialog.setWindowTitle(QStringLiteral("Browse for Folder"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Choose a folder:"), &dialog));
  auto* tree = new QTreeWidget(&dialog);
  tree->setHeaderHidden(true);
  layout->addWidget(tree);
  auto* path = new QLineEdit(Q(*folder), &dialog);
  path->setObjectName(QString::fromLatin1(kFolderPickerPathName));
  layout->addWidget(path);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Any expansion drives Fill, whether by the user or by setExpanded below. The lambda captures
  // the source pointer, which must stay valid while the dialog runs.
  QObject::connect(tree, &QTreeWidget::itemExpanded, &dialog, [folders](QTreeWidgetItem* item) { Fill(item, folders); });
  QObject::connect(tree, &QTreeWidget::currentItemChanged, &dialog, [path](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (item != nullptr) path->setText(item->data(0, kPathRole).toString());
  });
  const std::string drives = folders == nullptr ? std::string() : folders->Drives();
  for (const char letter : drives) {
    // Each character of the drives string becomes a root item such as "C:\", with its own
    // placeholder child.
    auto* drive = new QTreeWidgetItem(tree, {QString(QLatin1Char(letter)) + QStringLiteral(":\\")});
    drive->setData(0, kPathRole, QString(QLatin1Char(letter)) + QStringLiteral(":\\"));
    new QTreeWidgetItem(drive);
  }
  // Open the tree down to the starting folder, as far as it exists.
  QTreeWidgetItem* at = nullptr;
  // For example, "C:\Program Files\App" splits into "C:", "Program Files" and "App". Root item
  // texts are compared without their trailing backslash.
  for (const QString& part : Q(*folder).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    QTreeWidgetItem* next = nullptr;
    const int count = at == nullptr ? tree->topLevelItemCount() : at->childCount();
    for (int i = 0; i < count && next == nullptr; ++i) {
      QTreeWidgetItem* candidate = at == nullptr ? tree->topLevelItem(i) : at->child(i);
      const QString name = at == nullptr ? candidate->text(0).chopped(1) : candidate->text(0);
      if (name.compare(part, Qt::CaseInsensitive) == 0) next = candidate;
    }
    if (next == nullptr) break;
    // Expanding fills the item first, so the next part is looked up among freshly listed children.
    next->setExpanded(true);
    at = next;
  }
  if (at != nullptr) {
    tree->setCurrentItem(at);
    // Puts back the full starting text, which setCurrentItem has just replaced with the matched
    // folder's path. That path is shorter when the tail of the start folder does not exist yet.
    path->setText(Q(*folder));
  }
  dialog.resize(360, 420);
  if (dialog.exec() != QDialog::Accepted) return false;
  *folder = path->text().toStdString();
  return true;
}

}  // namespace kestrawl::ui::qt
