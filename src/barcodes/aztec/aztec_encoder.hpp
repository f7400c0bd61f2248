// Aztec Code symbol encoder: text bytes in, module matrix out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace barcodes::aztec {

// A square symbol, row-major, one entry per module: 1 = dark, 0 = light.
struct Matrix {
    int size = 0;
    std::vector<uint8_t> bits;

    bool dark(int row, int col) const { return bits[static_cast<size_t>(row) * size + col] != 0; }
};

// Encodes `bytes` (one byte per character, no ECI) in the smallest Aztec symbol, compact sizes
// first, whose capacity holds the data plus at least `minEccPercent` percent of the data's bit
// count (plus 11 bits) as error correction. Fails with "Data too large for an Aztec code" when no
// symbol holds the data. A negative percentage counts as 0.
base::Result<Matrix> encodeAztecSymbol(std::string_view bytes, int minEccPercent);

}  // namespace barcodes::aztec
