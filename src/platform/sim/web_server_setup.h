// The web server (IIS 10) as a fresh installation leaves it: the InetStp
// registry values, the configuration file applicationHost.config with the
// default application pool and the "Default Web Site", and the site's root
// folder C:\inetpub\wwwroot.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace kestrawl::platform::sim {

// Where the server keeps its configuration.
inline constexpr const char* kWebServerInstallPath = "C:\\Windows\\system32\\inetsrv";
inline constexpr const char* kApplicationHostConfig =
    "C:\\Windows\\System32\\inetsrv\\config\\applicationHost.config";

// The configuration file of a freshly installed server (UTF-8, CRLF lines):
// application pool "DefaultAppPool"; site "Default Web Site", id 1, bound to
// http *:80:, physical path %SystemDrive%\inetpub\wwwroot; anonymous
// authentication on as IUSR, basic and Windows authentication off; default
// documents; handler access "Read, Script"; directory browsing off.
std::string DefaultApplicationHostConfig();

// Installs the web server on the machine (both registry views on a 64-bit
// system). Throws std::runtime_error when a write fails.
void WriteWebServer(const MachineFacts& facts, Registry& registry, FileSystem& files);

}  // namespace kestrawl::platform::sim
