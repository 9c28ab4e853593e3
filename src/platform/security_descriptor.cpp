/*
 * Converts Windows security descriptors between SDDL text, the Descriptor structure and the binary
 * self-relative form, and checks requested access against a descriptor's DACL. ParseSddl and
 * FromBinary both produce a Descriptor, and FormatSddl and ToBinary both consume one, so text and
 * binary meet only through it. Inside a Descriptor every SID is kept as canonical "S-1-..." text,
 * which the abbreviation table and AccessAllowed compare exactly; SidToBinary and SidFromBinary
 * translate at the binary edge. Only owner, group and a DACL of allow and deny entries are
 * handled: audit parts, object entries and other entry types are refused.
 */
#include "platform/security_descriptor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kestrawl::platform::security {

namespace {

// These control bits are written into and read from bytes 2-3 of the header. In the 20-byte
// header, the owner offset sits at 4, the group offset at 8 and the DACL offset at 16, all counted
// from the descriptor's start.
constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kDaclAutoInheritReq = 0x0100;
constexpr uint16_t kDaclAutoInherited = 0x0400;
constexpr uint16_t kDaclProtected = 0x1000;
constexpr uint16_t kSelfRelative = 0x8000;
constexpr size_t kHeaderSize = 20;

struct Abbreviation {
  const char* code;
  const char* sid;
};
// Two-letter SDDL codes and their SID text, searched in order in both directions. The SID side
// must be canonical text because lookups compare strings exactly.
constexpr Abbreviation kSidAbbreviations[] = {
    {"WD", "S-1-1-0"},       {"CO", "S-1-3-0"},       {"CG", "S-1-3-1"},       {"OW", "S-1-3-4"},
    {"NU", "S-1-5-2"},       {"IU", "S-1-5-4"},       {"SU", "S-1-5-6"},       {"AN", "S-1-5-7"},
    {"PS", "S-1-5-10"},      {"AU", "S-1-5-11"},      {"RC", "S-1-5-12"},      {"SY", "S-1-5-18"},
    {"LS", "S-1-5-19"},      {"NS", "S-1-5-20"},      {"BA", "S-1-5-32-544"},  {"BU", "S-1-5-32-545"},
    {"BG", "S-1-5-32-546"},  {"PU", "S-1-5-32-547"},  {"AO", "S-1-5-32-548"},  {"SO", "S-1-5-32-549"},
    {"PO", "S-1-5-32-550"},  {"BO", "S-1-5-32-551"},  {"RE", "S-1-5-32-552"},  {"RU", "S-1-5-32-554"},
    {"RD", "S-1-5-32-555"},  {"NO", "S-1-5-32-556"},  {"MU", "S-1-5-32-558"},  {"LU", "S-1-5-32-559"},
    {"IS", "S-1-5-32-568"},  {"CY", "S-1-5-32-569"},  {"ER", "S-1-5-32-573"},  {"AC", "S-1-15-2-1"},
};

// Rights written as one abbreviation when the mask is exactly theirs.
constexpr Abbreviation kWholeRights[] = {
    {"FA", nullptr}, {"FR", nullptr}, {"FW", nullptr}, {"FX", nullptr}, {"KA", nullptr}, {"KR", nullptr},
    {"KW", nullptr},
};
// Matched to kWholeRights by index, so both arrays must keep the same order and length.
constexpr uint32_t kWholeRightMasks[] = {right::kFileAll,  right::kFileRead, right::kFileWrite, right::kFileExecute,
                                         right::kKeyAll,   right::kKeyRead,  right::kKeyWrite};

struct BitRight {
  const char* code;
  uint32_t mask;
};
// Single-bit rights, in the order they are written.
constexpr BitRight kBitRights[] = {
    {"GA", right::kGenericAll}, {"GR", right::kGenericRead}, {"GW", right::kGenericWrite},
    {"GX", right::kGenericExecute}, {"RC", right::kReadControl}, {"SD", right::kDelete},
    {"WD", right::kWriteDac}, {"WO", right::kWriteOwner}, {"CC", 0x1}, {"DC", 0x2}, {"LC", 0x4},
    {"SW", 0x8}, {"RP", 0x10}, {"WP", 0x20}, {"DT", 0x40}, {"LO", 0x80}, {"CR", 0x100},
};

struct FlagCode {
  const char* code;
  uint8_t bit;
};
// FormatSddl writes entry flags in this order.
constexpr FlagCode kAceFlags[] = {
    {"OI", aceflag::kObjectInherit}, {"CI", aceflag::kContainerInherit}, {"NP", aceflag::kNoPropagate},
    {"IO", aceflag::kInheritOnly},   {"ID", aceflag::kInherited},
};

// The error text is optional: with a null pointer it is dropped and only the nullopt result
// reports the failure.
void Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Every multi-byte field is little-endian: PutU16 of 0x1234 appends 34 then 12.
void PutU16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes already reserved. It patches header offsets once the data they point to is
// placed.
void SetU32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// These readers check no bounds; each caller checks the size first. Example: bytes 14 00 00 00
// read by U32 give 20.
uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// ASCII upper case byte by byte; this makes codes and part letters case-insensitive.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A decimal (or "0x" hexadecimal) number of at most `limit`.
std::optional<uint64_t> Number(std::string_view text, uint64_t limit) {
  int base = 10;
  // The "0x" prefix counts only with at least one character after it; "0x" alone stays decimal and
  // fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // More than 20 digits fails outright.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Rejects before the multiply overflows the limit. With limit 255 and "256": after "25" the
    // value is 25, and for the digit 6, (255-6)/10 = 24 < 25, so nullopt.
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

// Always returns at least one part and keeps empty pieces: "a;;b" gives "a", "" and "b", and ""
// gives one empty part. The parts view the input text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  for (;;) {
    size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

// A SID written in SDDL: an abbreviation or "S-1-...".
std::optional<std::string> SddlSid(std::string_view text) {
  // Exactly two characters are only tried as an abbreviation, never as a SID.
  if (text.size() == 2) {
    std::string sid = SidOfAbbreviation(text);
    if (sid.empty()) return std::nullopt;
    return sid;
  }
  return CanonicalSid(text);
}

// A SID is written as its abbreviation when the table has one, else as given.
std::string SddlSidText(const std::string& sid) {
  std::string code = SidAbbreviation(sid);
  return code.empty() ? sid : code;
}

std::optional<uint32_t> ParseRights(std::string_view text) {
  // A leading '0' with more after it is read as a number, so "0x1f" is hexadecimal and "010" is
  // decimal ten.
  if (text.size() > 1 && text[0] == '0') {
    auto n = Number(text, 0xFFFFFFFFu);
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
  }
  // Any other leading digit means a decimal mask.
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    auto n = Number(text, 0xFFFFFFFFu);
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
  }
  // Otherwise the text is a run of two-letter codes, case-insensitive, whose masks are OR'ed
  // together: "GRGX" gives right::kGenericRead | right::kGenericExecute. An odd length or an
  // unknown code fails; empty text gives 0.
  if (text.size() % 2 != 0) return std::nullopt;
  uint32_t mask = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string code = Upper(text.substr(i, 2));
    bool known = false;
    for (size_t w = 0; w < std::size(kWholeRights); ++w) {
      if (code == kWholeRights[w].code) {
        mask |= kWholeRightMasks[w];
        known = true;
      }
    }
    // "KX" has no table entry and reads as the key-read mask.
    if (code == "KX") {
      mask |= right::kKeyRead;
      known = true;
    }
    for (const BitRight& r : kBitRights) {
      if (code == r.code) {
        mask |= r.mask;
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return mask;
}

std::string FormatRights(uint32_t mask) {
  // An exact whole-right mask wins, so right::kFileAll is written as "FA" and not as single bits.
  for (size_t w = 0; w < std::size(kWholeRights); ++w)
    if (mask == kWholeRightMasks[w]) return kWholeRights[w].code;
  // covered collects the bits that some code accounts for; when it falls short of the mask, or the
  // mask is 0 or has low-16 bits, the mask is written in hex as "0x..." instead.
  uint32_t covered = 0;
  std::string out;
  for (const BitRight& r : kBitRights) {
    if (mask & r.mask) {
      covered |= r.mask;
      out += r.code;
    }
  }
  // Object bits other than those of the directory service read as
  // a number, as does an empty mask.
  if (mask == 0 || covered != mask || (mask & 0xFFFF) != 0) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", mask);
    return buffer;
  }
  return out;
}

std::optional<Ace> ParseAce(std::string_view text, std::string* error) {
  // Exactly six fields are expected: type;flags;rights;object;inherited-object;SID, as in
  // "A;OICI;FA;;;SY". A seventh field fails.
  const auto fields = Split(text, ';');
  if (fields.size() != 6) {
    Fail(error, "entry '(" + std::string(text) + ")' has " + std::to_string(fields.size()) + " fields, not 6");
    return std::nullopt;
  }
  Ace ace;
  const std::string type = Upper(fields[0]);
  // Only access-allowed and access-denied entries are accepted.
  if (type == "A") ace.type = kAccessAllowed;
  else if (type == "D") ace.type = kAccessDenied;
  else {
    Fail(error, "entry type '" + std::string(fields[0]) + "' is not supported (A or D)");
    return std::nullopt;
  }
  std::string_view flags = fields[1];
  if (flags.size() % 2 != 0) {
    Fail(error, "entry flags '" + std::string(flags) + "' are not pairs of letters");
    return std::nullopt;
  }
  // Flag codes are OR'ed together, so a repeated one does no harm.
  for (size_t i = 0; i < flags.size(); i += 2) {
    const std::string code = Upper(flags.substr(i, 2));
    bool known = false;
    for (const FlagCode& f : kAceFlags) {
      if (code == f.code) {
        ace.flags |= f.bit;
        known = true;
      }
    }
    if (!known) {
      Fail(error, "unknown entry flag '" + code + "'");
      return std::nullopt;
    }
  }
  auto mask = ParseRights(fields[2]);
  if (!mask) {
    Fail(error, "unknown rights '" + std::string(fields[2]) + "'");
    return std::nullopt;
  }
  ace.mask = *mask;
  // Both object-type fields must be empty.
  if (!fields[3].empty() || !fields[4].empty()) {
    Fail(error, "object entries are not supported");
    return std::nullopt;
  }
  // The SID may be an abbreviation or any SID text; either way it is stored canonical.
  auto sid = SddlSid(fields[5]);
  if (!sid) {
    Fail(error, "'" + std::string(fields[5]) + "' is not a SID");
    return std::nullopt;
  }
  ace.sid = *sid;
  return ace;
}

}  // namespace

uint32_t MapGeneric(uint32_t mask, const GenericMapping& m) {
  // Clears the four generic bits and ORs in the mapping's rights for each one that was set; all
  // other bits pass through. GenericRead|Delete with a mapping whose read is R gives R|Delete.
  uint32_t out = mask & ~(right::kGenericAll | right::kGenericRead | right::kGenericWrite | right::kGenericExecute);
  if (mask & right::kGenericAll) out |= m.all;
  if (mask & right::kGenericRead) out |= m.read;
  if (mask & right::kGenericWrite) out |= m.write;
  if (mask & right::kGenericExecute) out |= m.execute;
  return out;
}

std::optional<std::string> SidToBinary(std::string_view text) {
  // Accepts "S-" or "s-" followed by the revision and authority.
  if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return std::nullopt;
  const auto parts = Split(text.substr(2), '-');
  // At least revision and authority are needed, and at most 15 sub-authorities (17 parts).
  if (parts.size() < 2 || parts.size() > 17) return std::nullopt;
  auto revision = Number(parts[0], 255);
  // The revision must be 1; the authority may use up to 48 bits, in decimal or "0x" hexadecimal.
  auto authority = Number(parts[1], 0xFFFFFFFFFFFFull);
  if (!revision || *revision != 1 || !authority) return std::nullopt;
  std::string out;
  // Layout: revision byte, sub-authority count, six authority bytes high first, then each
  // sub-authority as four little-endian bytes. "S-1-5-18" becomes 01 01 00 00 00 00 00 05 12 00 00
  // 00, which is 12 bytes.
  out.push_back(1);
  out.push_back(static_cast<char>(parts.size() - 2));
  for (int i = 5; i >= 0; --i) out.push_back(static_cast<char>((*authority >> (8 * i)) & 0xFF));
  for (size_t i = 2; i < parts.size(); ++i) {
    auto sub = Number(parts[i], 0xFFFFFFFFu);
    // A sub-authority with a leading zero fails, which also rules out hexadecimal sub-authorities.
    if (!sub || (parts[i].size() > 1 && parts[i][0] == '0')) return std::nullopt;
    PutU32(&out, static_cast<uint32_t>(*sub));
  }
  return out;
}

std::optional<std::string> SidFromBinary(std::string_view bytes, size_t* used) {
  if (bytes.size() < 8 || static_cast<uint8_t>(bytes[0]) != 1) return std::nullopt;
  const size_t count = static_cast<uint8_t>(bytes[1]);
  // A count above 15 or too few bytes fails. Bytes after the SID are ignored, and *used tells the
  // caller where the SID ends.
  if (count > 15 || bytes.size() < 8 + 4 * count) return std::nullopt;
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | static_cast<uint8_t>(bytes[i]);
  std::string text = "S-1-";
  // Authorities of 2^32 and above are written as "0x" with twelve hex digits, smaller ones in
  // decimal.
  if (authority >= (uint64_t{1} << 32)) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%012llX", static_cast<unsigned long long>(authority));
    text += buffer;
  } else {
    text += std::to_string(authority);
  }
  for (size_t i = 0; i < count; ++i) text += "-" + std::to_string(U32(bytes, 8 + 4 * i));
  if (used) *used = 8 + 4 * count;
  return text;
}

std::optional<std::string> CanonicalSid(std::string_view text) {
  // The round trip through binary gives the one spelling compared everywhere: "s-1-0x5-18" becomes
  // "S-1-5-18".
  auto binary = SidToBinary(text);
  if (!binary) return std::nullopt;
  return SidFromBinary(*binary);
}

// Exact string match; an empty result means the SID has no code.
std::string SidAbbreviation(const std::string& sid) {
  for (const Abbreviation& a : kSidAbbreviations)
    if (sid == a.sid) return a.code;
  return "";
}

// The code is matched case-insensitively; an empty result means no such code.
std::string SidOfAbbreviation(std::string_view abbreviation) {
  const std::string code = Upper(abbreviation);
  for (const Abbreviation& a : kSidAbbreviations)
    if (code == a.code) return a.sid;
  return "";
}

std::optional<Descriptor> ParseSddl(std::string_view text, std::string* error) {
  // has_dacl starts false, so text without a D: part gives a descriptor without a DACL, which
  // AccessAllowed treats as granting everything.
  Descriptor d;
  d.has_dacl = false;
  bool seen_owner = false, seen_group = false, seen_dacl = false;
  size_t at = 0;
  while (at < text.size()) {
    // Blanks between parts are skipped.
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    // Each part must begin with a letter and ':'.
    if (at + 1 >= text.size() || text[at + 1] != ':') {
      Fail(error, "expected O:, G: or D: at offset " + std::to_string(at));
      return std::nullopt;
    }
    const char part = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    at += 2;
    // The part runs to the next "X:" that is not inside an entry.
    size_t end = at;
    // depth counts parentheses, so letters inside entries never end a part. In
    // "O:BAG:SYD:(A;;FA;;;SY)", the owner's body is "BA" because the scan stops at "G:".
    int depth = 0;
    while (end < text.size()) {
      const char c = text[end];
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (depth == 0 && end + 1 < text.size() && text[end + 1] == ':' &&
               std::string_view("OGDSogds").find(c) != std::string_view::npos)
        break;
      ++end;
    }
    std::string_view body = text.substr(at, end - at);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.remove_suffix(1);
    // Parsing resumes at the letter that ended this part.
    at = end;
    if (part == 'O' || part == 'G') {
      // Each of O:, G: and D: may appear only once.
      bool& seen = part == 'O' ? seen_owner : seen_group;
      if (seen) {
        Fail(error, std::string("a second ") + part + ": part");
        return std::nullopt;
      }
      seen = true;
      auto sid = SddlSid(body);
      if (!sid) {
        Fail(error, std::string(part == 'O' ? "owner" : "group") + " '" + std::string(body) + "' is not a SID");
        return std::nullopt;
      }
      (part == 'O' ? d.owner : d.group) = *sid;
    } else if (part == 'D') {
      if (seen_dacl) {
        Fail(error, "a second D: part");
        return std::nullopt;
      }
      seen_dacl = true;
      d.has_dacl = true;
      // "NO_ACCESS_CONTROL" in any case gives a null DACL. An empty "D:" instead gives a present
      // DACL with no entries.
      if (Upper(body) == "NO_ACCESS_CONTROL") {
        d.has_dacl = false;
        continue;
      }
      size_t open = body.find('(');
      // Flags before the first '(' are "P", "AI" and "AR", in any order; "PAI" sets both protected
      // and auto-inherited, while "AR" is accepted and not kept.
      std::string flags = Upper(body.substr(0, open));
      for (size_t i = 0; i < flags.size();) {
        if (flags.compare(i, 2, "AI") == 0) {
          d.dacl_auto_inherited = true;
          i += 2;
        } else if (flags.compare(i, 2, "AR") == 0) {
          i += 2;
        } else if (flags[i] == 'P') {
          d.dacl_protected = true;
          i += 1;
        } else {
          Fail(error, "unknown access list flag in '" + flags + "'");
          return std::nullopt;
        }
      }
      // Entries must follow one another directly, and any text after a ')' other than '(' fails.
      // Trailing blanks were trimmed above, so blanks are allowed only at the end.
      while (open != std::string_view::npos && open < body.size()) {
        if (body[open] != '(') {
          Fail(error, "unexpected '" + std::string(body.substr(open)) + "' after an entry");
          return std::nullopt;
        }
        // An entry ends at its first ')', since its fields hold no parentheses.
        const size_t close = body.find(')', open);
        if (close == std::string_view::npos) {
          Fail(error, "entry '" + std::string(body.substr(open)) + "' is not closed");
          return std::nullopt;
        }
        auto ace = ParseAce(body.substr(open + 1, close - open - 1), error);
        if (!ace) return std::nullopt;
        d.dacl.push_back(*ace);
        open = close + 1;
      }
    } else if (part == 'S') {
      // Audit parts are refused rather than dropped.
      Fail(error, "audit entries (S:) are not supported");
      return std::nullopt;
    } else {
      Fail(error, std::string("unknown part '") + part + ":'");
      return std::nullopt;
    }
  }
  // Text holding no part at all fails.
  if (!seen_owner && !seen_group && !seen_dacl) {
    Fail(error, "empty descriptor");
    return std::nullopt;
  }
  return d;
}

std::string FormatSddl(const Descriptor& d) {
  std::string out;
  // An empty owner or group is left out; parts are written in the order O, G, D, as in
  // "O:BAG:SYD:PAI(A;OICI;FA;;;SY)".
  if (!d.owner.empty()) out += "O:" + SddlSidText(d.owner);
  if (!d.group.empty()) out += "G:" + SddlSidText(d.group);
  // A null DACL is written as NO_ACCESS_CONTROL, which ParseSddl reads back as a null DACL.
  if (!d.has_dacl) return out + "D:NO_ACCESS_CONTROL";
  out += "D:";
  if (d.dacl_protected) out += "P";
  if (d.dacl_auto_inherited) out += "AI";
  for (const Ace& ace : d.dacl) {
    out += ace.type == kAccessDenied ? "(D;" : "(A;";
    for (const FlagCode& f : kAceFlags)
      if (ace.flags & f.bit) out += f.code;
    // The object fields stay empty, the rights come from FormatRights and the SID is abbreviated
    // where the table allows.
    out += ";" + FormatRights(ace.mask) + ";;;" + SddlSidText(ace.sid) + ")";
  }
  return out;
}

std::string ToBinary(const Descriptor& d) {
  // The header starts zeroed, so offsets for anything absent, and the audit list offset, stay 0.
  std::string out(kHeaderSize, '\0');
  out[0] = 1;
  // The output is always self-relative, so FromBinary accepts it.
  uint16_t control = kSelfRelative;
  if (d.has_dacl) control |= kDaclPresent;
  if (d.dacl_protected) control |= kDaclProtected;
  if (d.dacl_auto_inherited) control |= kDaclAutoInherited;
  out[2] = static_cast<char>(control & 0xFF);
  out[3] = static_cast<char>(control >> 8);
  // The DACL goes right after the header at offset 20, then the owner and then the group SID. Each
  // offset field gets the size reached just before its data is appended.
  if (d.has_dacl) {
    SetU32(&out, 16, static_cast<uint32_t>(out.size()));
    std::string aces;
    for (const Ace& ace : d.dacl) {
      // An entry SID that does not parse is written as S-1-0-0, so the entry count stays right.
      const std::string sid = SidToBinary(ace.sid).value_or(*SidToBinary("S-1-0-0"));
      aces.push_back(static_cast<char>(ace.type));
      aces.push_back(static_cast<char>(ace.flags));
      // Each entry holds type, flags, size (8 plus the SID's bytes), mask and SID. For S-1-5-18
      // (12 bytes), the entry is 20 bytes, a one-entry ACL 28, and an owner then lands at offset
      // 48.
      PutU16(&aces, static_cast<uint16_t>(8 + sid.size()));
      PutU32(&aces, ace.mask);
      aces += sid;
    }
    // ACL header: revision 2, a zero byte, total size, entry count, then two zero bytes.
    out.push_back(2);  // ACL revision
    out.push_back(0);
    PutU16(&out, static_cast<uint16_t>(8 + aces.size()));
    PutU16(&out, static_cast<uint16_t>(d.dacl.size()));
    PutU16(&out, 0);
    out += aces;
  }
  // An owner or group that is empty or fails to parse is left out and keeps offset 0.
  for (auto [sid, offset] : {std::pair{&d.owner, size_t{4}}, std::pair{&d.group, size_t{8}}}) {
    if (sid->empty()) continue;
    auto binary = SidToBinary(*sid);
    if (!binary) continue;
    SetU32(&out, offset, static_cast<uint32_t>(out.size()));
    out += *binary;
  }
  return out;
}

std::optional<Descriptor> FromBinary(std::string_view b, std::string* error) {
  // The whole 20-byte header must be present before any field is read.
  if (b.size() < kHeaderSize) {
    Fail(error, "descriptor shorter than its header (" + std::to_string(b.size()) + " bytes)");
    return std::nullopt;
  }
  if (static_cast<uint8_t>(b[0]) != 1) {
    Fail(error, "descriptor revision " + std::to_string(static_cast<uint8_t>(b[0])) + " is not 1");
    return std::nullopt;
  }
  const uint16_t control = U16(b, 2);
  // Only self-relative descriptors are read, as their offsets point into the same bytes.
  if (!(control & kSelfRelative)) {
    Fail(error, "descriptor is not self-relative");
    return std::nullopt;
  }
  Descriptor d;
  // Reads the SID at the offset in a header field. Offset 0 means absent and is not an error, and
  // the SID may end anywhere before the data does.
  auto sid_at = [&](size_t offset_field, std::string* sid, const char* what) {
    const uint32_t offset = U32(b, offset_field);
    if (offset == 0) return true;
    if (offset < kHeaderSize || offset >= b.size()) {
      Fail(error, std::string(what) + " offset " + std::to_string(offset) + " outside the descriptor");
      return false;
    }
    auto text = SidFromBinary(b.substr(offset));
    if (!text) {
      Fail(error, std::string(what) + " SID is damaged");
      return false;
    }
    *sid = *text;
    return true;
  };
  if (!sid_at(4, &d.owner, "owner") || !sid_at(8, &d.group, "group")) return std::nullopt;
  // Only the present, protected and auto-inherited bits are kept, and the audit list offset is not
  // read.
  d.has_dacl = (control & kDaclPresent) != 0;
  d.dacl_protected = (control & kDaclProtected) != 0;
  d.dacl_auto_inherited = (control & kDaclAutoInherited) != 0;
  (void)kDaclAutoInheritReq;
  const uint32_t dacl = U32(b, 16);
  if (d.has_dacl && dacl == 0) {
    // A present but empty pointer is a null DACL.
    d.has_dacl = false;
  }
  if (d.has_dacl) {
    // The ACL's own 8-byte header must fit inside the descriptor.
    if (dacl < kHeaderSize || static_cast<size_t>(dacl) + 8 > b.size()) {
      Fail(error, "access list offset " + std::to_string(dacl) + " outside the descriptor");
      return std::nullopt;
    }
    const uint8_t revision = static_cast<uint8_t>(b[dacl]);
    // Revisions 2 and 4 are accepted; ToBinary writes 2.
    if (revision != 2 && revision != 4) {
      Fail(error, "access list revision " + std::to_string(revision) + " is not 2 or 4");
      return std::nullopt;
    }
    const size_t size = U16(b, dacl + 2);
    const size_t count = U16(b, dacl + 4);
    // The declared size must cover the ACL header and stay inside the descriptor; entries are then
    // read only within it.
    if (size < 8 || dacl + size > b.size()) {
      Fail(error, "access list size " + std::to_string(size) + " does not fit the descriptor");
      return std::nullopt;
    }
    std::string_view acl = b.substr(dacl, size);
    size_t at = 8;
    // Exactly count entries are read, and bytes after the last one are ignored.
    for (size_t i = 0; i < count; ++i) {
      if (at + 8 > acl.size()) {
        Fail(error, "access list ends before entry " + std::to_string(i + 1) + " of " + std::to_string(count));
        return std::nullopt;
      }
      const size_t ace_size = U16(acl, at + 2);
      // 16 is the smallest entry: 8 bytes of entry header plus an 8-byte SID without
      // sub-authorities.
      if (ace_size < 16 || at + ace_size > acl.size()) {
        Fail(error, "entry " + std::to_string(i + 1) + " has a size that does not fit");
        return std::nullopt;
      }
      Ace ace;
      ace.type = static_cast<uint8_t>(acl[at]);
      if (ace.type != kAccessAllowed && ace.type != kAccessDenied) {
        Fail(error, "entry " + std::to_string(i + 1) + " has the unsupported type " + std::to_string(ace.type));
        return std::nullopt;
      }
      ace.flags = static_cast<uint8_t>(acl[at + 1]);
      ace.mask = U32(acl, at + 4);
      size_t used = 0;
      // The SID must fit inside its entry; advancing by ace_size skips any bytes after it.
      auto sid = SidFromBinary(acl.substr(at + 8, ace_size - 8), &used);
      if (!sid) {
        Fail(error, "entry " + std::to_string(i + 1) + " has a damaged SID");
        return std::nullopt;
      }
      ace.sid = *sid;
      d.dacl.push_back(ace);
      at += ace_size;
    }
  }
  return d;
}

bool AccessAllowed(const Descriptor& d, const std::vector<std::string>& sids, uint32_t desired,
                   const GenericMapping& mapping) {
  // A null DACL grants everything. An empty one grants only a zero request or what the owner gets
  // below.
  if (!d.has_dacl) return true;
  // sids are the requester's SIDs in canonical text, compared exactly.
  auto holds = [&](const std::string& sid) { return std::find(sids.begin(), sids.end(), sid) != sids.end(); };
  uint32_t remaining = MapGeneric(desired, mapping);
  // The owner always gets read-control and write-DAC, whatever the entries say.
  if (!d.owner.empty() && holds(d.owner)) remaining &= ~(right::kReadControl | right::kWriteDac);
  // Entries count in order: a deny matching any still-needed bit gives false, an allow clears
  // bits, and the walk stops once nothing is left, so later denies have no effect. Asking for read
  // and write: allow read then deny write gives false, while allow both then deny write gives
  // true.
  for (const Ace& ace : d.dacl) {
    if (remaining == 0) break;
    // Inherit-only entries apply only to children, not to this object.
    if (ace.flags & aceflag::kInheritOnly) continue;
    if (!holds(ace.sid)) continue;
    const uint32_t mask = MapGeneric(ace.mask, mapping);
    if (ace.type == kAccessDenied) {
      if (mask & remaining) return false;
    } else {
      remaining &= ~mask;
    }
  }
  return remaining == 0;
}

}  // namespace kestrawl::platform::security
