/*
 * Builds FormError values for the two kinds of place and turns them into text. Where renders the
 * place alone; Text puts it before the message, so an error with no place prints just its message.
 */
#include "ui/forms/form_error.h"

#include <utility>

namespace kestrawl::ui::forms {

FormError FormError::AtOffset(uint64_t offset, std::string message) {
  FormError error;
  error.place = Place::kOffset;
  error.offset = offset;
  error.message = std::move(message);
  return error;
}

FormError FormError::AtLine(int line, int column, std::string message) {
  FormError error;
  error.place = Place::kLineColumn;
  error.line = line;
  error.column = column;
  error.message = std::move(message);
  return error;
}

std::string FormError::Where() const {
  switch (place) {
    case Place::kOffset: return std::to_string(offset);
    case Place::kLineColumn: return std::to_string(line) + ":" + std::to_string(column);
    // kNone falls through to the empty string, which Text takes to mean that no place is printed.
    case Place::kNone: break;
  }
  return {};
}

std::string FormError::Text() const {
  const std::string where = Where();
  return where.empty() ? message : where + ": " + message;
}

}  // namespace kestrawl::ui::forms
