// Symbol-character patterns of clusters 0, 3 and 6, compiled in from symbol-characters.txt.

#include <array>

#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

constexpr std::array<std::array<uint32_t, 929>, 3> kPatterns = {{
#include "symbol_patterns.inc"
}};

static_assert(kPatterns[0][0] == 0x1d5c0 && kPatterns[1][0] == 0x1f560 && kPatterns[2][0] == 0x1abe0);

}  // namespace

uint32_t symbolPattern(int cluster, int value) {
    if (cluster < 0 || cluster > 2 || value < 0 || value > 928) return 0;
    return kPatterns[static_cast<size_t>(cluster)][static_cast<size_t>(value)];
}

}  // namespace pdf417
