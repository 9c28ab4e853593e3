// A throw-away simulated machine for the fuzz targets that read through the
// platform: created once per process in a new temporary folder and removed
// when the process ends normally.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"

namespace kestrawl::fuzz {

inline platform::sim::SimMachine& Machine() {
  static std::string dir;
  static platform::sim::SimMachine* machine = [] {
    // tmpfs when there is one: the machine database syncs its writes.
    char pattern[] = "/dev/shm/kestrawl-fuzz-XXXXXX";
    if (access("/dev/shm", W_OK) != 0) std::strcpy(pattern, "/tmp/kestrawl-fuzz-XXXXXX");
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = pattern;
    std::atexit([] {
      delete machine;
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return platform::sim::SimMachine::Open(dir + "/machine").release();
  }();
  return *machine;
}

}  // namespace kestrawl::fuzz
