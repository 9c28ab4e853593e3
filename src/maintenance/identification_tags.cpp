#include "maintenance/identification_tags.h"

#include <optional>

#include "base/number_text.h"
#include "base/text.h"
#include "base/text_boolean.h"
#include "base/win_path.h"
#include "platform/errors.h"
#include "platform/system.h"

namespace kestrawl::maintenance {

namespace {

constexpr std::string_view kRegidReference = "#SWID#";
constexpr std::string_view kEntitlementReference = "#SWID_ENTITLEMENT#";
constexpr std::string_view kTagExtension = ".swidtag";

constexpr std::string_view kSignatureNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kTagNamespace = "http://standards.iso.org/iso/19770/-2/2008/schema.xsd";
constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kTagSchemaFile = "software_identification_tag.xsd";

// XML character data: the markup characters become entities, and control
// characters XML 1.0 cannot carry at all are dropped (tab, LF and CR stay).
std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t': case '\n': out += c; break;
      case '\r': out += "&#13;"; break;  // a literal CR would be read back as LF
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

// True when the text can be used inside a Windows file name: no path
// separators, no drive or stream colon, no wildcard or other reserved
// character and no control character.
bool IsFileNameText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// The title as it appears in the tag file name: every character a Windows
// file name cannot hold (path separators, the stream colon, wildcards and
// the other reserved characters, control characters) becomes "_", so any
// title gives one file in the tag folder. The tag's content keeps the title
// as it is.
std::string TagFileTitle(std::string_view title) {
  std::string name(title);
  for (char& c : name)
    if (!IsFileNameText(std::string_view(&c, 1))) c = '_';
  return name;
}

// A regid must name one folder of its own below the common folder.
bool IsValidRegid(std::string_view regid) {
  return !regid.empty() && IsFileNameText(regid) && regid.find_first_not_of('.') != std::string_view::npos;
}

// The regid, or nothing when the script does not define one. An empty value
// counts as undefined: it would name the common application data folder
// itself as the tag folder.
std::optional<std::string> Regid(MaintenanceHost& host) {
  const std::string value = host.SubstituteCompilerVariables(kRegidReference);
  if (value == kRegidReference || value.empty()) return std::nullopt;
  return value;
}

// Where the two tags of this product lie. A folder is empty when it cannot be
// determined (no common application data folder, a product folder that is
// not an absolute path).
struct TagLocations {
  std::string product_folder;  // TARGETDIR with a trailing backslash
  std::string common_folder;   // common application data\regid\ .
  std::string file_name;       // regid_title.swidtag
};

TagLocations Locate(MaintenanceHost& host, const std::string& regid, const std::string& title) {
  TagLocations where;
  const std::string target = base::CollapseBackslashes(host.Substitute("$TARGETDIR$"));
  if (base::IsAbsolutePath(target)) where.product_folder = base::IncludeTrailingBackslash(target);
  std::string common_app_data;
  if (host.Machine().System().SpecialFolder(platform::csidl::kCommonAppData, &common_app_data) ==
          platform::err::kSuccess &&
      !common_app_data.empty())
    where.common_folder = base::IncludeTrailingBackslash(common_app_data) + regid + "\\";
  where.file_name = regid + "_" + TagFileTitle(title) + std::string(kTagExtension);
  return where;
}

// Creates the folder when missing; true when it exists afterwards.
bool EnsureFolder(platform::FileSystem& files, const std::string& folder) {
  if (folder.empty()) return false;
  if (!files.FolderExists(folder)) platform::IgnoreError(files.CreateFolderTree(folder));
  return files.FolderExists(folder);
}

void WriteTag(platform::FileSystem& files, const std::string& path, const std::string& text) {
  if (platform::Win32Error e = files.WriteWholeFile(path, text))
    throw MaintenanceError("Unable to write the software identification tag " + path + ": " +
                               platform::SystemMessage(e));
}

void RemoveTag(platform::FileSystem& files, const std::string& folder, const std::string& file_name) {
  if (folder.empty()) return;
  if (files.FileExists(folder + file_name)) platform::IgnoreError(files.DeleteFile(folder + file_name));
  // Fails harmlessly when the folder holds anything else or is missing.
  platform::IgnoreError(files.RemoveFolder(base::ExcludeTrailingBackslash(folder)));
}

}  // namespace

TagVersionNumbers ParseTagVersion(std::string_view version) {
  int32_t parts[4] = {0, 0, 0, 0};
  std::string_view rest = version;
  for (int32_t& part : parts) {
    const size_t dot = rest.find('.');
    const std::string piece(rest.substr(0, dot));
    part = base::ParseInteger<int32_t>(piece.c_str(), {.plus = true}).value_or(0);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::string IdentificationTagText(const IdentificationTag& tag) {
  const TagVersionNumbers numbers = ParseTagVersion(tag.version);
  std::string out;
  auto line = [&out](int depth, std::string_view content) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += content;
    out += "\r\n";
  };
  auto element = [&line](int depth, std::string_view name, std::string_view text) {
    line(depth, "<swid:" + std::string(name) + ">" + EscapeXml(text) + "</swid:" + std::string(name) + ">");
  };
  auto open = [&line](int depth, std::string_view name) { line(depth, "<swid:" + std::string(name) + ">"); };
  auto close = [&line](int depth, std::string_view name) { line(depth, "</swid:" + std::string(name) + ">"); };
  auto party = [&](std::string_view name) {
    open(1, name);
    element(2, "name", tag.company);
    element(2, "regid", tag.regid);
    close(1, name);
  };

  line(0, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
  line(0, "<swid:software_identification_tag xmlns:ds=\"" + std::string(kSignatureNamespace) +
              "\" xmlns:swid=\"" + std::string(kTagNamespace) + "\" xmlns:xsi=\"" +
              std::string(kSchemaInstanceNamespace) + "\" xsi:schemaLocation=\"" + std::string(kTagNamespace) +
              " " + std::string(kTagSchemaFile) + "\">");
  element(1, "entitlement_required_indicator", tag.entitlement ? "true" : "false");
  element(1, "product_title", tag.title);
  open(1, "product_version");
  element(2, "name", tag.version);
  open(2, "numeric");
  element(3, "major", std::to_string(numbers.major));
  element(3, "minor", std::to_string(numbers.minor));
  element(3, "build", std::to_string(numbers.build));
  element(3, "review", std::to_string(numbers.review));
  close(2, "numeric");
  close(1, "product_version");
  party("software_creator");
  party("software_licensor");
  open(1, "software_id");
  element(2, "unique_id", tag.title);
  element(2, "tag_creator_regid", tag.regid);
  close(1, "software_id");
  party("tag_creator");
  line(0, "</swid:software_identification_tag>");
  return out;
}

void WriteIdentificationTags(MaintenanceHost& host) {
  const std::optional<std::string> regid = Regid(host);
  if (!regid) return;
  IdentificationTag tag;
  tag.regid = *regid;
  tag.title = host.Substitute("$TITLE$");
  tag.version = host.Substitute("$VERSION$");
  tag.company = host.Substitute("$COMPANY$");
  tag.entitlement = base::ToBoolean(host.SubstituteCompilerVariables(kEntitlementReference));
  if (!IsValidRegid(tag.regid))
    throw MaintenanceError("The software identification regid \"" + tag.regid +
                               "\" cannot be used as a folder name");

  const TagLocations where = Locate(host, tag.regid, tag.title);
  platform::FileSystem& files = host.Machine().Files();
  // The product folder first: when it cannot be made, no common folder is
  // left behind.
  if (!EnsureFolder(files, where.product_folder) || !EnsureFolder(files, where.common_folder)) return;
  const std::string text = IdentificationTagText(tag);
  WriteTag(files, where.common_folder + where.file_name, text);
  WriteTag(files, where.product_folder + where.file_name, text);
}

void RemoveIdentificationTags(MaintenanceHost& host) {
  const std::optional<std::string> regid = Regid(host);
  if (!regid || !IsValidRegid(*regid)) return;
  const std::string title = host.Substitute("$TITLE$");
  const TagLocations where = Locate(host, *regid, title);
  platform::FileSystem& files = host.Machine().Files();
  RemoveTag(files, where.common_folder, where.file_name);
  RemoveTag(files, where.product_folder, where.file_name);
}

}  // namespace kestrawl::maintenance
