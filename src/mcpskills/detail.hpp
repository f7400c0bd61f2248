// Helpers shared by the files of this library.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/quote.hpp"

namespace mcpskills::detail {

using base::quote;

// The SHA-256 digest of data.
std::array<unsigned char, 32> sha256(std::string_view data);

}  // namespace mcpskills::detail
