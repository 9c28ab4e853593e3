/*
 * Exercises the simulated machine's object security: the default descriptor each object takes from
 * its place, explicit descriptors stored for files, registry keys, services and shares, and the
 * simulated file system refusing what a stored descriptor denies. The fixture opens a SimMachine
 * in a temporary folder and reopens the same folder to act as a new process, which is also how a
 * changed elevation fact is applied. The Set and Get helpers turn SDDL into the binary form that
 * ObjectSecurity stores and back, so expectations can be written as SDDL text. Get reports
 * failures as "error N", so missing objects and descriptors share one table of cases.
 */
#include "platform/sim/sim_security.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/security_descriptor.h"
#include "platform/sim/sim_file_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/store.h"
#include "support/test_support.h"

namespace kestrawl::platform::sim {
namespace {

using testing::TempDir;

constexpr auto HKLM = RegRoot::kLocalMachine;
// In SDDL terms, a protected DACL that denies file write to built-in users and allows full access
// to everyone; owner BA, group SY.
constexpr const char* kDenyWrite = "O:BAG:SYD:P(D;;FW;;;BU)(A;;FA;;;WD)";
// Protected DACL in which only SYSTEM has an entry, so no other account is granted anything.
constexpr const char* kDenyAll = "O:SYG:SYD:P(A;;FA;;;SY)";

class SimSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  // The old machine is released before the same folder is opened again; tests call this to check
  // what survives into a new instance.
  void Open() {
    machine_.reset();
    machine_ = SimMachine::Open(tmp_ / "machine");
  }
  ObjectSecurity& S() { return machine_->Security(); }
  FileSystem& F() { return machine_->Files(); }
  // A bad SDDL string fails the test here; the return value is SetDescriptor's own Win32 status.
  Win32Error Set(const SecurableObject& o, const std::string& sddl) {
    auto d = security::ParseSddl(sddl);
    EXPECT_TRUE(d) << sddl;
    return S().SetDescriptor(o, security::ToBinary(*d));
  }
  // Returns SDDL text on success, "error N" with the Win32 code when GetDescriptor fails, and
  // "damaged" when the stored bytes cannot be decoded.
  std::string Get(const SecurableObject& o, bool* is_explicit = nullptr) {
    std::string binary;
    Win32Error e = S().GetDescriptor(o, &binary, is_explicit);
    if (e != err::kSuccess) return "error " + std::to_string(e);
    auto d = security::FromBinary(binary);
    return d ? security::FormatSddl(*d) : "damaged";
  }
  void Write(const std::string& path, const std::string& data = "old") {
    ASSERT_EQ(F().WriteWholeFile(path, data), err::kSuccess) << path;
  }
  // The fact is stored first and the machine reopened, so the reopened machine runs as a standard
  // user.
  void BecomeStandardUser() {
    machine_->Store().SetFact("user.elevated", "0");
    Open();
  }

  TempDir tmp_;
  std::unique_ptr<SimMachine> machine_;
};

// Objects without an explicit descriptor report the inherited default of their location, shown by
// the ID flags on each entry. Missing objects map to their Win32 codes: 2 for a file or key, 1060
// for a service (also for an empty name) and 2310 for a share.
TEST_F(SimSecurityTest, ObjectsWithoutTheirOwnShowTheDefaultOfTheirPlace) {
  ASSERT_EQ(F().CreateFolderTree("C:\\Program Files\\App"), err::kSuccess);
  ASSERT_EQ(F().CreateFolderTree("C:\\Data"), err::kSuccess);
  const std::string user = machine_->System().Facts().user_sid;
  struct Case {
    SecurableObject object;
    std::string sddl;
  };
  const Case cases[] = {
      {SecurableObject::File("C:\\Program Files\\App"),
       "O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"},
      {SecurableObject::File("C:\\Data"),
       "O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)(A;OICIID;0x1301bf;;;AU)"},
      {SecurableObject::File("C:\\Users\\User\\Desktop"),
       "O:" + user + "G:" + user + "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + user + ")"},
      {SecurableObject::File("Z:\\"), "O:BAG:SYD:NO_ACCESS_CONTROL"},
      {SecurableObject::Key(HKLM, "SOFTWARE\\Microsoft"), "O:BAG:SYD:AI(A;CIID;KR;;;BU)(A;CIID;KA;;;BA)(A;CIID;KA;;;SY)"},
      {SecurableObject::Key(RegRoot::kCurrentUser, "Software"),
       "O:" + user + "G:SYD:AI(A;CIID;KA;;;" + user + ")(A;CIID;KA;;;SY)(A;CIID;KA;;;BA)"},
      {SecurableObject::File("C:\\missing"), "error 2"},
      {SecurableObject::Key(HKLM, "SOFTWARE\\Missing"), "error 2"},
      {SecurableObject::Service("NoSuchService"), "error 1060"},
      {SecurableObject::Service(""), "error 1060"},
      {SecurableObject::Share("NoSuchShare"), "error 2310"},
  };
  for (const Case& c : cases) {
    // Started as true so that a read which fails to clear it is caught.
    bool is_explicit = true;
    EXPECT_EQ(Get(c.object, &is_explicit), c.sddl) << c.object.name;
    // rfind at position 0 is a prefix test; the explicit flag is checked only for cases that read
    // a descriptor.
    if (c.sddl.rfind("error", 0) != 0) {
      EXPECT_FALSE(is_explicit) << c.object.name;
    }
  }
}

TEST_F(SimSecurityTest, ExplicitDescriptorsOfEveryKindAreStoredWhereWindowsKeepsThem) {
  Write("C:\\a.txt");
  ASSERT_EQ(machine_->Registry().CreateKey(HKLM, "SOFTWARE\\App", RegView::kDefault), err::kSuccess);
  ServiceConfig service;
  service.name = "AppSvc";
  service.binary_path = "C:\\app.exe";
  ASSERT_EQ(machine_->Services().Create(service), err::kSuccess);
  // Another part of the product creates shares; one exists once its value does.
  ASSERT_EQ(machine_->Registry().WriteValue(HKLM, kSharesKey, "AppShare", RegView::k64,
                                            RegValue::MultiString({"Path=C:\\Data"})),
            err::kSuccess);
  // The service is named in lower case here although it was created as "AppSvc", so service lookup
  // must ignore case.
  const SecurableObject objects[] = {SecurableObject::File("C:\\a.txt"),
                                     SecurableObject::Key(HKLM, "SOFTWARE\\App"),
                                     SecurableObject::Service("appsvc"), SecurableObject::Share("AppShare")};
  for (const SecurableObject& o : objects) {
    ASSERT_EQ(Set(o, kDenyWrite), err::kSuccess) << o.name;
    bool is_explicit = false;
    EXPECT_EQ(Get(o, &is_explicit), kDenyWrite) << o.name;
    EXPECT_TRUE(is_explicit) << o.name;
  }
  // Kept by another process too, and in the registry's binary form.
  Open();
  for (const SecurableObject& o : objects) EXPECT_EQ(Get(o), kDenyWrite) << o.name;
  // Rebuilt here to compare against the raw registry values that back service and share
  // descriptors.
  const std::string binary = security::ToBinary(*security::ParseSddl(kDenyWrite));
  RegValue value;
  ASSERT_EQ(machine_->Registry().GetValue(HKLM, std::string(kServicesKey) + "\\AppSvc\\Security", "Security",
                                          RegView::k64, &value),
            err::kSuccess);
  EXPECT_EQ(value, RegValue::Binary(binary));
  ASSERT_EQ(machine_->Registry().GetValue(HKLM, kShareSecurityKey, "AppShare", RegView::k64, &value), err::kSuccess);
  EXPECT_EQ(value, RegValue::Binary(binary));

  // A damaged stored descriptor is reported, never read as something else.
  ASSERT_EQ(machine_->Registry().SetValue(HKLM, std::string(kServicesKey) + "\\AppSvc\\Security", "Security",
                                          RegView::k64, RegValue::Binary(binary.substr(0, 30))),
            err::kSuccess);
  // A value cut to 30 bytes no longer decodes, and Get reports code 1338 rather than returning any
  // descriptor.
  EXPECT_EQ(Get(SecurableObject::Service("AppSvc")), "error 1338");
  // Bytes that are not a binary descriptor are refused before anything is written.
  EXPECT_EQ(S().SetDescriptor(objects[0], "garbage"), security_err::kInvalidSecurityDescriptor);

  // A deleted and re-created key starts again from the default.
  ASSERT_EQ(machine_->Registry().DeleteTree(HKLM, "SOFTWARE\\App", RegView::kDefault), err::kSuccess);
  ASSERT_EQ(machine_->Registry().CreateKey(HKLM, "SOFTWARE\\App", RegView::kDefault), err::kSuccess);
  bool is_explicit = true;
  // Only the flag matters here; the descriptor text is not checked.
  Get(objects[1], &is_explicit);
  EXPECT_FALSE(is_explicit);
}

TEST_F(SimSecurityTest, FileSystemRefusesWhatADescriptorDenies) {
  BecomeStandardUser();
  ASSERT_EQ(F().CreateFolderTree("C:\\Data"), err::kSuccess);
  Write("C:\\Data\\admins.txt");
  // From here on the machine runs as a standard user, so ownership and WRITE_DAC decide whether a
  // descriptor may change.
  EXPECT_EQ(Set(SecurableObject::File("C:\\Data\\admins.txt"), kDenyAll), err::kAccessDenied)
      << "a standard user may not change what it neither owns nor has WRITE_DAC on";
  // The user owns what lies in its profile and may change that.
  const std::string user = machine_->System().Facts().user_sid;
  const std::string locked = "C:\\Users\\User\\locked.txt";
  const std::string other = "C:\\Users\\User\\other.txt";
  Write(locked);
  Write(other, "new");
  // Keeps the user as owner while denying write to built-in users and allowing read to everyone.
  ASSERT_EQ(Set(SecurableObject::File(locked), "O:" + user + "D:P(D;;FW;;;BU)(A;;FR;;;WD)"), err::kSuccess);
  EXPECT_EQ(Set(SecurableObject::File(locked), "O:SYD:P(A;;FA;;;WD)"), err::kAccessDenied)
      << "nor hand it to another owner";
  std::unique_ptr<File> file;
  struct Case {
    const char* what;
    Win32Error got;
  };
  // Each call runs in order while the array is built; none may succeed, so each one still sees the
  // unchanged file.
  const Case refused[] = {
      {"open for writing", F().Open(locked, OpenMode::kWrite, ShareMode::kShared, &file)},
      {"open for appending", F().Open(locked, OpenMode::kAppend, ShareMode::kShared, &file)},
      {"open for reading and writing", F().Open(locked, OpenMode::kReadWrite, ShareMode::kExclusive, &file)},
      {"copy over", F().CopyFile(other, locked, false)},
      {"move over", F().MoveFile(other, locked, move::kReplaceExisting)},
      {"delete", F().DeleteFile(locked)},
      {"rename", F().MoveFile(locked, "C:\\Users\\User\\moved.txt", 0)},
  };
  for (const Case& c : refused) EXPECT_EQ(c.got, err::kAccessDenied) << c.what;
  std::string data;
  ASSERT_EQ(F().ReadWholeFile(locked, &data), err::kSuccess) << "reading stays allowed";
  EXPECT_EQ(data, "old");

  // Every name of the file shares its descriptor; a copy gets none.
  const std::string second = "C:\\Users\\User\\second.txt";
  const std::string copy = "C:\\Users\\User\\copy.txt";
  // A hard link is a second name for the same file, so the deny entry applies through it too.
  ASSERT_EQ(F().CreateHardLink(second, locked), err::kSuccess);
  EXPECT_EQ(F().WriteWholeFile(second, "x"), err::kAccessDenied);
  // The copy does not carry the source's descriptor, so it falls back to the profile default,
  // which lets the user write.
  ASSERT_EQ(F().CopyFile(locked, copy, false), err::kSuccess);
  EXPECT_EQ(F().WriteWholeFile(copy, "x"), err::kSuccess);
  bool is_explicit = true;
  Get(SecurableObject::File(copy), &is_explicit);
  EXPECT_FALSE(is_explicit);

  // An elevated administrator may take any file over.
  machine_->Store().SetFact("user.elevated", "1");
  Open();
  // As an elevated administrator, this takes ownership for BA even though the user set a deny
  // entry.
  ASSERT_EQ(Set(SecurableObject::File(locked), "O:BAD:P(A;;FA;;;BA)"), err::kSuccess);
  EXPECT_EQ(F().WriteWholeFile(locked, "new"), err::kSuccess);
  // The second name goes first, so the delete of locked removes the file's last name.
  EXPECT_EQ(F().DeleteFile(second), err::kSuccess);
  EXPECT_EQ(F().DeleteFile(locked), err::kSuccess);
  // The descriptor went with the file's last name.
  Write(locked);
  Get(SecurableObject::File(locked), &is_explicit);
  EXPECT_FALSE(is_explicit);
}

// SD is the standard DELETE right; denying it to everyone blocks removal even though full access
// is also allowed.
TEST_F(SimSecurityTest, FoldersWithADescriptorRefuseRemoval) {
  ASSERT_EQ(F().CreateFolderTree("C:\\Kept"), err::kSuccess);
  ASSERT_EQ(Set(SecurableObject::File("C:\\Kept"), "O:SYD:P(D;;SD;;;WD)(A;;FA;;;WD)"), err::kSuccess);
  EXPECT_EQ(F().RemoveFolder("C:\\Kept"), err::kAccessDenied);
  ASSERT_EQ(Set(SecurableObject::File("C:\\Kept"), "O:SYD:P(A;;FA;;;WD)"), err::kSuccess);
  EXPECT_EQ(F().RemoveFolder("C:\\Kept"), err::kSuccess);
}

// The host file backing drive C lives under machine/drive_c; Marked is checked on the stat result
// of that host file.
TEST_F(SimSecurityTest, OnlyFilesWithTheirOwnDescriptorCarryTheMark) {
  Write("C:\\plain.txt");
  Write("C:\\own.txt");
  ASSERT_EQ(Set(SecurableObject::File("C:\\own.txt"), kDenyWrite), err::kSuccess);
  struct stat st;
  ASSERT_EQ(stat((tmp_ / "machine/drive_c/plain.txt").c_str(), &st), 0);
  EXPECT_FALSE(SimSecurity::Marked(st));
  ASSERT_EQ(stat((tmp_ / "machine/drive_c/own.txt").c_str(), &st), 0);
  EXPECT_TRUE(SimSecurity::Marked(st));
}

}  // namespace
}  // namespace kestrawl::platform::sim
