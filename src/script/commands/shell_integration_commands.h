// The Games Explorer, Media Center and directory commands.
//
// "Create Games Explorer" registers a game definition file (parameter 1)
// with its installation folder (parameter 2), as the Games Explorer keeps
// it: a key {instance GUID} under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\GameUX\SCOPE, SCOPE "Games" for all users (ALLUSERS true), else the
// current user's SID, with the values "Title", "ApplicationId",
// "ConfigApplicationPath" (the folder), "GDFBinaryPath" (the definition
// file) and, when the definition names its primary play task,
// "AppExePath". A definition that reads as a game definition XML (UTF-8 or
// UTF-16) gives the title (<Name>), the application id (gameID) and the
// play task (the first <FileTask path=...> of <Primary>); otherwise the
// title is the file's name and the application id a new GUID. The same
// definition registered again in the same scope replaces its registration.
// Workstations from Windows 7 on only. "Delete Games Explorer" removes the
// registrations of that definition file in both scopes.
//
// "Create Media Center" registers an entry point under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Media Center\Extensibility: the key
// Applications\{ID} ("Title", "TimeStamp") and the Start Menu entry
// Categories\Start Menu\More Programs\{ID} ("Title", "AppId", "Run",
// "Context", "ImageUrl", "TimeStamp": seconds since 1970, UTC). The
// identifier gets braces when it has none. "Delete Media Center" removes
// both keys.
//
// "Find All Computers" asks the directory of the machine's domain for its
// computers: the search base is the logon server (LOGONSERVER without its
// backslashes) when parameter 3 is true, else the DNS domain
// (USERDNSDOMAIN), each dot-separated part a "DC=" component. It reaches
// the domain's directory when the base names the domain or its logon
// server. The result is the computers' DNS host names (only the domain
// controllers, primary group 516, when parameter 2 is true) joined by
// "$NEWLINE$"; a workgroup machine, a base the directory does not know or a
// directory without such computers gives an empty list. The user name and
// password (parameters 5 and 6) are not checked: the machine's directory
// answers every caller.
//
// Failures change nothing and leave a trace-log line.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> ShellIntegrationCommandHandlers();

}  // namespace kestrawl::script
