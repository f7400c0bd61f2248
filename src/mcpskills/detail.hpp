// Helpers shared by the files of this library.
#pragma once

#include <string>
#include <string_view>

namespace mcpskills::detail {

// s in double quotes, with backslash escapes for quotes, backslashes, control
// and other invisible characters (\n, \x01, \u00a0) and invalid bytes (\xff).
std::string quote(std::string_view s);

}  // namespace mcpskills::detail
