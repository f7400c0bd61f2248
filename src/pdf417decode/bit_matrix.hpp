// A binarised image: one byte per pixel, set for a dark pixel.
#pragma once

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
    void rotate90() {
        std::vector<uint8_t> turned(bits_.size());
        for (int y = 0; y < height_; ++y) {
            const uint8_t* src = row(y);
            for (int x = 0; x < width_; ++x) {
                turned[static_cast<size_t>(width_ - 1 - x) * static_cast<size_t>(height_) +
                       static_cast<size_t>(y)] = src[x];
            }
        }
        bits_.swap(turned);
        std::swap(width_, height_);
    }

    void rotate180() {
        for (size_t i = 0, j = bits_.size(); i + 1 < j; ++i, --j) std::swap(bits_[i], bits_[j - 1]);
    }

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
