// The language window in Qt: a fixed dialog with an icon, the question, a
// drop-down list of the setup's languages and OK and Cancel.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <optional>

#include "ui/language_window.h"

namespace kestrawl::ui::qt {

// Object names of the window and its widgets (the UI driver finds them).
inline constexpr char kLanguageWindowName[] = "TSetLanguage";
inline constexpr char kLanguageListName[] = "LangCombo";
inline constexpr char kLanguageOkName[] = "OKBtn";
inline constexpr char kLanguageCancelName[] = "CancelBtn";
inline constexpr char kLanguageIconName[] = "Image1";

// The window filled from `choice` (not shown): client area 241 x 127, the
// pre-selected language in the list, OK the default button and Cancel (or
// Escape, or the close button) rejecting it.
class LanguageDialog : public QDialog {
 public:
  explicit LanguageDialog(const LanguageChoice& choice, QWidget* parent = nullptr);

  QComboBox* list() const { return list_; }
  QLabel* icon() const { return icon_; }
  QLabel* label() const { return label_; }
  QPushButton* ok() const { return ok_; }
  QPushButton* cancel() const { return cancel_; }
  // The chosen index once the window was accepted; nullopt otherwise.
  std::optional<size_t> Chosen() const;

 private:
  QComboBox* list_;
  QLabel* icon_;
  QLabel* label_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class QtLanguageWindow : public LanguageWindow {
 public:
  // Modal and centred on the screen; the UI driver (KESTRAWL_TEST_UI_DRIVER)
  // plays its steps once it waits.
  std::optional<size_t> Choose(const LanguageChoice& choice) override;
};

}  // namespace kestrawl::ui::qt
