// Placement of the Aztec finder, orientation marks, reference grid, mode message and data layers.
#pragma once

#include "barcodes/aztec/aztec_encoder.hpp"
#include "barcodes/aztec/bit_stream.hpp"

namespace barcodes::aztec::detail {

// Side length in modules of a compact (1-4 layers) or full-range (1-32 layers) symbol.
int symbolSize(bool compact, int layers);

// Data bits of all layers together: ((compact ? 88 : 112) + 16 * layers) * layers.
constexpr int layerCapacity(bool compact, int layers) {
    return ((compact ? 88 : 112) + 16 * layers) * layers;
}
static_assert(layerCapacity(true, 1) == 104 && layerCapacity(true, 4) == 608);
static_assert(layerCapacity(false, 1) == 128 && layerCapacity(false, 32) == 19968);

// Draws a symbol. `modeMessage` has 28 bits (compact) or 40 bits (full-range); `layerBits` has
// layerCapacity(compact, layers) bits, outermost layer first.
Matrix drawSymbol(bool compact, int layers, const BitStream& modeMessage, const BitStream& layerBits);

}  // namespace barcodes::aztec::detail
