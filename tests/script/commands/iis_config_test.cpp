// The web server's configuration model on the file a fresh server has.
#include "script/commands/iis_config.h"

#include <gtest/gtest.h>

#include "platform/sim/web_server_setup.h"

namespace kestrawl::script::iis {
namespace {

// A load failure is reported with its reason, but the config is still returned, so callers check
// what they need.
HostConfig Fresh() {
  HostConfig config;
  std::string why;
  EXPECT_TRUE(config.Load(platform::sim::DefaultApplicationHostConfig(), &why)) << why;
  return config;
}

TEST(IisConfigTest, RoundTripKeepsWhatTheModelDoesNotKnow) {
  // The leading bytes are expected again at the start of the saved text.
  std::string text = "\xEF\xBB\xBF" + platform::sim::DefaultApplicationHostConfig();
  const std::string unknown = "<system.ftpServer><log centralLogFileMode=\"Central\" /></system.ftpServer>";
  // A section the model has no notion of, plus a comment, placed just before the closing tag.
  text.insert(text.find("</configuration>"), unknown + "<!-- kept comment -->");
  HostConfig config;
  std::string why;
  ASSERT_TRUE(config.Load(text, &why)) << why;
  // The fresh file has only site 1, so NextSiteId gives 2.
  pugi::xml_node site = config.AddSite("Shop", config.NextSiteId());
  EXPECT_EQ(site.attribute("id").as_uint(), 2u);
  const std::string saved = config.Save();
  // Save writes the same leading bytes, then an XML declaration naming UTF-8, followed by CRLF.
  EXPECT_TRUE(saved.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << saved.substr(0, 60);
  EXPECT_NE(saved.find("<log centralLogFileMode=\"Central\" />"), std::string::npos);
  EXPECT_NE(saved.find("<!-- kept comment -->"), std::string::npos);
  EXPECT_NE(saved.find("<mimeMap fileExtension=\".css\" mimeType=\"text/css\" />"), std::string::npos);
  // The first line break after <configuration> comes right after a \r, so lines end in CRLF.
  EXPECT_EQ(saved.find('\n', saved.find("<configuration>")) - 1, saved.find('\r', saved.find("<configuration>")));
  // Saved and read again, the text stays the same: nothing is lost on the way.
  HostConfig again;
  ASSERT_TRUE(again.Load(saved, &why)) << why;
  // A second load and save gives identical text.
  EXPECT_EQ(again.Save(), saved);
  EXPECT_EQ(again.SiteNames(), (std::vector<std::string>{"Default Web Site", "Shop"}));
}

TEST(IisConfigTest, DamagedFilesAreRefused) {
  const std::string fresh = platform::sim::DefaultApplicationHostConfig();
  // The cases are empty input, the first half of the fresh file, a bare skeleton and a short byte
  // sequence. Each must fail and leave a non-empty reason.
  const std::string cases[] = {
      "",
      fresh.substr(0, fresh.size() / 2),
      "<configuration><system.applicationHost /></configuration>",
      "\xFF\xFE<",
  };
  for (const std::string& text : cases) {
    HostConfig config;
    std::string why;
    EXPECT_FALSE(config.Load(text, &why)) << text.substr(0, 40);
    EXPECT_FALSE(why.empty());
  }
}

TEST(IisConfigTest, FoldersApplicationsAndInheritance) {
  HostConfig config = Fresh();
  // Sites are found by name regardless of case or by id text; "2" and "" find nothing.
  pugi::xml_node site = config.FindSite("default web site");
  ASSERT_TRUE(site);
  EXPECT_EQ(config.FindSite("1"), site);
  EXPECT_FALSE(config.FindSite("2"));
  EXPECT_FALSE(config.FindSite(""));

  // An application /shop with a virtual directory /img below it.
  pugi::xml_node shop = site.insert_child_after("application", site.child("application"));
  shop.append_attribute("path") = "/shop";
  shop.append_child("virtualDirectory").append_attribute("path") = "/";
  shop.append_child("virtualDirectory").append_attribute("path") = "/img";
  // Application picks the application whose path is a whole-folder prefix: /shop/img falls under
  // /shop, while /shopping falls back to the site's first application.
  EXPECT_EQ(config.Application(site, "/shop/img"), shop);
  EXPECT_EQ(config.Application(site, "/shopping"), site.child("application"));
  // The match ignores case, and the directory's path is relative to its application, "/img".
  EXPECT_EQ(config.VirtualDirectory(site, "/SHOP/img").attribute("path").value(), std::string("/img"));
  EXPECT_FALSE(config.VirtualDirectory(site, "/shop/css"));
  // /shop sets no pool of its own and reports DefaultAppPool.
  EXPECT_EQ(config.PoolOf(site, shop), "DefaultAppPool");

  // A value set for /shop reaches /shop/img but not the site's root.
  const char* anonymous = "system.webServer/security/authentication/anonymousAuthentication";
  // Passing true creates the location and section when they are missing.
  config.Section("Default Web Site/shop", anonymous, true).append_attribute("enabled") = "false";
  EXPECT_EQ(config.Effective("Default Web Site/shop/img", anonymous, "enabled"), "false");
  EXPECT_EQ(config.Effective("Default Web Site", anonymous, "enabled"), "true");
  // This value is set at no site level and comes from further up.
  EXPECT_EQ(config.Effective("Default Web Site", "system.webServer/handlers", "accessPolicy"), "Read, Script");
  // A missing attribute gives nullopt, not an empty string.
  EXPECT_EQ(config.Effective("Default Web Site", anonymous, "missing"), std::nullopt);

  // Collections: <clear/> and <remove/> of nearer levels apply.
  pugi::xml_node files = config.Section("Default Web Site/shop", "system.webServer/defaultDocument", true)
                             .append_child("files");
  // remove drops the inherited index.htm, and add appends at the end of the list.
  files.append_child("remove").append_attribute("value") = "index.htm";
  files.append_child("add").append_attribute("value") = "shop.aspx";
  EXPECT_EQ(config.EffectiveList("Default Web Site/shop", "system.webServer/defaultDocument", "files", "value"),
            (std::vector<std::string>{"Default.htm", "Default.asp", "index.html", "iisstart.htm", "shop.aspx"}));
  // clear at the front discards every inherited entry, and that also holds at /shop/img below.
  files.prepend_child("clear");
  EXPECT_EQ(config.EffectiveList("Default Web Site/shop/img", "system.webServer/defaultDocument", "files", "value"),
            (std::vector<std::string>{"shop.aspx"}));
  // An unknown section gives nullopt rather than an empty list.
  EXPECT_EQ(config.EffectiveList("Default Web Site", "system.webServer/nothing", "files", "value"), std::nullopt);

  // Deleting the site takes its locations along, not those of a site whose
  // name only starts the same.
  config.Section("Default Web Site 2", anonymous, true);
  // Locations named after the site or below it go, but "Default Web Site 2" is neither.
  config.DeleteSite(site);
  EXPECT_TRUE(config.SiteNames().empty());
  EXPECT_FALSE(config.FindSection("Default Web Site/shop", anonymous));
  EXPECT_TRUE(config.FindSection("Default Web Site 2", anonymous));
}

TEST(IisConfigTest, FolderNames) {
  // Backslashes become slashes, runs of slashes collapse, trailing slashes go, a leading slash is
  // added, and empty becomes "/".
  const std::pair<const char*, const char*> cases[] = {
      {"", "/"}, {"/", "/"}, {"shop", "/shop"}, {"\\shop\\img\\", "/shop/img"}, {"//a//b/", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeFolder(in), out) << in;
  struct Row {
    const char* path;
    const char* top;
    std::optional<std::string> rest;
  };
  // The result is the part of path below top, "/" when they are equal, and nullopt unless path is
  // at or under top at a folder boundary; case is ignored. A top of "/" contains everything, and
  // the last two rows compare names whose byte lengths differ between cases.
  const Row rows[] = {
      {"/shop/img", "/shop", "/img"},
      {"/SHOP", "/shop", "/"},
      {"/shopping", "/shop", std::nullopt},
      {"/", "/shop", std::nullopt},
      {"/a/b", "/", "/a/b"},
      // Names whose length changes with their letter case.
      {"/FF/x", "/\xEF\xAC\x80", "/x"},
      {"/\xEF\xAC\x80", "/FF", "/"},
  };
  for (const Row& row : rows) EXPECT_EQ(RelativeFolder(row.path, row.top), row.rest) << row.path << " " << row.top;
}

}  // namespace
}  // namespace kestrawl::script::iis
