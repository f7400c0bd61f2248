#pragma once

#include <string>
#include <string_view>

namespace base {

// A text in double quotes for messages: backslash escapes for quotes,
// backslashes, control and invisible characters, \xNN for bytes that are
// not valid UTF-8; every other character as itself.
std::string quote(std::string_view s);

}  // namespace base
