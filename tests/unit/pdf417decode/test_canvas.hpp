// Grey pictures of symbols from our own encoder, for the reader's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf417/pdf417.hpp"
#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/reader.hpp"

namespace pdf417decode {

// A grey picture to draw symbols on.
struct canvas {
    int width = 0;
    int height = 0;
    // Grey values stored row by row with no padding, one byte per pixel; the canvas uses 255 for
    // white and 0 for the dark modules it draws.
    std::vector<uint8_t> pixels;

    // Starts all white, so draw only has to blacken the dark modules.
    canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 255) {}
    // No bounds check: x must lie in [0, width) and y in [0, height).
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    luminanceView view() const { return {pixels.data(), width, height, width}; }

    // Draws a symbol with `scale` pixels per module and rows `rowHeight`
    // modules tall, its top-left corner at (left, top).
    void draw(const pdf417::pdfBarcode& symbol, int left, int top, int scale, int rowHeight = 3) {
        // Each symbol row becomes rowHeight * scale pixels tall and each module scale pixels wide;
        // with scale 2 and rowHeight 3 a dark module is a 2 x 6 block.
        const int rows = symbol.rows();
        for (int r = 0; r < rows; ++r) {
            for (int m = 0; m < symbol.width; ++m) {
                // code holds one entry per module, row after row; light modules are skipped
                // because the canvas is already white.
                if (!symbol.code[static_cast<size_t>(r) * symbol.width + m]) continue;
                for (int dy = 0; dy < rowHeight * scale; ++dy) {
                    // The symbol must fit inside the canvas, since at does not check its
                    // arguments.
                    for (int dx = 0; dx < scale; ++dx)
                        at(left + m * scale + dx, top + r * rowHeight * scale + dy) = 0;
                }
            }
        }
    }

    // Width and height swap, and pixel (x, y) moves to (y, width - 1 - x), so the top-left corner
    // lands at the bottom-left; two turns put the symbol upside down, and four give back the
    // original.
    canvas turned90() const {  // counter-clockwise
        canvas out(height, width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.at(y, width - 1 - x) = pixels[static_cast<size_t>(y) * width + x];
        return out;
    }

    // The left `w` columns.
    canvas croppedTo(int w) const {
        // w must not exceed width.
        canvas out(w, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x) out.at(x, y) = pixels[static_cast<size_t>(y) * width + x];
        return out;
    }

    canvas blurred() const {  // 3 x 3 box blur
        canvas out(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Only neighbours inside the image are counted, so n is 4 at a corner, 6 on an
                // edge and 9 inside; the division truncates, e.g. four white and five black pixels
                // give 1020 / 9 = 113.
                int sum = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
                        sum += pixels[static_cast<size_t>(yy) * width + xx];
                        ++n;
                    }
                out.at(x, y) = static_cast<uint8_t>(sum / n);
            }
        }
        return out;
    }
};

inline pdf417::pdfBarcode encode(const std::string& text, int level) {
    auto symbol = pdf417::EncodeWithColor(text, level);
    // A failed encoding is reported with its text, so it is clear which input the encoder refused.
    EXPECT_TRUE(symbol.ok()) << text;
    return *symbol;
}

inline canvas picture(const pdf417::pdfBarcode& symbol, int scale, int rowHeight = 3) {
    // A quiet zone of 10 modules on every side; at scale 2 that is 20 pixels, which is why the
    // upside-down test expects the start pattern near (20, 20).
    const int margin = 10 * scale;
    canvas c(symbol.width * scale + 2 * margin, symbol.rows() * rowHeight * scale + 2 * margin);
    c.draw(symbol, margin, margin, scale, rowHeight);
    return c;
}

// The texts of a reading, in order; none for a failure.
inline std::vector<std::string> texts(const result<std::vector<readingResult>>& r) {
    std::vector<std::string> out;
    // A failed reading gives an empty list, so comparing against a one-element list catches a
    // failure as well as a wrong text.
    if (r) {
        for (const auto& one : *r) out.push_back(one.text);
    }
    return out;
}

}  // namespace pdf417decode
