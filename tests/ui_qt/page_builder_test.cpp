// The widgets a page definition becomes: every control class, the common
// properties, the class properties, nesting, and the folder controls over a
// fixed folder source. Runs on Qt's offscreen platform.
#include "ui/qt/page_builder.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/page_objects.h"
#include "ui_qt/offscreen_application.h"
#include "ui/qt/control_classes.h"
#include "ui/qt/painted_widgets.h"

namespace kestrawl::ui::qt {
namespace {

namespace page = testing::page;
using page::Object;

// Fixture for building pages from definitions. The offscreen application is created once for the
// whole suite and outlives every test.
class PageBuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApplication(); }

  // Builds a page of the controls; fails the test when it cannot.
  BuiltPage Build(std::vector<Object> controls, std::vector<forms::Property> page_properties = {}) {
    // Each call builds a fresh 400x300 page. A failed build is reported with EXPECT, not ASSERT,
    // so the test goes on with whatever `BuildPage` left in `built`.
    BuiltPage built;
    std::string error;
    EXPECT_TRUE(BuildPage(page::Page(400, 300, std::move(controls), std::move(page_properties)), context_, &built,
                          &error))
        << error;
    return built;
  }

  // Looks a control up by name and casts it to the widget type W. The two separate checks tell a
  // missing name apart from a wrong class. In either case the function returns null.
  template <typename W>
  static W* Get(const BuiltPage& built, const char* name) {
    QWidget* widget = built.Find(name);
    EXPECT_NE(widget, nullptr) << name;
    W* typed = qobject_cast<W*>(widget);
    EXPECT_NE(typed, nullptr) << name << " is a " << (widget ? widget->metaObject()->className() : "nothing");
    return typed;
  }

  // Default context; the folder test points its `folders` member at a fixed source before
  // building.
  PageContext context_;
};

// Compares every control class with the Qt widget class it must inherit from.
TEST_F(PageBuilderTest, EveryControlClassBecomesAWidgetOfItsKind) {
  const std::map<std::string, const char*> expected = {
      {"TLabel", "QLabel"},           {"TEdit", "QLineEdit"},          {"TMemo", "QPlainTextEdit"},
      {"TButton", "QPushButton"},     {"TRzCheckBox", "QCheckBox"},    {"TRzRadioButton", "QRadioButton"},
      {"TListBox", "QListWidget"},    {"TComboBox", "QComboBox"},      {"TGroupBox", "QGroupBox"},
      {"TPanel", "QFrame"},           {"TBitBtn", "QPushButton"},      {"TSpeedButton", "QToolButton"},
      {"TMaskEdit", "QLineEdit"},     {"TImage", "QLabel"},            {"TShape", "QWidget"},
      {"TBevel", "QWidget"},          {"TStaticText", "QLabel"},       {"TGauge", "QProgressBar"},
      {"TPageControl", "QTabWidget"}, {"TTabSheet", "QWidget"},        {"TRichEdit", "QTextEdit"},
      {"TTrackBar", "QSlider"},       {"TProgressBar", "QProgressBar"}, {"TUpDown", "QSpinBox"},
      {"TAnimate", "QLabel"},         {"TCheckListBox", "QListWidget"}, {"TTreeView", "QTreeWidget"},
      {"THtmlViewer", "QTextBrowser"}, {"TFileListBox", "QListWidget"}, {"TDirectoryListBox", "QListWidget"},
      {"TDriveComboBox", "QComboBox"}, {"TFilterComboBox", "QComboBox"}, {"TPTShellTree", "QTreeWidget"},
      {"TPTShellList", "QListWidget"}, {"TPTShellCombo", "QComboBox"}, {"TFlashFrame", "QLabel"},
      {"TRzFormShape", "QWidget"},    {"TRzBmpButton", "QPushButton"}, {"TVistaGlass", "QWidget"},
      {"TGlowLabel", "QLabel"},       {"TAeroButton", "QPushButton"},  {"TAeroPngImage", "QLabel"},
      {"TAeroBackButton", "QToolButton"}, {"TAeroPngButton", "QPushButton"},
  };
  // Every class of the table has its case here.
  for (const ControlClass& control : ControlClasses()) {
    // Checks the class table against the map, so a class added to `ControlClasses()` without an
    // entry here fails the test.
    EXPECT_TRUE(expected.count(std::string(control.name))) << control.name << " has no case";
  }
  // Builds each class alone on its own page at 5,6 with size 70x40. One failing class is then
  // reported without disturbing the others.
  for (const auto& [class_name, qt_class] : expected) {
    SCOPED_TRACE(class_name);
    const BuiltPage built = Build({page::Placed(class_name, "Control1", 5, 6, 70, 40)});
    QWidget* widget = built.Find("Control1");
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(qt_class)) << widget->metaObject()->className();
    EXPECT_EQ(widget->parentWidget(), built.page.get());
    // The widget keeps the name of its source class in `kClassProperty`, and the test checks it
    // equals the definition's class.
    EXPECT_EQ(widget->property(kClassProperty).toString().toStdString(), class_name);
    // The three label-like classes are exempt from the geometry check. The label test below shows
    // that an auto-sized label grows past the width it was given.
    if (class_name != "TLabel" && class_name != "TStaticText" && class_name != "TGlowLabel") {
      EXPECT_EQ(widget->geometry(), QRect(5, 6, 70, 40));
    }
  }
}

TEST_F(PageBuilderTest, CommonPropertiesApplyToAnyControl) {
  const BuiltPage built = Build({
      page::Placed("TEdit", "Edit1", 1, 2, 3, 4,
                   {{"Enabled", page::Bool(false)}, {"Hint", page::Str("Short|Long text %VAR%")},
                    {"Tag", page::Int(42)}, {"Color", page::Ident("clYellow")}}),
      page::Placed("TButton", "Hidden1", 0, 0, 10, 10, {{"Visible", page::Bool(false)}}),
      page::Placed("TPanel", "Panel1", 0, 0, 10, 10, {{"Color", page::Int(0x00FF0000)}}),
      page::Placed("TButton", "Fonted1", 0, 0, 10, 10,
                   {{"Font.Name", page::Str("DejaVu Serif")}, {"Font.Height", page::Int(-15)},
                    {"Font.Style", page::Set({"fsBold", "fsUnderline"})}, {"Font.Color", page::Ident("clRed")}}),
      page::Placed("TButton", "Points1", 0, 0, 10, 10, {{"Font.Size", page::Int(12)}}),
      page::Placed("TButton", "Own1", 0, 0, 10, 10, {{"ParentFont", page::Bool(false)}}),
  }, {{"Font.Height", page::Int(-20)}, {"Caption", page::Str("Welcome")}, {"Color", page::Ident("clWhite")}});

  QLineEdit* edit = Get<QLineEdit>(built, "Edit1");
  EXPECT_EQ(edit->geometry(), QRect(1, 2, 3, 4));
  EXPECT_FALSE(edit->isEnabled());
  // The tooltip takes only the part of the hint before '|', here "Short". The full hint, including
  // "%VAR%", is kept unchanged in `kHintProperty`.
  EXPECT_EQ(edit->toolTip(), "Short");
  EXPECT_EQ(edit->property(kHintProperty).toString(), "Short|Long text %VAR%");
  EXPECT_EQ(edit->property(kTagProperty).toLongLong(), 42);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 0));

  // Lookup by name ignores letter case: "hidden1" finds the control named "Hidden1".
  EXPECT_TRUE(built.Find("hidden1")->isHidden()) << "names are found in any letter case";
  EXPECT_FALSE(built.Find("Edit1")->isHidden());

  QWidget* panel = built.Find("Panel1");
  EXPECT_TRUE(panel->autoFillBackground());
  // An integer colour is read with red in the low byte. So 0x00FF0000 puts FF in the blue position
  // and gives the colour (0,0,255), not red.
  EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0, 0, 255));

  const QFont fonted = built.Find("Fonted1")->font();
  EXPECT_EQ(fonted.family(), "DejaVu Serif");
  // A negative Font.Height gives a pixel size equal to its absolute value, so -15 gives 15 px.
  EXPECT_EQ(fonted.pixelSize(), 15);
  EXPECT_TRUE(fonted.bold());
  EXPECT_TRUE(fonted.underline());
  EXPECT_FALSE(fonted.italic());
  EXPECT_EQ(built.Find("Fonted1")->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  // Font.Size is in points: 12 × 96 / 72 = 16 px.
  EXPECT_EQ(built.Find("Points1")->font().pixelSize(), 16) << "12 points at 96 dots per inch";
  // Without its own font a control takes the page's; with ParentFont False
  // the default dialog font.
  EXPECT_EQ(built.Find("Hidden1")->font().pixelSize(), 20);
  // Hidden1 sets no font of its own, so it takes the page's Font.Height of -20, giving 20 px. Own1
  // has ParentFont False, so it falls back to the 11 px dialog font instead.
  EXPECT_EQ(built.Find("Own1")->font().pixelSize(), 11);

  // Page-level properties reach the page widget: its client size, Caption as the window title, and
  // Color as the window colour.
  EXPECT_EQ(built.page->size(), QSize(400, 300));
  EXPECT_EQ(built.page->windowTitle(), "Welcome");
  EXPECT_EQ(built.page->palette().color(QPalette::Window), QColor(255, 255, 255));
}

// Encodes a 6x4 image of one colour as PNG bytes in memory. This produces image data for
// Picture.Data without touching disk.
QByteArray PngBytes(QColor color) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(PageBuilderTest, ClassPropertiesSetTheWidgetsState) {
  const QByteArray png = PngBytes(Qt::green);
  const BuiltPage built = Build({
      page::Placed("TLabel", "Label1", 0, 0, 5, 5, {{"Caption", page::Str("&File && folder")}}),
      page::Placed("TLabel", "Wrapped1", 0, 0, 80, 40,
                   {{"Caption", page::Str("long text")}, {"WordWrap", page::Bool(true)},
                    {"Alignment", page::Ident("taRightJustify")}}),
      page::Placed("TEdit", "Edit1", 0, 0, 50, 20,
                   {{"Text", page::Str("abc")}, {"MaxLength", page::Int(8)}, {"ReadOnly", page::Bool(true)},
                    {"PasswordChar", page::Str("*")}}),
      page::Placed("TMemo", "Memo1", 0, 0, 50, 50, {{"Lines.Strings", page::Strings({"one", "two"})}}),
      page::Placed("TRzCheckBox", "Check1", 0, 0, 50, 20, {{"Checked", page::Bool(true)}}),
      page::Placed("TRzCheckBox", "Grayed1", 0, 0, 50, 20, {{"State", page::Ident("cbGrayed")}}),
      page::Placed("TRzRadioButton", "Radio1", 0, 0, 50, 20, {{"Checked", page::Bool(true)}}),
      page::Placed("TListBox", "List1", 0, 0, 50, 50,
                   {{"Items.Strings", page::Strings({"a", "b", "c"})}, {"ItemIndex", page::Int(1)}}),
      page::Placed("TCheckListBox", "Checks1", 0, 0, 50, 50, {{"Items.Strings", page::Strings({"x"})}}),
      page::Placed("TComboBox", "Combo1", 0, 0, 50, 20,
                   {{"Items.Strings", page::Strings({"a", "b"})}, {"ItemIndex", page::Int(1)},
                    {"Style", page::Ident("csDropDownList")}}),
      page::Placed("TComboBox", "Typed1", 0, 0, 50, 20, {{"Text", page::Str("typed")}}),
      page::Placed("TProgressBar", "Bar1", 0, 0, 50, 10,
                   {{"Min", page::Int(10)}, {"Max", page::Int(20)}, {"Position", page::Int(15)}}),
      page::Placed("TProgressBar", "Busy1", 0, 0, 50, 10, {{"Style", page::Ident("pbstMarquee")}}),
      page::Placed("TGauge", "Gauge1", 0, 0, 50, 10, {{"Progress", page::Int(30)}}),
      page::Placed("TTrackBar", "Track1", 0, 0, 50, 20, {{"Max", page::Int(5)}, {"Position", page::Int(9)}}),
      page::Placed("TUpDown", "Spin1", 0, 0, 20, 20, {{"Min", page::Int(1)}, {"Max", page::Int(9)},
                                                       {"Position", page::Int(4)}}),
      page::Placed("TRichEdit", "Rich1", 0, 0, 50, 50, {{"Lines.Strings", page::Strings({"{\\rtf1 plain \\b bold}"})}}),
      page::Placed("TImage", "Image1", 0, 0, 6, 4,
                   {{"Picture.Data", page::Binary("\x09TPngImage" + png.toStdString())}}),
      page::Placed("TSpeedButton", "Speed1", 0, 0, 20, 20,
                   {{"Flat", page::Bool(true)}, {"GroupIndex", page::Int(1)}, {"Down", page::Bool(true)}}),
      page::Placed("TShape", "Shape1", 0, 0, 20, 20,
                   {{"Shape", page::Ident("stCircle")}, {"Brush.Style", page::Ident("bsClear")},
                    {"Pen.Color", page::Ident("clBlue")}}),
      page::Placed("TBevel", "Bevel1", 0, 0, 20, 2, {{"Shape", page::Ident("bsTopLine")},
                                                     {"Style", page::Ident("bsRaised")}}),
  });

  QLabel* label = Get<QLabel>(built, "Label1");
  // A single '&' marks a mnemonic and is dropped, while "&&" shows as one literal '&'. So "&File
  // && folder" reads "File & folder".
  EXPECT_EQ(label->text(), "File & folder");
  EXPECT_GT(label->width(), 5) << "an auto-sized label takes its text's width";
  QLabel* wrapped = Get<QLabel>(built, "Wrapped1");
  EXPECT_TRUE(wrapped->wordWrap());
  // With WordWrap on, the label keeps its given 80x40 size instead of growing to fit its text.
  EXPECT_EQ(wrapped->size(), QSize(80, 40));
  EXPECT_TRUE(wrapped->alignment() & Qt::AlignRight);

  QLineEdit* edit = Get<QLineEdit>(built, "Edit1");
  EXPECT_EQ(edit->text(), "abc");
  EXPECT_EQ(edit->maxLength(), 8);
  EXPECT_TRUE(edit->isReadOnly());
  // Any PasswordChar puts the line edit in Password echo mode.
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // The lines of a memo are joined with '\n'.
  EXPECT_EQ(Get<QPlainTextEdit>(built, "Memo1")->toPlainText(), "one\ntwo");

  EXPECT_TRUE(Get<QCheckBox>(built, "Check1")->isChecked());
  // State cbGrayed gives the partially checked state. Check1, in contrast, only sets Checked.
  EXPECT_EQ(Get<QCheckBox>(built, "Grayed1")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(Get<QRadioButton>(built, "Radio1")->isChecked());

  QListWidget* list = Get<QListWidget>(built, "List1");
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 1);
  // Items of a check list box are created checkable and start unchecked.
  EXPECT_EQ(Get<QListWidget>(built, "Checks1")->item(0)->checkState(), Qt::Unchecked);
  QComboBox* combo = Get<QComboBox>(built, "Combo1");
  // Style csDropDownList gives a combo box that cannot be edited. ItemIndex 1 then selects "b".
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->currentText(), "b");
  // With no Style and no items, the Text property still shows as the current text.
  EXPECT_EQ(Get<QComboBox>(built, "Typed1")->currentText(), "typed");

  QProgressBar* bar = Get<QProgressBar>(built, "Bar1");
  EXPECT_EQ(bar->minimum(), 10);
  EXPECT_EQ(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), 15);
  // Style pbstMarquee must give a maximum of 0, which is the range Qt uses for a busy bar. Min and
  // Max on Bar1 map directly to the bar's range.
  EXPECT_EQ(Get<QProgressBar>(built, "Busy1")->maximum(), 0) << "a marquee bar is busy";
  QProgressBar* gauge = Get<QProgressBar>(built, "Gauge1");
  EXPECT_EQ(gauge->value(), 30);
  EXPECT_TRUE(gauge->isTextVisible());
  // Max 5 with Position 9: the slider holds 5.
  EXPECT_EQ(Get<QSlider>(built, "Track1")->value(), 5) << "a position past the end is clamped";
  EXPECT_EQ(Get<QSpinBox>(built, "Spin1")->value(), 4);

  // The RTF source is converted: the \b run comes out as weighted HTML, and the plain text keeps
  // only "plain bold" with no control words.
  const QString html = Get<QTextEdit>(built, "Rich1")->toHtml();
  EXPECT_TRUE(html.contains("font-weight")) << html.toStdString();
  EXPECT_EQ(Get<QTextEdit>(built, "Rich1")->toPlainText(), "plain bold");

  // Picture.Data starts with a prefix that names the image class, followed by the PNG bytes. The
  // decoded pixel at (2,2) must be the green fill.
  QLabel* image = Get<QLabel>(built, "Image1");
  ASSERT_FALSE(image->pixmap().isNull());
  EXPECT_EQ(image->pixmap().toImage().pixelColor(2, 2), QColor(Qt::green));

  QToolButton* speed = Get<QToolButton>(built, "Speed1");
  // Flat maps to auto-raise. GroupIndex together with Down gives a button that is checked.
  EXPECT_TRUE(speed->autoRaise());
  EXPECT_TRUE(speed->isChecked());

  // The painted widgets expose their drawing state as plain fields, so the test reads them
  // directly. bsClear hides the brush, and clBlue gives a blue pen (0,0,255).
  auto* shape = dynamic_cast<ShapeWidget*>(built.Find("Shape1"));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->kind, ShapeWidget::Kind::kCircle);
  EXPECT_FALSE(shape->brush_visible);
  EXPECT_EQ(shape->pen_color, QColor(0, 0, 255));
  auto* bevel = dynamic_cast<BevelWidget*>(built.Find("Bevel1"));
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->kind, BevelWidget::Kind::kTopLine);
  EXPECT_TRUE(bevel->raised);
}

TEST_F(PageBuilderTest, ChildrenArePlacedInsideTheirParents) {
  const BuiltPage built = Build({
      page::Placed("TPageControl", "Pages1", 10, 10, 300, 200, {{"ActivePage", page::Ident("Sheet2")}},
                   {
                       page::Control("TTabSheet", "Sheet1", {{"Caption", page::Str("General")}},
                                     {page::Placed("TEdit", "InSheet1", 4, 5, 60, 20)}),
                       page::Control("TTabSheet", "Sheet2", {{"Caption", page::Str("Advanced")}}),
                   }),
      page::Placed("TGroupBox", "Group1", 0, 220, 200, 70, {{"Caption", page::Str("Options")}},
                   {page::Placed("TRzRadioButton", "InGroup1", 8, 16, 90, 17)}),
      page::Placed("TPanel", "Frame1", 320, 0, 80, 300, {},
                   {page::Placed("TPanel", "Top1", 0, 0, 10, 30, {{"Align", page::Ident("alTop")}}),
                    page::Placed("TPanel", "Rest1", 0, 0, 10, 10, {{"Align", page::Ident("alClient")}})}),
  });
  QTabWidget* tabs = Get<QTabWidget>(built, "Pages1");
  // Tab sheets become tabs in definition order, with their captions as tab texts. ActivePage names
  // the sheet that is shown.
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Advanced");
  EXPECT_EQ(tabs->currentWidget(), built.Find("Sheet2"));
  // A child's geometry is relative to its parent widget. InSheet1 sits at 4,5 inside Sheet1, not
  // inside the page.
  EXPECT_EQ(built.Find("InSheet1")->parentWidget(), built.Find("Sheet1"));
  EXPECT_EQ(built.Find("InSheet1")->geometry(), QRect(4, 5, 60, 20));
  EXPECT_EQ(Get<QGroupBox>(built, "Group1")->title(), "Options");
  EXPECT_EQ(built.Find("InGroup1")->parentWidget(), built.Find("Group1"));

  // Aligned children share the frame's inside (its 1-pixel bevel excluded).
  const QRect inside = built.Find("Frame1")->contentsRect();
  // With the frame at 80x300 and a 1-pixel bevel, the inside is (1,1,78,298). alTop gives Top1 the
  // rect (1,1,78,30), ignoring its own width of 10. alClient then gives Rest1 what remains:
  // (1,31,78,268).
  EXPECT_EQ(built.Find("Top1")->geometry(), QRect(inside.left(), inside.top(), inside.width(), 30));
  EXPECT_EQ(built.Find("Rest1")->geometry(),
            QRect(inside.left(), inside.top() + 30, inside.width(), inside.height() - 30));

  // `built.controls` lists the controls depth first: each parent before its children, and siblings
  // in definition order.
  std::vector<std::string> order;
  for (const BuiltControl& control : built.controls) order.push_back(control.name);
  EXPECT_EQ(order, (std::vector<std::string>{"Pages1", "Sheet1", "InSheet1", "Sheet2", "Group1", "InGroup1",
                                             "Frame1", "Top1", "Rest1"}));
}

TEST_F(PageBuilderTest, SkipsTheDesignerAndNonVisualComponentsAndRefusesUnknownClasses) {
  const BuiltPage built = Build({
      page::Control("TSomethingOfTheDesigner", "cmpFormDesigner", {}),
      page::Control("TTimer", "Timer1", {{"Interval", page::Int(100)}}),
      page::Control("TOpenDialog", "Open1", {}),
      page::Placed("TButton", "Button1", 0, 0, 10, 10),
  });
  // The designer object, the timer and the open dialog are skipped without an error. They are
  // neither listed in `controls` nor found by name.
  ASSERT_EQ(built.controls.size(), 1u);
  EXPECT_EQ(built.controls[0].name, "Button1");
  EXPECT_EQ(built.Find("Timer1"), nullptr);

  BuiltPage refused;
  std::string error;
  // The unknown class sits one level down, inside a panel, so the check must reach nested
  // controls.
  const Object bad = page::Page(100, 100, {page::Placed("TPanel", "Panel1", 0, 0, 9, 9, {},
                                                        {page::Placed("TMarquee", "Marquee1", 0, 0, 1, 1)})});
  // A refused page leaves nothing behind: the error names the class and its control, the page
  // pointer stays null and the control list stays empty.
  EXPECT_FALSE(BuildPage(bad, context_, &refused, &error));
  EXPECT_EQ(error, "unknown control class TMarquee (Marquee1)");
  EXPECT_EQ(refused.page, nullptr);
  EXPECT_TRUE(refused.controls.empty());
}

// A machine with C: and D:; C:\ holds two folders and two files.
class FixedFolders : public FolderSource {
 public:
  // Records every folder asked for, known or not. It returns false for any folder other than "C:\"
  // and "D:\". Each item pairs a name with whether it is a folder.
  bool List(const std::string& folder, std::vector<FolderItem>* items) override {
    listed.insert(folder);
    if (folder == "C:\\") {
      *items = {{"Program Files", true}, {"Windows", true}, {"boot.ini", false}, {"readme.txt", false}};
      return true;
    }
    if (folder == "D:\\") {
      *items = {{"Data", true}};
      return true;
    }
    return false;
  }
  // One letter per drive, so this machine has two drives.
  std::string Drives() override { return "CD"; }
  std::set<std::string> listed;
};

// Exercises each folder control against FixedFolders, whose answers are fixed, so the expected
// lists are exact.
TEST_F(PageBuilderTest, FolderControlsListTheMachineThroughTheFolderSource) {
  FixedFolders folders;
  context_.folders = &folders;
  const BuiltPage built = Build({
      page::Placed("TFileListBox", "Files1", 0, 0, 50, 50, {{"Mask", page::Str("*.txt;*.ini")}}),
      page::Placed("TFileListBox", "TextFiles1", 0, 0, 50, 50, {{"Mask", page::Str("*.txt")}}),
      page::Placed("TDirectoryListBox", "Dirs1", 0, 0, 50, 50),
      page::Placed("TDriveComboBox", "Drives1", 0, 0, 50, 20),
      page::Placed("TFilterComboBox", "Filter1", 0, 0, 50, 20,
                   {{"Filter", page::Str("Text files (*.txt)|*.txt|All files (*.*)|*.*")}}),
      page::Placed("TPTShellTree", "Tree1", 0, 0, 50, 50),
      page::Placed("TPTShellList", "Shell1", 0, 0, 50, 50),
      page::Placed("TPTShellCombo", "ShellCombo1", 0, 0, 50, 20),
      page::Placed("TFileListBox", "Nowhere1", 0, 0, 50, 50, {{"Directory", page::Str("Q:\\gone")}}),
  });
  auto texts = [](QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
  };
  EXPECT_EQ(texts(Get<QListWidget>(built, "Files1")), (std::vector<std::string>{"boot.ini", "readme.txt"}));
  EXPECT_EQ(texts(Get<QListWidget>(built, "TextFiles1")), (std::vector<std::string>{"readme.txt"}));
  // With no Directory set, the list shows "C:\" followed by its subfolders, each indented by two
  // spaces.
  EXPECT_EQ(texts(Get<QListWidget>(built, "Dirs1")),
            (std::vector<std::string>{"C:\\", "  Program Files", "  Windows"}));
  QComboBox* drives = Get<QComboBox>(built, "Drives1");
  ASSERT_EQ(drives->count(), 2);
  // Drive items are written in lower case with a colon: 'D' becomes "d:".
  EXPECT_EQ(drives->itemText(1), "d:");
  QComboBox* filter = Get<QComboBox>(built, "Filter1");
  ASSERT_EQ(filter->count(), 2);
  // The filter string alternates description and pattern separated by '|'. Four parts give two
  // entries, each showing its description.
  EXPECT_EQ(filter->itemText(0), "Text files (*.txt)");
  QTreeWidget* tree = Get<QTreeWidget>(built, "Tree1");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Data");
  // The shell list shows folders before files, in the order the source returned them.
  EXPECT_EQ(texts(Get<QListWidget>(built, "Shell1")),
            (std::vector<std::string>{"Program Files", "Windows", "boot.ini", "readme.txt"}));
  EXPECT_EQ(Get<QComboBox>(built, "ShellCombo1")->itemText(0), "C:\\");
  // The source cannot list "Q:\gone", so the list is empty. The next line confirms the folder was
  // still requested.
  EXPECT_EQ(Get<QListWidget>(built, "Nowhere1")->count(), 0);
  EXPECT_TRUE(folders.listed.count("Q:\\gone"));
}

}  // namespace
}  // namespace kestrawl::ui::qt
