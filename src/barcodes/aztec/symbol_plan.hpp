// Choice of the Aztec symbol: data words after bit stuffing and the smallest layer count that
// holds them with the requested error-correction share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "barcodes/aztec/bit_stream.hpp"
#include "base/result.hpp"

namespace barcodes::aztec::detail {

struct SymbolPlan {
    bool compact = true;
    int layers = 0;
    int wordSize = 0;            // bits per codeword: 6, 8, 10 or 12
    std::vector<int> dataWords;  // bit-stuffed data, at least one word
};

// Word size for a layer count, the same for compact and full-range symbols.
constexpr int wordSizeFor(int layers) {
    return layers <= 2 ? 6 : layers <= 8 ? 8 : layers <= 22 ? 10 : 12;
}
static_assert(wordSizeFor(2) == 6 && wordSizeFor(3) == 8 && wordSizeFor(8) == 8 && wordSizeFor(9) == 10);
static_assert(wordSizeFor(22) == 10 && wordSizeFor(23) == 12 && wordSizeFor(32) == 12);

// Splits bits into words of `size` bits; a word whose first size-1 bits are all equal gets the
// opposite last bit and the displaced bit moves on to the next word. The last word is padded
// with 1 bits.
std::vector<int> stuffBits(const std::vector<uint8_t>& bits, int size);

// High-level encoding of `bytes` and the first symbol, compact 1-4 layers then full-range 1-32
// layers, whose layers hold the stuffed data words plus bits * percent / 100 + 11 check bits.
base::Result<SymbolPlan> planSymbol(std::string_view bytes, int minEccPercent);

// The same for an already encoded bit stream.
base::Result<SymbolPlan> planSymbol(const BitStream& bits, int minEccPercent);

}  // namespace barcodes::aztec::detail
