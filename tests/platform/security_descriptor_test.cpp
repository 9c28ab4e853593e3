/*
 * Checks the SID and security-descriptor helpers by converting each value through more than one
 * form. SIDs go between text and binary, SDDL is parsed and formatted back, and descriptors are
 * written to the self-relative binary form and read again. AccessAllowed is checked by walking a
 * DACL against the SIDs in a token. A descriptor parsed from text must equal the one read back
 * from its own binary, and damaged text or bytes must be refused with a non-empty error rather
 * than crash.
 */
#include "platform/security_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrawl::platform::security {
namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so a byte 0x2a becomes "2a".
// The unsigned char loop variable keeps bytes of 0x80 and above from shifting in a sign bit.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(SidTest, TextAndBinaryForms) {
  // The binary layout Windows uses: revision, count, 48-bit big-endian
  // authority, little-endian sub-authorities.
  EXPECT_EQ(Hex(*SidToBinary("S-1-5-32-544")), "01020000000000052000000020020000");
  EXPECT_EQ(Hex(*SidToBinary("S-1-1-0")), "010100000000000100000000");
  // A "tail" is appended after each binary SID, so SidFromBinary must stop at the SID's own end
  // and report through used exactly the length SidToBinary produced.
  for (const char* sid : {"S-1-5-18", "S-1-5-21-3623811015-3361044348-30300820-1001", "S-1-0-0",
                          "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
    auto binary = SidToBinary(sid);
    ASSERT_TRUE(binary) << sid;
    size_t used = 0;
    EXPECT_EQ(SidFromBinary(*binary + "tail", &used), sid);
    EXPECT_EQ(used, binary->size());
  }
  // A lowercase prefix is accepted and canonicalized to an uppercase S.
  EXPECT_EQ(CanonicalSid("s-1-5-18"), "S-1-5-18");
  // Refused forms: empty or too short, revision other than 1, an empty or non-numeric
  // sub-authority, a sub-authority of 2^32, sixteen sub-authorities, a wrong prefix letter, an
  // authority of 2^48, and a sub-authority with a leading zero.
  for (const char* bad : {"", "S-1", "S-2-5-18", "S-1-5-", "S-1-5-x", "S-1-5-4294967296", "X-1-5-18",
                          "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", "S-1-281474976710656-1", "S-1-5-018"})
    EXPECT_FALSE(SidToBinary(bad)) << bad;
}

// Pairs an SDDL input with its expected formatted text; a null formatted means the formatter must
// give back the input unchanged.
struct SddlCase {
  const char* text;
  const char* formatted;  // nullptr: the same text
};

TEST(SddlTest, ParsesAndFormatsBackTheSame) {
  // The rewritten cases show the formatter's normal form. Aliases and flags are upper-cased, and a
  // SID with an alias becomes the alias. AR is dropped, and 0x10000 prints as SD. RCSDWDWO stays
  // as abbreviations, while FRFX and the CC…RC run collapse into one hex mask.
  const SddlCase cases[] = {
      {"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", nullptr},
      {"O:BAD:(D;;FW;;;WD)(A;;FA;;;WD)", nullptr},
      {"D:(A;CIIO;GA;;;CO)(A;CI;KR;;;BU)(A;;KA;;;SY)(A;;KW;;;AU)", nullptr},
      {"O:S-1-5-21-1-2-3-1001G:SYD:AI(A;OICIID;FA;;;S-1-5-21-1-2-3-1001)", nullptr},
      {"O:SYD:(A;;GRGX;;;LS)(A;;FX;;;NS)(A;;FR;;;IU)(A;NP;0x10000;;;PU)", "O:SYD:(A;;GRGX;;;LS)(A;;FX;;;NS)(A;;FR;;;IU)(A;NP;SD;;;PU)"},
      {"O:BAG:SYD:NO_ACCESS_CONTROL", nullptr},
      {"D:", nullptr},
      {"D:P", nullptr},
      // Abbreviations in any case, numbers, blanks between parts, AR dropped.
      {"o:ba d:ARAI(a;oici;fa;;;wd)(A;;4;;;S-1-5-32-545)", "O:BAD:AI(A;OICI;FA;;;WD)(A;;0x4;;;BU)"},
      {"D:(A;;FRFX;;;BU)", "D:(A;;0x1200a9;;;BU)"},
      {"D:(A;;RCSDWDWO;;;BO)", "D:(A;;RCSDWDWO;;;BO)"},
      {"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)", "D:(A;;0x201fd;;;SY)"},
  };
  for (const SddlCase& c : cases) {
    std::string error;
    auto d = ParseSddl(c.text, &error);
    ASSERT_TRUE(d) << c.text << ": " << error;
    const std::string formatted = FormatSddl(*d);
    EXPECT_EQ(formatted, c.formatted ? c.formatted : c.text);
    // Both forms carry the same descriptor.
    auto binary = FromBinary(ToBinary(*d), &error);
    ASSERT_TRUE(binary) << c.text << ": " << error;
    // Comparing whole descriptors after a binary write and read, then reparsing the formatted
    // text, shows neither form loses anything the other keeps.
    EXPECT_EQ(*binary, *d) << c.text;
    EXPECT_EQ(ParseSddl(formatted), d) << c.text;
  }
}

TEST(SddlTest, RefusesDamagedText) {
  // Every case must fail with a non-empty error. The cases are: empty or blank text, an unknown
  // part letter or alias, a repeated owner, a bad SID, an unclosed entry or one with too few or
  // too many fields, an unknown or object entry type, bad flags, a mask wider than 32 bits, text
  // in the object field, trailing junk, a second DACL, an SACL, and text with no part prefix.
  const char* cases[] = {
      "",
      "   ",
      "X:BA",
      "O:XX",
      "O:BAO:SY",
      "G:S-1-",
      "D:(A;;FA;;;BA",
      "D:(A;;FA;;BA)",
      "D:(A;;FA;;;BA;)",
      "D:(Q;;FA;;;BA)",
      "D:(OA;;FA;;;BA)",
      "D:(A;XX;FA;;;BA)",
      "D:(A;O;FA;;;BA)",
      "D:(A;;ZZ;;;BA)",
      "D:(A;;0x1FFFFFFFF;;;BA)",
      "D:(A;;FA;x;;BA)",
      "D:(A;;FA;;;QQ)",
      "D:Q(A;;FA;;;BA)",
      "D:(A;;FA;;;BA)junk",
      "D:(A;;FA;;;BA)D:(A;;FA;;;BA)",
      "S:(AU;SA;FA;;;WD)",
      "BA",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParseSddl(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(BinaryDescriptorTest, LayoutIsWindowsSelfRelative) {
  auto d = ParseSddl("O:BAG:SYD:P(A;OICI;FA;;;SY)");
  const std::string b = ToBinary(*d);
  // Revision 1, control SE_SELF_RELATIVE | SE_DACL_PROTECTED | SE_DACL_PRESENT,
  // DACL at 20, owner and group after it, no SACL.
  EXPECT_EQ(Hex(b.substr(0, 20)), "01000490" "30000000" "40000000" "00000000" "14000000");
  // ACL revision 2, size 8 + 20, one entry: allow, OI|CI, size 20, FA, SYSTEM.
  EXPECT_EQ(Hex(b.substr(20, 8)), "02001c0001000000");
  EXPECT_EQ(Hex(b.substr(28, 8)), "00031400ff011f00");
  EXPECT_EQ(Hex(b.substr(36, 12)), "010100000000000512000000");
  // The total is the 20-byte header, the 28-byte ACL, the owner BA with two sub-authorities (8 +
  // 2·4 = 16 bytes) and the group SY with one (8 + 4 = 12 bytes).
  EXPECT_EQ(b.size(), 20u + 28 + 16 + 12);
}

TEST(BinaryDescriptorTest, RefusesEveryTruncationAndSurvivesDamage) {
  // The descriptor mixes a deny, an inherited allow on a domain SID and a registry right, so each
  // part of the layout is present for the damage loops.
  auto d = ParseSddl("O:BAG:SYD:AI(D;;FW;;;WD)(A;OICIID;FA;;;S-1-5-21-1-2-3-1001)(A;;KR;;;BU)");
  const std::string b = ToBinary(*d);
  ASSERT_TRUE(FromBinary(b));
  // The group comes last: cutting into it or anything before breaks the
  // descriptor.
  for (size_t n = 0; n < b.size(); ++n) {
    std::string error;
    EXPECT_FALSE(FromBinary(b.substr(0, n), &error)) << "length " << n;
    EXPECT_FALSE(error.empty()) << "length " << n;
  }
  // Every byte changed to a few values: refused or read, never a crash.
  for (size_t i = 0; i < b.size(); ++i) {
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string damaged = b;
      damaged[i] = static_cast<char>(v);
      auto read = FromBinary(damaged);
      if (read) {
        // Anything the reader accepts from damaged bytes must survive another write and read
        // unchanged.
        EXPECT_EQ(FromBinary(ToBinary(*read)), read) << "byte " << i;
      }
    }
  }
  // Specific damage.
  struct Damage {
    size_t at;
    unsigned char value;
    const char* what;
  };
  // Each entry overwrites one byte of the layout checked in the previous test and names the field
  // it hits; every one must make FromBinary refuse the descriptor.
  const Damage damages[] = {
      {0, 2, "revision"},      {3, 0x00, "not self-relative"}, {16, 0xF0, "DACL offset"},
      {20, 3, "ACL revision"}, {24, 0x09, "entry count"},      {28, 0x05, "entry type"},
      {30, 0x04, "entry size"}, {4, 0xF8, "owner offset"},
  };
  for (const Damage& dm : damages) {
    std::string damaged = b;
    damaged[dm.at] = static_cast<char>(dm.value);
    EXPECT_FALSE(FromBinary(damaged)) << dm.what;
  }
}

TEST(AccessCheckTest, WalksEntriesInOrder) {
  // The user token holds Everyone, Authenticated Users and Users. The admin token holds Everyone
  // and Administrators but not Users, so Users deny entries skip it.
  const std::vector<std::string> user = {"S-1-5-21-1-2-3-1001", "S-1-1-0", "S-1-5-11", "S-1-5-32-545"};
  const std::vector<std::string> admin = {"S-1-5-21-1-2-3-500", "S-1-1-0", "S-1-5-32-544"};
  struct Case {
    const char* sddl;
    const std::vector<std::string>* token;
    uint32_t desired;
    bool allowed;
  };
  // The cases show how the walk decides. A null DACL allows everything and an empty one nothing. A
  // deny blocks only the bits it names and only for SIDs in the token. Generic rights count as
  // their file rights, and inherit-only entries do not apply to the object itself.
  const Case cases[] = {
      {"D:NO_ACCESS_CONTROL", &user, right::kFileAll, true},
      {"D:", &user, right::kFileWriteData, false},
      {"D:(A;;FA;;;WD)", &user, right::kFileWriteData, true},
      {"D:(D;;FW;;;BU)(A;;FA;;;WD)", &user, right::kFileWriteData, false},
      {"D:(D;;FW;;;BU)(A;;FA;;;WD)", &user, right::kDelete, true},
      {"D:(D;;FW;;;BU)(A;;FA;;;WD)", &admin, right::kFileWriteData, true},
      // An allow before a deny wins for the bits it granted.
      {"D:(A;;FA;;;WD)(D;;FW;;;BU)", &user, right::kFileWriteData, true},
      {"D:(A;;FR;;;BU)", &user, right::kFileWriteData, false},
      {"D:(A;;GA;;;BU)", &user, right::kFileAll, true},
      {"D:(D;;GW;;;WD)(A;;FA;;;WD)", &user, right::kFileWriteData, false},
      {"D:(A;OICIIO;FA;;;BU)", &user, right::kFileWriteData, false},
      // The owner may always read and change the access list.
      {"O:S-1-5-21-1-2-3-1001D:", &user, right::kWriteDac | right::kReadControl, true},
      {"O:BAD:", &user, right::kWriteDac, false},
  };
  for (const Case& c : cases) {
    auto d = ParseSddl(c.sddl);
    ASSERT_TRUE(d) << c.sddl;
    // The kFileMapping argument is what lets GA grant kFileAll and GW deny the write-data bit.
    EXPECT_EQ(AccessAllowed(*d, *c.token, c.desired, kFileMapping), c.allowed) << c.sddl;
  }
}

}  // namespace
}  // namespace kestrawl::platform::security
