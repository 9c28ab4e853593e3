/*
 * A text is true when it is "-1" exactly or "TRUE" after Unicode upper-casing.
 */
#include "base/text_boolean.h"

#include "base/text.h"

namespace kestrawl::base {

bool ToBoolean(std::string_view text) { return text == "-1" || ToUpper(text) == "TRUE"; }

}  // namespace kestrawl::base
