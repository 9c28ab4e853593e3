#include "platform/accounts.h"
#include "platform/object_security.h"

namespace kestrawl::platform {

namespace {

constexpr Win32Error kNone = accounts_err::kCallNotImplemented;

class NoAccounts final : public Accounts {
 public:
  Win32Error CheckComputer(const std::string&) override { return kNone; }
  Win32Error AddUser(const NewUser&) override { return kNone; }
  Win32Error DeleteUser(const std::string&) override { return kNone; }
  Win32Error AddGroup(const std::string&, const std::string&) override { return kNone; }
  Win32Error DeleteGroup(const std::string&) override { return kNone; }
  Win32Error AddMember(const std::string&, const std::string&) override { return kNone; }
  Win32Error RemoveMember(const std::string&, const std::string&) override { return kNone; }
  Win32Error LookupName(const std::string&, AccountInfo*) override { return kNone; }
  Win32Error LookupSid(const std::string&, AccountInfo*) override { return kNone; }
  Win32Error Members(const std::string&, std::vector<std::string>*) override { return kNone; }
  bool IsMember(const std::string&, const std::string&) override { return false; }
  std::vector<std::string> TokenSids() override { return {"S-1-1-0"}; }
};

class NoObjectSecurity final : public ObjectSecurity {
 public:
  Win32Error GetDescriptor(const SecurableObject&, std::string*, bool*) override {
    return security_err::kCallNotImplemented;
  }
  Win32Error SetDescriptor(const SecurableObject&, const std::string&) override {
    return security_err::kCallNotImplemented;
  }
};

}  // namespace

Accounts& UnavailableAccounts() {
  static NoAccounts none;
  return none;
}

ObjectSecurity& UnavailableObjectSecurity() {
  static NoObjectSecurity none;
  return none;
}

}  // namespace kestrawl::platform
