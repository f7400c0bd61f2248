// Sizing: scaling to the requested size and the quiet zone around the code.
#pragma once

#include <string_view>

#include "barcodes/image.hpp"
#include "barcodes/types.hpp"
#include "base/result.hpp"

namespace barcodes {

// The quiet zone of a symbology in modules: left and right, top and bottom.
struct QuietZone {
    int x = 0;
    int y = 0;
};
QuietZone quietZone(std::string_view type, bool noQuietZone);

// Scales a one-pixel-per-module image to exactly width x height pixels by an
// integer factor, centred on a light background, and surrounds the result
// with a light margin of mx pixels left and right and my above and below.
base::Result<Image> scaleImage(const Image& img, int width, int height, int mx = 0, int my = 0);

// Scales the encoded image to the requested size (when both sides are given)
// and surrounds it with the symbology's quiet zone.
base::Result<Image> fitWithQuietZone(const Image& img, std::string_view type, const BarcodeOptions& opts);

}  // namespace barcodes
