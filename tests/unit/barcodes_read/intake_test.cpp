/*
 * Tests for DecodeImageBytesWith, which turns raw image bytes into decoded codes. The checks cover
 * the byte and pixel limits, format detection, truncated PNG and JPEG files, round trips of
 * generated codes, a PDF417 with part of it cut away, alpha compositing, inverted colours, and
 * mapping points back from a shrunk image. The helpers build a bare GIF header and an in-memory
 * JPEG with libjpeg. Failures are checked by their error Code, Params and the text from Error(),
 * so these tests pin both the limits and the user-facing messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "barcodes/generate.hpp"
#include "barcodes/png.hpp"
#include "barcodes/read/detail.hpp"
#include "barcodes/types.hpp"

namespace barcodes {
namespace {

// A GIF file that ends after its logical screen descriptor.
std::string gifHeader(int w, int h) {
    // After the signature come the width and height as 16-bit little-endian values, so that the
    // pixel limit can be checked from these bytes alone.
    std::string s = "GIF89a";
    s += static_cast<char>(w & 0xff);
    s += static_cast<char>(w >> 8);
    s += static_cast<char>(h & 0xff);
    s += static_cast<char>(h >> 8);
    // The packed flags, background index and aspect ratio are zero, and no image data follows, so
    // decoding always fails after the header is read.
    s += std::string(3, '\0');
    return s;
}

TEST(Intake, ByteLimitIsInclusive) {
    // 20971520 bytes is exactly 20 MiB, which still passes the size check and fails only on format
    // detection.
    auto atLimit = DecodeImageBytesWith(std::string(20971520, 'x'), {});
    ASSERT_FALSE(atLimit.ok());
    EXPECT_EQ(atLimit.error().Code, "image_format");  // past the size check
    EXPECT_TRUE(atLimit.error().Params.empty());
    EXPECT_EQ(atLimit.error().Error(),
              "unsupported image format \u2014 use PNG, JPEG, GIF or WebP (HEIC from iPhones: export as JPEG "
              "first)");

    // One byte more is rejected before any format check. The size_mb parameter still reads 20, so
    // the size in the message is not rounded up.
    auto over = DecodeImageBytesWith(std::string(20971521, 'x'), {});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().Code, "image_too_large");
    EXPECT_EQ(over.error().Params, (std::map<std::string, std::string>{{"size_mb", "20"}, {"max_mb", "20"}}));
    EXPECT_EQ(over.error().Error(), "image is 20 MB, at most 20 MB are accepted");
}

TEST(Intake, PixelLimitFromTheHeaderAlone) {
    // 8000 × 5000 passes the limit and then fails to decode (no pixels follow).
    auto atLimit = DecodeImageBytesWith(gifHeader(8000, 5000), {});
    ASSERT_FALSE(atLimit.ok());
    EXPECT_EQ(atLimit.error().Code, "image_format");
    EXPECT_EQ(atLimit.error().Error().rfind("cannot decode gif image: ", 0), 0u) << atLimit.error().Error();

    auto over = DecodeImageBytesWith(gifHeader(8001, 5000), {});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().Code, "image_too_large");
    EXPECT_EQ(over.error().Params,
              (std::map<std::string, std::string>{{"width", "8001"}, {"height", "5000"}, {"max_mp", "40"}}));
    EXPECT_EQ(over.error().Error(),
              "image is 8001x5000 pixels, at most 40 megapixels are accepted \u2014 scale it down");
}

TEST(Intake, UnsupportedAndTruncatedFiles) {
    // The inputs are a BMP header, an ISO box announcing HEIC, a little-endian TIFF header and
    // empty input. None of them is a supported format.
    for (std::string data : {std::string("BM\x36\0\0\0", 6),
                             std::string("\0\0\0\x18"
                                         "ftypheic",
                                         12),
                             std::string("II*\0", 4), std::string()}) {
        auto r = DecodeImageBytesWith(data, {});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().Code, "image_format");
    }
    auto png = GeneratePNG("qr", "hello", DefaultOptions("qr"));
    ASSERT_TRUE(png.ok());
    // Two thirds of a valid PNG is still recognized as PNG, so it fails in the decoder rather than
    // in format detection.
    std::string cut = png->substr(0, png->size() * 2 / 3);
    auto r = DecodeImageBytesWith(cut, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Code, "image_format");
    EXPECT_EQ(r.error().Error().rfind("cannot decode png image: ", 0), 0u) << r.error().Error();
}

// A w x h JPEG of a diagonal colour ramp.
std::string rampJPEG(int w, int h) {
    // The image is compressed to memory with libjpeg. jpeg_mem_dest allocates the output buffer,
    // which is copied into a string before the compressor is destroyed and the buffer freed.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    jpeg_mem_dest(&c, &buf, &len);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The channel values wrap modulo 256 through the cast, which gives diagonal bands with
            // no barcode in them.
            row[3 * x] = static_cast<unsigned char>((x + y) * 2);
            row[3 * x + 1] = static_cast<unsigned char>(x * 3);
            row[3 * x + 2] = static_cast<unsigned char>(y * 5);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(buf), len);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

// A JPEG cut short ends in an error, never in gray rows (and the decoder's
// early exit leaves nothing behind, which the sanitizer build checks).
TEST(Intake, TruncatedJPEGIsADecodeError) {
    const std::string jpeg = rampJPEG(96, 64);
    // The complete ramp decodes but holds no code, which shows that the file itself is valid
    // before the cut copies are tried.
    auto whole = DecodeImageBytesWith(jpeg, {});
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error().Code, "nothing_found");
    // Cut in the pixel data, before the end marker, and inside the header
    // (then not even the format can be told).
    const std::pair<size_t, const char*> cuts[] = {
        {jpeg.size() * 2 / 3, "cannot decode jpeg image: "},
        {jpeg.size() - 2, "cannot decode jpeg image: "},
        {200, "unsupported image format"},
    };
    for (const auto& [keep, prefix] : cuts) {
        auto cut = DecodeImageBytesWith(jpeg.substr(0, keep), {});
        ASSERT_FALSE(cut.ok()) << keep;
        EXPECT_EQ(cut.error().Code, "image_format") << keep;
        EXPECT_EQ(cut.error().Error().rfind(prefix, 0), 0u) << cut.error().Error();
    }
}

// Each type is generated as a PNG and read back, and exactly one code with corner points must be
// found. An EAN-13 with a leading 0 is reported as UPC-A with 12 digits.
TEST(Intake, ReadsGeneratedCodes) {
    struct Case {
        const char* type;
        const char* data;
        const char* wantType;
        const char* wantText;
    } cases[] = {
        {"qr", "geo:52.52,13.405", "qr", "geo:52.52,13.405"},
        {"datamatrix", "PZN 1234", "datamatrix", "PZN 1234"},
        {"ean13", "4006381333931", "ean13", "4006381333931"},
        {"upca", "036000291452", "upca", "036000291452"},
        {"ean13", "0036000291452", "upca", "036000291452"},  // an EAN-13 with a leading 0
        {"code128", "Hello-128", "code128", "Hello-128"},
        {"pdf417", "M1DOE/JOHN EABC123 LHRJFKBA 0117", "pdf417", "M1DOE/JOHN EABC123 LHRJFKBA 0117"},
    };
    for (const Case& c : cases) {
        auto png = GeneratePNG(c.type, c.data, DefaultOptions(c.type));
        ASSERT_TRUE(png.ok()) << c.type;
        auto r = DecodeImageBytesWith(*png, {});
        ASSERT_TRUE(r.ok()) << c.type << ": " << r.error().Error();
        ASSERT_EQ(r->codes.size(), 1u) << c.type;
        EXPECT_EQ(r->codes[0].Type, c.wantType);
        EXPECT_EQ(r->codes[0].Text, c.wantText);
        EXPECT_FALSE(r->codes[0].Points.empty());
    }
}

TEST(Intake, PDF417WithItsStopPatternCutOff) {
    BarcodeOptions o = DefaultOptions("pdf417");
    o.NoQuietZone = true;
    o.Width = o.Height = 0;  // one pixel per module
    auto img = Generate("pdf417", "cut at the right edge", o);
    ASSERT_TRUE(img.ok());
    // Drawn three times larger, upside down and cut through the middle of the
    // stop pattern: the symbol is found in the turned matrix from its start
    // side alone, and only the four vertices of that side come back.
    const int s = 3;
    // Keeping width - 9 modules drops the rightmost nine, which cuts through the stop side, and
    // each module becomes 3 pixels.
    const int keep = s * (img->width() - 9);
    const int h = s * img->height();
    Canvas canvas(keep + 40, h + 40, kOpaqueWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < keep; ++x)
            if (img->dark(x / s, y / s)) canvas.set(keep + 39 - x, h + 19 - y, kOpaqueBlack);
    auto png = encodePNG(canvas);
    ASSERT_TRUE(png.ok());
    auto r = DecodeImageBytesWith(*png, {});
    ASSERT_TRUE(r.ok()) << r.error().Error();
    ASSERT_EQ(r->codes.size(), 1u);
    EXPECT_EQ(r->codes[0].Type, "pdf417");
    EXPECT_EQ(r->codes[0].Text, "cut at the right edge");
    EXPECT_EQ(r->codes[0].Points.size(), 4u);
}

// Colour PNG rows are made gray as they are decoded: transparent pixels
// count as white whatever colour they carry, half-transparent black is a
// middle gray, and the result reads like the opaque picture.
TEST(Intake, ColourPNGRowsAreCompositedOverWhite) {
    BarcodeOptions o = DefaultOptions("qr");
    // A size of 0 gives one pixel per module, and each module is then drawn as 4 by 4 pixels
    // inside a 20-pixel border.
    o.Width = o.Height = 0;
    auto img = Generate("qr", "over white", o);
    ASSERT_TRUE(img.ok());
    const int s = 4;
    const int side = s * img->width() + 40;
    // The dark colours are opaque black, black at alpha 160, and opaque red. The ground is fully
    // transparent black, which must read as white.
    for (Color dark : {kOpaqueBlack, Color{0, 0, 0, 160}, Color{200, 0, 0, 255}}) {
        Canvas canvas(side, side, Color{0, 0, 0, 0});  // transparent black ground
        for (int y = 0; y < s * img->height(); ++y)
            for (int x = 0; x < s * img->width(); ++x)
                if (img->dark(x / s, y / s)) canvas.set(20 + x, 20 + y, dark);
        auto png = encodePNG(canvas);
        ASSERT_TRUE(png.ok());
        auto r = DecodeImageBytesWith(*png, {});
        ASSERT_TRUE(r.ok()) << r.error().Error();
        ASSERT_EQ(r->codes.size(), 1u);
        EXPECT_EQ(r->codes[0].Text, "over white");
    }
}

TEST(Intake, WhiteOnBlackAndNothingFound) {
    BarcodeOptions o = DefaultOptions("qr");
    o.ForegroundColor = "white";
    o.BackgroundColor = "black";
    // White modules on a black ground must still be found.
    auto png = GeneratePNG("qr", "inverse", o);
    ASSERT_TRUE(png.ok());
    auto r = DecodeImageBytesWith(*png, {});
    ASSERT_TRUE(r.ok()) << r.error().Error();
    EXPECT_EQ(r->codes[0].Text, "inverse");

    Canvas blank(64, 48, kOpaqueWhite);
    // A blank white canvas decodes but holds no code, giving nothing_found with no parameters.
    auto empty = DecodeImageBytesWith(*encodePNG(blank), {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().Code, "nothing_found");
    EXPECT_TRUE(empty.error().Params.empty());
    EXPECT_EQ(
        empty.error().Error(),
        "no barcode found in the image \u2014 check that the code is sharp, fully visible and not too small");
}

TEST(Intake, PointsOfAShrunkImageAreInCallerCoordinates) {
    BarcodeOptions o = DefaultOptions("qr");
    o.Width = o.Height = 300;
    auto img = Generate("qr", "big picture", o);
    ASSERT_TRUE(img.ok());
    // The code drawn at (1800, 500) of a 2500 x 1000 canvas, which is read at half size.
    Canvas canvas(2500, 1000, kOpaqueWhite);
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x)
            if (img->dark(x, y)) canvas.set(1800 + x, 500 + y, kOpaqueBlack);
    auto png = encodePNG(canvas);
    ASSERT_TRUE(png.ok());
    auto r = DecodeImageBytesWith(*png, {});
    ASSERT_TRUE(r.ok()) << r.error().Error();
    EXPECT_EQ(r->size, (Point{2500, 1000}));
    ASSERT_EQ(r->codes.size(), 1u);
    EXPECT_EQ(r->codes[0].Text, "big picture");
    ASSERT_FALSE(r->codes[0].Points.empty());
    for (const Point& p : r->codes[0].Points) {
        EXPECT_GE(p.x, 1800);
        EXPECT_LE(p.x, 1800 + img->width());
        EXPECT_GE(p.y, 500);
        EXPECT_LE(p.y, 500 + img->height());
    }
}

}  // namespace
}  // namespace barcodes
