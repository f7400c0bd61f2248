// PNG output: the code in the requested colours on an RGBA canvas, the
// caption below it, encoded as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barcodes/errors.hpp"
#include "barcodes/types.hpp"
#include "base/result.hpp"

namespace barcodes {

// An 8-bit RGBA colour with premultiplied alpha.
struct Color {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 0;

    bool operator==(const Color&) const = default;
};

inline constexpr Color kOpaqueBlack{0, 0, 0, 255};
inline constexpr Color kOpaqueWhite{255, 255, 255, 255};

// A colour text: black, white, red, green (#00ff00), blue, #rgb, #rrggbb,
// transparent, none or empty (fully transparent); case and surrounding
// blanks do not matter. Other texts give def.
Color parseColor(std::string_view text, Color def);

// An RGBA raster with premultiplied alpha, rows top to bottom.
class Canvas {
public:
    Canvas(int width, int height, Color fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Color at(int x, int y) const;
    // Replaces a pixel (no blending).
    void set(int x, int y, Color c);
    // Blends c over a pixel with coverage 0..255.
    void blend(int x, int y, Color c, int coverage);
    std::uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }
    // True when every pixel has alpha 255.
    bool opaque() const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Draws the caption centred in the band of the given height that starts at
// row top: anti-aliased glyphs of the caption font with kerning, blended over
// the canvas and clipped at its edges. Without the font nothing is drawn.
void drawCaption(Canvas& canvas, std::string_view caption, int size, int top, int band, Color color);

// The canvas as a PNG file: 8-bit RGB, or RGBA when some pixel is not opaque.
base::Result<std::string> encodePNG(const Canvas& canvas);

// Generates the code and draws it as a PNG file.
base::Result<std::string, GenError> GeneratePNG(std::string_view type, std::string_view data,
                                                BarcodeOptions opts);

}  // namespace barcodes
