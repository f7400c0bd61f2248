/*
 * Makes a light image larger by the two margins, with the same content and metadata; each inner
 * row is copied in at (mx, my), and a negative margin counts as 0.
 */
#include "barcodes/image.hpp"

#include <algorithm>

namespace barcodes {

Image margined(const Image& inner, int mx, int my) {
    mx = std::max(mx, 0);
    my = std::max(my, 0);
    Image out(inner.width() + 2 * mx, inner.height() + 2 * my, inner.Content(), inner.metadata());
    for (int y = 0; y < inner.height(); ++y) {
        std::copy_n(inner.row(y), inner.width(), out.row(y + my) + mx);
    }
    return out;
}

}  // namespace barcodes
