/*
 * Builds the language chooser with hand-placed pixel geometry in an 11-pixel font. The constructor
 * fills the widgets from the LanguageChoice and wires OK to accept and Cancel to reject. Chosen
 * reads the list only after exec has returned. QtLanguageWindow::Choose creates the dialog,
 * centres it, lets a UI driver act once the event loop runs, and returns the selection.
 */
#include "ui/qt/language_window_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "ui/qt/ui_driver.h"

namespace kestrawl::ui::qt {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Tahoma at 8 points (11 pixels at 96 dots per inch); the platform's font
// at that size where Tahoma is not installed.
QFont WindowFont() {
  QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QFont(QStringLiteral("Tahoma"))
                                                                    : QApplication::font();
  // A pixel size rather than a point size keeps the text at 11 pixels whatever the screen's
  // logical DPI, matching the fixed geometry below.
  font.setPixelSize(11);
  return font;
}

}  // namespace

LanguageDialog::LanguageDialog(const LanguageChoice& choice, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      list_(new QComboBox(this)),
      icon_(new QLabel(this)),
      label_(new QLabel(this)),
      ok_(new QPushButton(this)),
      cancel_(new QPushButton(this)) {
  setObjectName(QLatin1String(kLanguageWindowName));
  setFont(WindowFont());
  // A fixed size means the hand-placed geometry below cannot be stretched.
  setFixedSize(241, 127);
  setWindowTitle(Q(choice.caption));

  // The newer question icon, or the older information icon.
  const QStyle::StandardPixmap standard =
      choice.modern_icon ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
  icon_->setObjectName(QLatin1String(kLanguageIconName));
  icon_->setGeometry(8, 8, 32, 32);
  icon_->setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(32, 32));

  label_->setObjectName(QStringLiteral("Label1"));
  label_->setGeometry(52, 8, 181, 42);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setText(Q(choice.text));

  list_->setObjectName(QLatin1String(kLanguageListName));
  list_->setGeometry(52, 56, 181, 21);
  list_->setEditable(false);
  for (const std::string& language : choice.languages) list_->addItem(Q(language));
  // An out-of-range pre-selection leaves the combo box at its default, which is the first language
  // when there is one.
  if (choice.preselected < choice.languages.size()) list_->setCurrentIndex(static_cast<int>(choice.preselected));

  ok_->setObjectName(QLatin1String(kLanguageOkName));
  ok_->setGeometry(77, 92, 75, 25);
  ok_->setText(Q(choice.ok));  // "&OK": the & marks the mnemonic as in Qt
  // As the default button, OK is pressed by Enter wherever focus is.
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  cancel_->setObjectName(QLatin1String(kLanguageCancelName));
  cancel_->setGeometry(158, 92, 75, 25);
  cancel_->setText(Q(choice.cancel));
  // Not auto-default, so giving Cancel focus does not take Enter away from OK.
  cancel_->setAutoDefault(false);
  // Escape and the close button reject the dialog as Cancel does.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Focus starts in the list, so arrow keys change the language at once.
  list_->setFocus();
}

std::optional<size_t> LanguageDialog::Chosen() const {
  // nullopt after Cancel, Escape or the close button, and when an empty list leaves the current
  // index at -1.
  if (result() != QDialog::Accepted || list_->currentIndex() < 0) return std::nullopt;
  return static_cast<size_t>(list_->currentIndex());
}

std::optional<size_t> QtLanguageWindow::Choose(const LanguageChoice& choice) {
  LanguageDialog dialog(choice);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  if (UiDriver* driver = UiDriver::FromEnvironment())
    QTimer::singleShot(0, &dialog, [driver, &dialog] { driver->PlayLanguage(&dialog); });
  dialog.exec();
  return dialog.Chosen();
}

}  // namespace kestrawl::ui::qt
