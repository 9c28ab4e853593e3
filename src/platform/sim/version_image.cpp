/*
 * Builds, byte by byte, a fixed-size PE image made of two 0x200-byte file blocks: the headers in
 * the first and the single section's raw data in the second. VersionImage fills a zeroed buffer in
 * a set order: the DOS fields, then the COFF and optional headers, then the section contents, then
 * the section header. VersionInfo supplies the VS_VERSIONINFO blob that the leaf of the resource
 * tree points at. LayoutOfVersionImage derives its offsets from the same constants the writer
 * uses, so the two must change together.
 */
#include "platform/sim/version_image.h"

namespace kestrawl::platform::sim {

namespace {

// Headers occupy file offsets 0 to 0x1FF and the section's raw data starts at 0x200, so each part
// must fit in 0x200 bytes.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kPeAt = 0x80;

// Offsets inside the .rsrc section.
constexpr size_t kRootDir = 0x00;
// Each directory here is a 16-byte header plus one 8-byte entry, 0x18 bytes, so the three
// directories pack back to back. The 16-byte data entry at 0x48 ends where the version blob
// begins, at 0x58.
constexpr size_t kNameDir = 0x18;
constexpr size_t kLanguageDir = 0x30;
constexpr size_t kDataEntry = 0x48;
constexpr size_t kVersionInfo = 0x58;

void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& b, size_t at, uint64_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
  Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
// A UTF-16 key with its NUL; returns the offset after it.
size_t PutKey(std::string& b, size_t at, std::u16string_view key) {
  for (char16_t c : key) {
    Put16(b, at, c);
    at += 2;
  }
  Put16(b, at, 0);
  return at + 2;
}
// Rounds up to a multiple of 4 (38 -> 40, 40 -> 40), because VS_VERSIONINFO values and children
// start on 32-bit boundaries.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// One directory with a single numbered entry.
void PutDirectory(std::string& b, size_t at, uint32_t id, uint32_t target) {
  // The header's first 12 bytes and the named-entry count stay zero, and the entry follows the
  // 16-byte header. A target with the high bit set is a subdirectory offset; without it, the
  // target is the offset of a data entry.
  Put16(b, at + 14, 1);  // one id entry, no named ones
  Put32(b, at + 16, id);
  Put32(b, at + 20, target);
}

// VS_VERSIONINFO with VS_FIXEDFILEINFO and a VarFileInfo translation.
std::string VersionInfo(std::array<uint16_t, 4> v, uint16_t language) {
  // The buffer is sized to the exact result: a 6-byte header plus the 32-byte key gives 38,
  // aligned to 40. The 52 fixed bytes reach 92, the VarFileInfo header and key reach 124, the Var
  // header and key reach 156, and the translation ends at 160.
  std::string b(160, '\0');
  Put16(b, 2, 52);  // wValueLength: the fixed info
  size_t at = Align4(PutKey(b, 6, u"VS_VERSION_INFO"));
  // Each half packs two parts, high word first: {10, 0, 19041, 1} gives ms 0x000A0000 and ls
  // 0x4A610001.
  uint32_t ms = (uint32_t{v[0]} << 16) | v[1];
  uint32_t ls = (uint32_t{v[2]} << 16) | v[3];
  Put32(b, at + 0, 0xFEEF04BD);
  Put32(b, at + 4, 0x00010000);  // structure version
  Put32(b, at + 8, ms);          // file version
  Put32(b, at + 12, ls);
  Put32(b, at + 16, ms);         // product version
  Put32(b, at + 20, ls);
  Put32(b, at + 24, 0x3F);       // flags mask
  Put32(b, at + 32, 0x00040004); // NT, Win32
  Put32(b, at + 36, 2);          // a DLL
  at += 52;
  // VarFileInfo { Var "Translation" = 0x0409, 1200 }.
  size_t var_file_info = at;
  Put16(b, at + 4, 1);
  at = Align4(PutKey(b, at + 6, u"VarFileInfo"));
  size_t var = at;
  Put16(b, at + 2, 4);
  at = Align4(PutKey(b, at + 6, u"Translation"));
  Put16(b, at, language);
  Put16(b, at + 2, 1200);  // Unicode
  at += 4;
  // The lengths are back-filled once the end is known: Var is 160-124 = 36, VarFileInfo is 160-92
  // = 68, and the whole block is 160.
  Put16(b, var, static_cast<uint16_t>(at - var));
  Put16(b, var_file_info, static_cast<uint16_t>(at - var_file_info));
  Put16(b, 0, static_cast<uint16_t>(at));
  b.resize(at);
  return b;
}

}  // namespace

VersionImageLayout LayoutOfVersionImage(bool pe64) {
  VersionImageLayout l{};
  l.pe_signature = kPeAt;
  l.optional_header = kPeAt + 24;
  // The optional header follows the 4-byte signature and the 20-byte COFF header. Its data
  // directories start at 112 (PE32+) or 96 (PE32), and entry 2, the resource table, is 16 bytes
  // further on.
  l.resource_dir = l.optional_header + (pe64 ? 112 : 96) + 8 * 2;
  // The sizes 240 and 224 include all 16 data directories, so the section header follows them
  // directly.
  l.section_table = l.optional_header + (pe64 ? 240 : 224);
  l.section_data = kFileAlignment;
  l.root_entry = l.section_data + kRootDir + 16;
  l.language_entry = l.section_data + kLanguageDir + 16;
  l.data_entry = l.section_data + kDataEntry;
  l.version_info = l.section_data + kVersionInfo;
  // 40 is the 6-byte header plus the 32-byte "VS_VERSION_INFO" key with its NUL, rounded to 4, as
  // VersionInfo lays it out.
  l.fixed_info = l.version_info + 40;
  l.size = 2 * kFileAlignment;
  return l;
}

std::string VersionImage(std::array<uint16_t, 4> version, bool pe64, bool with_version_resource, uint16_t language) {
  const VersionImageLayout l = LayoutOfVersionImage(pe64);
  // The zero fill leaves every field not set below at 0, including the unused data directories.
  std::string image(l.size, '\0');

  // DOS header: the signature and e_lfanew.
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPeAt);

  // PE signature and COFF header.
  image.replace(kPeAt, 4, std::string("PE\0\0", 4));
  const size_t coff = kPeAt + 4;
  Put16(image, coff + 0, pe64 ? 0x8664 : 0x014C);  // machine
  Put16(image, coff + 2, 1);                       // one section
  Put16(image, coff + 16, pe64 ? 240 : 224);       // optional header size
  Put16(image, coff + 18, pe64 ? 0x2022 : 0x2102); // DLL, executable

  // Optional header.
  const size_t opt = l.optional_header;
  Put16(image, opt + 0, pe64 ? 0x20B : 0x10B);
  image[opt + 2] = 14;                             // linker version
  Put32(image, opt + 8, kFileAlignment);           // initialized data
  if (pe64) {
    // In PE32+ the image base is 8 bytes at offset 24; PE32 keeps BaseOfData there, so its 4-byte
    // base sits at 28.
    Put64(image, opt + 24, 0x180000000ULL);        // image base
  } else {
    Put32(image, opt + 28, 0x10000000);
  }
  Put32(image, opt + 32, kSectionAlignment);
  Put32(image, opt + 36, kFileAlignment);
  Put16(image, opt + 40, 6);                       // OS version 6.0
  Put16(image, opt + 48, 6);                       // subsystem version 6.0
  Put32(image, opt + 56, 2 * kSectionAlignment);   // image size
  Put32(image, opt + 60, kFileAlignment);          // header size
  Put16(image, opt + 68, 2);                       // GUI subsystem
  Put16(image, opt + 70, 0x0140);                  // dynamic base, NX compatible
  // The stack and heap fields are 8 bytes each in PE32+ and 4 in PE32, which moves the directory
  // count from 108 to 92.
  const size_t sizes = opt + 72;
  if (pe64) {
    Put64(image, sizes + 0, 0x100000);
    Put64(image, sizes + 8, 0x1000);
    Put64(image, sizes + 16, 0x100000);
    Put64(image, sizes + 24, 0x1000);
    Put32(image, opt + 108, 16);                   // data directory count
  } else {
    Put32(image, sizes + 0, 0x100000);
    Put32(image, sizes + 4, 0x1000);
    Put32(image, sizes + 8, 0x100000);
    Put32(image, sizes + 12, 0x1000);
    Put32(image, opt + 92, 16);
  }

  // The section's contents.
  std::string data;
  if (with_version_resource) {
    std::string info = VersionInfo(version, language);
    // The 0x58-byte tree plus the 160-byte blob make 0xF8 bytes, which fits inside the 0x200 raw
    // block.
    data.assign(kVersionInfo + info.size(), '\0');
    PutDirectory(data, kRootDir, 16, 0x80000000 | kNameDir);      // RT_VERSION
    PutDirectory(data, kNameDir, 1, 0x80000000 | kLanguageDir);   // VS_VERSION_INFO id 1
    PutDirectory(data, kLanguageDir, language, kDataEntry);
    // The data entry holds an RVA, not a section offset: 0x1000 + 0x58 = 0x1058.
    Put32(data, kDataEntry + 0, kSectionRva + kVersionInfo);
    Put32(data, kDataEntry + 4, static_cast<uint32_t>(info.size()));
    data.replace(kVersionInfo, info.size(), info);
    Put32(image, l.resource_dir, kSectionRva);
    Put32(image, l.resource_dir + 4, static_cast<uint32_t>(data.size()));
  } else {
    data.assign(16, '\0');
  }
  image.replace(l.section_data, data.size(), data);

  // Section header.
  const size_t sec = l.section_table;
  image.replace(sec, 8, std::string(with_version_resource ? ".rsrc\0\0\0" : ".text\0\0\0", 8));
  // The virtual size is the used length, while the raw size is always the whole 0x200 block.
  Put32(image, sec + 8, static_cast<uint32_t>(data.size()));  // virtual size
  Put32(image, sec + 12, kSectionRva);
  Put32(image, sec + 16, kFileAlignment);                     // raw size
  Put32(image, sec + 20, static_cast<uint32_t>(l.section_data));
  // 0x40000040 marks initialized, readable data; 0x60000020 marks readable, executable code.
  Put32(image, sec + 36, with_version_resource ? 0x40000040 : 0x60000020);
  return image;
}

}  // namespace kestrawl::platform::sim
