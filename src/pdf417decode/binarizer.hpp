// Turns a grey image into a black matrix with local thresholds: the image is
// cut into 8 x 8 blocks, each block gets a black point from its own pixels
// (or from its neighbours when it is nearly uniform), and every pixel is
// compared with the mean black point of the 5 x 5 blocks around its block.
// Images under 40 pixels on a side use one threshold from a histogram.
#pragma once

#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/errors.hpp"

namespace pdf417decode {

// Fails (not-found) only for a small image whose histogram has no two
// distinct peaks.
result<bitMatrix> hybridBinarize(const luminanceView& image);

// The one-threshold fallback for small images.
result<bitMatrix> globalHistogramBinarize(const luminanceView& image);

}  // namespace pdf417decode
