// The barcode image: a read-only black and white raster that the encoders
// produce and the renderers and readers consume.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace barcodes {

// Pixel rectangle [MinX, MaxX) x [MinY, MaxY).
struct Rect {
    int MinX = 0;
    int MinY = 0;
    int MaxX = 0;
    int MaxY = 0;
};

// Which symbology drew the image and whether it is a bar code (1) or a
// matrix or stacked code (2).
struct Metadata {
    std::string KindName;
    int Dimensions = 1;
};

// Encoders draw in 16-bit grey: dark modules black on white.
struct ColorScheme {
    std::uint16_t Background = 65535;
    std::uint16_t Foreground = 0;
};

class Image {
public:
    Image() = default;
    // A width x height image, all light.
    Image(int width, int height, std::string content, Metadata meta)
        : width_(width < 0 ? 0 : width),
          height_(height < 0 ? 0 : height),
          pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0),
          content_(std::move(content)),
          meta_(std::move(meta)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // Every image starts at (0, 0).
    Rect Bounds() const { return {0, 0, width_, height_}; }

    // True for a dark (foreground) pixel; outside the bounds everything is light.
    bool dark(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
        return pixels_[static_cast<size_t>(y) * width_ + x] != 0;
    }
    // The 16-bit grey value of a pixel.
    std::uint16_t At(int x, int y) const { return dark(x, y) ? scheme().Foreground : scheme().Background; }
    void set(int x, int y, bool dark) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        pixels_[static_cast<size_t>(y) * width_ + x] = dark ? 1 : 0;
    }
    // Row y as width() bytes, 1 for dark and 0 for light.
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
    std::uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }

    // The text the encoder was given.
    const std::string& Content() const { return content_; }
    const Metadata& metadata() const { return meta_; }
    static constexpr ColorScheme scheme() { return {}; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::string content_;
    Metadata meta_;
};

// The image inside a blank (light) margin of mx pixels left and right and my
// pixels above and below; content and metadata are those of the inner image.
Image margined(const Image& inner, int mx, int my);

}  // namespace barcodes
