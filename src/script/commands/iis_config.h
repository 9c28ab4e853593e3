// The web server's configuration file (applicationHost.config of IIS 7 and
// later) as the IIS commands read and change it. Everything the model does
// not know stays in the document as it was; saving re-indents the file and
// keeps its byte-order mark, declaration and comments.
//
// Sites are <site> elements under configuration/system.applicationHost/sites,
// named by their name (ignoring case) or, failing that, by their id. A
// folder of a site is a URL path ("/", "/shop/admin"); its application is the
// site's <application> with the longest path that holds it, its virtual
// directory the application's <virtualDirectory> at the rest of the path.
// Settings of a site or folder live in <location path="Site/folder"> elements
// (path "Site" for the root); a value not set there is inherited from the
// parent folders, the site, then the server (the section at top level or in
// <location path="">).
#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrawl::script::iis {

class HostConfig {
 public:
  // Reads the file's text; false with a reason when it is not well-formed
  // XML or has no configuration/system.applicationHost/sites element.
  bool Load(const std::string& text, std::string* error);
  std::string Save() const;

  std::vector<std::string> SiteNames() const;
  // The site named `key`, else the one whose id is `key`; empty when none.
  pugi::xml_node FindSite(const std::string& key) const;
  pugi::xml_node FindSiteById(uint32_t id) const;
  uint32_t NextSiteId() const;  // the highest id + 1
  pugi::xml_node AddSite(const std::string& name, uint32_t id);
  // Removes the site and every location of it and of its folders.
  void DeleteSite(pugi::xml_node site);

  pugi::xml_node Application(pugi::xml_node site, const std::string& folder) const;
  pugi::xml_node VirtualDirectory(pugi::xml_node site, const std::string& folder) const;
  // The application pool an application runs in (its own, else the site's
  // or the server's application defaults); nullopt when none is set.
  std::optional<std::string> PoolOf(pugi::xml_node site, pugi::xml_node application) const;
  bool HasPool(const std::string& name) const;
  void AddPool(const std::string& name, const std::string& runtime_version);

  // "Site" or "Site/folder/path": the location path of a folder.
  static std::string LocationPath(pugi::xml_node site, const std::string& folder);
  // The section (e.g. "system.webServer/directoryBrowse") written at a
  // location ("" for the server), created with its location when `create`.
  pugi::xml_node Section(const std::string& location, const std::string& section, bool create);
  pugi::xml_node FindSection(const std::string& location, const std::string& section) const;
  // The attribute's value at the location or inherited; nullopt when no
  // level sets it.
  std::optional<std::string> Effective(const std::string& location, const std::string& section,
                                       const std::string& attribute) const;
  // The effective entries of a collection element below a section (e.g. the
  // "value" of each <add> of defaultDocument/files), with <clear/> and
  // <remove/> of the nearer levels applied; nullopt when no level has it.
  std::optional<std::vector<std::string>> EffectiveList(const std::string& location, const std::string& section,
                                                        const std::string& collection, const std::string& key) const;
  // Removes the locations of a folder and of the folders below it.
  void DeleteLocations(const std::string& location);

 private:
  pugi::xml_node Sites() const;
  std::vector<std::string> Chain(const std::string& location) const;
  pugi::xml_document doc_;
  bool bom_ = false;
};

// "shop\admin/" -> "/shop/admin"; "" -> "/".
std::string NormalizeFolder(const std::string& folder);
// The folder `path` as seen from `top` ("/shop/img" from "/shop": "/img",
// "/shop" from "/shop": "/"); nullopt when it is not at or below it. Both
// are "/"-separated paths; names are compared ignoring case.
std::optional<std::string> RelativeFolder(const std::string& path, const std::string& top);

}  // namespace kestrawl::script::iis
