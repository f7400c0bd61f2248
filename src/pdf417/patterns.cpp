// Symbol-character patterns of clusters 0, 3 and 6, compiled in from symbol-characters.txt.

#include "pdf417/pdf417.hpp"
#include "pdf417/symbol_patterns.hpp"

namespace pdf417 {

uint32_t symbolPattern(int cluster, int value) {
    if (cluster < 0 || cluster > 2 || value < 0 || value > 928) return 0;
    return kSymbolPatterns[static_cast<size_t>(cluster)][static_cast<size_t>(value)];
}

}  // namespace pdf417
