// The Windows machine as the engine sees it: one object that hands out the
// small interfaces. Everything the engine does to a machine goes through it.
#pragma once

#include "platform/accounts.h"
#include "platform/file_system.h"
#include "platform/object_security.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

namespace kestrawl::platform {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual FileSystem& Files() = 0;
  virtual platform::Registry& Registry() = 0;
  virtual platform::System& System() = 0;
  virtual platform::Processes& Processes() = 0;
  // The service control manager (none unless the platform has one).
  virtual platform::Services& Services() { return UnavailableServices(); }
  // Local users and groups, and the security of objects (none unless the
  // platform has them).
  virtual platform::Accounts& Accounts() { return UnavailableAccounts(); }
  virtual platform::ObjectSecurity& Security() { return UnavailableObjectSecurity(); }
};

}  // namespace kestrawl::platform
