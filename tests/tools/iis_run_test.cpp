// A built setup that installs a web application on a server2019 machine:
// its files and an assembly in the global cache through the native engine,
// then a site and an application with ASP.NET registered, a COM
// registration, and the cache assemblies taken back. The machine's
// configuration file and the framework tools' log show what happened.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/built_setup.h"

namespace kestrawl {
namespace {

using testing::BuiltSetup;
using testing::RunResult;
using testing::ZPath;

// Runs the whole web setup silently on a server2019 machine, then checks three records: the
// registry answers the script wrote, the sites in applicationHost.config, and the framework tools'
// log.
TEST(IisRunTest, ASetupCreatesASiteAndAnApplication) {
  BuiltSetup setup;
  setup.WriteProjectFile("files/site/default.htm", "<html></html>");
  setup.WriteProjectFile("files/site/api/Api.dll", "MZ api");
  setup.WriteProjectFile("files/bin/Shop.dll", "MZ shop");
  // The script applies the planned file changes before it creates the site, then joins three
  // results with | in one registry value so a single read checks them all; pool_or_site
  // "Shop|ShopApi" is expected back as the api application's pool, and dotnet_version=3 as
  // managedRuntimeVersion v4.0.
  setup.WriteScript(
      "Set Variable: variable=NATIVE_ENGINE value=TRUE\n"
      "Set Variable: variable=TARGETDIR value=\"C:\\Web\\Shop\"\n"
      "Install Files: source=files\\site\\* build_options=recurse destination=$TARGETDIR$\n"
      "Install Assembly: source=files\\bin\\Shop.dll build_options=\"assembly=Shop.Lib\" global_cache=TRUE "
      "destination=$TARGETDIR$\n"
      "Apply Changes: result=APPLIED\n"
      "Create IIS Site: name=Shop folder=$TARGETDIR$ port=8080 anonymous_auth=TRUE read_access=TRUE "
      "application_pool=ShopPool\n"
      "Create Virtual Folder: name=api folder=\"$TARGETDIR$\\api\" read_access=TRUE script_access=TRUE "
      "create_application=TRUE anonymous_auth=TRUE pool_or_site=\"Shop|ShopApi\" dotnet_version=3\n"
      "Get IIS Site Index: site=Shop result=INDEX\n"
      "Get IIS Property: site=Shop property=AppPoolId folder=api result=POOL\n"
      "Register Assembly: assembly=\"$TARGETDIR$\\api\\Api.dll\" type_library=TRUE\n"
      "Remove Assemblies\n"
      "Write Registry: permanence=0 root=4 key=\"SOFTWARE\\IisRun\" value_name=Answers "
      "data=\"$APPLIED$|$INDEX$|$POOL$\" string_type=TRUE\n",
      "", "Web Shop");
  RunResult built = setup.Build();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  // --force re-initialises the machine, so the run starts from the profile's stock web server with
  // only the default site.
  ASSERT_EQ(setup.Kestrawl({"machine", "init", "--profile", "server2019", "--force"}).exit_code, 0);
  const std::string trace = setup.dir() / "trace.log";
  RunResult r = setup.Run({"/s", "/l=" + ZPath(trace)});
  // The trace log is appended to any failure, so a failed step shows what the engine did.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << setup.TraceLog(trace);

  RunResult answers = setup.Kestrawl({"machine", "reg", "get", "HKLM\\SOFTWARE\\IisRun", "Answers"});
  ASSERT_EQ(answers.exit_code, 0) << answers.err;
  // APPLIED reads COMPLETE, INDEX is 2 because the default site keeps id 1, and POOL is ShopApi,
  // the second half of pool_or_site.
  EXPECT_EQ(answers.out, "COMPLETE|2|ShopApi\n") << setup.TraceLog(trace);

  const std::string config = testing::ReadHostFile(setup.HostC("Windows/System32/inetsrv/config/applicationHost.config"));
  // Each expected line is searched for as a substring, so neither order nor indentation matters; a
  // miss prints that line and the whole file.
  for (const char* expected : {
           "<site name=\"Shop\" id=\"2\" serverAutoStart=\"true\">",
           "<application path=\"/\" applicationPool=\"ShopPool\">",
           "<virtualDirectory path=\"/\" physicalPath=\"C:\\Web\\Shop\" />",
           "<binding protocol=\"http\" bindingInformation=\"*:8080:\" />",
           "<application path=\"/api\" applicationPool=\"ShopApi\">",
           "<virtualDirectory path=\"/\" physicalPath=\"C:\\Web\\Shop\\api\" />",
           "<add name=\"ShopApi\" managedRuntimeVersion=\"v4.0\" />",
           "<location path=\"Shop/api\" overrideMode=\"Allow\">",
           "<handlers accessPolicy=\"Read, Script\" />",
           // The default site is still there as it was.
           "<site name=\"Default Web Site\" id=\"1\">",
       })
    EXPECT_NE(config.find(expected), std::string::npos) << expected << "\n" << config;

  // The log must match exactly with CRLF endings: aspnet_regiis comes first, aimed at
  // w3svc/2/Root/api (site index 2, folder api), then regasm with /tlb, in the order the script
  // asks for them.
  EXPECT_EQ(testing::ReadHostFile(setup.HostC("Windows/Logs/dotnet-tools.log")),
            "\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\aspnet_regiis.exe\" -s \"w3svc/2/Root/api\"\r\n"
            "\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" \"C:\\Web\\Shop\\api\\Api.dll\" /tlb "
            "/silent\r\n");
  // The assembly the setup put into the cache went again.
  const std::string log = setup.TraceLog(trace);
  // Shop.Lib is the name from the build option assembly=Shop.Lib, not the file name Shop.dll.
  EXPECT_NE(log.find("<.NET> Remove Assemblies: Shop.Lib removed"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(setup.HostC("Windows/Microsoft.NET/assembly/GAC_MSIL/Shop.Lib")));
}

// The web server comes with a win10 machine only when it is asked for: without --web-server there
// is neither an InetStp version value nor an applicationHost.config.
TEST(IisRunTest, MachineInitInstallsTheWebServerOnRequest) {
  BuiltSetup setup;
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\InetStp";
  ASSERT_EQ(setup.Kestrawl({"machine", "init", "--profile", "win10"}).exit_code, 0);
  // A non-zero exit code here means the value is missing.
  EXPECT_NE(setup.Kestrawl({"machine", "reg", "get", key, "MajorVersion"}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(setup.HostC("Windows/System32/inetsrv/config/applicationHost.config")));
  ASSERT_EQ(setup.Kestrawl({"machine", "init", "--profile", "win10", "--web-server", "--force"}).exit_code, 0);
  EXPECT_EQ(setup.Kestrawl({"machine", "reg", "get", key, "MajorVersion"}).out, "10\n");
  EXPECT_TRUE(std::filesystem::exists(setup.HostC("Windows/System32/inetsrv/config/applicationHost.config")));
}

}  // namespace
}  // namespace kestrawl
