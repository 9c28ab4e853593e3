// The web server commands on throw-away machines: a server2019 machine has
// IIS 10 with its configuration file, a win10 machine has no web server.
#include "script/commands/iis_commands.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/sim/web_server_setup.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::RegView;
using testing::ScriptFixture;

// The same path the simulated server setup uses, so Read sees exactly the file the commands edit.
constexpr const char* kConfig = platform::sim::kApplicationHostConfig;
// The constructor points the engine log here, and Trace reads it back.
constexpr const char* kLog = "C:\\trace.log";

// Only the profile is set; every other init option keeps its default.
platform::sim::InitOptions Profile(const char* name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

class IisCommandsTest : public ::testing::Test {
 protected:
  // IISHOST starts as localhost, so commands reach the simulated machine until a test assigns
  // another host. The default profile is server2019, and IisWithoutServerTest passes win10
  // instead.
  explicit IisCommandsTest(const char* profile = "server2019") : f_(Profile(profile)) {
    f_.engine().log.SetPath(kLog);
    f_.vars().DeclareVariable("IISHOST", "localhost", "test");
  }

  // R is declared as "unset" before each command, and the result is whatever R holds afterwards,
  // so a failing command that writes nothing to R would show "unset".
  std::string Exec(const std::string& name, std::vector<std::string> params) {
    f_.vars().DeclareVariable("R", "unset", "test");
    testing::RunCommand(f_, FindHandler(name), name, std::move(params));
    return f_.vars().GetVariable("R");
  }
  // Follows Get IIS Property's parameter order: site, an empty second parameter, section path,
  // property, folder, and then the name of the output variable R.
  std::string Get(const std::string& site, const std::string& property, const std::string& folder = "",
                  const std::string& path = "") {
    return Exec("Get IIS Property", {site, "", path, property, folder, "R"});
  }
  // Uses the same order as Get, but the last parameter is the value itself; the effect is checked
  // afterwards with Get.
  void Set(const std::string& site, const std::string& property, const std::string& value,
           const std::string& folder = "", const std::string& path = "") {
    Exec("Set IIS Property", {site, "", path, property, folder, value});
  }
  // Any read error gives "<missing>", so an absent file can be compared like any other text.
  std::string Read(const std::string& path) {
    std::string text;
    return f_.machine().Files().ReadWholeFile(path, &text) == 0 ? text : "<missing>";
  }
  // The log is converted with Utf16FileText before it is searched; with no log the result is "",
  // so every find misses.
  std::string Trace() {
    std::string bytes = Read(kLog);
    return bytes == "<missing>" ? "" : testing::Utf16FileText(bytes);
  }
  // The tests delete this log before running a command and expect "<missing>" whenever no
  // registration tool ran.
  std::string ToolLog() { return Read("C:\\Windows\\Logs\\dotnet-tools.log"); }

  ScriptFixture f_;
};

TEST_F(IisCommandsTest, AFreshServerAnswers) {
  EXPECT_EQ(Exec("Get IIS Site List", {"R"}), "Default Web Site");
  EXPECT_EQ(Exec("Get IIS Site Index", {"Default Web Site", "R"}), "1");
  EXPECT_EQ(Exec("IIS Anonymous User", {"R"}), "IUSR");
  struct Row {
    const char* site;
    const char* property;
    const char* path;
    const char* want;
  };
  // Sites are matched by name regardless of letter case or by number ("1"), and property names
  // regardless of case ("path"). Appending "|TRUE" to the section path asks only for a value set
  // at the site itself. Unknown sites, properties and sections, and an empty site name, all give
  // "!ERROR!".
  const Row rows[] = {
      {"Default Web Site", "Path", "", "%SystemDrive%\\inetpub\\wwwroot"},
      {"1", "path", "", "%SystemDrive%\\inetpub\\wwwroot"},
      {"default web site", "AppPoolId", "", "DefaultAppPool"},
      {"Default Web Site", "ServerComment", "", "Default Web Site"},
      {"Default Web Site", "ServerAutoStart", "", "TRUE"},
      {"Default Web Site", "ServerState", "", "2"},
      {"Default Web Site", "AuthAnonymous", "", "TRUE"},
      {"Default Web Site", "AuthBasic", "", "FALSE"},
      {"Default Web Site", "AuthNTLM", "", "FALSE"},
      {"Default Web Site", "AnonymousUserName", "", "IUSR"},
      {"Default Web Site", "EnableDirBrowsing", "", "FALSE"},
      {"Default Web Site", "DefaultDoc", "", "Default.htm,Default.asp,index.htm,index.html,iisstart.htm"},
      {"Default Web Site", "AccessRead", "", "TRUE"},
      {"Default Web Site", "AccessScript", "", "TRUE"},
      {"Default Web Site", "AccessWrite", "", "FALSE"},
      {"Default Web Site", "id", "", "1"},
      {"Default Web Site", "sslFlags", "system.webServer/security/access", "None"},
      // Set for the server, not at the site itself.
      {"Default Web Site", "sslFlags", "system.webServer/security/access|TRUE", "!ERROR!"},
      {"Default Web Site", "NoSuchProperty", "", "!ERROR!"},
      {"Default Web Site", "enabled", "system.webServer/noSuchSection", "!ERROR!"},
      {"Other Site", "Path", "", "!ERROR!"},
      {"", "Path", "", "!ERROR!"},
  };
  // Every row passes an empty folder, so it reads the site's root.
  for (const Row& row : rows)
    EXPECT_EQ(Get(row.site, row.property, "", row.path), row.want) << row.site << " " << row.property;
  // Besides "!ERROR!", an unknown site leaves a trace line indented by four spaces and tagged
  // <IIS>.
  EXPECT_NE(Trace().find("    <IIS> Get IIS Property: no site \"Other Site\""), std::string::npos) << Trace();
}

TEST_F(IisCommandsTest, SitesAndFoldersAreCreatedChangedAndDeleted) {
  // The 15 parameters start with name, physical path, IP address, port and host header. The one at
  // index 13 is the site number and the last one is the pool, which is created if it is new.
  Exec("Create IIS Site", {"Shop", "C:\\Sites\\Shop", "", "8080", "shop.example", "TRUE", "FALSE", "TRUE", "TRUE",
                           "FALSE", "TRUE", "FALSE", "FALSE", "", "ShopPool"});
  // A second site with the same name is refused; numbers go on from the highest.
  Exec("Create IIS Site", {"shop", "C:\\Other", "", "", "", "", "", "", "", "", "", "", "", "", ""});
  // Empty port with an IP address: the binding below shows port 80 and no host. The explicit
  // number 7 is used as given.
  Exec("Create IIS Site", {"Blog", "C:\\Sites\\Blog", "10.0.0.5", "", "", "", "", "", "TRUE", "", "", "", "", "7", ""});
  // With no number given, Wiki gets 8, one past the highest id (7), not 4 for the count of sites.
  Exec("Create IIS Site", {"Wiki", "C:\\Sites\\Wiki", "", "", "", "", "", "", "", "", "", "", "", "", ""});
  // Names are joined with $NEWLINE$ in creation order; the refused "shop" does not appear.
  EXPECT_EQ(Exec("Get IIS Site List", {"R"}), "Default Web Site$NEWLINE$Shop$NEWLINE$Blog$NEWLINE$Wiki");
  EXPECT_EQ(Exec("Get IIS Site Index", {"Shop", "R"}), "2");
  EXPECT_EQ(Exec("Get IIS Site Index", {"Blog", "R"}), "7");
  EXPECT_EQ(Exec("Get IIS Site Index", {"Wiki", "R"}), "8");
  // An unknown site gives 0 rather than an error value.
  EXPECT_EQ(Exec("Get IIS Site Index", {"Nowhere", "R"}), "0");
  EXPECT_NE(Trace().find("Create IIS Site: a site named \"shop\" exists already"), std::string::npos) << Trace();

  const std::string config = Read(kConfig);
  // Found by text search, so these checks also fix attribute order and quoting in the written
  // file.
  EXPECT_NE(config.find("<site name=\"Shop\" id=\"2\" serverAutoStart=\"true\">"), std::string::npos) << config;
  // Binding text is ip:port:host, with "*" when no IP address is given.
  EXPECT_NE(config.find("<binding protocol=\"http\" bindingInformation=\"*:8080:shop.example\" />"), std::string::npos);
  EXPECT_NE(config.find("<binding protocol=\"http\" bindingInformation=\"10.0.0.5:80:\" />"), std::string::npos);
  // The new pool is written with managedRuntimeVersion v4.0.
  EXPECT_NE(config.find("<add name=\"ShopPool\" managedRuntimeVersion=\"v4.0\" />"), std::string::npos);

  // An application and a plain virtual folder below it.
  Exec("Create Virtual Folder", {"store", "C:\\Sites\\Store", "TRUE", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE",
                                 "home.aspx, index.aspx", "C:\\Sites\\error.htm", "FALSE", "", "", "TRUE", "FALSE",
                                 "FALSE", "Shop|StorePool", ""});
  // Index 16 names only the site here, with no "|pool", so the rows below show this folder taking
  // StorePool from the application above it.
  Exec("Create Virtual Folder", {"store/img", "C:\\Pictures", "TRUE", "", "", "", "", "", "", "", "TRUE", "", "",
                                 "", "", "", "Shop", ""});
  struct Row {
    const char* property;
    const char* folder;
    const char* want;
  };
  // A folder may be written with or without a leading slash and with backslashes ("store\\img").
  // The spaces in "home.aspx, index.aspx" are dropped. defaultPath fails without a section path
  // but is found once httpErrors is named.
  const Row rows[] = {
      {"Path", "", "C:\\Sites\\Shop"},
      {"AppPoolId", "", "ShopPool"},
      {"AuthAnonymous", "", "TRUE"},
      {"AuthBasic", "", "TRUE"},
      {"AccessScript", "", "TRUE"},
      {"AccessRead", "", "TRUE"},
      {"Path", "/store", "C:\\Sites\\Store"},
      {"AppPoolId", "store", "StorePool"},
      {"AuthAnonymous", "store", "FALSE"},
      {"AuthNTLM", "store", "TRUE"},
      {"EnableDirBrowsing", "store", "TRUE"},
      {"DefaultDoc", "store", "home.aspx,index.aspx"},
      {"defaultPath", "store", "!ERROR!"},
      {"Path", "store/img", "C:\\Pictures"},
      {"AppPoolId", "store/img", "StorePool"},
      {"AuthAnonymous", "store\\img", "TRUE"},
      {"AccessScript", "store/img", "FALSE"},
      {"DefaultDoc", "store/img", "home.aspx,index.aspx"},
      {"Path", "store/css", "!ERROR!"},
  };
  for (const Row& row : rows) EXPECT_EQ(Get("Shop", row.property, row.folder), row.want) << row.property << " " << row.folder;
  EXPECT_EQ(Get("Shop", "defaultPath", "store", "system.webServer/httpErrors"), "C:\\Sites\\error.htm");

  // Set, then read back; refused values change nothing.
  Set("Shop", "AuthAnonymous", "TRUE", "store");
  // "1" is taken as TRUE; the table below shows AccessWrite TRUE and AccessRead still TRUE.
  Set("Shop", "AccessWrite", "1", "store/img");
  // The empty entry between the commas is dropped, giving "a.htm,b.htm".
  Set("Shop", "DefaultDoc", "a.htm,,b.htm", "store/img");
  Set("Shop", "Path", "D:\\Moved", "store/img");
  Set("Shop", "AppPoolId", "DefaultAppPool", "store");
  // Set at store in its own section, the value reads the same at store/img further down. The
  // "|TRUE" read there fails because the value lives at store, not at img.
  Set("Shop", "timeout", "00:05:00", "store", "system.webServer/custom");
  // "maybe" is refused, so AuthBasic keeps its earlier FALSE.
  Set("Shop", "AuthBasic", "maybe", "store");
  // ServerComment cannot be set, so it keeps the site name "Shop".
  Set("Shop", "ServerComment", "Renamed");
  Set("Shop", "NoSuchProperty", "x");
  // physicalPath is accepted as well and changes what Path reports.
  Set("Shop", "physicalPath", "C:\\Sites\\Shop2");
  const Row after[] = {
      {"AuthAnonymous", "store", "TRUE"},
      {"AccessWrite", "store/img", "TRUE"},
      {"AccessRead", "store/img", "TRUE"},
      {"DefaultDoc", "store/img", "a.htm,b.htm"},
      {"Path", "store/img", "D:\\Moved"},
      {"AppPoolId", "store", "DefaultAppPool"},
      {"AuthBasic", "store", "FALSE"},
      {"ServerComment", "", "Shop"},
      {"Path", "", "C:\\Sites\\Shop2"},
  };
  for (const Row& row : after) EXPECT_EQ(Get("Shop", row.property, row.folder), row.want) << row.property << " " << row.folder;
  EXPECT_EQ(Get("Shop", "timeout", "store/img", "system.webServer/custom"), "00:05:00");
  EXPECT_EQ(Get("Shop", "timeout", "store/img", "system.webServer/custom|TRUE"), "!ERROR!");
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Set IIS Property: AuthBasic takes TRUE or FALSE, not \"maybe\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("Set IIS Property: ServerComment cannot be set"), std::string::npos);
  EXPECT_NE(trace.find("Set IIS Property: no property NoSuchProperty at Shop"), std::string::npos);

  // Stop and start.
  Exec("Control IIS Site", {"Shop", "2"});
  // Action 2 sets ServerState to 4 and also turns ServerAutoStart off.
  EXPECT_EQ(Get("Shop", "ServerState"), "4");
  EXPECT_EQ(Get("Shop", "ServerAutoStart"), "FALSE");
  // The site is given by number here; action 3 is refused and the state stays 4.
  Exec("Control IIS Site", {"2", "3"});
  EXPECT_EQ(Get("Shop", "ServerState"), "4");
  EXPECT_NE(Trace().find("Control IIS Site: sites of IIS 7 and later cannot be paused or continued"), std::string::npos);
  // Action 1 brings ServerState back to 2.
  Exec("Control IIS Site", {"2", "1"});
  EXPECT_EQ(Get("Shop", "ServerState"), "2");

  // Deleting the application takes the folder below it and their settings.
  Exec("Delete Virtual Folder", {"2", "/store/img"});
  // Only the inner folder goes; store is untouched.
  EXPECT_EQ(Get("Shop", "Path", "store/img"), "!ERROR!");
  EXPECT_EQ(Get("Shop", "Path", "store"), "C:\\Sites\\Store");
  Exec("Create Virtual Folder", {"store/img", "C:\\Pictures", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                 "Shop", ""});
  // Deleting store removes the img folder made again below it, and every location entry under
  // Shop/store.
  Exec("Delete Virtual Folder", {"2", "store"});
  EXPECT_EQ(Get("Shop", "Path", "store"), "!ERROR!");
  EXPECT_EQ(Get("Shop", "Path", "store/img"), "!ERROR!");
  EXPECT_EQ(Read(kConfig).find("Shop/store"), std::string::npos);
  // A second delete finds nothing and only writes a trace line.
  Exec("Delete Virtual Folder", {"2", "store"});
  EXPECT_NE(Trace().find("Delete Virtual Folder: no virtual folder Shop/store"), std::string::npos);

  // The site's own element and its location entries go; the rest of the file stays.
  Exec("Delete IIS Site", {"Shop"});
  EXPECT_EQ(Exec("Get IIS Site List", {"R"}), "Default Web Site$NEWLINE$Blog$NEWLINE$Wiki");
  EXPECT_EQ(Read(kConfig).find("<site name=\"Shop\""), std::string::npos);
  EXPECT_EQ(Read(kConfig).find("<location path=\"Shop"), std::string::npos);
  // The rest of the file is as it was.
  EXPECT_NE(Read(kConfig).find("<add segment=\"web.config\" />"), std::string::npos);
}

TEST_F(IisCommandsTest, AspNetIsRegisteredForTheChosenFramework) {
  struct Row {
    const char* bitness;
    const char* number;
    const char* name;
    const char* want;  // the tool's log line, "" for none
  };
  // The last parameter picks the framework: 3 gives v4.0.30319 and 2 gives v2.0.50727. Run bitness
  // chooses Framework or Framework64. 0 runs no tool, and 1 points at v1.1.4322, which has no
  // aspnet_regiis.exe. The tool is called with -s and w3svc/<site id>/Root/<folder>, with no
  // doubled slash for "/parts/bin".
  const Row rows[] = {
      {"Win32", "3", "shop",
       "\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\aspnet_regiis.exe\" -s \"w3svc/1/Root/shop\"\r\n"},
      {"x64", "2", "/parts/bin",
       "\"C:\\Windows\\Microsoft.NET\\Framework64\\v2.0.50727\\aspnet_regiis.exe\" -s \"w3svc/1/Root/parts/bin\"\r\n"},
      {"x64", "0", "plain", ""},
      // The server has no first framework: the folder is made, no tool runs.
      {"Win32", "1", "old", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row then sees only its own tool run; the log may not exist yet, so a failed delete is
    // ignored.
    platform::IgnoreError(f_.machine().Files().DeleteFile("C:\\Windows\\Logs\\dotnet-tools.log"));
    f_.run().bitness = row.bitness;
    Exec("Create Virtual Folder", {row.name, "C:\\Web", "TRUE", "", "", "", "", "TRUE", "", "", "TRUE", "", "", "", "",
                                   "", "", row.number});
    // An empty want means no tool ran, so no log file exists.
    EXPECT_EQ(ToolLog(), *row.want ? row.want : "<missing>");
    // The site parameter is empty, and the folder still lands in site 1, whether or not a tool
    // ran.
    EXPECT_EQ(Get("1", "Path", row.name), "C:\\Web");
  }
  EXPECT_NE(Trace().find("<IIS> Create Virtual Folder: no aspnet_regiis.exe in C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322"),
            std::string::npos)
      << Trace();
  // The pool of an application made for version 2 runs that version.
  Exec("Create Virtual Folder", {"legacy", "C:\\Web", "", "", "", "", "", "", "", "", "", "Legacy", "", "", "", "TRUE",
                                 "", "2"});
  EXPECT_EQ(Get("1", "AppPoolId", "legacy"), "Legacy");
  EXPECT_NE(Read(kConfig).find("<add name=\"Legacy\" managedRuntimeVersion=\"v2.0\" />"), std::string::npos);
}

TEST_F(IisCommandsTest, CommandsFailQuietlyWhereThereIsNoServerToReach) {
  // Taken before any case runs; the damaged-file case cuts this text short.
  const std::string fresh = Read(kConfig);
  // Each case changes the machine or IISHOST; every command then fails.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* trace;
  };
  // The cases build on each other in this order: each prepare runs on the machine the earlier
  // cases left. The IIS 6 case moves IISHOST away from webfarm-07 so that the version check is
  // reached. The damaged-file case sets the version back to 10.
  const Case cases[] = {
      {"another host", [&] { f_.vars().AssignVariable("IISHOST", "webfarm-07", "test"); },
       "cannot reach the web server on webfarm-07"},
      {"IIS 6", [&] {
         f_.vars().AssignVariable("IISHOST", "KESTRAWL-SRV", "test");
         ASSERT_EQ(f_.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp",
                                                      "MajorVersion", RegView::k64, RegValue::Dword(6)), 0u);
       },
       "the web server is version 6, which keeps its sites in the IIS 6 metabase; this machine has no metabase"},
      {"damaged file", [&] {
         ASSERT_EQ(f_.machine().Registry().WriteValue(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\InetStp",
                                                      "MajorVersion", RegView::k64, RegValue::Dword(10)), 0u);
         // The first 900 bytes of the fresh file, cut off mid-document.
         ASSERT_EQ(f_.machine().Files().WriteWholeFile(kConfig, fresh.substr(0, 900)), 0u);
       },
       "C:\\Windows\\system32\\inetsrv\\config\\applicationHost.config: not well-formed XML"},
      {"missing file", [&] { ASSERT_EQ(f_.machine().Files().DeleteFile(kConfig), 0u); },
       "cannot read C:\\Windows\\system32\\inetsrv\\config\\applicationHost.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Taken after prepare, so the comparison below covers only what the commands wrote; in the
    // missing-file case both sides are "<missing>".
    const std::string before = Read(kConfig);
    EXPECT_EQ(Exec("Get IIS Site List", {"R"}), "");
    EXPECT_EQ(Exec("Get IIS Site Index", {"Default Web Site", "R"}), "0");
    EXPECT_EQ(Get("Default Web Site", "Path"), "!ERROR!");
    EXPECT_EQ(Exec("IIS Anonymous User", {"R"}), "");
    Set("Default Web Site", "Path", "C:\\x");
    Exec("Create IIS Site", {"New", "C:\\New", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    // Framework 3 is asked for, yet no tool may run, as the log check below shows.
    Exec("Create Virtual Folder", {"v", "C:\\v", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "3"});
    Exec("Control IIS Site", {"1", "2"});
    Exec("Delete Virtual Folder", {"1", "v"});
    Exec("Delete IIS Site", {"Default Web Site"});
    EXPECT_EQ(Read(kConfig), before);
    EXPECT_EQ(ToolLog(), "<missing>");
    const std::string trace = Trace();
    // All nine commands run, but only these four trace lines are checked for the shared reason.
    for (const char* command : {"Get IIS Site List", "Set IIS Property", "Create IIS Site", "Delete IIS Site"})
      EXPECT_NE(trace.find(std::string("    <IIS> ") + command + ": " + c.trace), std::string::npos)
          << command << "\n" << trace;
  }
}

TEST_F(IisCommandsTest, OddInputIsRefusedWithoutChangingTheConfiguration) {
  // The folder name is a single multibyte character; the Get below finds it as "FF", so folder
  // lookup folds case even where the byte length changes.
  Exec("Create Virtual Folder", {"\xEF\xAC\x80", "C:\\Lig", "", "", "", "", "", "TRUE", "", "", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(Get("1", "Path", "FF"), "C:\\Lig");
  // Taken after the folder above exists, so only the refused commands are compared against it.
  const std::string before = Read(kConfig);
  // 15 empty parameters, as Create IIS Site takes; site() overwrites the listed indexes.
  const std::string site_line[] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  auto site = [&](std::vector<std::pair<size_t, std::string>> lines) {
    std::vector<std::string> params(std::begin(site_line), std::end(site_line));
    for (const auto& [at, text] : lines) params[at] = text;
    return params;
  };
  // 18 parameters, as Create Virtual Folder takes; index 16 holds "site|pool".
  const std::vector<std::string> folder_line(18, "");
  auto folder = [&](std::vector<std::pair<size_t, std::string>> lines) {
    std::vector<std::string> params = folder_line;
    for (const auto& [at, text] : lines) params[at] = text;
    return params;
  };
  struct Row {
    const char* command;
    std::vector<std::string> params;
    const char* trace;
  };
  // Index 3 is the port and index 13 the site number; 1 is taken because the default site has it.
  const Row rows[] = {
      {"Create IIS Site", site({}), "not a site name: \"\""},
      {"Create IIS Site", site({{0, "a/b"}}), "not a site name: \"a/b\""},
      {"Create IIS Site", site({{0, "X"}, {3, "99999"}}), "not a port number: \"99999\""},
      {"Create IIS Site", site({{0, "X"}, {13, "abc"}}), "not a site number: \"abc\""},
      {"Create IIS Site", site({{0, "X"}, {13, "1"}}), "site number 1 is taken"},
      {"Create Virtual Folder", folder({}), "no virtual folder named"},
      {"Create Virtual Folder", folder({{0, "v"}, {16, "Nowhere|Pool"}}), "no site \"Nowhere\""},
      {"Delete Virtual Folder", {"abc", "v"}, "no site number \"abc\""},
      {"Delete Virtual Folder", {"1", ""}, "the root of a site is deleted with the site"},
      {"Delete IIS Site", {""}, "no site \"\""},
      {"Control IIS Site", {"1", "x"}, "no action \"x\""},
      {"Control IIS Site", {"1", "9"}, "no action \"9\""},
      {"Control IIS Site", {"", "1"}, "no site \"\""},
      {"Set IIS Property", {"1", "", "", "", "", "x"}, "no property named"},
      {"Set IIS Property", {"1", "", "|TRUE", "enabled", "", "x"}, "no section or attribute named"},
  };
  for (const Row& row : rows) {
    Exec(row.command, row.params);
    EXPECT_NE(Trace().find(std::string("    <IIS> ") + row.command + ": " + row.trace), std::string::npos)
        << row.command << " " << row.trace << "\n" << Trace();
  }
  EXPECT_EQ(Read(kConfig), before);
  // An empty site name gives 0 here, where Get IIS Property gives "!ERROR!".
  EXPECT_EQ(Exec("Get IIS Site Index", {"", "R"}), "0");
}

class IisWithoutServerTest : public IisCommandsTest {
 protected:
  // The same helpers on a workstation profile, which has neither web server nor configuration
  // file.
  IisWithoutServerTest() : IisCommandsTest("win10") {}
};

TEST_F(IisWithoutServerTest, AWorkstationHasNoWebServer) {
  EXPECT_EQ(Exec("Get IIS Site List", {"R"}), "");
  EXPECT_EQ(Get("Default Web Site", "Path"), "!ERROR!");
  Exec("Create IIS Site", {"New", "C:\\New", "", "", "", "", "", "", "", "", "", "", "", "", ""});
  // The refused command does not create the configuration file.
  EXPECT_EQ(Read(kConfig), "<missing>");
  EXPECT_NE(Trace().find("    <IIS> Create IIS Site: no web server is installed on localhost"), std::string::npos)
      << Trace();
}

}  // namespace
}  // namespace kestrawl::script
