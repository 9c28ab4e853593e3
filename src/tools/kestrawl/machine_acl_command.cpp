/*
 * Adds the "acl" subcommand. It maps a command-line object name to a SecurableObject and can write
 * a new descriptor parsed from SDDL text. It then reads the descriptor back and prints it as SDDL.
 * The object name and --view are checked before the machine is opened, and any failure writes
 * "kestrawl: ..." to stderr and sets the shared exit code to 1.
 */
#include "tools/kestrawl/machine_acl_command.h"

#include <iostream>
#include <memory>

#include "base/text.h"
#include "platform/security_descriptor.h"

namespace kestrawl::tools {

namespace {

using namespace kestrawl::platform;

// CLI11 fills this during parsing, and the callback reads it afterwards.
struct AclOptions {
  std::string object;
  std::string sddl;
  std::string view;
};

int Fail(const std::string& message) {
  std::cerr << "kestrawl: " << message << "\n";
  return 1;
}

// The object a command-line name stands for; false with *error set when
// the name cannot be read.
bool ObjectOf(const AclOptions& o, SecurableObject* object, std::string* error) {
  // Prefixes are checked case-insensitively in this order, and the text after the colon is the
  // name: "service:" drops 8 characters and "share:" drops 6.
  if (base::StartsWithNoCase(o.object, "service:")) {
    *object = SecurableObject::Service(o.object.substr(8));
    return true;
  }
  if (base::StartsWithNoCase(o.object, "share:")) {
    *object = SecurableObject::Share(o.object.substr(6));
    return true;
  }
  RegRoot root;
  std::string subkey;
  // Only names that start with HK and parse as a key path become keys; anything else, including an
  // HK name that fails to parse, is treated as a file path.
  if (base::StartsWithNoCase(o.object, "HK") && ParseRegKeyPath(o.object, &root, &subkey)) {
    // --view is checked only for keys and is ignored for every other kind of object.
    RegView view = RegView::kDefault;
    if (o.view == "32") view = RegView::k32;
    else if (o.view == "64") view = RegView::k64;
    else if (!o.view.empty()) {
      *error = "--view must be 32 or 64, not '" + o.view + "'";
      return false;
    }
    *object = SecurableObject::Key(root, subkey, view);
    return true;
  }
  *object = SecurableObject::File(o.object);
  return true;
}

}  // namespace

void AddAclCommand(CLI::App& machine, OpenMachine open, int& exit_code) {
  // Held by shared_ptr so the callback, which runs after this function has returned, still owns
  // the option storage.
  auto options = std::make_shared<AclOptions>();
  CLI::App* cmd = machine.add_subcommand(
      "acl", "Print the security descriptor (SDDL) of a file, folder, key (HKLM\\...), service:NAME or share:NAME");
  cmd->add_option("OBJECT", options->object, "The object")->required();
  cmd->add_option("--set", options->sddl, "Replace the descriptor by this SDDL text");
  cmd->add_option("--view", options->view, "Registry view of a key: 32 or 64 (default: the engine's)");
  cmd->callback([open, options, &exit_code] {
    SecurableObject object;
    std::string error;
    if (!ObjectOf(*options, &object, &error)) {
      exit_code = Fail(error);
      return;
    }
    auto m = open();
    ObjectSecurity& security = m->Security();
    // With --set the new descriptor is written first, so the read below prints what the machine
    // holds after the change.
    if (!options->sddl.empty()) {
      auto wanted = security::ParseSddl(options->sddl, &error);
      if (!wanted) {
        exit_code = Fail("not a security descriptor: " + error);
        return;
      }
      // A nonzero Win32Error counts as failure, and the command stops before reading anything
      // back.
      if (Win32Error e = security.SetDescriptor(object, security::ToBinary(*wanted))) {
        exit_code = Fail(options->object + ": " + SystemMessage(e));
        return;
      }
    }
    std::string binary;
    if (Win32Error e = security.GetDescriptor(object, &binary)) {
      exit_code = Fail(options->object + ": " + SystemMessage(e));
      return;
    }
    // The stored bytes are parsed again, so a descriptor that cannot be read is reported as
    // damaged instead of being printed.
    auto descriptor = security::FromBinary(binary, &error);
    if (!descriptor) {
      exit_code = Fail(options->object + ": damaged security descriptor: " + error);
      return;
    }
    std::cout << security::FormatSddl(*descriptor) << "\n";
  });
}

}  // namespace kestrawl::tools
