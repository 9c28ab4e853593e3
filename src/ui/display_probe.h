// Whether the toolkit has a display to show pages on, decided before it
// starts: a toolkit started without one ends the process (or waits for a
// connection) instead of reporting an error.
//
// The rule: QT_QPA_PLATFORM=offscreen draws without a display and is always
// fine. Otherwise an X display (DISPLAY) or a Wayland compositor
// (WAYLAND_DISPLAY) must answer on its socket; X is preferred when both are
// set. QT_QPA_PLATFORM=xcb or =wayland asks for that one alone; any other
// platform it names is taken as chosen.
#pragma once

#include <string>

namespace kestrawl::ui {

// The environment variables the decision reads (empty when unset).
struct DisplayEnvironment {
  std::string qpa_platform;     // QT_QPA_PLATFORM
  std::string x_display;        // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string runtime_dir;      // XDG_RUNTIME_DIR, where Wayland sockets live
};
DisplayEnvironment DisplayEnvironmentOfProcess();

// Whether a display server answers. The real one connects to the sockets
// with a short time limit and, for X, checks that an X server greets the
// connection; tests pass a fake.
class DisplayProbe {
 public:
  virtual ~DisplayProbe() = default;
  virtual bool XDisplayAnswers(const std::string& display) = 0;      // ":0", "host:1.0"
  virtual bool WaylandAnswers(const std::string& socket_path) = 0;  // full path
};
class SocketDisplayProbe : public DisplayProbe {
 public:
  bool XDisplayAnswers(const std::string& display) override;
  bool WaylandAnswers(const std::string& socket_path) override;
};

// The platform to start the toolkit on ("offscreen", "xcb", "wayland" or the
// value of QT_QPA_PLATFORM as given), or empty with *error saying why there
// is no display.
std::string ChooseDisplayPlatform(const DisplayEnvironment& environment, DisplayProbe& probe, std::string* error);

}  // namespace kestrawl::ui
