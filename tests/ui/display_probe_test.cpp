// Which platform the toolkit starts on, from the environment and which
// display servers answer; and the real probe against real sockets.
#include "ui/display_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "support/test_support.h"

namespace kestrawl::ui {
namespace {

// Answers for the displays and sockets it was given.
class FakeProbe : public DisplayProbe {
 public:
  std::set<std::string> answering;
  bool XDisplayAnswers(const std::string& display) override { return answering.count(display) > 0; }
  bool WaylandAnswers(const std::string& socket_path) override { return answering.count(socket_path) > 0; }
};

TEST(DisplayProbeTest, ChoosesAPlatformOrSaysWhyThereIsNoDisplay) {
  struct Case {
    const char* what;
    DisplayEnvironment environment;
    std::set<std::string> answering;
    std::string platform;  // empty: no display
    std::string error_part;
  };
  const Case cases[] = {
      {"offscreen needs nothing", {"offscreen", "", "", ""}, {}, "offscreen", ""},
      {"offscreen keeps its options", {"offscreen:fontengine=freetype", "", "", ""}, {}, "offscreen:fontengine=freetype", ""},
      {"nothing set", {"", "", "", ""}, {}, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"an answering X display", {"", ":0", "", ""}, {":0"}, "xcb", ""},
      {"X is preferred to Wayland", {"", ":0", "wayland-0", "/run/user/1"}, {":0", "/run/user/1/wayland-0"}, "xcb", ""},
      {"Wayland when X does not answer", {"", ":9", "wayland-0", "/run/user/1"}, {"/run/user/1/wayland-0"},
       "wayland", ""},
      {"an absolute Wayland socket", {"", "", "/tmp/w.sock", ""}, {"/tmp/w.sock"}, "wayland", ""},
      {"a silent X display", {"", ":7", "", ""}, {}, "", "the X display :7 (DISPLAY) does not answer"},
      {"both silent", {"", ":7", "wayland-1", "/run/user/1"}, {}, "",
       "the X display :7 (DISPLAY) does not answer, and the Wayland display wayland-1"},
      {"xcb asked for without DISPLAY", {"xcb", "", "wayland-0", "/r"}, {"/r/wayland-0"}, "",
       "QT_QPA_PLATFORM=xcb needs DISPLAY, which is not set"},
      {"wayland asked for", {"wayland", ":0", "wayland-0", "/r"}, {":0", "/r/wayland-0"}, "wayland", ""},
      {"another platform is taken as chosen", {"vnc", "", "", ""}, {}, "vnc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbe probe;
    probe.answering = c.answering;
    std::string error;
    EXPECT_EQ(ChooseDisplayPlatform(c.environment, probe, &error), c.platform);
    if (c.platform.empty()) {
      EXPECT_NE(error.find("no display to show the setup's pages on"), std::string::npos) << error;
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

TEST(DisplayProbeTest, SocketProbeConnectsToListeningSocketsOnly) {
  testing::TempDir dir;
  const std::string path = dir / "wayland-test";
  SocketDisplayProbe probe;
  EXPECT_FALSE(probe.WaylandAnswers(path));

  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  EXPECT_TRUE(probe.WaylandAnswers(path));
  close(listener);

  for (const char* display : {"", "nonsense", ":", ":x", ":123456", "unix:99999"}) {
    SCOPED_TRACE(display);
    EXPECT_FALSE(probe.XDisplayAnswers(display));
  }
}

}  // namespace
}  // namespace kestrawl::ui
