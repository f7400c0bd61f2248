// Helpers shared by the files of this library.
#pragma once

#include <string>
#include <string_view>

#include "base/quote.hpp"

namespace mcpskills::detail {

using base::quote;

}  // namespace mcpskills::detail
