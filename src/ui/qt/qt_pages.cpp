/*
 * Implements the wizard's page toolkit with Qt. QtPageToolkit builds one QtPageView per Page,
 * places and shows its window with the current transition, and owns the tray, the language window
 * and the message host. A QtPageView keeps two maps between the page model's controls and their
 * widgets. Changed pushes model properties into widgets with their signals blocked. The
 * connections made in Connect and the event filter push the user's actions back into the model and
 * call PageEvents. A modal Show runs a nested event loop that CheckEnd quits once
 * page_.result_code is no longer -1.
 */
#include "ui/qt/qt_pages.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "ui/page_values.h"
#include "ui/qt/control_properties.h"
#include "ui/qt/feature_tree.h"
#include "ui/qt/folder_picker.h"
#include "ui/qt/language_window_qt.h"
#include "ui/qt/qt_messages.h"
#include "ui/qt/page_builder.h"
#include "ui/qt/qt_tray.h"
#include "ui/qt/page_transition_qt.h"
#include "ui/qt/ui_driver.h"
#include "ui/html_document.h"
#include "ui/rich_text.h"

namespace kestrawl::ui::qt {
namespace {

using wizard::Control;
using wizard::Page;
using wizard::PageEvents;
using wizard::ScrollState;
using wizard::TreeNode;

QString Q(const std::string& text) { return ToQString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Line ends as the page model keeps them (CR LF).
std::string ModelText(const QString& text) {
  std::string out;
  for (const char c : S(text)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Properties that redo the whole bar through ShowProgressBar rather than only setting its value.
bool IsProgressProperty(const std::string& property) {
  return property == "Max" || property == "Min" || property == "MaxValue" || property == "MinValue" ||
         property == "Style" || property == "State";
}

// A progress bar or gauge as its model says: range and position, the
// marquee (busy) style, and the error and paused states in colour.
void ShowProgressBar(const Control& control, QProgressBar* bar) {
  // A gauge reads MinValue, MaxValue and Progress; a progress bar reads Min, Max and Position. The
  // defaults are 0, 100 and 0.
  const bool gauge = control.IsA("TGauge");
  if (control.Get("Style") == "pbstMarquee") {
    // A range of 0..0 makes QProgressBar show a busy indicator.
    bar->setRange(0, 0);
  } else {
    bar->setRange(static_cast<int>(control.GetInt(gauge ? "MinValue" : "Min", 0)),
                  static_cast<int>(control.GetInt(gauge ? "MaxValue" : "Max", 100)));
    bar->setValue(static_cast<int>(control.GetInt(gauge ? "Progress" : "Position", 0)));
  }
  const std::string state = control.Get("State");
  static const char* kNormalPalette = "kestrawlNormalPalette";
  // The bar's first palette is saved once in a dynamic property, and every call starts from it, so
  // leaving the error or paused state restores the normal colour.
  if (!bar->property(kNormalPalette).isValid()) bar->setProperty(kNormalPalette, bar->palette());
  QPalette palette = bar->property(kNormalPalette).value<QPalette>();
  if (state == "pbsError") palette.setColor(QPalette::Highlight, QColor(0xC4, 0x2B, 0x1C));
  else if (state == "pbsPaused") palette.setColor(QPalette::Highlight, QColor(0xD8, 0xA4, 0x00));
  bar->setPalette(palette);
}

void FillTree(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<TreeNode>& nodes) {
  for (const TreeNode& node : nodes) {
    // A null parent makes a top-level item of the tree.
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, Q(node.text));
    // Only nodes with nonzero data get the selected/unselected feature icon.
    if (node.data != 0) item->setIcon(0, FeatureImage(node.image));  // a feature: selected or not
    FillTree(item, tree, node.children);
  }
}

// Walks up to the root, putting each row in front: the second child of the third top-level item
// gives {2, 1}.
std::vector<size_t> PathOf(QTreeWidgetItem* item, QTreeWidget* tree) {
  std::vector<size_t> path;
  for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
    const int index = at->parent() != nullptr ? at->parent()->indexOfChild(at) : tree->indexOfTopLevelItem(at);
    path.insert(path.begin(), static_cast<size_t>(index));
  }
  return path;
}

// One page in one window.
class QtPageView : public QObject, public wizard::PageView {
 public:
  QtPageView(Page& page, PageEvents& events, FolderSource* folders) : page_(page), events_(events), folders_(folders) {}

  // Must succeed before any other call, because window_ is null until then. Only controls whose
  // name the builder found get a widget; the others never receive updates, since Changed returns
  // when the lookup fails.
  bool Build(std::string* error) {
    if (!BuildPage(page_.definition(), PageContext{folders_}, &built_, error)) return false;
    window_ = built_.page.get();
    window_->installEventFilter(this);
    for (Control* control : page_.Controls()) {
      QWidget* widget = built_.Find(control->name());
      if (widget == nullptr) continue;
      widgets_[control] = widget;
      controls_[widget] = control;
      Connect(*control, widget);
      widget->installEventFilter(this);
    }
    return true;
  }

  QWidget* window() const { return window_; }

  // `on_screen` false: the window stays hidden (the setup is hidden in the
  // tray); a modal page still waits. `present` (when given) shows the
  // window instead (with a transition).
  void Show(bool modal, bool on_screen = true, const std::function<void(QWidget*)>& present = {}) {
    window_->setWindowTitle(Q(page_.form().Get("Caption")));
    // `present` lets the toolkit run the transition instead of a plain show.
    if (on_screen && present) {
      present(window_);
    } else if (on_screen) {
      window_->show();
      window_->raise();
      window_->activateWindow();
    }
    // A non-modal page returns at once; the caller goes on while the window stays up.
    if (!modal) {
      // A test plays the user while the script goes on (the progress page).
      if (UiDriver* driver = UiDriver::FromEnvironment())
        QTimer::singleShot(0, window_, [this, driver] { driver->PlayWhileShown(page_.file_name(), window_); });
      return;
    }
    // If the result was already set (for example while the page was being shown), no loop is
    // entered.
    if (page_.result_code != -1) return;
    QEventLoop loop;
    // loop_ is what CheckEnd quits; it is cleared after exec() so a later CheckEnd cannot touch a
    // finished loop.
    loop_ = &loop;
    if (UiDriver* driver = UiDriver::FromEnvironment()) {
      // A test plays the user once the page waits.
      QTimer::singleShot(0, window_, [this, driver] {
        // CheckEnd follows in case the driver set the result outside a user handler.
        driver->Play(page_.file_name(), window_, [this] { return page_.result_code != -1; });
        CheckEnd();
      });
    }
    loop.exec();
    loop_ = nullptr;
  }
  void Hide(const wizard::PageTransition& transition) { HideAfterTransition(window_, transition); }

  // --- PageView ---
  void Changed(Control& control, std::string_view property) override {
    // For the form itself, only the caption (the window title) is followed.
    if (&control == &page_.form()) {
      if (property == "Caption") window_->setWindowTitle(Q(control.Get("Caption")));
      return;
    }
    auto it = widgets_.find(&control);
    if (it == widgets_.end()) return;
    QWidget* w = it->second;
    // Blocking signals keeps the Connect handlers from firing on this programmatic update, so the
    // model is not written back and no OnChange is raised.
    const QSignalBlocker block(w);
    const std::string p(property);
    if (p == "Enabled") {
      w->setEnabled(control.Enabled());
    } else if (p == "Visible") {
      w->setVisible(control.GetBool("Visible"));
    } else if (p == "Caption" || p == "Text") {
      const QString text = Q(control.Get(p));
      if (auto* label = qobject_cast<QLabel*>(w)) {
        // As the page was built: '&' marks an accelerator unless
        // ShowAccelChar is False (a translated or changed caption too).
        const bool accelerators = !base::EqualsNoCase(control.Get("ShowAccelChar"), "False");
        // With accelerators, the stripped caption is shown instead of the raw text.
        label->setText(accelerators ? Q(StripAccelerator(control.Get(p))) : text);
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
      else if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
      else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(text);
      else if (auto* browser = qobject_cast<QTextBrowser*>(w)) browser->setHtml(text);
      else if (auto* rich = qobject_cast<QTextEdit*>(w)) rich->setPlainText(text);
      else if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(text);
      else if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(text);
    } else if (p == "Url") {
      // The page's document, from the machine.
      std::string html;
      auto* browser = qobject_cast<QTextBrowser*>(w);
      // The document is read through folders_; if that fails the viewer keeps its old content.
      if (browser != nullptr && folders_ != nullptr && folders_->ReadFile(control.Get("Url"), &html)) {
        browser->setHtml(Q(html));
        // A meta refresh in the document is reported to the page events with its target and delay.
        if (const std::optional<MetaRefresh> refresh = FindMetaRefresh(html))
          events_.OnMetaRefresh(page_, control, refresh->target, refresh->seconds);
      }
    } else if (p == "Picture.File") {
      std::string bytes;
      QPixmap picture;
      auto* label = qobject_cast<QLabel*>(w);
      // If the file is unreadable or not an image Qt can load, the old pixmap stays.
      if (label != nullptr && folders_ != nullptr && folders_->ReadFile(control.Get("Picture.File"), &bytes) &&
          picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()))) {
        label->setPixmap(picture);
      }
    } else if (p == "Rtf") {
      const std::string rtf = control.Get("Rtf");
      // An empty Rtf value leaves the text as it is.
      if (auto* rich = qobject_cast<QTextEdit*>(w); rich != nullptr && !rtf.empty()) rich->setHtml(Q(RichTextToHtml(rtf)));
    } else if (p == "Checked") {
      if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(control.GetBool("Checked"));
    } else if (p == "Items") {
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->clear();
        // Check list items start unchecked; the states come with the Checks property.
        const bool checkable = control.IsA("TCheckListBox");
        for (const std::string& text : control.items()) {
          auto* item = new QListWidgetItem(Q(text), list);
          if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
          }
        }
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->clear();
        for (const std::string& text : control.items()) combo->addItem(Q(text));
      }
    } else if (p == "Checks") {
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        // The loop stops at the shorter of the list and the model's vector, so neither is indexed
        // past its end.
        for (int i = 0; i < list->count() && static_cast<size_t>(i) < control.checks().size(); ++i)
          list->item(i)->setCheckState(control.checks()[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
      }
    } else if (p == "Selection") {
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count() && static_cast<size_t>(i) < control.selection().size(); ++i)
          list->item(i)->setSelected(control.selection()[static_cast<size_t>(i)]);
      }
    } else if (p == "ItemIndex") {
      // The default of -1 clears the current entry in both Qt widgets.
      const int index = static_cast<int>(control.GetInt("ItemIndex", -1));
      if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(index);
      else if (auto* list = qobject_cast<QListWidget*>(w)) list->setCurrentRow(index);
    } else if (p == "Position" || p == "Progress") {
      const int value = static_cast<int>(control.GetInt(p));
      if (auto* bar = qobject_cast<QProgressBar*>(w)) bar->setValue(value);
      else if (auto* slider = qobject_cast<QSlider*>(w)) slider->setValue(value);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w); bar != nullptr && IsProgressProperty(p)) {
      ShowProgressBar(control, bar);
    } else if (p == "Nodes") {
      if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        tree->clear();
        FillTree(nullptr, tree, control.nodes());
        tree->expandAll();
      }
    } else if (p == "Selected") {
      if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        QTreeWidgetItem* item = nullptr;
        for (size_t index : control.selected_node()) {
          // Follows the index path from the top level down; an index past the end stops the walk
          // and leaves the current item unchanged.
          item = item == nullptr ? tree->topLevelItem(static_cast<int>(index)) : item->child(static_cast<int>(index));
          if (item == nullptr) break;
        }
        if (item != nullptr) tree->setCurrentItem(item);
      }
    } else if (p == "ReadOnly") {
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(control.GetBool("ReadOnly"));
      else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setReadOnly(control.GetBool("ReadOnly"));
      else if (auto* rich = qobject_cast<QTextEdit*>(w)) rich->setReadOnly(control.GetBool("ReadOnly"));
    } else if (p == "MaxLength") {
      const int64_t length = control.GetInt("MaxLength");
      // The limit is applied only for values from 1 to 32766; any other value leaves the edit's
      // current limit.
      if (auto* edit = qobject_cast<QLineEdit*>(w); edit != nullptr && length > 0 && length < 32767)
        edit->setMaxLength(static_cast<int>(length));
    }
  }

  void Focus(Control& control) override {
    if (auto it = widgets_.find(&control); it != widgets_.end()) it->second->setFocus();
  }

  bool AskCancel(Page&, const std::string& caption, const std::string& question) override {
    QMessageBox box(QMessageBox::Question, Q(caption), Q(question), QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(QMessageBox::No);
    // No is the default button; only an explicit Yes returns true.
    return box.exec() == QMessageBox::Yes;
  }

  bool PickFolder(Page&, std::string* folder) override { return qt::PickFolder(window_, folders_, folder); }

  void StartMetaTimer(Page&, int milliseconds) override {
    // The timer is created once, single-shot and owned by the window. Starting it again replaces a
    // pending timeout, and a negative delay is treated as 0.
    if (meta_timer_ == nullptr) {
      meta_timer_ = new QTimer(window_);
      meta_timer_->setSingleShot(true);
      connect(meta_timer_, &QTimer::timeout, this, [this] { User([&] { events_.OnMetaTimer(page_); }); });
    }
    meta_timer_->start(std::max(0, milliseconds));
  }

  ScrollState Scroll(Control& control) override {
    auto it = widgets_.find(&control);
    if (it == widgets_.end()) return {};
    auto* area = qobject_cast<QAbstractScrollArea*>(it->second);
    if (area == nullptr) return {};
    // On a shown window the scroll bar's own numbers are used: position from the minimum, total as
    // the range plus one page, and one page shown.
    if (window_->isVisible()) {
      const QScrollBar* bar = area->verticalScrollBar();
      return ScrollState{bar->maximum() > bar->minimum(), bar->value() - bar->minimum(),
                         bar->maximum() - bar->minimum() + bar->pageStep(), bar->pageStep()};
    }
    // Not laid out yet: lines of the text, wrapped at the viewer's width,
    // against the lines the viewer shows.
    const QFontMetrics metrics(area->font());
    // Estimates lines before layout. Example: width 300, frame 1 and line spacing 16 give a wrap
    // width of 278 and a usable height of 198. So a 600-pixel line counts as 3 lines, and 12 lines
    // are shown.
    const int width = std::max(1, area->width() - 2 * area->frameWidth() - 20);
    const int shown = std::max(1, (area->height() - 2 * area->frameWidth()) / std::max(1, metrics.lineSpacing()));
    int lines = 0;
    for (const QString& line : Q(control.Get("Text")).split(QLatin1Char('\n')))
      lines += std::max(1, (metrics.horizontalAdvance(line) + width - 1) / width);
    return ScrollState{lines > shown, 0, lines, shown};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) {
      // The window closes only through the page's buttons; the close button
      // asks the cancel question.
      event->ignore();
      events_.OnClose(page_);
      CheckEnd();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left) {
        Control* focused = nullptr;
        // The focused control is null when the watched object is not a mapped widget, such as the
        // window itself.
        if (auto it = controls_.find(qobject_cast<QWidget*>(watched)); it != controls_.end()) focused = it->second;
        // A key OnArrowKey handles is consumed; an unhandled one goes on as usual.
        if (events_.OnArrowKey(page_, focused, key->key() == Qt::Key_Right)) {
          CheckEnd();
          return true;
        }
      }
    }
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::ContextMenu) {
      // The feature menu is tried first, so a release it handles is not also a click.
      if (FeatureTreeEvent(watched, event)) return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      // Labels, pictures and shapes act on a click like buttons.
      auto it = controls_.find(qobject_cast<QWidget*>(watched));
      // Non-button controls produce a click only when their Tag is between 1 and 6.
      if (it != controls_.end() && qobject_cast<QAbstractButton*>(it->first) == nullptr &&
          it->second->Tag() >= 1 && it->second->Tag() <= 6) {
        User([&] { events_.OnClick(page_, *it->second); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Runs a handler for something the user did, then ends a modal page whose
  // result is set.
  template <typename F>
  void User(F&& handler) {
    // Every model change from the user goes through here, so a handler that sets the result always
    // ends the modal loop.
    handler();
    CheckEnd();
  }
  void CheckEnd() {
    // Does nothing on a non-modal page, where loop_ is null.
    if (page_.result_code != -1 && loop_ != nullptr) loop_->quit();
  }

  // A mouse release on a tree's selected node, or the context-menu key in
  // the tree, may open its feature menu; true when the menu was shown.
  bool FeatureTreeEvent(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    // The tree itself gets the key, its viewport the mouse.
    auto* tree = qobject_cast<QTreeWidget*>(widget);
    if (tree == nullptr) tree = qobject_cast<QTreeWidget*>(widget->parentWidget());
    const auto it = controls_.find(tree);
    if (tree == nullptr || it == controls_.end()) return false;
    QTreeWidgetItem* item = tree->currentItem();
    if (item == nullptr) return false;
    wizard::MenuTrigger trigger = wizard::MenuTrigger::kKey;
    QPoint at = tree->visualItemRect(item).bottomLeft();
    if (event->type() == QEvent::MouseButtonRelease) {
      // Mouse releases count only on the viewport and over the current item; a release over
      // another item is left to the tree.
      if (widget != tree->viewport()) return false;
      at = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (tree->itemAt(at) != item) return false;
      // The trigger tells the events whether the release was over the node's image or its text.
      trigger = OverNodeImage(tree, item, at) ? wizard::MenuTrigger::kImageRelease : wizard::MenuTrigger::kTextRelease;
    } else if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard) {
      return false;
    }
    Control& control = *it->second;
    const std::vector<wizard::MenuEntry> entries = events_.OnFeatureMenuRequest(page_, control, trigger);
    // With no entries the event is not consumed.
    if (entries.empty()) return false;
    const std::string chosen = ShowPopupMenu(tree, entries, tree->viewport()->mapToGlobal(at));
    User([&] { events_.OnFeatureMenuClosed(page_, control, chosen); });
    return true;
  }

  void Connect(Control& control, QWidget* w) {
    Control* c = &control;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // textEdited fires only on the user's edits, not on setText.
      connect(edit, &QLineEdit::textEdited, this, [this, c](const QString& text) {
        User([&] {
          c->Set("Text", S(text));
          events_.OnChange(page_, *c);
        });
      });
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
      connect(memo, &QPlainTextEdit::textChanged, this, [this, c, memo] {
        User([&] {
          c->Set("Text", ModelText(memo->toPlainText()));
          events_.OnChange(page_, *c);
        });
      });
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
      connect(rich, &QTextEdit::textChanged, this, [this, c, rich] {
        // Read-only rich edits do not write the model; a QTextBrowser, being a QTextEdit, also
        // reaches this check.
        if (rich->isReadOnly()) return;
        User([&] {
          c->Set("Text", ModelText(rich->toPlainText()));
          events_.OnChange(page_, *c);
        });
      });
    }
    // A separate if rather than else-if: a browser already got the QTextEdit connection above and
    // also needs its links.
    if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
      connect(browser, &QTextBrowser::anchorClicked, this, [this, c, browser](const QUrl& url) {
        User([&] { FollowLink(*c, browser, S(url.toString())); });
      });
    }
    // Any scroll area (memos, lists, trees, viewers) reports vertical scrolling.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
              [this, c](int) { User([&] { events_.OnScrolled(page_, *c); }); });
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
      connect(box, &QCheckBox::clicked, this, [this, c](bool checked) {
        User([&] {
          c->SetBool("Checked", checked);
          events_.OnClick(page_, *c);
        });
      });
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      connect(radio, &QRadioButton::clicked, this, [this, c] {
        User([&] {
          // The other radio buttons of its group changed with it.
          for (auto& [model, widget] : widgets_)
            if (auto* other = qobject_cast<QRadioButton*>(widget)) model->SetBool("Checked", other->isChecked());
          events_.OnClick(page_, *c);
        });
      });
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      connect(button, &QAbstractButton::clicked, this, [this, c] { User([&] { events_.OnClick(page_, *c); }); });
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
      connect(list, &QListWidget::itemSelectionChanged, this, [this, c, list] {
        User([&] {
          // The whole selection is copied on each change, then the current row.
          for (int i = 0; i < list->count(); ++i) c->SetSelected(static_cast<size_t>(i), list->item(i)->isSelected());
          c->SetInt("ItemIndex", list->currentRow());
          events_.OnClick(page_, *c);
        });
      });
      // itemChanged fires for any change to an item's data; only its check state is taken.
      connect(list, &QListWidget::itemChanged, this, [this, c, list](QListWidgetItem* item) {
        User([&] {
          c->SetCheck(static_cast<size_t>(list->row(item)), item->checkState() == Qt::Checked);
          events_.OnCheck(page_, *c);
        });
      });
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      connect(combo, &QComboBox::currentIndexChanged, this, [this, c, combo](int index) {
        User([&] {
          c->SetInt("ItemIndex", index);
          c->Set("Text", S(combo->currentText()));
          events_.OnChange(page_, *c);
        });
      });
      // activated fires on every choice by the user, even of the same entry, and raises a click as
      // well as the change above.
      connect(combo, &QComboBox::activated, this, [this, c](int) { User([&] { events_.OnClick(page_, *c); }); });
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
      connect(slider, &QSlider::valueChanged, this, [this, c](int value) {
        User([&] {
          c->SetInt("Position", value);
          events_.OnChange(page_, *c);
        });
      });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      // Mouse releases over nodes reach the viewport, not the tree, so the viewport is filtered
      // too.
      tree->viewport()->installEventFilter(this);  // releases over a node (the feature menu)
      connect(tree, &QTreeWidget::currentItemChanged, this, [this, c, tree](QTreeWidgetItem* item, QTreeWidgetItem*) {
        // A null item (for example when the tree is cleared) is ignored.
        if (item == nullptr) return;
        User([&] {
          c->SelectNode(PathOf(item, tree));
          events_.OnChange(page_, *c);
        });
      });
    }
  }

  // A link the wizard left to the viewer: an anchor of the document shown,
  // or another local document (with an anchor in it).
  void FollowLink(Control& viewer, QTextBrowser* browser, const std::string& link) {
    // The page events get the link first; if they take it, the viewer does nothing.
    if (events_.OnLink(page_, viewer, link)) return;
    const size_t hash = link.find('#');
    const std::string file = link.substr(0, hash);
    const QString anchor = hash == std::string::npos ? QString() : Q(link.substr(hash + 1));
    if (!file.empty()) {
      const HotSpot spot = ClassifyHotSpot(file, viewer.Get("Url"));
      // Only viewer targets whose first colon is at index 1, as after a drive letter, are
      // followed; any other target is dropped.
      if (spot.kind != HotSpot::Kind::kViewer || spot.target.find(':') != 1) return;  // not a machine file
      viewer.Set("Url", spot.target);
    }
    // An anchor alone scrolls within the document shown.
    if (!anchor.isEmpty()) browser->scrollToAnchor(anchor);
  }

  Page& page_;
  PageEvents& events_;
  FolderSource* folders_;
  QTimer* meta_timer_ = nullptr;
  BuiltPage built_;
  QWidget* window_ = nullptr;
  // Inverse maps, filled together in Build; both hold the same pairs.
  std::map<Control*, QWidget*> widgets_;
  std::map<QWidget*, Control*> controls_;
  QEventLoop* loop_ = nullptr;
};

class QtPageToolkit : public wizard::PageToolkit {
 public:
  explicit QtPageToolkit(std::unique_ptr<Toolkit> application) : application_(std::move(application)) {}

  void SetFolders(FolderSource* folders) override { folders_ = folders; }
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  void OpenLink(const std::string& link) override {
    // An offscreen run (tests, rendering) has no desktop to open it on.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) QDesktopServices::openUrl(QUrl(Q(link)));
  }

  wizard::PageView* Build(Page& page, PageEvents& events, std::string* error) override {
    // Assigning into views_ replaces and destroys any earlier view built for the same page.
    auto view = std::make_unique<QtPageView>(page, events, folders_);
    if (!view->Build(error)) return nullptr;
    tray_.Watch(view->window());
    views_[&page] = std::move(view);
    return views_[&page].get();
  }
  void Show(Page& page, bool modal) override {
    QtPageView* view = ViewOf(page);
    if (view == nullptr) return;
    // A page the size of the one shown before takes its place; a page of
    // another size is centred on the screen.
    QWidget* window = view->window();
    // Example: a 640x480 page after another 640x480 page takes its last position; a page of any
    // other size is centred on the primary screen.
    if (shown_before_ && window->size() == last_size_) {
      window->move(last_position_);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      window->move(screen->availableGeometry().center() - window->rect().center());
    }
    last_size_ = window->size();
    shown_before_ = true;
    last_window_ = window;
    // The page shown before gives way with the transition set for this one.
    QWidget* previous = last_shown_ != nullptr && last_shown_ != view ? last_shown_->window() : nullptr;
    last_shown_ = view;
    UiDriver* driver = UiDriver::FromEnvironment();
    const TransitionFrames frames = driver != nullptr ? driver->TakeFrameRecorder() : TransitionFrames();
    // The tray decides whether the window goes on screen; the transition runs only through the
    // `present` callback.
    view->Show(modal, tray_.PageShowing(window),
               [&](QWidget* shown) { ShowWithTransition(previous, shown, transition_, frames); });
    // A modal page has ended by this point, so the tray is told here; a non-modal one tells it in
    // Hide.
    if (modal) tray_.PageEnded(window);
    // The position is read after the page was shown, so a window the user moved sets the place of
    // the next page of its size.
    last_position_ = window->pos();
  }
  void Hide(Page& page) override {
    if (QtPageView* view = ViewOf(page)) {
      view->Hide(transition_);
      tray_.PageEnded(view->window());
    }
  }
  MessageHost* Messages() override { return &messages_; }
  void SetTransition(const wizard::PageTransition& transition) override { transition_ = transition; }
  uint64_t WindowHandle(const Page& page) override {
    QtPageView* view = ViewOf(page);
    // The window pointer serves as the handle; an unknown page gives 0.
    return view == nullptr ? 0 : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(view->window()));
  }
  TrayHost* Tray() override { return &tray_; }
  LanguageWindow* Language() override { return &language_; }

 private:
  QtPageView* ViewOf(const Page& page) {
    auto it = views_.find(&page);
    return it == views_.end() ? nullptr : it->second.get();
  }

  std::unique_ptr<Toolkit> application_;  // keeps the application object
  FolderSource* folders_ = nullptr;
  bool shown_before_ = false;
  QSize last_size_;
  QPoint last_position_;
  QtTray tray_;  // outlives the page windows it watches
  QtLanguageWindow language_;
  QtPageView* last_shown_ = nullptr;
  wizard::PageTransition transition_;
  std::map<const Page*, std::unique_ptr<QtPageView>> views_;
  // Message boxes belong to the page last shown while it is on screen.
  QWidget* last_window_ = nullptr;
  QtMessageHost messages_{[this]() -> QWidget* {
    // Boxes get no owner while the last page shown is hidden.
    return last_window_ != nullptr && last_window_->isVisible() ? last_window_ : nullptr;
  }};
};

}  // namespace

// Takes the application toolkit so that it lives as long as the page toolkit.
std::unique_ptr<wizard::PageToolkit> CreateQtPageToolkit(std::unique_ptr<Toolkit> application) {
  return std::make_unique<QtPageToolkit>(std::move(application));
}

}  // namespace kestrawl::ui::qt
