// Security descriptors as Windows keeps them: an owner, a primary group and
// a discretionary access list (DACL) of allow and deny entries, each with
// inheritance flags, an access mask and a SID. Two forms:
//   - the binary self-relative form (what the registry's "Security" values
//     and the file system store): a 20-byte header (revision 1, control
//     bits, offsets of owner, group, SACL and DACL), then the DACL, owner
//     and group;
//   - the SDDL text ("O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;;0x1200a9;;;BU)").
// SIDs are carried in their text form ("S-1-5-32-544"). Pure functions;
// nothing here touches a machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrawl::platform::security {

// ACE types this code knows (others are refused).
inline constexpr uint8_t kAccessAllowed = 0;
inline constexpr uint8_t kAccessDenied = 1;

// ACE flags.
namespace aceflag {
inline constexpr uint8_t kObjectInherit = 0x01;     // OI
inline constexpr uint8_t kContainerInherit = 0x02;  // CI
inline constexpr uint8_t kNoPropagate = 0x04;       // NP
inline constexpr uint8_t kInheritOnly = 0x08;       // IO
inline constexpr uint8_t kInherited = 0x10;         // ID
}  // namespace aceflag

// Access masks.
namespace right {
inline constexpr uint32_t kDelete = 0x00010000;       // SD
inline constexpr uint32_t kReadControl = 0x00020000;  // RC
inline constexpr uint32_t kWriteDac = 0x00040000;     // WD
inline constexpr uint32_t kWriteOwner = 0x00080000;   // WO
inline constexpr uint32_t kGenericAll = 0x10000000;   // GA
inline constexpr uint32_t kGenericExecute = 0x20000000;  // GX
inline constexpr uint32_t kGenericWrite = 0x40000000;    // GW
inline constexpr uint32_t kGenericRead = 0x80000000;     // GR
inline constexpr uint32_t kFileWriteData = 0x0002;
inline constexpr uint32_t kFileAll = 0x001F01FF;      // FA
inline constexpr uint32_t kFileRead = 0x00120089;     // FR
inline constexpr uint32_t kFileWrite = 0x00120116;    // FW
inline constexpr uint32_t kFileExecute = 0x001200A0;  // FX
inline constexpr uint32_t kKeyAll = 0x000F003F;       // KA
inline constexpr uint32_t kKeyRead = 0x00020019;      // KR (and KX)
inline constexpr uint32_t kKeyWrite = 0x00020006;     // KW
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kServiceAll = 0x000F01FF;
inline constexpr uint32_t kServiceRead = 0x0002008D;
inline constexpr uint32_t kServiceWrite = 0x00020002;
inline constexpr uint32_t kServiceExecute = 0x00020170;
}  // namespace right

// What the generic bits mean for one kind of object.
struct GenericMapping {
  uint32_t read, write, execute, all;
};
inline constexpr GenericMapping kFileMapping{right::kFileRead, right::kFileWrite, right::kFileExecute,
                                             right::kFileAll};
inline constexpr GenericMapping kKeyMapping{right::kKeyRead, right::kKeyWrite, right::kKeyRead, right::kKeyAll};
inline constexpr GenericMapping kServiceMapping{right::kServiceRead, right::kServiceWrite,
                                                right::kServiceExecute, right::kServiceAll};
// Replaces the generic bits of mask by what they mean.
uint32_t MapGeneric(uint32_t mask, const GenericMapping& mapping);

struct Ace {
  uint8_t type = kAccessAllowed;
  uint8_t flags = 0;
  uint32_t mask = 0;
  std::string sid;  // text form
  bool operator==(const Ace&) const = default;
};

struct Descriptor {
  std::string owner;  // text SID; empty: none
  std::string group;
  bool has_dacl = true;  // false: no DACL at all, which grants everyone everything
  bool dacl_protected = false;      // P: entries of the parent are not inherited
  bool dacl_auto_inherited = false; // AI
  std::vector<Ace> dacl;
  bool operator==(const Descriptor&) const = default;
};

// SIDs. "S-1-5-32-544" <-> binary (revision 1, at most 15 sub-authorities).
std::optional<std::string> SidToBinary(std::string_view text);
// The SID at the start of bytes; *used receives its length.
std::optional<std::string> SidFromBinary(std::string_view bytes, size_t* used = nullptr);
// The canonical text of a SID text ("s-1-5-18" -> "S-1-5-18"); nullopt when
// it is not one.
std::optional<std::string> CanonicalSid(std::string_view text);

// The two-letter SDDL abbreviation of a well-known SID ("BA"), or "".
std::string SidAbbreviation(const std::string& sid);
// The SID of an abbreviation ("BA" -> "S-1-5-32-544"), or "".
std::string SidOfAbbreviation(std::string_view abbreviation);

// SDDL text. Owner "O:", group "G:", DACL "D:" with the flags P, AI (AR is
// read and dropped) and entries "(type;flags;rights;;;sid)": types A and D,
// flags OI CI NP IO ID, rights as the abbreviations GA GR GW GX RC SD WD WO
// FA FR FW FX KA KR KW KX or a number ("0x1200a9"), SIDs as abbreviations
// or "S-1-...". "D:NO_ACCESS_CONTROL" is a descriptor without a DACL.
// Audit parts ("S:") and object entries are refused. On failure *error
// names the place.
std::optional<Descriptor> ParseSddl(std::string_view text, std::string* error = nullptr);
std::string FormatSddl(const Descriptor& descriptor);

// The self-relative binary form.
std::string ToBinary(const Descriptor& descriptor);
// Refuses anything malformed: short header, bad revisions, offsets or sizes
// outside the data, entry counts that do not fit, damaged SIDs, unknown
// entry types.
std::optional<Descriptor> FromBinary(std::string_view bytes, std::string* error = nullptr);

// The access check: whether a token holding `sids` (its user and enabled
// groups) is granted every bit of `desired` (generic bits mapped). No DACL
// grants everything; the owner always has read-control and write-DAC;
// entries are walked in order, a matching deny of a still wanted bit
// refuses; inherit-only entries do not apply to the object itself.
bool AccessAllowed(const Descriptor& descriptor, const std::vector<std::string>& sids, uint32_t desired,
                   const GenericMapping& mapping);

}  // namespace kestrawl::platform::security
