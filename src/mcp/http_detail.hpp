// Internal helpers of the HTTP transports.
#pragma once

#include <string>
#include <string_view>

namespace mcp::detail {

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The value without optional white space (blanks and tabs) around it.
std::string_view trimOws(std::string_view s);

// The lower-case media type of a Content-Type or Accept item, without parameters.
std::string mediaType(std::string_view value);

// Decodes %XX escapes and '+' of a query component.
std::string percentDecode(std::string_view s);

}  // namespace mcp::detail
