// "Write Registry": sets one registry value of the record's type under one
// of the four roots (on a named machine for HKEY_LOCAL_MACHINE and
// HKEY_USERS), logging "Write Registry" first unless the record is
// permanent.
#include <optional>

#include "base/comma_list.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/win_path.h"
#include "engine/native/change_kinds.h"
#include "engine/native/change_log.h"

namespace kestrawl::engine::native {

namespace {

using platform::RegRoot;
using platform::RegValue;
using platform::Win32Error;
namespace err = platform::err;
namespace regtype = platform::regtype;

// Data that is not an integer fails as the system's integer conversion does.
constexpr Win32Error kNotAnInteger = 1700;

std::optional<RegRoot> RootOfNumber(std::string_view number) {
  const std::optional<int32_t> n = ParseInt32(number);
  if (!n) return std::nullopt;
  switch (*n) {
    case 0: return RegRoot::kClassesRoot;
    case 1: return RegRoot::kCurrentUser;
    case 2: return RegRoot::kLocalMachine;
    case 3: return RegRoot::kUsers;
    default: return std::nullopt;
  }
}

std::string WithBackslash(const std::string& part) {
  return base::IncludeTrailingBackslash(part);
}

// INTEGER data: a signed decimal 32-bit number, or hexadecimal with a "$" or
// "0x" prefix (up to eight digits, stored as they are).
std::optional<uint32_t> ParseRegistryInteger(std::string_view text) {
  if (const std::optional<int32_t> n = ParseInt32(text)) return static_cast<uint32_t>(*n);
  text = base::Trim(text);
  if (text.rfind("$", 0) == 0)
    text.remove_prefix(1);
  else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
    text.remove_prefix(2);
  else
    return std::nullopt;
  const std::optional<uint64_t> value = base::ParseHexDigits(text, 8);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

enum class ValueKind { kString, kInteger, kExpandString, kAppend, kPrepend, kBinary };

std::optional<ValueKind> KindOfType(std::string_view type) {
  const std::string upper = base::AsciiUpper(type);
  if (upper == "STRING") return ValueKind::kString;
  if (upper == "INTEGER") return ValueKind::kInteger;
  if (upper == "EXPANDSTRING") return ValueKind::kExpandString;
  if (upper == "APPEND") return ValueKind::kAppend;
  if (upper == "PREPEND") return ValueKind::kPrepend;
  if (upper == "BINARY") return ValueKind::kBinary;
  return std::nullopt;
}

// Builds the value to store. Multi-string kinds read the current value first.
Win32Error BuildValue(platform::Registry& reg, RegRoot root, const std::string& key,
                      const std::string& name, platform::RegView view, ValueKind kind,
                      const std::string& data, RegValue* value) {
  switch (kind) {
    case ValueKind::kString:
      *value = RegValue::String(data);
      return err::kSuccess;
    case ValueKind::kExpandString:
      *value = RegValue::String(data, regtype::kExpandSz);
      return err::kSuccess;
    case ValueKind::kInteger: {
      const std::optional<uint32_t> n = ParseRegistryInteger(data);
      if (!n) return kNotAnInteger;
      *value = RegValue::Dword(*n);
      return err::kSuccess;
    }
    case ValueKind::kBinary: {
      // Refused rather than cut short, so no truncated data is ever written.
      const std::optional<std::string> bytes = base::HexToBytes(data);
      if (!bytes) return err::kInvalidData;
      *value = RegValue::Binary(*bytes);
      return err::kSuccess;
    }
    case ValueKind::kAppend:
    case ValueKind::kPrepend: {
      // AsMultiString already leaves out the empty string that ends the list.
      std::vector<std::string> items;
      RegValue current;
      if (reg.GetValue(root, key, name, view, &current) == err::kSuccess &&
          current.type == regtype::kMultiSz)
        items = current.AsMultiString();
      if (kind == ValueKind::kAppend)
        items.push_back(data);
      else
        items.insert(items.begin(), data);
      *value = RegValue::MultiString(items);
      return err::kSuccess;
    }
  }
  return err::kInvalidParameter;
}

}  // namespace

bool Apply(NativeRun& run, const WriteRegistryChange& change) {
  const bool permanent = change.permanent;
  const std::string& root_and_machine = change.root;
  const std::string& key = change.key;
  const std::string& name = change.value_name;
  const std::string& data = change.data;

  const size_t bar = root_and_machine.find('|');
  const std::string root_number = root_and_machine.substr(0, bar);
  std::string machine = bar == std::string::npos ? std::string() : root_and_machine.substr(bar + 1);

  const std::optional<RegRoot> root = RootOfNumber(root_number);
  const std::optional<ValueKind> kind = KindOfType(change.type);
  if (!root || !kind) {
    return run.RejectRecord(std::string(change.kKind) + ": root " + root_number + ", type " + change.type +
                                 ", " + key + "\\" + name);
  }

  // Only the machine-wide roots can be reached on another computer.
  const std::string logged_machine = machine;
  if (*root != RegRoot::kLocalMachine && *root != RegRoot::kUsers) machine.clear();
  if (!machine.empty() && machine.rfind("\\\\", 0) != 0) machine = "\\\\" + machine;

  const std::string root_name = platform::RegRootName(*root);
  const std::string subject = WithBackslash(root_name) + WithBackslash(key) + WithBackslash(name) + data;
  if (!run.Report(subject, change.kWeight)) return false;

  bool logged = false;
  if (!permanent) {
    logged = run.LogUndo(change.kKind,
                         base::JoinCommaText({RootHandleText(*root) + "|" + logged_machine, key, name}));
  }

  platform::Registry& reg = run.platform().Registry();
  const platform::RegView view = run.RegistryView();
  // The keys this write is about to create, deepest first: a write that then
  // fails takes them away again (while they are empty).
  std::vector<std::string> missing_keys;
  for (std::string k = base::ExcludeTrailingBackslash(key);
       !k.empty() && machine.empty() && reg.KeyExists(*root, k, view) == err::kFileNotFound;) {
    missing_keys.push_back(k);
    const size_t cut = k.rfind('\\');
    k = cut == std::string::npos ? std::string() : k.substr(0, cut);
  }
  const auto remove_created_keys = [&] {
    for (const std::string& created : missing_keys) {
      std::vector<std::string> subkeys;
      std::vector<platform::RegNamedValue> values;
      if (reg.EnumKeys(*root, created, view, &subkeys) != err::kSuccess || !subkeys.empty() ||
          reg.EnumValues(*root, created, view, &values) != err::kSuccess || !values.empty() ||
          reg.DeleteKey(*root, created, view) != err::kSuccess)
        break;
    }
  };
  const OpOutcome outcome = run.Attempt(
      [&]() -> uint32_t {
        if (!machine.empty()) {
          if (Win32Error rc = reg.CheckComputer(machine); rc != err::kSuccess) return rc;
        }
        RegValue value;
        if (Win32Error rc = BuildValue(reg, *root, key, name, view, *kind, data, &value); rc != err::kSuccess)
          return rc;
        if (Win32Error rc = reg.CreateKey(*root, key, view); rc != err::kSuccess) return rc;
        return reg.SetValue(*root, key, name, view, value);
      },
      [&](uint32_t code) { return FailureMessage(code, subject); });

  switch (outcome) {
    case OpOutcome::kAborted:
      // The value was not written: its undo entry must not delete a value
      // that was there before.
      if (logged) run.DropLastUndo();
      remove_created_keys();
      return false;
    case OpOutcome::kIgnored:
      if (logged) run.DropLastUndo();
      remove_created_keys();
      return true;
    case OpOutcome::kSucceeded:
      break;
  }
  run.Trace("        < " + WithBackslash(root_name) + WithBackslash(key) + name + data + " >");
  return true;
}

}  // namespace kestrawl::engine::native
