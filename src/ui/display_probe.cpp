/*
 * Picks the platform the toolkit starts on from the process environment, probing whether the X or
 * Wayland display it names actually answers. ChooseDisplayPlatform reads a DisplayEnvironment and
 * asks a DisplayProbe. SocketDisplayProbe answers by connecting to the server's socket under a
 * time limit and, for X, by sending a connection setup and checking the first bytes of the reply.
 * Each socket is opened and closed within one probe call.
 */
#include "ui/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrawl::ui {
namespace {

// Each wait (connect, each send, each receive) gets its own limit, so one probe can take longer
// than this in total.
constexpr int kConnectTimeoutMs = 2000;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Connects a non-blocking socket and waits at most kConnectTimeoutMs, so that
// a display on an unreachable host cannot hang the start.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  if (connect(fd, address, length) == 0) return true;
  // A non-blocking connect reports EINPROGRESS for TCP and EAGAIN on Linux for a local socket
  // whose backlog is full; any other error fails at once.
  if (errno != EINPROGRESS && errno != EAGAIN) return false;
  pollfd waiting{fd, POLLOUT, 0};
  // A timeout (0) and a poll error both count as no connection.
  if (poll(&waiting, 1, kConnectTimeoutMs) != 1) return false;
  int failure = 0;
  socklen_t size = sizeof failure;
  // Being writable does not mean connected; SO_ERROR holds the outcome of the pending connect.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
}

// Whether an X server speaks on a connected socket: it answers the
// connection setup (sent without credentials) with Failed (0), Success (1)
// or Authenticate (2), the first two with protocol version 11. A socket that
// accepts but says nothing within the time limit is no display.
bool XServerGreets(int fd) {
  // Byte order 'l', protocol 11.0, no authorisation.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t sent = 0;
  while (sent < sizeof setup) {
    pollfd writable{fd, POLLOUT, 0};
    if (poll(&writable, 1, kConnectTimeoutMs) != 1) return false;
    // Sends in a loop because send may take fewer bytes; MSG_NOSIGNAL keeps a peer that has closed
    // from raising SIGPIPE.
    const ssize_t n = send(fd, setup + sent, sizeof setup - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  // Only the fixed first 8 bytes are read: status, reason length, then the major version as a
  // 16-bit number in the byte order asked for, so version 11 arrives as bytes 11, 0.
  unsigned char reply[8];
  size_t got = 0;
  while (got < sizeof reply) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, kConnectTimeoutMs) != 1) return false;
    const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
    // Zero means the peer closed before sending 8 bytes.
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  // An Authenticate reply is accepted on its status alone, without the version check.
  if (reply[0] == 2) return true;
  return (reply[0] == 0 || reply[0] == 1) && reply[2] == 11 && reply[3] == 0;
}

// Connects to a local socket by path; `abstract` puts it in the abstract
// name space (a leading NUL), where X servers listen too.
bool LocalSocketAnswers(const std::string& path, bool abstract, bool (*speaks)(int fd)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  // Leaves room for the leading NUL of an abstract name or the trailing NUL of a path, which the
  // zeroed address supplies.
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The length counts the trailing NUL for a file system path but not for an abstract name, where
  // every byte within the length is part of the name.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                  (abstract ? 0 : 1));
  const bool answered = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address), length) &&
                        (speaks == nullptr || speaks(fd));
  close(fd);
  return answered;
}

bool XServerAnswersOverTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  // Tries each address getaddrinfo returns, IPv4 or IPv6 alike since no family is set, until one
  // greets.
  for (addrinfo* at = found; at != nullptr && !answered; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    answered = ConnectWithin(fd, at->ai_addr, at->ai_addrlen) && XServerGreets(fd);
    close(fd);
  }
  freeaddrinfo(found);
  return answered;
}

std::string NoDisplay(const std::string& why) {
  return "no display to show the setup's pages on: " + why +
         " (QT_QPA_PLATFORM=offscreen draws the pages without one)";
}

std::string WaylandSocketPath(const DisplayEnvironment& environment) {
  // An absolute WAYLAND_DISPLAY is taken as it is; a relative name without XDG_RUNTIME_DIR gives
  // "", which the caller counts as no answer.
  if (environment.wayland_display.starts_with('/')) return environment.wayland_display;
  if (environment.runtime_dir.empty()) return {};
  return environment.runtime_dir + "/" + environment.wayland_display;
}

}  // namespace

DisplayEnvironment DisplayEnvironmentOfProcess() {
  return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
          Variable("XDG_RUNTIME_DIR")};
}

bool SocketDisplayProbe::XDisplayAnswers(const std::string& display) {
  // [host]:number[.screen]
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  // At most five digits keeps std::stoi from overflowing, and the port check below then refuses
  // numbers above 59535.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5) {
    return false;
  }
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The file system socket is tried first, then the same path as an abstract name.
    return LocalSocketAnswers(path, false, XServerGreets) || LocalSocketAnswers(path, true, XServerGreets);
  }
  const int port = 6000 + std::stoi(number);
  return port <= 65535 && XServerAnswersOverTcp(host, port);
}

bool SocketDisplayProbe::WaylandAnswers(const std::string& socket_path) {
  // A Wayland compositor waits for the client to speak first.
  return LocalSocketAnswers(socket_path, false, nullptr);
}

std::string ChooseDisplayPlatform(const DisplayEnvironment& environment, DisplayProbe& probe, std::string* error) {
  const std::string& chosen = environment.qpa_platform;
  // The platform name ends at the first ':' ("offscreen:fontengine=...").
  const std::string chosen_name = chosen.substr(0, chosen.find(':'));
  // Offscreen is returned whole, options included, without probing.
  if (chosen_name == "offscreen") return chosen;
  const bool want_x = chosen_name.empty() || chosen_name == "xcb";
  // "wayland-egl" counts as Wayland through the prefix; a platform such as "eglfs" is neither and
  // is returned untouched.
  const bool want_wayland = chosen_name.empty() || chosen_name.starts_with("wayland");
  if (!want_x && !want_wayland) return chosen;

  std::string unreachable;
  if (want_x && !environment.x_display.empty()) {
    // An explicit choice is returned as given; only an unset variable is replaced by the probed
    // name.
    if (probe.XDisplayAnswers(environment.x_display)) return chosen.empty() ? "xcb" : chosen;
    unreachable = "the X display " + environment.x_display + " (DISPLAY) does not answer";
  }
  if (want_wayland && !environment.wayland_display.empty()) {
    const std::string path = WaylandSocketPath(environment);
    if (!path.empty() && probe.WaylandAnswers(path)) return chosen.empty() ? "wayland" : chosen;
    if (!unreachable.empty()) unreachable += ", and ";
    unreachable += "the Wayland display " + environment.wayland_display + " (WAYLAND_DISPLAY) does not answer";
  }
  // Nothing is unreachable only when every variable the wanted platforms need was unset.
  if (unreachable.empty()) {
    unreachable = want_x && want_wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                  : want_x               ? "QT_QPA_PLATFORM=" + chosen + " needs DISPLAY, which is not set"
                                         : "QT_QPA_PLATFORM=" + chosen + " needs WAYLAND_DISPLAY, which is not set";
  }
  *error = NoDisplay(unreachable);
  // *error is written only on this path, so callers must pass a non-null pointer.
  return {};
}

}  // namespace kestrawl::ui
