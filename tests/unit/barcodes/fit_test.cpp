/*
 * Checks how fitWithQuietZone, scaleImage and margined turn an encoded module grid into pixels:
 * each module becomes a square of an integer factor of pixels, and the symbol is centred in the
 * requested size inside a light border, with Content and metadata passed through. The corners
 * helper darkens only two modules, so the first dark pixel of a row and where that run ends give
 * the offset and the factor exactly.
 */
#include "barcodes/fit.hpp"

#include <gtest/gtest.h>

#include "barcodes/barcodes.hpp"

namespace barcodes {
namespace {

// An encoded image of w x h modules whose corner modules are dark.
Image corners(int w, int h, int dims) {
    // The metadata's second value is the dimension count; 1 marks a bar code, whose one row must
    // repeat down every output row.
    Image img(w, h, "x", {"test", dims});
    img.set(0, 0, true);
    img.set(w - 1, h - 1, true);
    return img;
}

// First dark pixel of row y, or -1.
int firstDark(const Image& img, int y) {
    for (int x = 0; x < img.width(); ++x) {
        if (img.dark(x, y)) return x;
    }
    return -1;
}

struct FitCase {
    const char* name;
    const char* type;
    int w, h;           // encoded size in modules
    int width, height;  // requested size
    int finalW, finalH;
    int symbolX, symbolY;  // where the first module lands
    int factor;
};

TEST(FitWithQuietZone, WorkedExamples) {
    // For qr 256 the factor is 7, so 25 modules span 175 px and (256 - 175) / 2 = 40 puts them at
    // 40,40. For ean13, 95 modules at factor 3 span 285 px, and (450 - 285) / 2 rounds down to 82.
    // Width and Height of 0 give one pixel per module.
    const FitCase cases[] = {
        {"qr 256", "qr", 25, 25, 256, 256, 256, 256, 40, 40, 7},
        {"ean13 450x150", "ean13", 95, 1, 450, 150, 450, 150, 82, 0, 3},
        {"ean8 320x150", "ean8", 67, 1, 320, 150, 320, 150, 59, 0, 3},
        {"qr natural size", "qr", 25, 25, 0, 0, 33, 33, 4, 4, 1},
        {"code128 narrower than its modules", "code128", 100, 1, 50, 100, 108, 100, 4, 0, 1},
        {"width without height is natural", "code128", 100, 1, 300, 0, 120, 1, 10, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int dims = c.h == 1 ? 1 : 2;
        BarcodeOptions opts = DefaultOptions(c.type);
        opts.Width = c.width;
        opts.Height = c.height;
        auto out = fitWithQuietZone(corners(c.w, c.h, dims), c.type, opts);
        ASSERT_TRUE(out.ok()) << out.error().message;
        EXPECT_EQ(out->width(), c.finalW);
        EXPECT_EQ(out->height(), c.finalH);
        EXPECT_EQ(out->Content(), "x");
        EXPECT_EQ(firstDark(*out, c.symbolY), c.symbolX);
        // The first module is factor pixels wide, and nothing is drawn above it.
        EXPECT_TRUE(out->dark(c.symbolX + c.factor - 1, c.symbolY));
        // For qr 256 these probe x = 46, still module 0, and x = 47, module 1, which is light in
        // the corners grid.
        EXPECT_FALSE(out->dark(c.symbolX + c.factor, c.symbolY));
        if (c.symbolY > 0) {
            EXPECT_EQ(firstDark(*out, c.symbolY - 1), -1);
        }
        if (dims == 1) {
            // Every row of a bar code is the same.
            for (int y = 0; y < out->height(); ++y) ASSERT_EQ(firstDark(*out, y), c.symbolX);
        } else {
            // The last module ends factor * modules further on.
            const int last = c.symbolX + c.factor * c.w - 1;
            EXPECT_TRUE(out->dark(last, c.symbolY + c.factor * c.h - 1));
            EXPECT_FALSE(out->dark(last + 1, c.symbolY + c.factor * c.h - 1));
        }
    }
}

TEST(FitWithQuietZone, NoQuietZoneScalesWithoutMargin) {
    BarcodeOptions opts = DefaultOptions("qr");
    opts.NoQuietZone = true;
    auto out = fitWithQuietZone(corners(25, 25, 2), "qr", opts);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width(), 256);
    EXPECT_EQ(out->height(), 256);
    // Without a margin the factor is 256 / 25 = 10, and the 250-pixel symbol leaves (256 - 250) /
    // 2 = 3 pixels before it, so module 0 covers pixels 3 to 12.
    EXPECT_EQ(firstDark(*out, 3), 3);
    EXPECT_TRUE(out->dark(12, 12));
    EXPECT_FALSE(out->dark(13, 13));
}

TEST(ScaleImage, RefusesTargetsSmallerThanTheSymbol) {
    auto qr = scaleImage(corners(25, 25, 2), 30, 20);
    ASSERT_FALSE(qr.ok());
    // The width 30 would fit, but the height 20 is below the 25 rows, which is enough to refuse.
    EXPECT_EQ(qr.error().message, "can not scale barcode to an image smaller than 25x25");
    auto bars = scaleImage(corners(95, 1, 1), 90, 150);
    ASSERT_FALSE(bars.ok());
    EXPECT_EQ(bars.error().message, "can not scale barcode to an image smaller than 95x1");
}

TEST(Margined, KeepsContentAndAddsLightBorder) {
    Image inner(2, 1, "ab", {"kind", 1});
    inner.set(0, 0, true);
    const Image out = margined(inner, 3, 2);
    EXPECT_EQ(out.width(), 8);
    EXPECT_EQ(out.height(), 5);
    EXPECT_EQ(out.Content(), "ab");
    EXPECT_EQ(out.metadata().KindName, "kind");
    // At reports 16-bit grey, 0 for dark and 65535 for light; margins of 3 and 2 move the inner
    // origin to 3,2 in an 8x5 image.
    EXPECT_EQ(out.At(3, 2), 0);
    EXPECT_EQ(out.At(4, 2), 65535);
    EXPECT_EQ(out.At(0, 0), 65535);
}

}  // namespace
}  // namespace barcodes
