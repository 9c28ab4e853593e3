// The web server commands: sites, virtual folders and their properties in
// the configuration of IIS 7 and later (iis_config.h), on the computer that
// IISHOST names (read before every command; only this computer answers).
//
// A failure (another host, no web server of version 7 or later, a missing
// or damaged configuration file, an unknown site or property) changes
// nothing, writes a trace line "    <IIS> <command>: <what failed>" and gives
// a named result variable its failure value: "" for "Get IIS Site List" and
// "IIS Anonymous User", "0" for "Get IIS Site Index", "!ERROR!" for
// "Get IIS Property". No failure raises a script error.
//
// Properties of "Get IIS Property" / "Set IIS Property" (names ignore case):
//   ServerComment      the site's name (read only)
//   ServerAutoStart    <site serverAutoStart>, TRUE or FALSE (default TRUE)
//   ServerState        2 when the site starts with the server, 4 when it is
//                      stopped (read only; "Control IIS Site" changes it)
//   AppPoolId          applicationPool of the folder's application (or the
//                      application defaults)
//   Path               physicalPath of the folder's virtual directory
//   AuthAnonymous, AuthBasic, AuthNTLM
//                      enabled of the anonymous, basic and Windows
//                      authentication sections (TRUE or FALSE)
//   AnonymousUserName  userName of anonymousAuthentication
//   EnableDirBrowsing  enabled of directoryBrowse
//   EnableDefaultDoc   enabled of defaultDocument
//   DefaultDoc         the default documents, a comma list
//   AccessRead, AccessWrite, AccessExecute, AccessScript, AccessSource
//                      one flag of the handlers' accessPolicy (TRUE or FALSE)
// Section values are read as the folder inherits them and written into
// <location path="Site/folder">. Any other name is an attribute: with the
// path line "section/path" (e.g. "system.webServer/httpErrors") of that
// section, inherited, or with "section/path|TRUE" only as written at the
// folder's own location; without a path line, of the folder's virtual
// directory, application or site element, the first that has it.
#pragma once

#include <vector>

#include "script/command_dispatch.h"

namespace kestrawl::script {

std::vector<HandlerEntry> IisCommandHandlers();

}  // namespace kestrawl::script
