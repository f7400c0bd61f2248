// The Aztec encoder behind one function, so that its implementation can be
// exchanged without touching the callers.
#pragma once

#include <string_view>

#include "barcodes/image.hpp"
#include "base/result.hpp"

namespace barcodes {

// An Aztec symbol of the given bytes (one byte per character, no ECI) with at
// least minEccPercent error correction, compact or full-range, smallest first.
base::Result<Image> encodeAztec(std::string_view bytes, int minEccPercent);

}  // namespace barcodes
