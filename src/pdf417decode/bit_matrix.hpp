// A binarised image: one byte per pixel, set for a dark pixel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdf417decode {

class bitMatrix {
public:
    bitMatrix() = default;
    bitMatrix(int width, int height)
        : width_(width),
          height_(height),
          bits_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool get(int x, int y) const { return bits_[index(x, y)] != 0; }
    void set(int x, int y, bool dark = true) { bits_[index(x, y)] = dark ? 1 : 0; }
    const uint8_t* row(int y) const { return bits_.data() + index(0, y); }
    uint8_t* row(int y) { return bits_.data() + index(0, y); }

    // Turns the matrix 90 degrees counter-clockwise: the pixel at (x, y)
    // moves to (y, width - 1 - x), and width and height swap.
    void rotate90() { *this = rotated90(); }

    // The same turn as a new matrix; this one is left as it is.
    bitMatrix rotated90() const {
        bitMatrix turned;
        turned.width_ = height_;
        turned.height_ = width_;
        turned.bits_.resize(bits_.size());
        // In tiles, so that both matrices are walked through the cache.
        constexpr int kTile = 64;
        const size_t h = static_cast<size_t>(height_);
        for (int y0 = 0; y0 < height_; y0 += kTile) {
            const int y1 = std::min(height_, y0 + kTile);
            for (int x0 = 0; x0 < width_; x0 += kTile) {
                const int x1 = std::min(width_, x0 + kTile);
                for (int x = x0; x < x1; ++x) {
                    uint8_t* dst = turned.bits_.data() + static_cast<size_t>(width_ - 1 - x) * h;
                    for (int y = y0; y < y1; ++y) dst[y] = bits_[index(x, y)];
                }
            }
        }
        return turned;
    }

    void rotate180() { std::reverse(bits_.begin(), bits_.end()); }

    friend bool operator==(const bitMatrix&, const bitMatrix&) = default;

private:
    size_t index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bits_;
};

// Reads one pixel; every position outside the matrix is light.
inline bool pixel(const bitMatrix& m, int x, int y) {
    return x >= 0 && y >= 0 && x < m.width() && y < m.height() && m.get(x, y);
}

// An 8-bit grey image borrowed from the caller (0 is black).
struct luminanceView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int rowStride = 0;

    uint8_t at(int x, int y) const {
        return data[static_cast<size_t>(y) * static_cast<size_t>(rowStride) + static_cast<size_t>(x)];
    }
};

}  // namespace pdf417decode
