// Why a page definition was refused, and where: a byte offset for the binary
// form, a line and column (both from 1) for the text form.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl::ui::forms {

struct FormError {
  enum class Place { kNone, kOffset, kLineColumn };

  Place place = Place::kNone;
  uint64_t offset = 0;  // with kOffset
  int line = 0;         // with kLineColumn
  int column = 0;       // with kLineColumn, counted in bytes
  std::string message;

  static FormError AtOffset(uint64_t offset, std::string message);
  static FormError AtLine(int line, int column, std::string message);

  // "12" or "3:7" (empty without a place).
  std::string Where() const;
  // "12: message", "3:7: message" or just the message.
  std::string Text() const;
};

}  // namespace kestrawl::ui::forms
