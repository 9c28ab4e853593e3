// How the engine shows its wizard pages. The wizard user interface provides
// the windows; without one (silent runs, tests, the console stand-in) every
// page ends at once as if its Next button had been pressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrawl::ui {

// Result codes of a page.
namespace page_result {
inline constexpr int kNotModal = 0;
inline constexpr int kFinished = 1;
inline constexpr int kCancel = 2;
inline constexpr int kNext = 6;
inline constexpr int kBack = 7;
inline constexpr int kCustom = 12;
// The page could not be loaded: the command does as if its condition had
// skipped it.
inline constexpr int kSkipped = -2;
}  // namespace page_result

class PageHost {
 public:
  virtual ~PageHost() = default;
  // Shows the page of the "Display Dialog" command with this index; returns
  // its result code, and for kCustom the button's name in *custom.
  virtual int ShowPage(size_t command_index, const std::string& definition, bool modal, std::string* custom) = 0;
  virtual void HidePage() = 0;
  // The window handle of the non-modal page on screen; 0 when there is none.
  virtual uint64_t WindowHandle() const { return 0; }
  // True while a non-modal page stays on screen as the script goes on.
  virtual bool NonModalPageOnScreen() const { return false; }
  // The page on screen shows this progress (ranges already fit 31 bits).
  virtual void RefreshProgress(const std::string& text, int64_t min, int64_t max, int64_t position) {
    (void)text, (void)min, (void)max, (void)position;
  }
  // Handles the windows' pending events (painting, clicks) while the engine
  // is busy.
  virtual void ProcessEvents() {}
};

}  // namespace kestrawl::ui
