// What a run keeps for the instance's maintenance: the codes "Transform
// Instance" gave it, and the choices the engine cache stores beside the
// installed instance and a maintenance run loads again (the shortcut pin
// lists and the run properties).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrawl::maintenance {

struct MaintenanceState {
  // Codes given to this instance by "Transform Instance" (empty: none).
  std::string transformed_instance_code;
  std::string transformed_cache_name;
  // Windows Installer mode: the run properties collected for the installer.
  std::vector<std::pair<std::string, std::string>> run_properties;
  // Shortcut files to pin, filled by the shortcut commands and processed by
  // "Apply Changes" (list number -> entries).
  std::vector<std::vector<std::string>> pin_lists = std::vector<std::vector<std::string>>(6);
  // The language the run shows (LANGUAGE), kept in the engine cache's
  // ".lan" file for later runs; empty: none was selected.
  std::string language;
};

}  // namespace kestrawl::maintenance
