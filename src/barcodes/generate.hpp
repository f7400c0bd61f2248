// The entry of the generation engine.
#pragma once

#include <string_view>

#include "barcodes/errors.hpp"
#include "barcodes/image.hpp"
#include "barcodes/types.hpp"
#include "base/result.hpp"

namespace barcodes {

// Checks the input, encodes it and fits the symbol with its quiet zone into
// the requested size. Refusals of the input come back as InputError, a
// failure to scale as a plain error.
base::Result<Image, GenError> Generate(std::string_view type, std::string_view data, BarcodeOptions opts);

}  // namespace barcodes
