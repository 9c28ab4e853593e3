// What shows a run's pages: the Qt backend (in the user interface module),
// an answer file's player, or a test's double.
#pragma once

#include <cstdint>
#include <string>

#include "ui/folder_source.h"
#include "ui/language_window.h"
#include "ui/message_host.h"
#include "ui/tray_host.h"
#include "ui/wizard/page.h"
#include "ui/wizard/page_view.h"

namespace kestrawl::ui::wizard {

// The page transition the script asks for, from its variables as text
// (FX, FXTIME, FXGROUND, WIZARD; ui/page_transition.h reads them).
struct PageTransition {
  std::string fx;
  std::string fx_time;
  std::string fx_ground;
  std::string wizard;
};

class PageToolkit {
 public:
  virtual ~PageToolkit() = default;
  // Makes the page's window (hidden); its view reports the user's actions to
  // `events`. Null, with the reason in *error, when the page cannot be made.
  virtual PageView* Build(Page& page, PageEvents& events, std::string* error) = 0;
  // Shows the page. Modal: returns once page.result_code is no longer -1.
  virtual void Show(Page& page, bool modal) = 0;
  virtual void Hide(Page& page) = 0;
  // The page window's handle as scripts see it (WINDOWHANDLE).
  virtual uint64_t WindowHandle(const Page& page) = 0;
  // What the folder picker and the file and folder controls list (the
  // machine's folders); before the first Build. A toolkit without windows
  // needs none.
  virtual void SetFolders(FolderSource* folders) { (void)folders; }
  // Handles pending window events; a toolkit without windows has none.
  virtual void ProcessEvents() {}
  // Opens a mail or web link with the desktop's default program; a toolkit
  // without a desktop leaves it.
  virtual void OpenLink(const std::string& link) { (void)link; }
  // The host that shows the run's message boxes with this toolkit (owned by
  // it, over the page on screen); null leaves them to the engine's own.
  virtual MessageHost* Messages() { return nullptr; }
  // The tray icon and the hiding of the pages into the tray; a toolkit
  // without windows has none.
  virtual TrayHost* Tray() { return nullptr; }
  // The transition for the next Show, from the page shown before to the
  // new one; the wizard sets it before each Show. A toolkit that draws
  // effects also hides the previous page transparent first when it asks for
  // one (so hiding does not flash); others leave it.
  virtual void SetTransition(const PageTransition& transition) { (void)transition; }
  // The language window shown before the first command (owned by the
  // toolkit); null for a toolkit that cannot show it, and the run then
  // takes the pre-selected language.
  virtual LanguageWindow* Language() { return nullptr; }
};

}  // namespace kestrawl::ui::wizard
