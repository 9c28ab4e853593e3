// The engine cache of an installed instance: written after "Apply Changes"
// installed (a copy of the setup, its side files, the user's choices, the
// change log, the uninstall registration and the identity cache key) and
// removed after "Apply Changes" removed the instance.
#pragma once

#include <cstdint>
#include <string>

#include "maintenance/maintenance_host.h"

namespace kestrawl::maintenance {

inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Step 9 of "Apply Changes" after a result of 1 or 2: writes (installing)
// or removes (removing) the engine cache and the registration; in native
// mode the pending undo entries are flushed to the change log. False (with
// the reason in *error) when the cache or the registration could not be
// written whole: what this run registered is taken away again and, unless
// rollback is off, the installation is rolled back.
bool UpdateEngineCache(MaintenanceHost& host, bool removing, std::string* error);

// Throws MaintenanceError (or another std::exception) at the first
// part of the cache or the registration that cannot be written.
void WriteEngineCache(MaintenanceHost& host);
void RemoveEngineCache(MaintenanceHost& host);

// Every run marks its executable as a host application; a removal, the
// rollback of a first installation, and a run that was refused the machine
// while the instance is not installed take that mark away.
// The shell's mark of the setup's executable as a host application: written
// with the registration of an installed instance, taken away with it.
void WriteHostApplicationMark(MaintenanceHost& host);
// A mark that cannot be looked at or deleted is an error.
platform::Win32Error RemoveHostApplicationMark(MaintenanceHost& host);

// Runs a rollback of this run's changes. After a rollback of a first
// installation nothing of the instance is left: its change log and the
// engine cache folder (media cache included) are deleted too.
void RollBack(MaintenanceHost& host);

// A run of this instance that was killed while it changed the machine left
// its change journal: what it changed is rolled back, and what a killed
// first installation registered and cached is taken away with it, so the
// machine is as before that run. Runs before the installed test. Raises
// MaintenanceError when the rollback stops (the journal then stays).
void RecoverInterruptedRun(MaintenanceHost& host);

// Major and minor number of a version text ("5.2.1" -> 5, 2); parts that
// are not numbers count as 0.
void VersionNumbers(const std::string& version, uint32_t* major, uint32_t* minor);

}  // namespace kestrawl::maintenance
