/*
 * Builds Qt widgets for the control classes a page definition names. Each Make function reads the
 * control's properties through ControlProperties and falls back to a default when a property is
 * missing. It returns a new widget whose parent is in.parent. kControlClasses maps class names to
 * these functions, and FindControlClass looks them up ignoring case; IsNonVisualClass recognises a
 * second list of names. The folder-based controls read the machine through the page context's
 * folder source and show nothing when that source is absent or a listing fails. A TTabSheet only
 * becomes a tab when its parent is the QTabWidget made for a TPageControl.
 */
#include "ui/qt/control_classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/wildcard.h"
#include "base/win_path.h"
#include "ui/qt/painted_widgets.h"
#include "ui/rich_text.h"

namespace kestrawl::ui::qt {
namespace {

// ----- helpers shared by the classes -----

// The picture a control stores in one of the properties pictures are kept in.
std::optional<QPixmap> StoredPicture(const ControlProperties& p) {
  return p.Picture({"Picture.Data", "Glyph.Data", "Image.Data", "PngImage.Data", "Bitmaps.Up.Data"});
}

// Caption wins over Text whenever it is present, even if it is empty.
QString CaptionOf(const ControlProperties& p) {
  if (auto caption = p.Text("Caption")) return *caption;
  return p.Text("Text").value_or(QString());
}

// A caption as a label shows it: '&' marks an accelerator unless
// ShowAccelChar is False.
QString LabelText(const ControlProperties& p) {
  // With ShowAccelChar False the '&' marks stay as typed. Otherwise the caption goes through
  // std::string for StripAccelerator and comes back via ToQString.
  const QString caption = CaptionOf(p);
  if (!p.BoolOr("ShowAccelChar", true)) return caption;
  return ToQString(StripAccelerator(caption.toStdString()));
}

// A missing or unknown Alignment gives the fallback: AlignLeft by default, AlignHCenter for
// panels.
Qt::Alignment HorizontalAlignment(const ControlProperties& p, Qt::Alignment fallback = Qt::AlignLeft) {
  if (p.IdentIs("Alignment", "taCenter")) return Qt::AlignHCenter;
  if (p.IdentIs("Alignment", "taRightJustify")) return Qt::AlignRight;
  if (p.IdentIs("Alignment", "taLeftJustify")) return Qt::AlignLeft;
  return fallback;
}

// A missing or unknown Layout gives the fallback, AlignTop by default.
Qt::Alignment VerticalAlignment(const ControlProperties& p, Qt::Alignment fallback = Qt::AlignTop) {
  if (p.IdentIs("Layout", "tlCenter")) return Qt::AlignVCenter;
  if (p.IdentIs("Layout", "tlBottom")) return Qt::AlignBottom;
  if (p.IdentIs("Layout", "tlTop")) return Qt::AlignTop;
  return fallback;
}

// A missing Lines.Strings gives an empty string. Lines are joined with '\n' and no trailing
// newline is added.
QString JoinedLines(const ControlProperties& p) {
  return p.Strings("Lines.Strings").value_or(QStringList()).join('\n');
}

// Items are sorted after all are added and before ItemIndex is applied, so the index counts in
// sorted order. An out-of-range index, such as 5 with 3 items, leaves no current row. Checkable
// items always start unchecked.
void AddItems(const ControlProperties& p, QListWidget* list, bool checkable) {
  for (const QString& item : p.Strings("Items.Strings").value_or(QStringList())) {
    auto* entry = new QListWidgetItem(item, list);
    if (checkable) {
      entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
      entry->setCheckState(Qt::Unchecked);
    }
  }
  if (p.BoolOr("Sorted", false)) list->sortItems();
  const int index = p.IntOr("ItemIndex", -1);
  if (index >= 0 && index < list->count()) list->setCurrentRow(index);
}

// High is raised to low when Max is below Min, so Min 50 with Max 10 gives the range 50 to 50. The
// position defaults to low and is clamped. Example: Min 0, Max missing (so 100) and Position 150
// show 100.
void SetRange(const ControlProperties& p, const char* min, const char* max, const char* position,
              int default_max, QProgressBar* bar) {
  const int low = p.IntOr(min, 0);
  const int high = std::max(low, p.IntOr(max, default_max));
  bar->setRange(low, high);
  bar->setValue(std::clamp(p.IntOr(position, low), low, high));
}

QLabel* NewLabel(const ControlInput& in) {
  auto* label = new QLabel(in.parent);
  // Plain text keeps captions containing '<' from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Folder listings of the machine, through the page's folder source.
std::vector<FolderItem> ListFolder(const PageContext& context, const std::string& folder) {
  // A failed List may leave partial entries behind, so they are cleared and the caller sees an
  // empty listing.
  std::vector<FolderItem> items;
  if (context.folders == nullptr || !context.folders->List(folder, &items)) items.clear();
  return items;
}

std::string DriveLetters(const PageContext& context) {
  // The callers below treat each char of this string as one drive letter.
  return context.folders == nullptr ? std::string() : context.folders->Drives();
}

std::string FolderOf(const ControlProperties& p, const char* name) {
  const auto folder = p.Text(name);
  // A missing or empty property falls back to the root of drive C.
  return folder && !folder->isEmpty() ? folder->toStdString() : std::string("C:\\");
}

// ----- the classes -----

QWidget* MakeLabel(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  QLabel* label = NewLabel(in);
  label->setText(LabelText(p));
  const bool wrap = p.BoolOr("WordWrap", false);
  label->setWordWrap(wrap);
  label->setAlignment(HorizontalAlignment(p) | VerticalAlignment(p));
  return label;
}

QWidget* MakeStaticText(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  QLabel* label = NewLabel(in);
  label->setText(LabelText(p));
  label->setAlignment(HorizontalAlignment(p) | Qt::AlignTop);
  if (p.IdentIs("BorderStyle", "sbsSingle")) label->setFrameStyle(QFrame::Box | QFrame::Plain);
  if (p.IdentIs("BorderStyle", "sbsSunken")) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

QWidget* MakeGlowLabel(const ControlInput& in) {
  QWidget* label = MakeLabel(in);
  // The glow: a soft light halo around the letters.
  auto* glow = new QGraphicsDropShadowEffect(label);
  glow->setOffset(0, 0);
  // The blur radius defaults to 8 and is clamped to 0 to 40. The zero offset centres the shadow on
  // the letters, which makes it a halo.
  glow->setBlurRadius(std::clamp(in.properties.IntOr("GlowSize", 8), 0, 40));
  glow->setColor(in.properties.Color("GlowColor").value_or(QColor(Qt::white)));
  label->setGraphicsEffect(glow);
  return label;
}

QWidget* MakeEdit(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* edit = new QLineEdit(in.parent);
  edit->setText(p.Text("Text").value_or(QString()));
  edit->setReadOnly(p.BoolOr("ReadOnly", false));
  const int max_length = p.IntOr("MaxLength", 0);
  // MaxLength 0 or less leaves Qt's own limit in place.
  if (max_length > 0) edit->setMaxLength(max_length);
  // Any non-empty PasswordChar other than NUL turns on password mode. The character itself is not
  // used, because Qt draws its own mask character.
  if (auto password = p.Text("PasswordChar"); password && !password->isEmpty() && *password != QChar(0)) {
    edit->setEchoMode(QLineEdit::Password);
  }
  edit->setAlignment(HorizontalAlignment(p) | Qt::AlignVCenter);
  if (p.IdentIs("BorderStyle", "bsNone")) edit->setFrame(false);
  return edit;
}

QWidget* MakeMemo(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* memo = new QPlainTextEdit(in.parent);
  memo->setPlainText(JoinedLines(p));
  memo->setReadOnly(p.BoolOr("ReadOnly", false));
  // WordWrap defaults to true for memos, while labels default it to false.
  memo->setLineWrapMode(p.BoolOr("WordWrap", true) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  return memo;
}

QWidget* MakeRichEdit(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* edit = new QTextEdit(in.parent);
  const QString text = JoinedLines(p);
  const std::string bytes = text.toStdString();
  // The joined lines are checked as bytes. Rich text is converted to HTML; any other text is shown
  // as plain text.
  if (LooksLikeRichText(bytes)) {
    edit->setHtml(ToQString(RichTextToHtml(bytes)));
  } else {
    edit->setPlainText(text);
  }
  edit->setReadOnly(p.BoolOr("ReadOnly", false));
  edit->setLineWrapMode(p.BoolOr("WordWrap", true) ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  return edit;
}

QWidget* MakeHtmlViewer(const ControlInput& in) {
  auto* viewer = new QTextBrowser(in.parent);
  // With openLinks off, a clicked link is not followed by the browser itself.
  viewer->setOpenLinks(false);
  const QString text = JoinedLines(in.properties);
  if (!text.isEmpty()) viewer->setHtml(text);
  return viewer;
}

void SetButtonPicture(const ControlProperties& p, QAbstractButton* button) {
  if (auto picture = StoredPicture(p)) {
    button->setIcon(QIcon(*picture));
    // The icon size is set to the picture's own size so Qt does not scale it to its default icon
    // size.
    button->setIconSize(picture->size());
  }
}

QWidget* MakeButton(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* button = new QPushButton(CaptionOf(p), in.parent);
  button->setDefault(p.BoolOr("Default", false));
  SetButtonPicture(p, button);
  return button;
}

QWidget* MakeToolButton(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* button = new QToolButton(in.parent);
  button->setText(CaptionOf(p));
  button->setAutoRaise(p.BoolOr("Flat", false));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A non-zero GroupIndex makes the button toggle, with Down as its starting state. GroupIndex 0
  // gives a plain button.
  if (p.IntOr("GroupIndex", 0) != 0) {
    button->setCheckable(true);
    button->setChecked(p.BoolOr("Down", false));
  }
  SetButtonPicture(p, button);
  return button;
}

QWidget* MakeBackButton(const ControlInput& in) {
  auto* button = new QToolButton(in.parent);
  button->setArrowType(Qt::LeftArrow);
  button->setAutoRaise(true);
  button->setText(CaptionOf(in.properties));
  return button;
}

QWidget* MakeCheckBox(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* box = new QCheckBox(CaptionOf(p), in.parent);
  box->setTristate(p.BoolOr("AllowGrayed", false));
  // cbGrayed forces the tristate mode even when AllowGrayed is False, because the partial state
  // needs it. Otherwise the box is checked by either Checked True or State cbChecked.
  if (p.IdentIs("State", "cbGrayed")) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
  } else {
    box->setChecked(p.BoolOr("Checked", false) || p.IdentIs("State", "cbChecked"));
  }
  return box;
}

QWidget* MakeRadioButton(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* radio = new QRadioButton(CaptionOf(p), in.parent);
  radio->setChecked(p.BoolOr("Checked", false));
  return radio;
}

QWidget* MakeListBox(const ControlInput& in) {
  auto* list = new QListWidget(in.parent);
  // Without MultiSelect the list keeps Qt's single selection.
  if (in.properties.BoolOr("MultiSelect", false)) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AddItems(in.properties, list, false);
  return list;
}

QWidget* MakeCheckListBox(const ControlInput& in) {
  auto* list = new QListWidget(in.parent);
  AddItems(in.properties, list, true);
  return list;
}

QWidget* MakeComboBox(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* combo = new QComboBox(in.parent);
  combo->addItems(p.Strings("Items.Strings").value_or(QStringList()));
  // Sorting happens before ItemIndex is applied, so the index counts in sorted order.
  if (p.BoolOr("Sorted", false)) combo->model()->sort(0);
  // These three styles make the combo pick-only; any other style leaves it editable.
  const bool pick_only = p.IdentIs("Style", "csDropDownList") || p.IdentIs("Style", "csOwnerDrawFixed") ||
                         p.IdentIs("Style", "csOwnerDrawVariable");
  combo->setEditable(!pick_only);
  const int index = p.IntOr("ItemIndex", -1);
  // An out-of-range or missing ItemIndex leaves nothing selected (-1).
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  if (!pick_only) {
    // Text is applied after the index, so in an editable combo it replaces the selected item's
    // text in the edit field.
    if (auto text = p.Text("Text")) combo->setEditText(*text);
  }
  return combo;
}

QWidget* MakeGroupBox(const ControlInput& in) {
  return new QGroupBox(CaptionOf(in.properties), in.parent);
}

// `bevel` names the property to read. Values other than bvLowered or bvRaised, or a missing
// property, give Raised when fallback_raised is set and Plain otherwise.
QFrame::Shadow PanelShadow(const ControlProperties& p, const char* bevel, bool fallback_raised) {
  if (p.IdentIs(bevel, "bvLowered")) return QFrame::Sunken;
  if (p.IdentIs(bevel, "bvRaised")) return QFrame::Raised;
  return fallback_raised ? QFrame::Raised : QFrame::Plain;
}

QWidget* MakePanel(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* panel = new PanelWidget(in.parent);
  panel->caption = LabelText(p);
  // ShowCaption False clears the caption after it has been built.
  if (!p.BoolOr("ShowCaption", true)) panel->caption.clear();
  Qt::Alignment vertical = Qt::AlignVCenter;
  if (p.IdentIs("VerticalAlignment", "taAlignTop")) vertical = Qt::AlignTop;
  if (p.IdentIs("VerticalAlignment", "taAlignBottom")) vertical = Qt::AlignBottom;
  panel->caption_alignment = HorizontalAlignment(p, Qt::AlignHCenter) | vertical;
  // With BevelOuter bvNone there is no frame, unless BorderStyle is bsSingle, which gives a plain
  // box. Any other bevel gives a panel frame, raised when BevelOuter is missing.
  const bool no_bevel = p.IdentIs("BevelOuter", "bvNone");
  if (no_bevel && !p.IdentIs("BorderStyle", "bsSingle")) {
    panel->setFrameStyle(QFrame::NoFrame);
  } else if (no_bevel) {
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  } else {
    panel->setFrameStyle(QFrame::Panel | PanelShadow(p, "BevelOuter", true));
  }
  return panel;
}

// Gets the same widget as TEdit; no mask property is read.
QWidget* MakeMaskEdit(const ControlInput& in) { return MakeEdit(in); }

QWidget* MakeImage(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  QLabel* image = NewLabel(in);
  image->setAlignment(p.BoolOr("Center", false) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  if (auto picture = StoredPicture(p)) {
    // Width and Height default to the picture's own size. They are only used when Proportional
    // scales the picture to fit them while keeping its aspect ratio.
    const int width = p.IntOr("Width", picture->width());
    const int height = p.IntOr("Height", picture->height());
    if (p.BoolOr("Proportional", false)) {
      image->setPixmap(picture->scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
      image->setPixmap(*picture);
      // Without Proportional, Stretch True makes the label scale the picture to its own size,
      // ignoring the aspect ratio.
      image->setScaledContents(p.BoolOr("Stretch", false));
    }
  }
  return image;
}

QWidget* MakeShape(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* shape = new ShapeWidget(in.parent);
  struct Named {
    const char* ident;
    ShapeWidget::Kind kind;
  };
  static constexpr Named kShapes[] = {
      {"stRectangle", ShapeWidget::Kind::kRectangle}, {"stSquare", ShapeWidget::Kind::kSquare},
      {"stRoundRect", ShapeWidget::Kind::kRoundRect}, {"stRoundSquare", ShapeWidget::Kind::kRoundSquare},
      {"stEllipse", ShapeWidget::Kind::kEllipse},     {"stCircle", ShapeWidget::Kind::kCircle},
  };
  // Each matching entry overwrites the kind. An unknown or missing Shape leaves ShapeWidget's own
  // default.
  for (const Named& named : kShapes) {
    if (p.IdentIs("Shape", named.ident)) shape->kind = named.kind;
  }
  shape->pen_color = p.Color("Pen.Color").value_or(QColor(Qt::black));
  // The pen width defaults to 1 and is clamped to 1 to 100.
  shape->pen_width = std::clamp(p.IntOr("Pen.Width", 1), 1, 100);
  shape->pen_visible = !p.IdentIs("Pen.Style", "psClear");
  shape->brush_color = p.Color("Brush.Color").value_or(QColor(Qt::white));
  shape->brush_visible = !p.IdentIs("Brush.Style", "bsClear");
  return shape;
}

QWidget* MakeBevel(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* bevel = new BevelWidget(in.parent);
  struct Named {
    const char* ident;
    BevelWidget::Kind kind;
  };
  static constexpr Named kBevels[] = {
      {"bsBox", BevelWidget::Kind::kBox},         {"bsFrame", BevelWidget::Kind::kFrame},
      {"bsTopLine", BevelWidget::Kind::kTopLine}, {"bsBottomLine", BevelWidget::Kind::kBottomLine},
      {"bsLeftLine", BevelWidget::Kind::kLeftLine}, {"bsRightLine", BevelWidget::Kind::kRightLine},
      {"bsSpacer", BevelWidget::Kind::kSpacer},
  };
  for (const Named& named : kBevels) {
    // An unknown or missing Shape leaves BevelWidget's own default kind.
    if (p.IdentIs("Shape", named.ident)) bevel->kind = named.kind;
  }
  // Only bsRaised gives a raised bevel; any other Style, or none, gives false.
  bevel->raised = p.IdentIs("Style", "bsRaised");
  return bevel;
}

QWidget* MakeGauge(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* gauge = new QProgressBar(in.parent);
  SetRange(p, "MinValue", "MaxValue", "Progress", 100, gauge);
  gauge->setTextVisible(p.BoolOr("ShowText", true));
  // "%p%" shows the progress as a percentage of the range.
  gauge->setFormat("%p%");
  gauge->setAlignment(Qt::AlignCenter);
  if (auto fore = p.Color("ForeColor")) {
    QPalette palette = gauge->palette();
    palette.setColor(QPalette::Highlight, *fore);
    gauge->setPalette(palette);
  }
  return gauge;
}

QWidget* MakeProgressBar(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* bar = new QProgressBar(in.parent);
  SetRange(p, "Min", "Max", "Position", 100, bar);
  bar->setTextVisible(false);
  if (p.IdentIs("Orientation", "pbVertical")) bar->setOrientation(Qt::Vertical);
  // A marquee bar runs without an end: the busy mode.
  if (p.IdentIs("Style", "pbstMarquee")) bar->setRange(0, 0);
  return bar;
}

QWidget* MakeTrackBar(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* slider = new QSlider(p.IdentIs("Orientation", "trVertical") ? Qt::Vertical : Qt::Horizontal, in.parent);
  const int low = p.IntOr("Min", 0);
  const int high = std::max(low, p.IntOr("Max", 10));
  slider->setRange(low, high);
  slider->setValue(std::clamp(p.IntOr("Position", low), low, high));
  // Frequency 0 or less becomes a tick every 1 step.
  slider->setTickInterval(std::max(1, p.IntOr("Frequency", 1)));
  // Ticks are drawn below unless TickStyle is tsNone.
  slider->setTickPosition(p.IdentIs("TickStyle", "tsNone") ? QSlider::NoTicks : QSlider::TicksBelow);
  return slider;
}

QWidget* MakeUpDown(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* spin = new QSpinBox(in.parent);
  const int low = p.IntOr("Min", 0);
  const int high = std::max(low, p.IntOr("Max", 100));
  spin->setRange(low, high);
  spin->setValue(std::clamp(p.IntOr("Position", low), low, high));
  spin->setWrapping(p.BoolOr("Wrap", false));
  return spin;
}

// Used for controls that are shown only as a boxed, centred description.
QWidget* MakePlaceholder(const ControlInput& in, const char* text) {
  QLabel* label = NewLabel(in);
  label->setText(QString::fromLatin1(text));
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  return label;
}
QWidget* MakeAnimate(const ControlInput& in) { return MakePlaceholder(in, "(animation)"); }
QWidget* MakeFlashFrame(const ControlInput& in) { return MakePlaceholder(in, "(movie)"); }

QWidget* MakePageControl(const ControlInput& in) { return new QTabWidget(in.parent); }

QWidget* MakeTabSheet(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* sheet = new QWidget(in.parent);
  // qobject_cast gives null when the parent is not a QTabWidget. In that case the sheet stays a
  // plain child widget with no tab.
  if (auto* tabs = qobject_cast<QTabWidget*>(in.parent)) {
    const int index = tabs->addTab(sheet, CaptionOf(p));
    tabs->setTabVisible(index, p.BoolOr("TabVisible", true));
  }
  return sheet;
}

QWidget* MakeTreeView(const ControlInput& in) {
  auto* tree = new QTreeWidget(in.parent);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(in.properties.BoolOr("ShowRoot", true));
  return tree;
}

QWidget* MakeFileListBox(const ControlInput& in) {
  const ControlProperties& p = in.properties;
  auto* list = new QListWidget(in.parent);
  // The mask defaults to "*.*" and is split on ';', and each pattern is trimmed. A file is listed
  // when any pattern matches, so "*.txt; *.log" shows both kinds. Folders are skipped.
  const std::string mask = p.Text("Mask").value_or(QStringLiteral("*.*")).toStdString();
  const std::vector<std::string> patterns = base::Split(mask, ';');
  for (const FolderItem& item : ListFolder(in.context, FolderOf(p, "Directory"))) {
    if (item.folder) continue;
    const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
      return base::WildcardMatch(std::string(base::Trim(pattern)), item.name);
    });
    if (matches) list->addItem(ToQString(item.name));
  }
  return list;
}

QWidget* MakeDirectoryListBox(const ControlInput& in) {
  // The folder's path from its drive down, then its sub-folders, indented.
  auto* list = new QListWidget(in.parent);
  const std::string folder = FolderOf(in.properties, "Directory");
  // If the split gives "C:", "Windows", the rows are "C:\" and "  Windows". The sub-folders then
  // follow, indented by two more spaces for each row shown. Empty parts add no row but still count
  // in parts.size().
  std::vector<std::string> parts = base::Split(base::ExcludeTrailingBackslash(folder), '\\');
  QString indent;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    list->addItem(indent + ToQString(i == 0 ? parts[i] + "\\" : parts[i]));
    indent += QStringLiteral("  ");
  }
  for (const FolderItem& item : ListFolder(in.context, folder)) {
    if (item.folder) list->addItem(indent + ToQString(item.name));
  }
  // std::max guards an empty parts list. The chosen row is the last path row, which is the folder
  // itself when no part was empty.
  if (list->count() > 0) list->setCurrentRow(static_cast<int>(std::max<size_t>(parts.size(), 1)) - 1);
  return list;
}

QWidget* MakeDriveComboBox(const ControlInput& in) {
  auto* combo = new QComboBox(in.parent);
  for (char letter : DriveLetters(in.context)) {
    // Drive letters are shown in lower case with a colon, such as "c:".
    combo->addItem(QString(QChar(letter).toLower()) + QStringLiteral(":"));
  }
  return combo;
}

QWidget* MakeFilterComboBox(const ControlInput& in) {
  // "Text files (*.txt)|*.txt|All files|*.*": the descriptions are shown.
  auto* combo = new QComboBox(in.parent);
  const QString filter = in.properties.Text("Filter").value_or(QStringLiteral("All files (*.*)|*.*"));
  const QStringList parts = filter.split('|');
  // Even-indexed parts are the descriptions; odd-indexed ones are the patterns and are not used. A
  // filter without '|' shows its whole text as one entry.
  for (qsizetype i = 0; i < parts.size(); i += 2) combo->addItem(parts[i]);
  return combo;
}

QWidget* MakeShellTree(const ControlInput& in) {
  // Each drive with its top-level folders.
  auto* tree = new QTreeWidget(in.parent);
  tree->setHeaderHidden(true);
  for (char letter : DriveLetters(in.context)) {
    const std::string root = std::string(1, letter) + ":\\";
    auto* drive = new QTreeWidgetItem(tree, QStringList(ToQString(root)));
    for (const FolderItem& item : ListFolder(in.context, root)) {
      if (item.folder) new QTreeWidgetItem(drive, QStringList(ToQString(item.name)));
    }
    // Only the drive whose letter is upper-case 'C' starts expanded.
    drive->setExpanded(letter == 'C');
  }
  return tree;
}

QWidget* MakeShellList(const ControlInput& in) {
  // The folders, then the files, of one folder.
  auto* list = new QListWidget(in.parent);
  const std::vector<FolderItem> items = ListFolder(in.context, FolderOf(in.properties, "Root"));
  // Two passes over the same listing: folders first, then files, each in listing order.
  for (bool folders : {true, false}) {
    for (const FolderItem& item : items) {
      if (item.folder == folders) list->addItem(ToQString(item.name));
    }
  }
  return list;
}

QWidget* MakeShellCombo(const ControlInput& in) {
  auto* combo = new QComboBox(in.parent);
  // Unlike MakeDriveComboBox, this shows each drive's root with the letter as given, such as
  // "C:\".
  for (char letter : DriveLetters(in.context)) combo->addItem(ToQString(std::string(1, letter) + ":\\"));
  return combo;
}

QWidget* MakeTransparent(const ControlInput& in) { return new TransparentWidget(in.parent); }

// Several classes share one builder; for example, TButton, TBitBtn and four other button classes
// all use MakeButton. Entries that leave out the trailing fields take ControlClass's defaults for
// them.
constexpr ControlClass kControlClasses[] = {
    {"TLabel", MakeLabel, false, true},
    {"TEdit", MakeEdit},
    {"TMemo", MakeMemo},
    {"TButton", MakeButton},
    {"TRzCheckBox", MakeCheckBox},
    {"TRzRadioButton", MakeRadioButton},
    {"TListBox", MakeListBox},
    {"TComboBox", MakeComboBox},
    {"TGroupBox", MakeGroupBox},
    {"TPanel", MakePanel},
    {"TBitBtn", MakeButton},
    {"TSpeedButton", MakeToolButton},
    {"TMaskEdit", MakeMaskEdit},
    {"TImage", MakeImage},
    {"TShape", MakeShape},
    {"TBevel", MakeBevel},
    {"TStaticText", MakeStaticText, false, true},
    {"TGauge", MakeGauge},
    {"TPageControl", MakePageControl},
    {"TTabSheet", MakeTabSheet, true},
    {"TRichEdit", MakeRichEdit},
    {"TTrackBar", MakeTrackBar},
    {"TProgressBar", MakeProgressBar},
    {"TUpDown", MakeUpDown},
    {"TAnimate", MakeAnimate},
    {"TCheckListBox", MakeCheckListBox},
    {"TTreeView", MakeTreeView},
    {"THtmlViewer", MakeHtmlViewer},
    {"TFileListBox", MakeFileListBox},
    {"TDirectoryListBox", MakeDirectoryListBox},
    {"TDriveComboBox", MakeDriveComboBox},
    {"TFilterComboBox", MakeFilterComboBox},
    {"TPTShellTree", MakeShellTree},
    {"TPTShellList", MakeShellList},
    {"TPTShellCombo", MakeShellCombo},
    {"TFlashFrame", MakeFlashFrame},
    {"TRzFormShape", MakeTransparent},
    {"TRzBmpButton", MakeButton},
    {"TVistaGlass", MakeTransparent},
    {"TGlowLabel", MakeGlowLabel, false, true},
    {"TAeroButton", MakeButton},
    {"TAeroPngImage", MakeImage},
    {"TAeroBackButton", MakeBackButton},
    {"TAeroPngButton", MakeButton},
};

constexpr std::string_view kNonVisualClasses[] = {
    "TTimer",       "TImageList",   "TOpenDialog",   "TSaveDialog",        "TOpenPictureDialog",
    "TSavePictureDialog", "TFontDialog", "TColorDialog", "TPrintDialog", "TPrinterSetupDialog",
    "TFindDialog",  "TReplaceDialog", "TPopupMenu",  "TMainMenu",          "TMenuItem",
    "TActionList",  "TAction",      "TApplicationEvents", "TXPManifest",
};

}  // namespace

// Refers to the static table, so the span stays valid for the life of the program.
std::span<const ControlClass> ControlClasses() { return kControlClasses; }

// A linear search that ignores letter case; unknown names give nullptr.
const ControlClass* FindControlClass(std::string_view name) {
  for (const ControlClass& control : kControlClasses) {
    if (base::EqualsNoCase(control.name, name)) return &control;
  }
  return nullptr;
}

// Membership is tested ignoring letter case, so "ttimer" matches "TTimer".
bool IsNonVisualClass(std::string_view name) {
  return std::any_of(std::begin(kNonVisualClasses), std::end(kNonVisualClasses),
                     [&](std::string_view known) { return base::EqualsNoCase(known, name); });
}

}  // namespace kestrawl::ui::qt
