// The Games Explorer, Media Center and "Find All Computers" commands on
// throw-away machines of the three profiles.
#include "script/commands/shell_integration_commands.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "support/built_setup.h"
#include "support/script_fixture.h"

namespace kestrawl::script {
namespace {

using platform::RegRoot;
using platform::RegView;
using testing::ScriptFixture;

constexpr const char* kLog = "C:\\trace.log";
constexpr const char* kGameUx = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX";
constexpr const char* kMediaCenter = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center\\Extensibility";

// Chooses the simulated machine profile and leaves every other init option at its default.
platform::sim::InitOptions Profile(const std::string& name) {
  platform::sim::InitOptions o;
  o.profile = name;
  return o;
}

// Runs the named shell-integration command. FAIL for an unknown name also returns from this void
// helper.
void Exec(ScriptFixture& f, const std::string& name, std::vector<std::string> params) {
  for (const HandlerEntry& entry : ShellIntegrationCommandHandlers())
    if (entry.name == name) return testing::RunCommand(f, entry.handler, name, std::move(params));
  FAIL() << name;
}

// Returns the UTF-16 trace log as text, or "" when no log file was written.
std::string Trace(ScriptFixture& f) {
  std::string bytes;
  if (f.machine().Files().ReadWholeFile(kLog, &bytes) != 0) return "";
  return testing::Utf16FileText(bytes);
}

// The registrations under one GameUX scope: instance key -> values.
std::map<std::string, std::map<std::string, std::string>> Games(ScriptFixture& f, const std::string& scope) {
  std::map<std::string, std::map<std::string, std::string>> out;
  platform::Registry& reg = f.machine().Registry();
  std::vector<std::string> keys;
  // A scope that cannot be enumerated, such as one never created, gives an empty map. The tests
  // read that as nothing registered.
  if (reg.EnumKeys(RegRoot::kLocalMachine, std::string(kGameUx) + "\\" + scope, RegView::k64, &keys) != 0) return out;
  for (const std::string& key : keys) {
    std::vector<platform::RegNamedValue> values;
    EXPECT_EQ(reg.EnumValues(RegRoot::kLocalMachine, std::string(kGameUx) + "\\" + scope + "\\" + key, RegView::k64,
                             &values),
              0u);
    // Every value is flattened with AsString, so the DWORD and string values compare as text.
    for (const auto& v : values) out[key][v.name] = v.value.AsString();
  }
  return out;
}

// Encodes UTF-16LE behind an FF FE byte-order mark, matching the encoding the XML declaration
// names.
std::string Utf16WithBom(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : base::Utf8ToUtf16(text)) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The &amp; must decode to & in Title. The FileTask path is relative and is expected joined to the
// install folder.
constexpr const char* kDefinition =
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
    "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">\r\n"
    "  <GameDefinition gameID=\"{0D7F2A63-8C21-4E4B-9C55-A1B2C3D4E5F6}\">\r\n"
    "    <Name>Orbit &amp; Stars</Name>\r\n"
    "    <Description>A space game</Description>\r\n"
    "    <ExtendedProperties><GameTasks><Play><Primary>\r\n"
    "      <FileTask path=\"bin\\orbit.exe\" arguments=\"-play\"/>\r\n"
    "    </Primary></Play></GameTasks></ExtendedProperties>\r\n"
    "  </GameDefinition>\r\n"
    "</GameDefinitionFile>\r\n";

TEST(GamesExplorerTest, RegistersForAllUsersOrTheUserAndUnregisters) {
  // The win7-32 profile has a Games Explorer, unlike the server profile below.
  ScriptFixture f(Profile("win7-32"));
  f.engine().log.SetPath(kLog);
  auto& files = f.machine().Files();
  ASSERT_EQ(files.CreateFolderTree("C:\\Games\\Orbit"), 0u);
  ASSERT_EQ(files.WriteWholeFile("C:\\Games\\Orbit\\orbit.gdf.xml", Utf16WithBom(kDefinition)), 0u);
  // A file that is not XML, used later for the file-name fallback.
  ASSERT_EQ(files.WriteWholeFile("C:\\Games\\Orbit\\orbit.dll", "MZ not a definition"), 0u);

  // ALLUSERS TRUE puts the registration under the GameUX "Games" scope.
  f.vars().DeclareVariable("ALLUSERS", "TRUE", "test");
  // The install folder's trailing backslash must be dropped, as ConfigApplicationPath in the
  // expected values shows.
  Exec(f, "Create Games Explorer", {"C:\\Games\\Orbit\\orbit.gdf.xml", "C:\\Games\\Orbit\\"});
  auto games = Games(f, "Games");
  ASSERT_EQ(games.size(), 1u) << Trace(f);
  const std::map<std::string, std::string> expected = {
      {"Title", "Orbit & Stars"},
      {"ApplicationId", "{0D7F2A63-8C21-4E4B-9C55-A1B2C3D4E5F6}"},
      {"ConfigApplicationPath", "C:\\Games\\Orbit"},
      {"GDFBinaryPath", "C:\\Games\\Orbit\\orbit.gdf.xml"},
      {"AppExePath", "C:\\Games\\Orbit\\bin\\orbit.exe"},
  };
  EXPECT_EQ(games.begin()->second, expected);
  // Registered again: the same instance.
  const std::string instance = games.begin()->first;
  // Registering the same definition again, with the folder now given without a backslash, must
  // keep a single instance under the same key.
  Exec(f, "Create Games Explorer", {"C:\\Games\\Orbit\\orbit.gdf.xml", "C:\\Games\\Orbit"});
  games = Games(f, "Games");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games.begin()->first, instance);

  // For the current user, under the user's SID; a definition that is not
  // XML gives its file name as the title.
  f.vars().AssignVariable("ALLUSERS", "FALSE", "test");
  Exec(f, "Create Games Explorer", {"C:\\Games\\Orbit\\orbit.dll", "C:\\Games\\Orbit"});
  // The per-user scope key under GameUX is the user's SID from the machine's facts.
  const std::string sid = f.machine().System().Facts().user_sid;
  auto mine = Games(f, sid);
  ASSERT_EQ(mine.size(), 1u) << Trace(f);
  EXPECT_EQ(mine.begin()->second["Title"], "orbit.dll");
  // 38 characters is the length of a braced GUID, so an identifier must be generated when the file
  // gives none.
  EXPECT_EQ(mine.begin()->second["ApplicationId"].size(), 38u);
  // Without a parsed FileTask no AppExePath is written.
  EXPECT_EQ(mine.begin()->second.count("AppExePath"), 0u);

  // Even with ALLUSERS FALSE, this deletes the all-users registration, matching the path despite
  // "GAMES" in upper case. The per-user one stays.
  Exec(f, "Delete Games Explorer", {"C:\\GAMES\\Orbit\\orbit.gdf.xml"});
  EXPECT_TRUE(Games(f, "Games").empty());
  EXPECT_EQ(Games(f, sid).size(), 1u);
  Exec(f, "Delete Games Explorer", {"C:\\Games\\Orbit\\orbit.dll"});
  EXPECT_TRUE(Games(f, sid).empty());
  // Nothing to do: trace lines only.
  Exec(f, "Delete Games Explorer", {"C:\\Games\\Orbit\\orbit.dll"});
  // A definition file that cannot be read only produces a trace line.
  Exec(f, "Create Games Explorer", {"C:\\Games\\Missing.gdf", "C:\\Games"});
  EXPECT_NE(Trace(f).find("Delete Games Explorer: \"C:\\Games\\Orbit\\orbit.dll\" is not registered"),
            std::string::npos)
      << Trace(f);
  EXPECT_NE(Trace(f).find("Create Games Explorer: cannot read the game definition \"C:\\Games\\Missing.gdf\""),
            std::string::npos);
}

TEST(GamesExplorerTest, ServerHasNoGamesExplorer) {
  // On server2019 the command traces that there is no Games Explorer and writes nothing.
  ScriptFixture f(Profile("server2019"));
  f.engine().log.SetPath(kLog);
  // Written as plain text without a BOM, since the command stops before reading it.
  ASSERT_EQ(f.machine().Files().WriteWholeFile("C:\\orbit.gdf", kDefinition), 0u);
  f.vars().DeclareVariable("ALLUSERS", "TRUE", "test");
  Exec(f, "Create Games Explorer", {"C:\\orbit.gdf", "C:\\"});
  EXPECT_TRUE(Games(f, "Games").empty());
  EXPECT_NE(Trace(f).find("<GamesExplorer> Create Games Explorer: the Games Explorer is not part of this system"),
            std::string::npos);
}

TEST(MediaCenterTest, RegistersTheEntryPointAndRemovesIt) {
  ScriptFixture f(Profile("win7-32"));
  f.engine().log.SetPath(kLog);
  // The parameters are executable, context, image, title and an application identifier without
  // braces.
  Exec(f, "Create Media Center",
      {"C:\\Orbit\\orbit.exe", "Orbit context", "C:\\Orbit\\orbit.png", "Orbit", "5E2C9A11-0F3B-4D6E-8A7C-112233445566"});
  platform::Registry& reg = f.machine().Registry();
  // Both registry keys are expected under the identifier in braces.
  const std::string id = "{5E2C9A11-0F3B-4D6E-8A7C-112233445566}";
  const std::string app = std::string(kMediaCenter) + "\\Applications\\" + id;
  const std::string entry = std::string(kMediaCenter) + "\\Categories\\Start Menu\\More Programs\\" + id;
  EXPECT_EQ(reg.ReadString(RegRoot::kLocalMachine, app, "Title", RegView::k64), "Orbit");
  const std::map<std::string, std::string> values = {{"Title", "Orbit"},
                                                     {"AppId", id},
                                                     {"Run", "C:\\Orbit\\orbit.exe"},
                                                     {"Context", "Orbit context"},
                                                     {"ImageUrl", "C:\\Orbit\\orbit.png"}};
  for (const auto& [name, value] : values)
    EXPECT_EQ(reg.ReadString(RegRoot::kLocalMachine, entry, name, RegView::k64), value) << name;
  platform::RegValue stamp;
  ASSERT_EQ(reg.GetValue(RegRoot::kLocalMachine, entry, "TimeStamp", RegView::k64, &stamp), 0u);
  EXPECT_EQ(stamp.type, platform::regtype::kDword);
  // TimeStamp must be a DWORD greater than this fixed bound.
  EXPECT_GT(stamp.AsDword(), 1700000000u);

  Exec(f, "Delete Media Center", {id});
  // Both the application key and the category entry must be gone (KeyExists nonzero).
  EXPECT_NE(reg.KeyExists(RegRoot::kLocalMachine, app, RegView::k64), 0u);
  EXPECT_NE(reg.KeyExists(RegRoot::kLocalMachine, entry, RegView::k64), 0u);
  Exec(f, "Delete Media Center", {id});
  // An empty application identifier is refused with a trace line, and nothing is registered.
  Exec(f, "Create Media Center", {"C:\\a.exe", "", "", "A", ""});
  EXPECT_NE(Trace(f).find("Delete Media Center: \"" + id + "\" is not registered"), std::string::npos) << Trace(f);
  EXPECT_NE(Trace(f).find("Create Media Center: invalid application identifier \"\""), std::string::npos);
}

TEST(FindAllComputersTest, TheDomainsDirectoryAnswers) {
  struct Case {
    const char* profile;
    const char* controllers_only;
    const char* logon_server;
    const char* expected;
  } cases[] = {
      {"server2019", "FALSE", "FALSE",
       "dc01.corp.example.test$NEWLINE$kestrawl-srv.corp.example.test$NEWLINE$files01.corp.example.test$NEWLINE$"
       "ws-0042.corp.example.test"},
      {"server2019", "TRUE", "FALSE", "dc01.corp.example.test"},
      {"server2019", "TRUE", "TRUE", "dc01.corp.example.test"},
      {"win10", "FALSE", "FALSE", ""},
      {"win7-32", "FALSE", "TRUE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.controllers_only + " " + c.logon_server);
    ScriptFixture f(Profile(c.profile));
    f.engine().log.SetPath(kLog);
    // HOSTS starts as "unset" and is passed as "$HOSTS$", so an empty expected result shows the
    // command overwrote it.
    f.vars().DeclareVariable("HOSTS", "unset", "test");
    Exec(f, "Find All Computers", {"$HOSTS$", c.controllers_only, c.logon_server, "", "", ""});
    EXPECT_EQ(f.vars().GetVariable("HOSTS"), c.expected);
    EXPECT_NE(Trace(f).find("<Directory> Find All Computers: "), std::string::npos);
  }
}

TEST(FindAllComputersTest, AnotherDomainAndAJoinedMachine) {
  // A machine joined at init; the user's DNS domain changed to one whose
  // directory does not answer.
  platform::sim::InitOptions o = Profile("win10");
  // Joins the machine to lab.example.test at init, so the listing holds that domain's controller
  // and this machine.
  o.domain = "lab.example.test";
  ScriptFixture f(o);
  f.engine().log.SetPath(kLog);
  Exec(f, "Find All Computers", {"HOSTS", "FALSE", "FALSE", "", "", ""});
  EXPECT_EQ(f.vars().GetVariable("HOSTS"), "dc01.lab.example.test$NEWLINE$kestrawl-pc.lab.example.test");
  // Changing USERDNSDOMAIN sends the query to DC=OTHER,DC=TEST. No directory answers there, so
  // HOSTS becomes "" and the trace names that LDAP path.
  f.machine().System().SetEnv("USERDNSDOMAIN", "OTHER.TEST");
  Exec(f, "Find All Computers", {"HOSTS", "FALSE", "FALSE", "", "", ""});
  EXPECT_EQ(f.vars().GetVariable("HOSTS"), "");
  EXPECT_NE(Trace(f).find("LDAP://DC=OTHER,DC=TEST: no directory answers"), std::string::npos) << Trace(f);
}

}  // namespace
}  // namespace kestrawl::script
