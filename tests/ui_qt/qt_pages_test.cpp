// Wizard pages in real Qt widgets (offscreen), driven as a user would: the
// widgets show what preparation put in the page model, typing and clicking
// reach the variables through the page binding, rules enable and disable
// widgets, and a modal page returns when a role button ends it.
#include "ui/qt/qt_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTextBrowser>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"
#include "support/page_objects.h"
#include "ui_qt/offscreen_application.h"
#include "support/test_support.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/wizard/page_binding.h"

namespace kestrawl::ui::qt {
namespace {

namespace page = testing::page;

forms::Object DestinationPage() {
  return page::Page(400, 200,
                    {page::Placed("TEdit", "Folder", 10, 10, 300, 22, {{"Tag", page::Int(2)}, {"Hint", page::Str("TARGETDIR")}}),
                     page::Placed("TRzCheckBox", "Accept", 10, 40, 200, 20,
                                  {{"Caption", page::Str("I agree")}, {"Hint", page::Str("ACCEPTED")}}),
                     page::Placed("TButton", "Next", 230, 160, 75, 25,
                                  {{"Caption", page::Str("Next")}, {"Tag", page::Int(1)}}),
                     page::Placed("TButton", "Cancel", 310, 160, 75, 25,
                                  {{"Caption", page::Str("Cancel")}, {"Tag", page::Int(3)}})},
                    {{"Caption", page::Str("$TITLE$ Setup")}});
}

class QtPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenApplication(); }

  void SetUp() override {
    std::string error;
    std::unique_ptr<Toolkit> application = CreateQtToolkit(&error);
    ASSERT_TRUE(application) << error;
    toolkit_ = CreateQtPageToolkit(std::move(application));
    variables_.DeclareVariable("TITLE", "Orbit", "test");
    variables_.DeclareVariable("TARGETDIR", "C:\\Orbit\\", "test");
    page_ = wizard::Page::FromDefinition(DestinationPage(), "destination.dfm");
    page_->rules = {"IF (Accept.Checked <> True)  THEN  Next.Enabled := False;",
                    "IF (Accept.Checked = True)  THEN  Next.Enabled := True;"};
    ASSERT_NE(view_ = toolkit_->Build(*page_, binding_, &error), nullptr) << error;
    page_->SetView(view_);
    binding_.Prepare(*page_);
  }

  // Finds a widget by object name among the children of every top-level window, since the test
  // does not hold the page window itself; gives the first match, or nullptr when no window has
  // one.
  template <typename W>
  W* Widget(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (W* w : top->findChildren<W*>(QString::fromLatin1(name))) return w;
    return nullptr;
  }

  // Members are built in declaration order: the machine's folder lives in dir_, the context uses
  // the machine's files and the binding uses the context, so reordering these lines would use
  // members not yet built.
  testing::TempDir dir_;
  std::unique_ptr<platform::sim::SimMachine> machine_ = platform::sim::SimMachine::Open(dir_ / "machine", {"setup"});
  script::VariableStore variables_;
  script::ComponentStore components_;
  wizard::BindingContext context_{variables_, components_, machine_->Files(), "C:\\Support\\"};
  wizard::PageBinding binding_{context_};
  std::unique_ptr<wizard::PageToolkit> toolkit_;
  std::unique_ptr<wizard::Page> page_;
  wizard::PageView* view_ = nullptr;
};

TEST_F(QtPagesTest, TypingAndClickingReachTheVariablesAndNextEndsThePage) {
  auto* folder = Widget<QLineEdit>("Folder");
  auto* accept = Widget<QCheckBox>("Accept");
  auto* next = Widget<QPushButton>("Next");
  ASSERT_TRUE(folder && accept && next);
  EXPECT_EQ(folder->text().toStdString(), "C:\\Orbit\\");
  EXPECT_FALSE(next->isEnabled());  // the rule holds Next back

  toolkit_->Show(*page_, false);  // on screen, not waiting yet
  folder->clear();
  QTest::keyClicks(folder, "D:\\Apps\\");
  // Each key typed goes through the binding at once, so the variable already holds the new path
  // while the page is still open.
  EXPECT_EQ(variables_.GetVariable("TARGETDIR"), "D:\\Apps\\");
  QTest::mouseClick(accept, Qt::LeftButton, {}, QPoint(6, accept->height() / 2));  // on the box
  EXPECT_EQ(variables_.GetVariable("ACCEPTED"), "TRUE");
  // Ticking the box makes the second rule true, which enables Next.
  EXPECT_TRUE(next->isEnabled());

  // Shown modally, the page waits until its Next button is clicked.
  QTimer::singleShot(0, next, [next] { QTest::mouseClick(next, Qt::LeftButton); });
  // The single shot queued above fires inside this modal wait, so the click lands while Show is
  // blocked; Next ends the page with result code 6.
  toolkit_->Show(*page_, true);
  EXPECT_EQ(page_->result_code, 6);
  // The page window still exists after the modal show returns, so it still has a handle until
  // Hide.
  EXPECT_NE(toolkit_->WindowHandle(*page_), 0u);
  toolkit_->Hide(*page_);
}

TEST_F(QtPagesTest, ClosingTheWindowAsksAndCancelsOnYes) {
  struct Case {
    QMessageBox::StandardButton answer;
    int code;
  } cases[] = {{QMessageBox::No, -1}, {QMessageBox::Yes, 2}};
  toolkit_->Show(*page_, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    page_->result_code = -1;
    // The question is a modal box: answer it as soon as it is up.
    QTimer::singleShot(50, [answer = c.answer] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(answer)->click();
    });
    QWidget* window = nullptr;
    // The page window is found among the top-level windows by its object name, Page1.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("Page1")) window = top;
    ASSERT_NE(window, nullptr);
    window->close();
    EXPECT_EQ(page_->result_code, c.code);
    EXPECT_TRUE(window->isVisible());  // the page, not the close button, ends the window
  }
  // After the Yes answer the wizard's cancel variable reads TRUE.
  EXPECT_EQ(variables_.GetVariable("VELK_IsCancelled"), "TRUE");
}

// The simulated machine's files, as the engine gives them to the pages.
class MachineFiles : public FolderSource {
 public:
  explicit MachineFiles(platform::FileSystem& files) : files_(files) {}
  bool List(const std::string&, std::vector<FolderItem>*) override { return false; }
  std::string Drives() override { return "C"; }
  bool ReadFile(const std::string& path, std::string* data) override {
    return files_.ReadWholeFile(path, data) == platform::err::kSuccess;
  }

 private:
  platform::FileSystem& files_;
};

// EXPECT is used rather than ASSERT because ASSERT cannot return from a function that returns a
// value; the toolkit gets machine_files by address, so callers declare it before the toolkit to
// have it outlive the toolkit.
std::unique_ptr<wizard::PageToolkit> ToolkitOnMachine(MachineFiles& machine_files) {
  std::string error;
  std::unique_ptr<Toolkit> application = CreateQtToolkit(&error);
  EXPECT_TRUE(application) << error;
  std::unique_ptr<wizard::PageToolkit> toolkit = CreateQtPageToolkit(std::move(application));
  toolkit->SetFolders(&machine_files);
  return toolkit;
}

TEST_F(QtPagesTest, TheHtmlPageAndPicturesComeFromTheMachine) {
  platform::FileSystem& files = machine_->Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Support"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\Support\\index.htm", "<html><body><p>Release notes of Orbit</p></body></html>"),
            0u);
  // An 8 by 6 PNG is encoded in memory and written to the machine, so the picture can reach the
  // page only through the machine's files.
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  ASSERT_EQ(files.WriteWholeFile("C:\\Support\\logo.png", png.toStdString()), 0u);
  variables_.DeclareVariable("LOGO", "C:\\Support\\logo.png", "test");

  MachineFiles machine_files(files);
  std::unique_ptr<wizard::PageToolkit> toolkit = ToolkitOnMachine(machine_files);
  std::string error;
  auto page = wizard::Page::FromDefinition(
      page::Page(400, 200,
                 {page::Placed("THtmlViewer", "Notes", 10, 10, 300, 120, {{"Tag", page::Int(1)}}),
                  page::Placed("TImage", "Logo", 320, 10, 40, 40)}),
      "notes.dfm");
  page->SetView(toolkit->Build(*page, binding_, &error));
  ASSERT_NE(page->view(), nullptr) << error;
  binding_.Prepare(*page);

  auto* notes = Widget<QTextBrowser>("Notes");
  auto* logo = Widget<QLabel>("Logo");
  ASSERT_TRUE(notes && logo);
  // The viewer shows index.htm from C:\Support\, the support folder given to the binding context,
  // and its plain text carries none of the markup.
  EXPECT_EQ(notes->toPlainText().toStdString(), "Release notes of Orbit");
  EXPECT_EQ(logo->pixmap().size(), QSize(8, 6));
}

TEST_F(QtPagesTest, HtmlLinksAndMetaRefreshReachTheWizard) {
  platform::FileSystem& files = machine_->Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Support"), 0u);
  // A refresh after 0 seconds pointing at news.htm, which the viewer must follow once events are
  // processed.
  ASSERT_EQ(files.WriteWholeFile("C:\\Support\\index.htm",
                                 "<meta http-equiv=\"refresh\" content=\"0; url=news.htm\"><p>Please wait</p>"),
            0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\Support\\news.htm", "<title>News</title><p>What is new</p>"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\Support\\more.htm", "<p>More to read</p>"), 0u);
  std::vector<HotSpot> opened;
  context_.open_hot_spot = [&](const HotSpot& spot) { opened.push_back(spot); };

  MachineFiles machine_files(files);
  std::unique_ptr<wizard::PageToolkit> toolkit = ToolkitOnMachine(machine_files);
  std::string error;
  auto page = wizard::Page::FromDefinition(
      page::Page(400, 200, {page::Placed("THtmlViewer", "Help", 10, 10, 300, 120, {{"Tag", page::Int(1)}})},
                 {{"Caption", page::Str("Help")}}),
      "help.dfm");
  page->SetView(toolkit->Build(*page, binding_, &error));
  ASSERT_NE(page->view(), nullptr) << error;
  binding_.Prepare(*page);
  auto* help = Widget<QTextBrowser>("Help");
  ASSERT_NE(help, nullptr);
  // Right after preparation the refresh has not run yet, so the first page is still shown.
  EXPECT_EQ(help->toPlainText().toStdString(), "Please wait");

  // The refresh waits for the event loop, then loads its target and
  // takes its title.
  QTest::qWait(50);
  EXPECT_EQ(help->toPlainText().toStdString(), "What is new");
  // The form caption, Help at first, becomes the title of the page the refresh loaded.
  EXPECT_EQ(page->form().Get("Caption"), "News");

  // A program link goes to the wizard; a page link is followed in the viewer.
  emit help->anchorClicked(QUrl(QStringLiteral("tools/check.exe")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].target, "C:\\Support\\tools\\check.exe");
  // A link to an .htm page is loaded in the viewer and never reaches open_hot_spot, so opened
  // still holds one spot.
  emit help->anchorClicked(QUrl(QStringLiteral("more.htm")));
  EXPECT_EQ(help->toPlainText().toStdString(), "More to read");
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace kestrawl::ui::qt
