// The symbol-character patterns of clusters 0, 3 and 6 as a compile-time
// table (17 bits each, leftmost module in bit 16), for code that derives
// tables of its own from them at compile time. Generated from
// symbol-characters.txt; symbolPattern() reads the same table.
#pragma once

#include <array>
#include <cstdint>

namespace pdf417 {

inline constexpr std::array<std::array<uint32_t, 929>, 3> kSymbolPatterns = {{
#include "symbol_patterns.inc"
}};

static_assert(kSymbolPatterns[0][0] == 0x1d5c0 && kSymbolPatterns[1][0] == 0x1f560 &&
              kSymbolPatterns[2][0] == 0x1abe0);

}  // namespace pdf417
