// The PDF417 reader: every symbol of a grey image, each decoded to text.
#pragma once

#include <string>
#include <vector>

#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/detector.hpp"
#include "pdf417decode/errors.hpp"

namespace pdf417decode {

// One decoded symbol.
struct readingResult {
    std::string text;
    // In the coordinates of the matrix as turned for detection; absent
    // vertices stay absent.
    vertexList points;
    std::string ecLevel;  // decimal text
    int orientation = 0;  // degrees
};

// Holds no state; any number of calls may run at once.
struct Reader {
    // Every symbol of the image, in the order found; never empty on success.
    // Every failure, also of a single symbol, is not-found.
    result<std::vector<readingResult>> DecodeMultiple(const luminanceView& image) const;
};

}  // namespace pdf417decode
