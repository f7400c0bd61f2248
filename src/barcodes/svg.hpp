// SVG output: one path of horizontal runs over a background rectangle and an
// optional caption.
#pragma once

#include <string>
#include <string_view>

#include "barcodes/errors.hpp"
#include "barcodes/image.hpp"
#include "barcodes/types.hpp"
#include "base/result.hpp"

namespace barcodes {

// Generates the code and draws it as an SVG document.
base::Result<std::string, GenError> GenerateSVG(std::string_view type, std::string_view data,
                                                BarcodeOptions opts);

// Draws an image as an SVG document; fails with "barcode is nil" without an image.
base::Result<std::string> barcodeToSVG(const Image* img, const BarcodeOptions& opts);

// Replaces the five XML special characters; invalid UTF-8 becomes U+FFFD.
std::string escapeXML(std::string_view s);

}  // namespace barcodes
