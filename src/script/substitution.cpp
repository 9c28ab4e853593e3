#include "script/substitution.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace kestrawl::script {
namespace {

constexpr std::string_view kNewlineMarker = "$NEWLINE$";

// One left-to-right scan with rescanning of inserted values. The unscanned
// text is kept reversed, so that inserting a value in front of it is an
// append and the scan as a whole stays linear in the text it produces.
std::string ExpandReferences(const VariableStore& variables, std::string_view text, bool quoted) {
  if (text.find('$') == std::string_view::npos) return std::string(text);
  std::string done;                                // scanned, final
  std::string rest(text.rbegin(), text.rend());    // unscanned, reversed
  size_t replacements = 0;
  for (;;) {
    size_t open = rest.rfind('$');
    if (open == std::string::npos) break;
    done.append(rest.rbegin(), rest.rbegin() + static_cast<std::ptrdiff_t>(rest.size() - 1 - open));
    rest.resize(open + 1);  // rest.back() is the opening "$"
    size_t close = open == 0 ? std::string::npos : rest.rfind('$', open - 1);
    std::string name;
    if (close != std::string::npos) name.assign(rest.rbegin() + 1, rest.rbegin() + static_cast<std::ptrdiff_t>(open - close));
    if (!name.empty() && variables.VariableExists(name)) {
      if (replacements == kMaxReplacements) break;
      std::string value = variables.GetVariable(name);
      size_t inserted = value.size() + (quoted ? 2 : 0);
      size_t reference = name.size() + 2;
      if (inserted > reference && done.size() + rest.size() - reference + inserted > kMaxExpandedSize) break;
      rest.resize(close);
      if (quoted) rest.push_back('"');
      rest.append(value.rbegin(), value.rend());
      if (quoted) rest.push_back('"');
      ++replacements;
      continue;  // the value is scanned again from its start
    }
    // Not a variable: keep "$" and the name; the closing "$" (when there is
    // one) may open the next reference.
    done.push_back('$');
    done += name;
    rest.resize(close == std::string::npos ? open : close + 1);
  }
  done.append(rest.rbegin(), rest.rend());
  return done;
}

bool IsMarkerAt(std::string_view text, size_t i) {
  if (text.size() - i < kNewlineMarker.size()) return false;
  for (size_t k = 0; k < kNewlineMarker.size(); ++k) {
    char c = text[i + k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kNewlineMarker[k]) return false;
  }
  return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What the passes of one expansion may still read: bytes of text, and
// places where a reference could start (a "#" with a "#" at the name's end).
struct ScanBudget {
  size_t bytes;
  size_t places;
};

// Marks a search stopped by the budget.
constexpr size_t kBudgetSpent = std::string::npos - 1;

// Where the next "#name#" (letter case ignored) starts at or after `from`;
// npos when there is none, kBudgetSpent when the budget ran out first.
size_t FindCompilerReference(const std::string& text, const std::string& name, size_t from, ScanBudget& budget) {
  const char* p = text.data();
  const size_t n = text.size();
  const size_t m = name.size();
  const bool ascii_name =
      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  for (size_t i = from; i + m + 1 < n; ++i) {
    // memchr skips long runs without "#" fast.
    const void* hash = std::memchr(p + i, '#', n - m - 1 - i);
    if (hash == nullptr) return std::string::npos;
    i = static_cast<size_t>(static_cast<const char*>(hash) - p);
    if (p[i + m + 1] != '#') continue;
    if (budget.places == 0) return kBudgetSpent;
    --budget.places;
    if (ascii_name) {
      bool ascii = true;
      bool equal = true;
      for (size_t k = 0; k < m && ascii; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[i + 1 + k]);
        if (c >= 0x80) ascii = false;
        else if (AsciiUpper(static_cast<char>(c)) != AsciiUpper(name[k])) equal = false;
      }
      if (ascii) {
        if (equal) return i;
        continue;
      }
    }
    // Other letters fold by the full rules.
    if (base::EqualsNoCase(std::string_view(p + i + 1, m), name)) return i;
  }
  return std::string::npos;
}

// Replaces every "#name#" (letter case ignored) by value, without rescanning
// the inserted value. Each call charges the length of the text and each
// place it looks at to `budget`. Returns false when a bound stopped it (the
// rest stays literal).
bool ReplaceCompilerReference(std::string& text, const std::string& name, const std::string& value,
                              size_t& replacements, ScanBudget& budget) {
  if (text.size() > budget.bytes) return false;
  budget.bytes -= text.size();
  std::string out;
  size_t copied = 0;
  for (size_t found = FindCompilerReference(text, name, 0, budget); found != std::string::npos;
       found = FindCompilerReference(text, name, copied, budget)) {
    if (found == kBudgetSpent || replacements == kMaxReplacements ||
        (value.size() > name.size() + 2 && out.size() + value.size() + text.size() - found > kMaxExpandedSize)) {
      if (copied == 0) return false;
      out.append(text, copied);
      text = std::move(out);
      return false;
    }
    out.append(text, copied, found - copied);
    out += value;
    ++replacements;
    copied = found + name.size() + 2;
  }
  if (copied == 0) return true;
  out.append(text, copied);
  text = std::move(out);
  return true;
}

}  // namespace

std::string Expand(const VariableStore& variables, std::string_view text) {
  return ExpandReferences(variables, text, false);
}

std::string ExpandQuoted(const VariableStore& variables, std::string_view text) {
  return ExpandReferences(variables, text, true);
}

std::string ExpandCompilerVariables(const std::vector<std::string>& pairs, std::string_view text) {
  std::string current(text);
  size_t replacements = 0;
  // Each pass over the text is charged to a budget: one round over the text
  // as given, then kMaxRescannedBytes and kMaxRescannedPlaces for the rounds
  // that follow.
  const size_t first_round = text.size() * (pairs.size() / 2);
  ScanBudget budget{first_round + kMaxRescannedBytes, first_round + kMaxRescannedPlaces};
  while (current.find('#') != std::string::npos) {
    std::string input = current;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
      if (!ReplaceCompilerReference(current, pairs[i], pairs[i + 1], replacements, budget)) return current;
    if (current == input) break;
  }
  return current;
}

std::string VariableNameOf(std::string_view text) {
  if (text.size() >= 2 && text.front() == '$' && text.find('$', 1) == text.size() - 1)
    return std::string(text.substr(1, text.size() - 2));
  return {};
}

std::string LinesToMarker(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += kNewlineMarker;
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string MarkerToLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '$' && IsMarkerAt(text, i)) {
      out += "\r\n";
      i += kNewlineMarker.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace kestrawl::script
