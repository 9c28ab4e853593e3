/*
 * Loads the web server's host configuration XML into a pugixml document, keeps it, and writes it
 * back with CRLF line ends and its original byte-order mark. Sites are found under
 * configuration/system.applicationHost/sites by name, ignoring case, or by numeric id. A folder is
 * matched to the application with the longest path that contains it, and then to one of that
 * application's virtual directories. Settings sections live at top level or in <location
 * path="Site/folder"> elements, and Effective and EffectiveList resolve a value by walking from
 * the folder's location up through its parents to the server level. Every other call works on the
 * document that a successful Load has filled.
 */
#include "script/commands/iis_config.h"

#include <algorithm>
#include <sstream>

#include "base/text.h"

namespace kestrawl::script::iis {

namespace {

// Load records whether the text began with this mark so that Save can write it back.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Splits a path into its non-empty names: "/a//b/" gives {"a","b"}. The appended "/" flushes the
// last name. Backslashes are not separators here.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path + "/") {
    if (c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

// Follows a section path such as "system.webServer/httpErrors" one child at a time. A missing step
// yields an empty node, which stops the walk and is returned.
pugi::xml_node Walk(pugi::xml_node from, const std::string& section) {
  for (const std::string& part : Parts(section)) {
    if (!from) break;
    from = from.child(part.c_str());
  }
  return from;
}

bool IsBelow(const std::string& path, const std::string& top) { return RelativeFolder(path, top).has_value(); }

}  // namespace

// Compares the names of top with the leading names of path and returns the remaining names joined
// with "/", or "/" when none remain. Path "/App/img/x" under top "/app" gives "/img/x". Path
// "/apps" under "/app" gives nullopt because whole names are compared. Top "/" has no names, so
// every path is below it.
std::optional<std::string> RelativeFolder(const std::string& path, const std::string& top) {
  // Name by name: letter case may change a name's length in bytes.
  const std::vector<std::string> p = Parts(path), t = Parts(top);
  if (t.size() > p.size()) return std::nullopt;
  for (size_t i = 0; i < t.size(); ++i)
    if (!base::EqualsNoCase(p[i], t[i])) return std::nullopt;
  std::string rest;
  for (size_t i = t.size(); i < p.size(); ++i) rest += "/" + p[i];
  return rest.empty() ? "/" : rest;
}

// Turns backslashes into slashes, collapses repeated slashes, drops leading and trailing ones,
// then adds a single leading slash. "\\a\\\\b\\" becomes "/a/b", and "" becomes "/".
std::string NormalizeFolder(const std::string& folder) {
  std::string out;
  for (char c : folder) {
    if (c == '\\') c = '/';
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return "/" + out;
}

// Declarations and comments are kept so that Save reproduces them, and the encoding is detected
// from the text. Checking for the sites element here lets later calls rely on Sites() finding it.
bool HostConfig::Load(const std::string& text, std::string* error) {
  bom_ = text.starts_with(kUtf8Bom);
  const pugi::xml_parse_result parsed =
      doc_.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments,
                       pugi::encoding_auto);
  if (!parsed) {
    *error = std::string("not well-formed XML: ") + parsed.description() + " at offset " +
             std::to_string(parsed.offset);
    return false;
  }
  if (!Sites()) {
    *error = "no configuration/system.applicationHost/sites element";
    return false;
  }
  return true;
}

std::string HostConfig::Save() const {
  std::ostringstream out;
  // Indents with four spaces. The loop below puts a CR before each LF that pugixml writes.
  doc_.save(out, "    ", pugi::format_indent | (bom_ ? pugi::format_write_bom : 0), pugi::encoding_utf8);
  std::string text;
  for (char c : out.str()) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

pugi::xml_node HostConfig::Sites() const {
  return doc_.child("configuration").child("system.applicationHost").child("sites");
}

std::vector<std::string> HostConfig::SiteNames() const {
  std::vector<std::string> names;
  for (pugi::xml_node site : Sites().children("site")) names.push_back(site.attribute("name").value());
  return names;
}

// A name match is tried first. Only when no name matches is a key of at most nine digits read as
// an id, so "12" finds a site named "12" before the site with id 12. The nine-digit limit keeps
// stoul within the uint32_t range. An empty key finds nothing.
pugi::xml_node HostConfig::FindSite(const std::string& key) const {
  if (key.empty()) return {};
  for (pugi::xml_node site : Sites().children("site"))
    if (base::EqualsNoCase(site.attribute("name").value(), key)) return site;
  if (key.find_first_not_of("0123456789") != std::string::npos || key.size() > 9) return {};
  return FindSiteById(static_cast<uint32_t>(std::stoul(key)));
}

// as_uint reads a missing id as 0, so id 0 matches a site that has no id.
pugi::xml_node HostConfig::FindSiteById(uint32_t id) const {
  for (pugi::xml_node site : Sites().children("site"))
    if (site.attribute("id").as_uint() == id) return site;
  return {};
}

// One more than the largest id, so an empty sites element gives 1.
uint32_t HostConfig::NextSiteId() const {
  uint32_t top = 0;
  for (pugi::xml_node site : Sites().children("site")) top = std::max(top, site.attribute("id").as_uint());
  return top + 1;
}

pugi::xml_node HostConfig::AddSite(const std::string& name, uint32_t id) {
  pugi::xml_node sites = Sites();
  // New sites go after the existing ones, before the defaults.
  pugi::xml_node last;
  for (pugi::xml_node site : sites.children("site")) last = site;
  // When there is no site yet, prepending puts the new site ahead of the other children of sites.
  pugi::xml_node site = last ? sites.insert_child_after("site", last) : sites.prepend_child("site");
  site.append_attribute("name") = name.c_str();
  site.append_attribute("id") = id;
  return site;
}

// The site's locations are removed first, while its name can still be read from the node.
void HostConfig::DeleteSite(pugi::xml_node site) {
  DeleteLocations(site.attribute("name").value());
  site.parent().remove_child(site);
}

// Among the applications whose normalized path is "/" or contains folder, the longest path wins.
// For folder "/shop/img", "/shop" beats "/". The folder is expected to be normalized already, and
// an empty node means no application matched.
pugi::xml_node HostConfig::Application(pugi::xml_node site, const std::string& folder) const {
  pugi::xml_node best;
  size_t best_size = 0;
  for (pugi::xml_node app : site.children("application")) {
    const std::string path = NormalizeFolder(app.attribute("path").value());
    if ((path == "/" || IsBelow(folder, path)) && (!best || path.size() > best_size)) {
      best = app;
      best_size = path.size();
    }
  }
  return best;
}

// Looks up the part of the folder below its application's path. Folder "/shop/img" under
// application "/shop" seeks a virtualDirectory with path "/img". There is no fallback to a parent
// directory.
pugi::xml_node HostConfig::VirtualDirectory(pugi::xml_node site, const std::string& folder) const {
  pugi::xml_node app = Application(site, folder);
  if (!app) return {};
  const std::string rest =
      RelativeFolder(folder, NormalizeFolder(app.attribute("path").value())).value_or("/");
  for (pugi::xml_node dir : app.children("virtualDirectory"))
    if (base::EqualsNoCase(NormalizeFolder(dir.attribute("path").value()), rest)) return dir;
  return {};
}

// Empty nodes in the list have no attribute, so a missing application or missing defaults just
// pass the search on to the next level.
std::optional<std::string> HostConfig::PoolOf(pugi::xml_node site, pugi::xml_node application) const {
  for (pugi::xml_node node : {application, site.child("applicationDefaults"), Sites().child("applicationDefaults")})
    if (pugi::xml_attribute pool = node.attribute("applicationPool")) return pool.value();
  return std::nullopt;
}

bool HostConfig::HasPool(const std::string& name) const {
  for (pugi::xml_node pool :
       doc_.child("configuration").child("system.applicationHost").child("applicationPools").children("add"))
    if (base::EqualsNoCase(pool.attribute("name").value(), name)) return true;
  return false;
}

// Inserts the new pool before applicationPoolDefaults so that the defaults stay last.
// managedRuntimeVersion is written only when a version is given.
void HostConfig::AddPool(const std::string& name, const std::string& runtime_version) {
  pugi::xml_node host = doc_.child("configuration").child("system.applicationHost");
  pugi::xml_node pools = host.child("applicationPools");
  if (!pools) pools = host.prepend_child("applicationPools");
  pugi::xml_node defaults = pools.child("applicationPoolDefaults");
  pugi::xml_node pool = defaults ? pools.insert_child_before("add", defaults) : pools.append_child("add");
  pool.append_attribute("name") = name.c_str();
  if (!runtime_version.empty()) pool.append_attribute("managedRuntimeVersion") = runtime_version.c_str();
}

// Folder "/" maps to the bare site name, and "/img" maps to "Site/img". The folder must already be
// normalized.
std::string HostConfig::LocationPath(pugi::xml_node site, const std::string& folder) {
  const std::string name = site.attribute("name").value();
  return folder == "/" ? name : name + folder;
}

// Every location whose path matches, ignoring case and extra slashes, is tried in document order
// until one contains the whole section path.
pugi::xml_node HostConfig::FindSection(const std::string& location, const std::string& section) const {
  pugi::xml_node root = doc_.child("configuration");
  if (location.empty()) return Walk(root, section);
  for (pugi::xml_node at : root.children("location"))
    if (base::EqualsNoCase(NormalizeFolder(at.attribute("path").value()), NormalizeFolder(location)))
      if (pugi::xml_node found = Walk(at, section)) return found;
  return {};
}

// The first matching location is reused, or a new one with overrideMode Allow is appended. Any
// missing elements along the section path are then created beneath it.
pugi::xml_node HostConfig::Section(const std::string& location, const std::string& section, bool create) {
  if (pugi::xml_node found = FindSection(location, section); found || !create) return found;
  pugi::xml_node root = doc_.child("configuration");
  pugi::xml_node at = root;
  if (!location.empty()) {
    at = {};
    for (pugi::xml_node l : root.children("location"))
      if (base::EqualsNoCase(NormalizeFolder(l.attribute("path").value()), NormalizeFolder(location))) {
        at = l;
        break;
      }
    if (!at) {
      at = root.append_child("location");
      at.append_attribute("path") = location.c_str();
      at.append_attribute("overrideMode") = "Allow";
    }
  }
  for (const std::string& part : Parts(section)) {
    pugi::xml_node next = at.child(part.c_str());
    at = next ? next : at.append_child(part.c_str());
  }
  return at;
}

std::vector<std::string> HostConfig::Chain(const std::string& location) const {
  // The location and its parents, nearest first.
  std::vector<std::string> chain;
  std::string path = location;
  while (!path.empty()) {
    chain.push_back(path);
    const size_t slash = path.rfind('/');
    // "Site/a/b" gives "Site/a/b", "Site/a", "Site". An empty location gives an empty chain.
    path = slash == std::string::npos ? "" : path.substr(0, slash);
  }
  return chain;
}

// The first level that sets the attribute wins, searching from the nearest location outward.
// Locations whose path normalizes to "/" cover both path="" and path="/". The result is nullopt
// when no level sets the attribute.
std::optional<std::string> HostConfig::Effective(const std::string& location, const std::string& section,
                                                 const std::string& attribute) const {
  for (const std::string& at : Chain(location))
    if (pugi::xml_attribute a = FindSection(at, section).attribute(attribute.c_str())) return a.value();
  // The server: the section at top level, then in <location path="">.
  if (pugi::xml_attribute a = FindSection("", section).attribute(attribute.c_str())) return a.value();
  for (pugi::xml_node l : doc_.child("configuration").children("location"))
    if (NormalizeFolder(l.attribute("path").value()) == "/")
      if (pugi::xml_attribute a = Walk(l, section).attribute(attribute.c_str())) return a.value();
  return std::nullopt;
}

// Replays collection edits level by level: clear empties the list, remove drops entries whose key
// matches ignoring case, and add appends a key not yet present. If the server adds a and b and the
// site removes a and adds c, the result is {b, c}. The result is nullopt only when no level has
// the collection element, so an explicitly cleared collection gives an empty list.
std::optional<std::vector<std::string>> HostConfig::EffectiveList(const std::string& location,
                                                                  const std::string& section,
                                                                  const std::string& collection,
                                                                  const std::string& key) const {
  // Farthest level first: the server, then the parents down to the location.
  std::vector<pugi::xml_node> levels = {FindSection("", section)};
  for (pugi::xml_node l : doc_.child("configuration").children("location"))
    if (NormalizeFolder(l.attribute("path").value()) == "/") levels.push_back(Walk(l, section));
  std::vector<std::string> chain = Chain(location);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) levels.push_back(FindSection(*it, section));
  std::optional<std::vector<std::string>> list;
  for (pugi::xml_node level : levels) {
    pugi::xml_node items = level.child(collection.c_str());
    if (!items) continue;
    if (!list) list.emplace();
    for (pugi::xml_node item : items.children()) {
      const std::string name = item.name();
      const std::string value = item.attribute(key.c_str()).value();
      auto same = [&](const std::string& v) { return base::EqualsNoCase(v, value); };
      if (name == "clear") list->clear();
      if (name == "remove") std::erase_if(*list, same);
      if (name == "add" && std::none_of(list->begin(), list->end(), same)) list->push_back(value);
    }
  }
  return list;
}

// Removes each location at or below the given path. Names are compared whole, so "Site2/x" stays
// when "Site" is deleted. The next sibling is read before a removal, since the removed node cannot
// be followed. An empty argument removes nothing.
void HostConfig::DeleteLocations(const std::string& location) {
  pugi::xml_node root = doc_.child("configuration");
  for (pugi::xml_node l = root.child("location"); l;) {
    pugi::xml_node next = l.next_sibling("location");
    const std::string path = l.attribute("path").value();
    if (!location.empty() && IsBelow(path, location)) root.remove_child(l);
    l = next;
  }
}

}  // namespace kestrawl::script::iis
