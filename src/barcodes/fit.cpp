/*
 * Sizes an encoded barcode for output. quietZone gives each symbology's margin in modules.
 * scaleImage enlarges a one-pixel-per-module image by a whole-number factor, centres it and adds a
 * light margin in pixels. fitWithQuietZone ties them together: when both a width and a height are
 * requested, it turns the quiet zone into pixels in proportion to that size and scales the code
 * into what is left; otherwise it adds the margin at one pixel per module.
 */
#include "barcodes/fit.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace barcodes {

QuietZone quietZone(std::string_view type, bool noQuietZone) {
    if (noQuietZone) return {0, 0};
    if (type == "qr") return {4, 4};
    if (type == "aztec" || type == "datamatrix") return {1, 1};
    if (type == "pdf417") return {2, 2};
    if (type == "ean13") return {11, 0};
    if (type == "ean8" || type == "upca") return {9, 0};
    // Any other type, including an unknown one, gets 10 modules left and right and none above or
    // below.
    return {10, 0};
}

base::Result<Image> scaleImage(const Image& img, int width, int height, int mx, int my) {
    const int w = img.width();
    const int h = img.height();
    if (w <= 0 || h <= 0) return base::fail("can not scale an empty barcode");
    mx = std::max(mx, 0);
    my = std::max(my, 0);
    int f = 0;
    int ox = 0;
    int oy = 0;
    int rowsPerModule = 0;
    if (img.metadata().Dimensions == 2) {
        // The largest factor that fits both sides; for example, a 21x21 code in 200x150 gives f =
        // min(9, 7) = 7, ox = (200 - 147) / 2 = 26 and oy = (150 - 147) / 2 = 1.
        f = std::min(width / w, height / h);
        if (f <= 0) {
            return base::fail("can not scale barcode to an image smaller than " + std::to_string(w) + "x" +
                              std::to_string(h));
        }
        ox = (width - f * w) / 2;
        oy = (height - f * h) / 2;
        rowsPerModule = f;
    } else {
        // A bar code: the single row of bars fills the whole height.
        f = width / w;
        if (f <= 0) {
            return base::fail("can not scale barcode to an image smaller than " + std::to_string(w) + "x1");
        }
        ox = (width - f * w) / 2;
        // A bar code is drawn from its single source row, which is then copied down the full
        // height; when height is 0 or less, the loop below draws nothing and the image stays
        // blank.
        rowsPerModule = height;
    }
    const int rows = img.metadata().Dimensions == 2 ? h : 1;
    // The Image constructor leaves every pixel light, so only dark modules need writing.
    Image out(width + 2 * mx, height + 2 * my, img.Content(), img.metadata());
    const int stride = out.width();
    for (int y = 0; y < rows && rowsPerModule > 0; ++y) {
        const int top = my + oy + y * rowsPerModule;
        std::uint8_t* dst = out.row(top);
        const std::uint8_t* src = img.row(y);
        for (int x = 0; x < w; ++x) {
            if (src[x]) std::fill_n(dst + mx + ox + x * f, f, std::uint8_t{1});
        }
        // Copies the whole output row, margins included, into the rest of this module's rows.
        for (int k = 1; k < rowsPerModule; ++k) std::copy_n(dst, stride, out.row(top + k));
    }
    return out;
}

base::Result<Image> fitWithQuietZone(const Image& img, std::string_view type, const BarcodeOptions& opts) {
    const QuietZone q = quietZone(type, opts.NoQuietZone);
    const int w = img.width();
    const int h = img.height();
    if (w <= 0 || h <= 0) return base::fail("can not fit an empty barcode");
    int mx = q.x;
    int my = q.y;
    if (opts.Width > 0 && opts.Height > 0) {
        // The quiet zone at the module size that the whole requested width would give.
        mx = static_cast<int>(std::round(double(opts.Width) * q.x / (w + 2 * q.x)));
        my = static_cast<int>(std::round(double(opts.Height) * q.y / (h + 2 * q.y)));
        // The max keeps the factor at least 1, so a very small request yields an image larger than
        // requested rather than an error.
        return scaleImage(img, std::max(w, opts.Width - 2 * mx), std::max(h, opts.Height - 2 * my), mx, my);
    }
    if (mx == 0 && my == 0) return img;
    return margined(img, mx, my);
}

}  // namespace barcodes
