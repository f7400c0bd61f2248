// The Aztec high-level encoding: bytes to the shortest bit stream over the character modes
// Upper, Lower, Mixed, Punct and Digit and the Binary Shift.
#pragma once

#include <string_view>

#include "barcodes/aztec/bit_stream.hpp"

namespace barcodes::aztec::detail {

// Returns a shortest bit stream that decodes back to `bytes`.
BitStream encodeHighLevel(std::string_view bytes);

}  // namespace barcodes::aztec::detail
