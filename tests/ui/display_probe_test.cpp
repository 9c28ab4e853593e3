// Which platform the toolkit starts on, from the environment and which
// display servers answer; and the real probe against real sockets.
#include "ui/display_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace kestrawl::ui {
namespace {

// Answers for the displays and sockets it was given.
class FakeProbe : public DisplayProbe {
 public:
  // Holds X entries as DISPLAY strings and Wayland entries as full socket paths; the cases below
  // join a relative Wayland name to the fourth environment field, so "wayland-0" under
  // "/run/user/1" is looked up as "/run/user/1/wayland-0".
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
    // Checked only when no platform is chosen; it is a substring of the full message.
    std::string error_part;
  };
  // X wins when both X and Wayland answer; an explicit "wayland" wins over an answering X; "xcb"
  // asked for without DISPLAY fails even though Wayland answers; an unknown name such as "vnc" and
  // anything after "offscreen:" are passed on unprobed.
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
      // Every refusal starts with the same lead sentence, and the per-case reason is added to it.
      EXPECT_NE(error.find("no display to show the setup's pages on"), std::string::npos) << error;
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

TEST(DisplayProbeTest, SocketProbeConnectsToListeningSocketsOnly) {
  testing::TempDir dir;
  const std::string path = dir / "wayland-test";
  SocketDisplayProbe probe;
  // Nothing is bound at the path yet, so the connect fails and the probe must answer false.
  EXPECT_FALSE(probe.WaylandAnswers(path));

  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and at most size - 1 bytes are copied, so sun_path stays NUL-terminated
  // even for a long temporary path.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // For Wayland, a socket that accepts connections is enough; X is held to more below.
  EXPECT_TRUE(probe.WaylandAnswers(path));
  close(listener);

  // Malformed display strings and numbers with nothing listening must all give false rather than
  // an error or a hang.
  for (const char* display : {"", "nonsense", ":", ":x", ":123456", "unix:99999"}) {
    SCOPED_TRACE(display);
    EXPECT_FALSE(probe.XDisplayAnswers(display));
  }
}

// Accepts one connection on a listening socket; with `greet` it answers the
// connection setup the way an X server does, otherwise it says nothing.
class FakeXServer {
 public:
  // The accepting thread is started in the constructor, so the listener must already be listening
  // when the server is made.
  FakeXServer(int listener, bool greet) : listener_(listener) {
    thread_ = std::thread([this, greet] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      unsigned char setup[12];
      // MSG_WAITALL waits for all 12 bytes of the client's setup; only then is the 8-byte reply in
      // success sent, and MSG_NOSIGNAL keeps a peer that has already gone from raising SIGPIPE.
      if (greet && recv(client, setup, sizeof setup, MSG_WAITALL) == sizeof setup) {
        const unsigned char success[8] = {1, 0, 11, 0, 0, 0, 0, 0};
        (void)send(client, success, sizeof success, MSG_NOSIGNAL);
      }
      char drain[16];
      // Reads until the client closes, so in the silent case the probe sees an open connection
      // that never answers, rather than a reset.
      while (recv(client, drain, sizeof drain, 0) > 0) {
      }
      close(client);
    });
  }
  ~FakeXServer() {
    // Shutting down the listening socket wakes an accept that is still blocked, so join returns
    // even when the probe never connected.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

 private:
  // Owned by the server and closed in the destructor after the thread has joined.
  int listener_;
  std::thread thread_;
};

// A listening socket in the abstract name space where X servers listen for
// display `number` (no file under /tmp/.X11-unix is made).
int ListenAsXDisplay(int number) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  // sun_path[0] stays zero from the initializer, which puts the name in the abstract namespace;
  // the name is not NUL-terminated, so its end is given by the length.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Counts only the leading zero byte and the name: for display 4711 the name
  // "/tmp/.X11-unix/X4711" is 20 bytes, giving offsetof(sun_path) + 21.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  // Fails if another process already holds the abstract name; -1 makes the caller's ASSERT stop
  // the test.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A loopback TCP socket on the port of some display number above 4000.
int ListenOnXPort(int* number) {
  // Display n listens on TCP port 6000 + n, so the numbers 4000 to 4099 try ports 10000 to 10099
  // on loopback and keep the first one that binds.
  for (*number = 4000; *number < 4100; ++*number) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(6000 + *number));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
  }
  return -1;
}

TEST(DisplayProbeTest, AnXDisplayMustGreetNotOnlyAccept) {
  SocketDisplayProbe probe;
  {
    const int listener = ListenAsXDisplay(4711);
    ASSERT_GE(listener, 0);
    FakeXServer server(listener, true);
    // The ".0" screen suffix must not stop the probe from reaching display 4711.
    EXPECT_TRUE(probe.XDisplayAnswers(":4711.0"));
  }
  {
    const int listener = ListenAsXDisplay(4712);
    ASSERT_GE(listener, 0);
    FakeXServer server(listener, false);
    // This socket accepts the connection but never replies, so the probe has to wait for the
    // server's answer, not only connect.
    EXPECT_FALSE(probe.XDisplayAnswers(":4712")) << "a socket that accepts and stays silent";
  }
  int number = 0;
  const int listener = ListenOnXPort(&number);
  ASSERT_GE(listener, 0);
  // The servers in the two blocks above are already destroyed here, so only this listener is
  // active.
  FakeXServer server(listener, false);
  // A host before the colon sends the probe to TCP at 6000 + number instead of the local socket.
  EXPECT_FALSE(probe.XDisplayAnswers("127.0.0.1:" + std::to_string(number))) << "silent over TCP";
}

}  // namespace
}  // namespace kestrawl::ui
