/*
 * Reads and edits the local web server's applicationHost.config for the IIS script commands. Each
 * command calls Open, which accepts only this computer and IIS 7 or later, reads the file and
 * loads it into a HostConfig. The command then finds its site and folder, changes nodes in memory
 * and calls Save to write the whole file back, so nothing reaches disk when an earlier step fails.
 * Properties are resolved through the kNamed table or, failing that, as plain attributes or as
 * attributes of a named section; failures are traced, and getters return "!ERROR!", "0" or empty
 * text instead.
 */
#include "script/commands/iis_commands.h"

#include <optional>

#include "base/text.h"
#include "base/win_path.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "script/command_context.h"
#include "script/commands/dotnet_commands.h"
#include "script/commands/iis_config.h"
#include "script/run_state.h"

namespace kestrawl::script {

namespace {

using iis::HostConfig;
using platform::RegRoot;
using platform::RegView;
using platform::Win32Error;
namespace err = platform::err;

// Separator between site names in the result of Get IIS Site List.
constexpr const char* kNewline = "$NEWLINE$";
// Result of Get IIS Property when the server, site or property cannot be read.
constexpr const char* kError = "!ERROR!";
// Sections these commands read and write, addressed at a location path through HostConfig.
constexpr const char* kAnonymous = "system.webServer/security/authentication/anonymousAuthentication";
constexpr const char* kBasic = "system.webServer/security/authentication/basicAuthentication";
constexpr const char* kWindows = "system.webServer/security/authentication/windowsAuthentication";
constexpr const char* kHandlers = "system.webServer/handlers";
constexpr const char* kDirectoryBrowse = "system.webServer/directoryBrowse";
constexpr const char* kDefaultDocument = "system.webServer/defaultDocument";
constexpr const char* kHttpErrors = "system.webServer/httpErrors";

void Trace(const CommandContext& ctx, const std::string& what) { ctx.Trace("IIS", what); }

// The web server's configuration, opened for one command.
struct Server {
  // The loaded document; file is where Open read it and where Save writes it back.
  HostConfig config;
  std::string file;
};

bool IsThisComputer(platform::System& system, const std::string& host) {
  const std::string name = system.Facts().computer_name;
  const std::string dns_domain = system.GetEnv("USERDNSDOMAIN");
  // Host names compare case-insensitively and addresses exactly. The computer name with the
  // USERDNSDOMAIN suffix also counts, so for computer PC1 in domain D, "pc1.d" is local.
  return host.empty() || host == "." || base::EqualsNoCase(host, "localhost") || host == "127.0.0.1" ||
         host == "::1" || base::EqualsNoCase(host, name) ||
         (!dns_domain.empty() && base::EqualsNoCase(host, name + "." + dns_domain));
}

// Read from the InetStp key in the 64-bit view; a missing value, or one that is not a DWORD, gives
// nullopt.
std::optional<uint32_t> ReadDword(platform::Registry& registry, const char* name) {
  platform::RegValue value;
  if (registry.GetValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp", name, RegView::k64, &value) !=
      err::kSuccess)
    return std::nullopt;
  if (value.type != platform::regtype::kDword) return std::nullopt;
  return value.AsDword();
}

// Opens the configuration of the server IISHOST names; nullopt after a
// trace line when there is none to work on.
std::optional<Server> Open(CommandContext& ctx) {
  platform::Platform& machine = ctx.engine.platform;
  std::string host = ctx.engine.variables.GetVariable("IISHOST");
  // An unset IISHOST means this computer.
  if (host.empty()) host = "localhost";
  // Only this computer's configuration file can be edited; any other host is refused with the
  // system message for an unavailable RPC server.
  if (!IsThisComputer(machine.System(), host)) {
    Trace(ctx, "cannot reach the web server on " + host + ": " +
                   platform::SystemMessage(err::kRpcServerUnavailable));
    return std::nullopt;
  }
  const std::optional<uint32_t> major = ReadDword(machine.Registry(), "MajorVersion");
  if (!major) {
    Trace(ctx, "no web server is installed on " + host);
    return std::nullopt;
  }
  // Versions before 7 are refused, since this code reads only applicationHost.config.
  if (*major < 7) {
    Trace(ctx, "the web server is version " + std::to_string(*major) +
                   ", which keeps its sites in the IIS 6 metabase; this machine has no metabase");
    return std::nullopt;
  }
  std::string folder = machine.System().WindowsFolder() + "\\System32\\inetsrv";
  platform::RegValue install_path;
  // InstallPath replaces the default <Windows>\System32\inetsrv only when it is a non-empty string
  // value.
  if (machine.Registry().GetValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp", "InstallPath",
                                  RegView::k64, &install_path) == err::kSuccess &&
      (install_path.type == platform::regtype::kSz || install_path.type == platform::regtype::kExpandSz) &&
      !install_path.AsString().empty())
    folder = install_path.AsString();
  Server server;
  server.file = base::IncludeTrailingBackslash(folder) + "config\\applicationHost.config";
  std::string text;
  if (Win32Error e = machine.Files().ReadWholeFile(server.file, &text); e != err::kSuccess) {
    Trace(ctx, "cannot read " + server.file + ": " + platform::SystemMessage(e));
    return std::nullopt;
  }
  std::string why;
  // Load reports its parse error in why, which is traced together with the file name.
  if (!server.config.Load(text, &why)) {
    Trace(ctx, server.file + ": " + why);
    return std::nullopt;
  }
  return server;
}

bool Save(CommandContext& ctx, const Server& server) {
  // The whole document is written back; a failed write leaves the change in memory only and
  // returns false, so callers skip their success trace.
  if (Win32Error e = ctx.engine.platform.Files().WriteWholeFile(server.file, server.config.Save()); e != err::kSuccess) {
    Trace(ctx, "cannot write " + server.file + ": " + platform::SystemMessage(e));
    return false;
  }
  return true;
}

void SetAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  // An existing attribute keeps its place and only its value changes; a missing one is appended.
  if (!a) a = node.append_attribute(name);
  a = value.c_str();
}

std::string Bool(bool on) { return on ? "true" : "false"; }

// "TRUE", "true", "1", "-1" / "FALSE", "false", "0": the configuration's
// "true" / "false"; nullopt for anything else.
std::optional<std::string> BooleanValue(const std::string& text) {
  const std::string t = base::AsciiLower(std::string(base::Trim(text)));
  // Example: " TRUE " and "-1" give "true", "0" gives "false", and "yes" gives nullopt.
  if (t == "true" || t == "1" || t == "-1") return "true";
  if (t == "false" || t == "0") return "false";
  return std::nullopt;
}

std::string ScriptBool(const std::string& value) {
  // Example: "True" gives "TRUE", while "5" passes through unchanged.
  return base::EqualsNoCase(value, "true") ? "TRUE" : base::EqualsNoCase(value, "false") ? "FALSE" : value;
}

// ---- access flags ---------------------------------------------------------------------------

std::vector<std::string> AccessFlags(const std::string& policy) {
  std::vector<std::string> flags;
  for (const std::string& item : base::Split(policy, ',')) {
    const std::string flag(base::Trim(item));
    // Example: "Read, None, Script" gives Read and Script; "None" alone gives no flags.
    if (!flag.empty() && !base::EqualsNoCase(flag, "None")) flags.push_back(flag);
  }
  return flags;
}

bool HasFlag(const std::vector<std::string>& flags, const std::string& flag) {
  for (const std::string& f : flags)
    if (base::EqualsNoCase(f, flag)) return true;
  return false;
}

std::string AccessPolicy(bool read, bool write, bool script, bool execute) {
  std::vector<std::string> flags;
  if (read) flags.push_back("Read");
  if (write) flags.push_back("Write");
  if (execute) flags.push_back("Execute");
  if (script) flags.push_back("Script");
  // Flags go in the order Read, Write, Execute, Script: read with script gives "Read, Script", and
  // no flags gives "None".
  return flags.empty() ? "None" : base::Join(flags, ", ");
}

// ---- properties -------------------------------------------------------------------------------

enum class Where { kSite, kState, kApplication, kVirtualDirectory, kSection, kAccess, kDocuments };

// One row of kNamed: where a script property lives in the configuration and how its value is
// converted.
struct NamedProperty {
  const char* name;
  Where where;
  const char* section;    // kSection, kAccess, kDocuments
  const char* attribute;  // or the access flag
  // Boolean rows accept on set only the values BooleanValue knows, and come back as TRUE or FALSE
  // on get.
  bool boolean;
  // SetProperty refuses read-only rows with a trace.
  bool read_only;
};

// Looked up case-insensitively by FindNamed, and only when no section path is given; a name not
// found here is read as a plain attribute.
constexpr NamedProperty kNamed[] = {
    {"ServerComment", Where::kSite, "", "name", false, true},
    {"ServerAutoStart", Where::kSite, "", "serverAutoStart", true, false},
    {"ServerState", Where::kState, "", "", false, true},
    {"AppPoolId", Where::kApplication, "", "applicationPool", false, false},
    {"Path", Where::kVirtualDirectory, "", "physicalPath", false, false},
    {"AuthAnonymous", Where::kSection, kAnonymous, "enabled", true, false},
    {"AnonymousUserName", Where::kSection, kAnonymous, "userName", false, false},
    {"AuthBasic", Where::kSection, kBasic, "enabled", true, false},
    {"AuthNTLM", Where::kSection, kWindows, "enabled", true, false},
    {"EnableDirBrowsing", Where::kSection, kDirectoryBrowse, "enabled", true, false},
    {"EnableDefaultDoc", Where::kSection, kDefaultDocument, "enabled", true, false},
    {"DefaultDoc", Where::kDocuments, kDefaultDocument, "", false, false},
    {"AccessRead", Where::kAccess, kHandlers, "Read", true, false},
    {"AccessWrite", Where::kAccess, kHandlers, "Write", true, false},
    {"AccessExecute", Where::kAccess, kHandlers, "Execute", true, false},
    {"AccessScript", Where::kAccess, kHandlers, "Script", true, false},
    {"AccessSource", Where::kAccess, kHandlers, "Source", true, false},
};

const NamedProperty* FindNamed(const std::string& name) {
  for (const NamedProperty& p : kNamed)
    if (base::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

// One site folder that a property command works on.
struct Target {
  // A reference into the Server's configuration, so a Target must not outlive the Server it was
  // found in.
  HostConfig& config;
  pugi::xml_node site;
  std::string folder;    // "/..." 
  std::string location;  // "Site/..."
};

// Elements that may carry a plain attribute, nearest first.
std::vector<pugi::xml_node> Elements(const Target& t) {
  std::vector<pugi::xml_node> out;
  // The application counts only when its path is exactly this folder, and the site element only
  // for the root folder "/".
  if (pugi::xml_node dir = t.config.VirtualDirectory(t.site, t.folder)) out.push_back(dir);
  if (pugi::xml_node app = t.config.Application(t.site, t.folder);
      app && base::EqualsNoCase(iis::NormalizeFolder(app.attribute("path").value()), t.folder))
    out.push_back(app);
  if (t.folder == "/") out.push_back(t.site);
  return out;
}

std::pair<std::string, bool> SectionAndFlag(const std::string& path) {
  const size_t bar = path.find('|');
  if (bar == std::string::npos) return {path, false};
  // Example: "system.webServer/x|1" gives that section with exact set; no bar, or a flag
  // BooleanValue rejects, gives exact false.
  return {path.substr(0, bar), BooleanValue(path.substr(bar + 1)).value_or("false") == "true"};
}

std::optional<std::string> GetProperty(const Target& t, const std::string& name, const std::string& path,
                                       std::string* why) {
  if (name.empty()) {
    *why = "no property named";
    return std::nullopt;
  }
  // A section path takes precedence over the table: with a path, even a name such as AuthBasic is
  // read as a raw attribute of that section.
  const NamedProperty* p = path.empty() ? FindNamed(name) : nullptr;
  if (!p) {
    if (!path.empty()) {
      const auto [section, exact] = SectionAndFlag(path);
      std::optional<std::string> value;
      // exact reads only the section written at this location; otherwise Effective gives the value
      // the location inherits.
      if (exact) {
        if (pugi::xml_attribute a = t.config.FindSection(t.location, section).attribute(name.c_str())) value = a.value();
      } else {
        value = t.config.Effective(t.location, section, name);
      }
      if (!value) *why = section + " has no " + name + " for " + t.location;
      return value;
    }
    // The nearest element that carries the attribute wins.
    for (pugi::xml_node node : Elements(t))
      if (pugi::xml_attribute a = node.attribute(name.c_str())) return std::string(a.value());
    *why = "no property " + name + " at " + t.location;
    return std::nullopt;
  }
  std::optional<std::string> value;
  switch (p->where) {
    case Where::kSite:
      // A site without the attribute reads as "true" for ServerAutoStart and as empty for
      // ServerComment.
      value = t.site.attribute(p->attribute) ? std::string(t.site.attribute(p->attribute).value())
              : p->boolean                   ? std::string("true")
                                             : std::string();
      break;
    case Where::kState:
      // ServerState comes from serverAutoStart alone: "2" when it is true or absent, "4" when it
      // is false.
      value = t.site.attribute("serverAutoStart").as_bool(true) ? "2" : "4";
      break;
    case Where::kApplication:
      // The pool of the application that holds the folder, as PoolOf resolves it.
      value = t.config.PoolOf(t.site, t.config.Application(t.site, t.folder));
      break;
    case Where::kVirtualDirectory:
      if (pugi::xml_node dir = t.config.VirtualDirectory(t.site, t.folder))
        value = dir.attribute(p->attribute).value();
      else
        *why = "no virtual folder " + t.location;
      // Returns here so that a missing virtual folder keeps its own message instead of the generic
      // one below.
      return value;
    case Where::kSection:
      value = t.config.Effective(t.location, p->section, p->attribute);
      break;
    case Where::kAccess:
      // The Access rows test one flag of the effective accessPolicy: policy "Read, Script" gives
      // TRUE for AccessScript and FALSE for AccessWrite, and no policy at all gives not set.
      if (std::optional<std::string> policy = t.config.Effective(t.location, p->section, "accessPolicy"))
        value = Bool(HasFlag(AccessFlags(*policy), p->attribute));
      break;
    case Where::kDocuments:
      // Documents are joined with a comma and no space.
      if (auto files = t.config.EffectiveList(t.location, p->section, "files", "value"))
        value = base::Join(*files, ",");
      break;
  }
  if (!value) {
    *why = std::string(p->name) + " is not set for " + t.location;
    return std::nullopt;
  }
  return p->boolean ? ScriptBool(*value) : *value;
}

bool SetProperty(const Target& t, const std::string& name, const std::string& path, const std::string& value,
                 std::string* why) {
  if (name.empty()) {
    *why = "no property named";
    return false;
  }
  const NamedProperty* p = path.empty() ? FindNamed(name) : nullptr;
  if (!p) {
    if (!path.empty()) {
      const std::string section = SectionAndFlag(path).first;
      // With a path the exact flag is ignored: the attribute is always written to the section at
      // this location, which Section creates when it is absent.
      if (section.empty() || name.empty()) {
        *why = "no section or attribute named";
        return false;
      }
      SetAttribute(t.config.Section(t.location, section, true), name.c_str(), value);
      return true;
    }
    for (pugi::xml_node node : Elements(t)) {
      // Only an attribute already present on the nearest element is changed; a new plain attribute
      // is never created.
      if (node.attribute(name.c_str())) {
        SetAttribute(node, name.c_str(), value);
        return true;
      }
    }
    *why = "no property " + name + " at " + t.location;
    return false;
  }
  if (p->read_only) {
    *why = std::string(p->name) + " cannot be set";
    return false;
  }
  std::string stored = value;
  // Example: AuthBasic set to "1" stores "true", while "on" is refused.
  if (p->boolean) {
    const std::optional<std::string> b = BooleanValue(value);
    if (!b) {
      *why = std::string(p->name) + " takes TRUE or FALSE, not \"" + value + "\"";
      return false;
    }
    stored = *b;
  }
  switch (p->where) {
    case Where::kSite:
      SetAttribute(t.site, p->attribute, stored);
      return true;
    case Where::kState:
      // ServerState is the only row with this place, and it is already refused as read-only.
      return false;
    case Where::kApplication: {
      pugi::xml_node app = t.config.Application(t.site, t.folder);
      if (!app) {
        *why = "no application holds " + t.location;
        return false;
      }
      SetAttribute(app, p->attribute, stored);
      return true;
    }
    case Where::kVirtualDirectory: {
      pugi::xml_node dir = t.config.VirtualDirectory(t.site, t.folder);
      if (!dir) {
        *why = "no virtual folder " + t.location;
        return false;
      }
      SetAttribute(dir, p->attribute, stored);
      return true;
    }
    case Where::kSection:
      SetAttribute(t.config.Section(t.location, p->section, true), p->attribute, stored);
      return true;
    case Where::kAccess: {
      // The flags are read from the effective, possibly inherited, policy and written at this
      // location. Setting AccessWrite TRUE over "Read, Script" writes "Read, Script, Write"; FALSE
      // removes the flag, leaving "None" if nothing remains.
      std::vector<std::string> flags = AccessFlags(t.config.Effective(t.location, p->section, "accessPolicy").value_or(""));
      std::erase_if(flags, [&](const std::string& f) { return base::EqualsNoCase(f, p->attribute); });
      if (stored == "true") flags.push_back(p->attribute);
      SetAttribute(t.config.Section(t.location, p->section, true), "accessPolicy",
                   flags.empty() ? "None" : base::Join(flags, ", "));
      return true;
    }
    case Where::kDocuments: {
      pugi::xml_node section = t.config.Section(t.location, p->section, true);
      // The list is rebuilt as a clear followed by one add per non-empty item, so inherited
      // documents are dropped; an empty value leaves only the clear.
      section.remove_child("files");
      pugi::xml_node files = section.append_child("files");
      files.append_child("clear");
      for (const std::string& item : base::Split(value, ',')) {
        const std::string document(base::Trim(item));
        if (!document.empty()) files.append_child("add").append_attribute("value") = document.c_str();
      }
      return true;
    }
  }
  return false;
}

// ---- folder settings written at a location ------------------------------------------------------

struct FolderSettings {
  // Both create commands set every flag from their parameters; an empty default_documents or
  // error_page leaves that section as it is.
  bool anonymous = true, windows = false, basic = false;
  bool read = true, write = false, script = false, execute = false, browse = false;
  std::string default_documents, error_page;
};

// Every call overwrites the authentication, access and browsing settings at location; default
// documents and the error page are written only when they are given.
void WriteSettings(HostConfig& config, const std::string& location, const FolderSettings& s) {
  SetAttribute(config.Section(location, kAnonymous, true), "enabled", Bool(s.anonymous));
  SetAttribute(config.Section(location, kWindows, true), "enabled", Bool(s.windows));
  SetAttribute(config.Section(location, kBasic, true), "enabled", Bool(s.basic));
  SetAttribute(config.Section(location, kHandlers, true), "accessPolicy",
               AccessPolicy(s.read, s.write, s.script, s.execute));
  SetAttribute(config.Section(location, kDirectoryBrowse, true), "enabled", Bool(s.browse));
  // Giving documents also turns default documents on.
  if (!s.default_documents.empty()) {
    pugi::xml_node section = config.Section(location, kDefaultDocument, true);
    SetAttribute(section, "enabled", "true");
    section.remove_child("files");
    pugi::xml_node files = section.append_child("files");
    files.append_child("clear");
    for (const std::string& item : base::Split(s.default_documents, ',')) {
      const std::string document(base::Trim(item));
      if (!document.empty()) files.append_child("add").append_attribute("value") = document.c_str();
    }
  }
  if (!s.error_page.empty()) {
    pugi::xml_node errors = config.Section(location, kHttpErrors, true);
    // Every error response is served from this one file.
    SetAttribute(errors, "defaultResponseMode", "File");
    SetAttribute(errors, "defaultPath", s.error_page);
  }
}

// A number line that may be empty (0) or hold no number (nullopt).
std::optional<int32_t> OptionalNumber(const CommandContext& ctx, std::string_view param) {
  // Example: "" gives 0, " 12 " gives 12 and "x" gives nullopt, which callers treat as a bad
  // parameter.
  const std::string text(base::Trim(ctx.Text(param)));
  if (text.empty()) return 0;
  int32_t value = 0;
  if (!ParseInt32(text, &value)) return std::nullopt;
  return value;
}

// ---- commands ----------------------------------------------------------------------------------

void GetIisSiteList(CommandContext& ctx) {
  std::optional<Server> server = Open(ctx);
  // When the server cannot be opened, the list is empty.
  ctx.SetResultParam("result", server ? base::Join(server->config.SiteNames(), kNewline) : "");
}

void GetIisSiteIndex(CommandContext& ctx) {
  const std::string name = ctx.Text("site");
  std::string result = "0";
  if (std::optional<Server> server = Open(ctx)) {
    // A site without a readable id gives 0, the same result as no site.
    if (pugi::xml_node site = server->config.FindSite(name))
      result = std::to_string(site.attribute("id").as_uint());
    else
      Trace(ctx, "no site named \"" + name + "\"");
  }
  ctx.SetResultParam("result", result);
}

std::optional<Target> FindTarget(CommandContext& ctx, Server& server) {
  const std::string key = ctx.Path("site");
  // A missing site ends every property command with a trace; the folder is normalized before the
  // location path is built from it.
  pugi::xml_node site = server.config.FindSite(key);
  if (!site) {
    Trace(ctx, "no site \"" + key + "\"");
    return std::nullopt;
  }
  const std::string folder = iis::NormalizeFolder(ctx.Path("folder"));
  return Target{server.config, site, folder, HostConfig::LocationPath(site, folder)};
}

void GetIisProperty(CommandContext& ctx) {
  // Stays "!ERROR!" unless every step succeeds.
  std::string result = kError;
  if (std::optional<Server> server = Open(ctx)) {
    if (std::optional<Target> target = FindTarget(ctx, *server)) {
      std::string why;
      if (std::optional<std::string> value = GetProperty(*target, ctx.Path("property"), ctx.Path("path"), &why))
        result = *value;
      else
        Trace(ctx, why);
    }
  }
  ctx.SetResultParam("result", result);
}

void SetIisProperty(CommandContext& ctx) {
  std::optional<Server> server = Open(ctx);
  if (!server) return;
  std::optional<Target> target = FindTarget(ctx, *server);
  if (!target) return;
  std::string why;
  const std::string property = ctx.Path("property");
  if (!SetProperty(*target, property, ctx.Path("path"), ctx.Path("value"), &why)) {
    Trace(ctx, why);
    return;
  }
  // Traced as set only after the file was written.
  if (Save(ctx, *server)) Trace(ctx, property + " of " + target->location + " set");
}

void IisAnonymousUser(CommandContext& ctx) {
  std::string result;
  // Read at the empty location path; no server or no value gives an empty result.
  if (std::optional<Server> server = Open(ctx))
    result = server->config.Effective("", kAnonymous, "userName").value_or("");
  ctx.SetResultParam("result", result);
}

void CreateIisSite(CommandContext& ctx) {
  const std::string name(base::Trim(ctx.Raw("name")));
  const std::string folder = ctx.Path("folder");
  std::string address(base::Trim(ctx.Path("ip_address")));
  const std::string port_text(base::Trim(ctx.Path("port")));
  const std::string host_header(base::Trim(ctx.Path("host_header")));
  FolderSettings settings;
  settings.anonymous = ctx.Flag("anonymous_auth");
  settings.windows = ctx.Flag("windows_auth");
  settings.basic = ctx.Flag("basic_auth");
  settings.read = ctx.Flag("read_access");
  settings.write = ctx.Flag("write_access");
  settings.script = ctx.Flag("script_access");
  settings.execute = ctx.Flag("execute_access");
  settings.browse = ctx.Flag("browse_access");
  const std::optional<int32_t> number = OptionalNumber(ctx, "site_number");
  const std::string pool(base::Trim(ctx.Path("application_pool")));

  // Validation happens after the server is opened, so an unreachable server is traced before a bad
  // name would be.
  std::optional<Server> server = Open(ctx);
  if (!server) return;
  HostConfig& config = server->config;
  // The name becomes the location for WriteSettings below, so slashes are refused.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
    Trace(ctx, "not a site name: \"" + name + "\"");
    return;
  }
  if (config.FindSite(name)) {
    Trace(ctx, "a site named \"" + name + "\" exists already");
    return;
  }
  int32_t port = 80;
  // An empty port means 80; any other port must be a number from 1 to 65535.
  if (!port_text.empty() && (!ParseInt32(port_text, &port) || port < 1 || port > 65535)) {
    Trace(ctx, "not a port number: \"" + port_text + "\"");
    return;
  }
  // An empty site number reads as 0, which picks NextSiteId below; negative numbers and
  // non-numbers are refused.
  if (!number || *number < 0) {
    Trace(ctx, "not a site number: \"" + ctx.Text("site_number") + "\"");
    return;
  }
  uint32_t id = static_cast<uint32_t>(*number);
  if (id == 0) {
    id = config.NextSiteId();
  } else if (config.FindSiteById(id)) {
    Trace(ctx, "site number " + std::to_string(id) + " is taken");
    return;
  }
  if (address.empty()) address = "*";

  pugi::xml_node site = config.AddSite(name, id);
  // A new site is set to start with the server.
  site.append_attribute("serverAutoStart") = "true";
  pugi::xml_node app = site.append_child("application");
  app.append_attribute("path") = "/";
  if (!pool.empty()) {
    app.append_attribute("applicationPool") = pool.c_str();
    // A pool that does not exist yet is created with the v4.0 runtime.
    if (!config.HasPool(pool)) config.AddPool(pool, "v4.0");
  }
  pugi::xml_node dir = app.append_child("virtualDirectory");
  dir.append_attribute("path") = "/";
  dir.append_attribute("physicalPath") = folder.c_str();
  pugi::xml_node binding = site.append_child("bindings").append_child("binding");
  binding.append_attribute("protocol") = "http";
  const std::string information = address + ":" + std::to_string(port) + ":" + host_header;
  // Example: no address, port 8080 and no host header give "*:8080:".
  binding.append_attribute("bindingInformation") = information.c_str();
  // The settings are written at the location named by the site name.
  WriteSettings(config, name, settings);
  if (Save(ctx, *server)) Trace(ctx, "site " + std::to_string(id) + " \"" + name + "\" (" + information + ") created");
}

// 18th line of "Create Virtual Folder": 1, 2, 3 choose a framework.
const char* AspNetVersion(int32_t number) {
  // 0 and any other number give nullptr, which means no ASP.NET registration.
  switch (number) {
    case 1: return "v1.1.4322";
    case 2: return "v2.0.50727";
    case 3: return "v4.0.30319";
    default: return nullptr;
  }
}

void CreateVirtualFolder(CommandContext& ctx) {
  const std::string folder = iis::NormalizeFolder(std::string(base::Trim(ctx.Raw("name"))));
  const std::string physical = ctx.Path("folder");
  FolderSettings settings;
  settings.read = ctx.Flag("read_access");
  settings.write = ctx.Flag("write_access");
  settings.script = ctx.Flag("script_access");
  settings.execute = ctx.Flag("execute_access");
  settings.browse = ctx.Flag("browse_access");
  settings.anonymous = ctx.Flag("anonymous_auth");
  settings.windows = ctx.Flag("windows_auth");
  settings.basic = ctx.Flag("basic_auth");
  settings.default_documents = ctx.Path("default_document");
  settings.error_page = ctx.Path("error_page");
  const bool isolated = ctx.Flag("isolated");
  // An isolated folder is always an application.
  const bool application = ctx.Flag("create_application") || isolated;
  const std::string application_name(base::Trim(ctx.Raw("application_name")));
  const std::optional<int32_t> version_number = OptionalNumber(ctx, "dotnet_version");
  const char* version = version_number ? AspNetVersion(*version_number) : nullptr;
  // A bad framework number is traced, but the folder is still created, without registration; 0
  // skips registration without a trace.
  if (!version_number || (*version_number != 0 && !version))
    Trace(ctx, "no framework numbered \"" + ctx.Text("dotnet_version") + "\"; ASP.NET is not registered");

  std::optional<Server> server = Open(ctx);
  if (!server) return;
  HostConfig& config = server->config;
  // The site root cannot be created as a virtual folder.
  if (folder == "/") {
    Trace(ctx, "no virtual folder named");
    return;
  }
  // Line 17: "SITE|POOL", or one of them alone.
  const std::vector<std::string> parts = base::Split(ctx.Path("pool_or_site"), '|');
  std::string site_key = parts.size() > 1 ? std::string(base::Trim(parts[0])) : "";
  std::string pool = parts.size() > 1 ? std::string(base::Trim(parts[1])) : "";
  if (parts.size() == 1) {
    const std::string only(base::Trim(parts[0]));
    // A single part names a site when such a site exists; otherwise it is taken as the pool, and
    // the site falls back to the default below.
    if (config.FindSite(only)) site_key = only;
    else pool = only;
  }
  // With no site named, the site with id 1 is used, or failing that the first name SiteNames
  // gives.
  pugi::xml_node site = site_key.empty() ? config.FindSiteById(1) : config.FindSite(site_key);
  if (!site && site_key.empty()) {
    std::vector<std::string> names = config.SiteNames();
    if (!names.empty()) site = config.FindSite(names.front());
  }
  if (!site) {
    Trace(ctx, site_key.empty() ? "the server has no site" : "no site \"" + site_key + "\"");
    return;
  }
  const std::string location = HostConfig::LocationPath(site, folder);
  // The pool runtime is the version's first four characters, so "v2.0.50727" gives "v2.0"; with no
  // framework chosen it is "v4.0".
  const std::string runtime = version ? std::string(version).substr(0, 4) : "v4.0";

  if (application) {
    // An isolated application without a pool gets its own pool, named by application_name or by
    // the folder's last part: "/a/shop" gives "shop".
    if (isolated && pool.empty()) pool = application_name.empty() ? folder.substr(folder.rfind('/') + 1) : application_name;
    pugi::xml_node app = config.Application(site, folder);
    // An application that holds the folder from higher up does not count; only one whose path is
    // this folder does.
    const bool exists = app && base::EqualsNoCase(iis::NormalizeFolder(app.attribute("path").value()), folder);
    if (!exists) {
      // A plain virtual directory at that path becomes the application.
      if (pugi::xml_node dir = config.VirtualDirectory(site, folder)) dir.parent().remove_child(dir);
      pugi::xml_node last;
      for (pugi::xml_node a : site.children("application")) last = a;
      // The new application goes after the site's last application, or first when the site has
      // none.
      app = last ? site.insert_child_after("application", last) : site.prepend_child("application");
      app.append_attribute("path") = folder.c_str();
    }
    if (!pool.empty()) {
      SetAttribute(app, "applicationPool", pool);
      if (!config.HasPool(pool)) config.AddPool(pool, runtime);
    }
    // A virtual directory found for the folder is reused; otherwise the application gets a root
    // directory "/".
    pugi::xml_node root = config.VirtualDirectory(site, folder);
    if (!root) {
      root = app.append_child("virtualDirectory");
      root.append_attribute("path") = "/";
    }
    SetAttribute(root, "physicalPath", physical);
  } else {
    pugi::xml_node dir = config.VirtualDirectory(site, folder);
    if (!dir) {
      pugi::xml_node app = config.Application(site, folder);
      if (!app) {
        Trace(ctx, "site \"" + std::string(site.attribute("name").value()) + "\" has no root application");
        return;
      }
      // The new directory's path is relative to the application that holds the folder; when
      // RelativeFolder gives nothing, the full folder path is used.
      const std::string relative =
          iis::RelativeFolder(folder, iis::NormalizeFolder(app.attribute("path").value())).value_or(folder);
      dir = app.append_child("virtualDirectory");
      dir.append_attribute("path") = relative.c_str();
    }
    SetAttribute(dir, "physicalPath", physical);
  }
  WriteSettings(config, location, settings);
  // Nothing further happens when the write fails, so ASP.NET is never registered for an unsaved
  // folder.
  if (!Save(ctx, *server)) return;
  const uint32_t site_id = site.attribute("id").as_uint();
  Trace(ctx, std::string(application ? "application " : "virtual folder ") + location + " created");
  // Example: site 3 and folder "/shop" give the argument -s w3svc/3/Root/shop.
  if (version) {
    // ASP.NET of that version for the folder: aspnet_regiis -s <metabase path>.
    RunFrameworkTool(ctx, "IIS", "aspnet_regiis.exe", version,
                     "-s w3svc/" + std::to_string(site_id) + "/Root/" + folder.substr(1), "");
  }
}

void DeleteIisSite(CommandContext& ctx) {
  const std::string key = ctx.Path("site");
  std::optional<Server> server = Open(ctx);
  if (!server) return;
  pugi::xml_node site = server->config.FindSite(key);
  if (!site) {
    Trace(ctx, "no site \"" + key + "\"");
    return;
  }
  server->config.DeleteSite(site);
  if (Save(ctx, *server)) Trace(ctx, "site \"" + key + "\" deleted");
}

void DeleteVirtualFolder(CommandContext& ctx) {
  const std::optional<int32_t> number = OptionalNumber(ctx, "site_number");
  const std::string folder = iis::NormalizeFolder(ctx.Path("folder"));
  std::optional<Server> server = Open(ctx);
  if (!server) return;
  HostConfig& config = server->config;
  // Here the site is found by number only: empty, 0, negative or non-numeric text finds none.
  pugi::xml_node site = number && *number > 0 ? config.FindSiteById(static_cast<uint32_t>(*number)) : pugi::xml_node();
  if (!site) {
    Trace(ctx, "no site number \"" + ctx.Text("site_number") + "\"");
    return;
  }
  const std::string location = HostConfig::LocationPath(site, folder);
  pugi::xml_node app = config.Application(site, folder);
  // Checked after the site is found, so a bad site number is reported first.
  if (folder == "/") {
    Trace(ctx, "the root of a site is deleted with the site");
    return;
  }
  // An application at exactly this folder is removed with everything under it; otherwise only the
  // matching virtual directory is removed.
  if (app && base::EqualsNoCase(iis::NormalizeFolder(app.attribute("path").value()), folder)) {
    site.remove_child(app);
  } else if (pugi::xml_node dir = config.VirtualDirectory(site, folder)) {
    dir.parent().remove_child(dir);
  } else {
    Trace(ctx, "no virtual folder " + location);
    return;
  }
  // The settings written at the location are removed too.
  config.DeleteLocations(location);
  if (Save(ctx, *server)) Trace(ctx, location + " deleted");
}

// Actions: 1 start, 2 stop, 3 pause, 4 continue. Starting and stopping
// set whether the site runs with the server (serverAutoStart); sites of
// IIS 7 and later cannot be paused.
void ControlIisSite(CommandContext& ctx) {
  const std::string key = ctx.Path("site");
  const std::optional<int32_t> action = OptionalNumber(ctx, "action");
  std::optional<Server> server = Open(ctx);
  if (!server) return;
  pugi::xml_node site = server->config.FindSite(key);
  if (!site) {
    Trace(ctx, "no site \"" + key + "\"");
    return;
  }
  // An empty action reads as 0 and is refused like any number outside 1 to 4.
  if (!action || *action < 1 || *action > 4) {
    Trace(ctx, "no action \"" + ctx.Text("action") + "\" (1 start, 2 stop, 3 pause, 4 continue)");
    return;
  }
  if (*action > 2) {
    Trace(ctx, "sites of IIS 7 and later cannot be paused or continued");
    return;
  }
  // The command only rewrites serverAutoStart in the file.
  SetAttribute(site, "serverAutoStart", Bool(*action == 1));
  if (Save(ctx, *server)) Trace(ctx, "site \"" + key + (*action == 1 ? "\" started" : "\" stopped"));
}

}  // namespace

std::vector<HandlerEntry> IisCommandHandlers() {
  return {
      {"Get IIS Site List", GetIisSiteList},
      {"Get IIS Site Index", GetIisSiteIndex},
      {"Get IIS Property", GetIisProperty},
      {"Set IIS Property", SetIisProperty},
      {"IIS Anonymous User", IisAnonymousUser},
      {"Create IIS Site", CreateIisSite},
      {"Create Virtual Folder", CreateVirtualFolder},
      {"Delete IIS Site", DeleteIisSite},
      {"Delete Virtual Folder", DeleteVirtualFolder},
      {"Control IIS Site", ControlIisSite},
  };
}

}  // namespace kestrawl::script
