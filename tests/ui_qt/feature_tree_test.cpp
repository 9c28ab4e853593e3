// The feature tree in a real Qt window (offscreen): its nodes show their
// feature's state as an image, a click on a node's image opens the feature
// menu, the entry picked reaches the features and the images, and a click
// on the node's text opens nothing.
#include "ui/qt/feature_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"
#include "support/page_objects.h"
#include "support/test_support.h"
#include "ui/qt/qt_pages.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/wizard/page_binding.h"
#include "ui_qt/offscreen_application.h"

namespace kestrawl::ui::qt {
namespace {

namespace page = testing::page;

QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

class FeatureTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApplication(); }

  void SetUp() override {
    components_.Define("Product", "Product", false, "");
    components_.Define("Product\\Tools", "Product\\Tools", false, "");
    components_.Define("Product\\Tools\\Extras", "Product\\Tools\\Extras", false, "");
    std::string error;
    std::unique_ptr<Toolkit> application = CreateQtToolkit(&error);
    ASSERT_TRUE(application) << error;
    toolkit_ = CreateQtPageToolkit(std::move(application));
    page_ = wizard::Page::FromDefinition(
        page::Page(300, 200, {page::Placed("TTreeView", "Tree", 10, 10, 280, 180, {{"Tag", page::Int(1)}})}),
        "features.dfm");
    wizard::PageView* view = toolkit_->Build(*page_, binding_, &error);
    ASSERT_NE(view, nullptr) << error;
    page_->SetView(view);
    binding_.Prepare(*page_);
    toolkit_->Show(*page_, false);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* found = top->findChild<QTreeWidget*>(QStringLiteral("Tree"))) tree_ = found;
    ASSERT_NE(tree_, nullptr);
  }

  // The node Product\Tools\... at these child positions.
  QTreeWidgetItem* Item(std::initializer_list<int> path) {
    QTreeWidgetItem* item = nullptr;
    for (int index : path) item = item == nullptr ? tree_->topLevelItem(index) : item->child(index);
    return item;
  }
  // Clicks the item at `x` pixels into its cell; the entry named `pick` is
  // chosen in a menu that opens. True when a menu opened.
  bool Click(QTreeWidgetItem* item, int x, const QString& pick) {
    bool opened = false;
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      opened = true;
      for (QAction* action : menu->actions()) {
        if (action->objectName() != pick) continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      menu->close();
    });
    const QRect cell = tree_->visualItemRect(item);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x, cell.center().y()));
    QTest::qWait(100);  // the guard above has run either way
    return opened;
  }

  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  script::VariableStore variables_;
  script::ComponentStore components_;
  wizard::BindingContext context_{variables_, components_, machine_->Files(), "C:\\Support\\"};
  wizard::PageBinding binding_{context_};
  std::unique_ptr<wizard::PageToolkit> toolkit_;
  std::unique_ptr<wizard::Page> page_;
  QTreeWidget* tree_ = nullptr;
};

TEST_F(FeatureTreeTest, ClickOnANodesImageOpensTheMenuAndTheChoiceReachesTheFeatures) {
  const QImage unselected = Picture(FeatureImage(0)), selected = Picture(FeatureImage(1));
  ASSERT_NE(unselected, selected);
  EXPECT_EQ(Picture(Item({0, 0, 0})->icon(0)), unselected);

  // Over the text: the node is selected, no menu opens.
  EXPECT_FALSE(Click(Item({0, 0}), tree_->visualItemRect(Item({0, 0})).width() - 5, "InstallComponentOnly1"));
  EXPECT_EQ(page_->Find("Tree")->selected_node(), (std::vector<size_t>{0, 0}));
  EXPECT_FALSE(components_.IsSelected("Product\\Tools"));

  // Over the image of the grandchild: it, its parent and grandparent become
  // selected, and the tree shows it.
  EXPECT_TRUE(Click(Item({0, 0, 0}), 4, "InstallComponentOnly1"));
  EXPECT_TRUE(components_.IsSelected("Product\\Tools\\Extras"));
  EXPECT_TRUE(components_.IsSelected("Product\\Tools"));
  EXPECT_TRUE(components_.IsSelected("Product"));
  for (QTreeWidgetItem* item : {Item({0}), Item({0, 0}), Item({0, 0, 0})})
    EXPECT_EQ(Picture(item->icon(0)), selected) << item->text(0).toStdString();
  EXPECT_EQ(tree_->currentItem(), Item({0, 0, 0}));

  // The context-menu key on the same node: the whole feature goes.
  tree_->setFocus();
  QTimer::singleShot(50, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      if (action->objectName() == QStringLiteral("Entirefeaturewillbeunavailable1")) {
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
      }
  });
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), tree_->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(tree_, &key);
  EXPECT_FALSE(components_.IsSelected("Product\\Tools\\Extras"));
  EXPECT_TRUE(components_.IsSelected("Product\\Tools"));
  EXPECT_EQ(Picture(Item({0, 0, 0})->icon(0)), unselected);
}

}  // namespace
}  // namespace kestrawl::ui::qt
