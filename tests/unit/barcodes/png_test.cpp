// PNG output: colours, sizes with and without caption, the alpha channel,
// and every symbology read back from the file by zxing-cpp's ZXingReader.
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "barcodes/barcodes.hpp"

namespace barcodes {
namespace {

// Holds a decoded PNG converted to 8-bit RGBA, four bytes per pixel in row-major order, while
// colorType keeps the file's own colour type, so tests can check both the pixels and whether an
// alpha channel was written.
struct Decoded {
    int width = 0;
    int height = 0;
    int colorType = -1;
    std::vector<std::uint8_t> rgba;  // straight alpha

    // Returns R, G, B and A of pixel x,y with no bounds check, so x and y must lie inside the
    // image.
    std::array<int, 4> at(int x, int y) const {
        const std::uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

// Decodes with libspng into RGBA8 whatever format is stored. Failures are recorded with EXPECT
// rather than ASSERT because gtest's fatal assertions need a function returning void; a Decoded is
// returned either way.
Decoded decodePNG(const std::string& png) {
    Decoded d;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
    spng_ihdr ihdr{};
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    size_t size = 0;
    EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0);
    d.rgba.resize(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), d.rgba.data(), size, SPNG_FMT_RGBA8, 0), 0);
    d.width = static_cast<int>(ihdr.width);
    d.height = static_cast<int>(ihdr.height);
    d.colorType = ihdr.color_type;
    EXPECT_EQ(ihdr.bit_depth, 8);
    return d;
}

// Runs GeneratePNG, checks the 8-byte PNG signature and decodes; on failure the error is recorded
// and an empty Decoded, 0x0 with colorType -1, comes back.
Decoded generate(const char* type, const std::string& data, const BarcodeOptions& opts) {
    auto png = GeneratePNG(type, data, opts);
    EXPECT_TRUE(png.ok()) << (png.ok() ? "" : png.error().message);
    if (!png.ok()) return {};
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    return decodePNG(*png);
}

TEST(ParseColor, NamesHexAndFallbacks) {
    // parseColor returns def for text it cannot read, so this distinct colour shows when the
    // fallback was taken.
    const Color def{1, 2, 3, 255};
    const struct {
        const char* text;
        Color want;
    } cases[] = {
        {"black", {0, 0, 0, 255}},
        {"white", {255, 255, 255, 255}},
        {" RED ", {255, 0, 0, 255}},
        {"Green", {0, 255, 0, 255}},
        {"blue", {0, 0, 255, 255}},
        {"#F80", {255, 136, 0, 255}},
        {"#ff8800", {255, 136, 0, 255}},
        {"#FF8800", {255, 136, 0, 255}},
        {"\t#0a0B0c\n", {10, 11, 12, 255}},
        {"#12x", {17, 34, 0, 255}},
        {"#1x2233", {1, 0, 0, 255}},
        {"#zzzzzz", {0, 0, 0, 255}},
        {"", {0, 0, 0, 0}},
        {"  ", {0, 0, 0, 0}},
        {"transparent", {0, 0, 0, 0}},
        {"NONE", {0, 0, 0, 0}},
        {"navy", def},
        {"rgb(0,0,128)", def},
        {"#ff88", def},
        {"#", def},
        {"ff8800", def},
    };
    // Names and hex are trimmed and matched without case, and #RGB doubles each digit, so #F80 is
    // 255,136,0. Blank text, transparent and none give fully transparent black. Hex with six
    // characters but bad digits still yields an opaque colour, while unknown names, other hex
    // lengths and hex without # yield def.
    for (const auto& c : cases) {
        const Color got = parseColor(c.text, def);
        EXPECT_EQ(got, c.want) << "'" << c.text << "' gave " << int(got.R) << "," << int(got.G) << ","
                               << int(got.B) << "," << int(got.A);
    }
}

TEST(GeneratePNG, SizeWithAndWithoutCaption) {
    BarcodeOptions opts = DefaultOptions("qr");
    Decoded plain = generate("qr", "https://example.com", opts);
    EXPECT_EQ(plain.width, 256);
    EXPECT_EQ(plain.height, 256);
    // With no transparent colour the PNG is written as truecolour without an alpha channel.
    EXPECT_EQ(plain.colorType, SPNG_COLOR_TYPE_TRUECOLOR);

    opts.ShowText = true;
    Decoded captioned = generate("qr", "https://example.com", opts);
    EXPECT_EQ(captioned.width, 256);
    // The caption adds a band of 51 rows under the 256x256 code and keeps the width.
    EXPECT_EQ(captioned.height, 307);
    // The code itself is unchanged; the caption leaves ink in the band, grey
    // edges included (anti-aliasing), and nothing outside it.
    for (int y = 0; y < 256; y += 7) {
        for (int x = 0; x < 256; x += 3) ASSERT_EQ(captioned.at(x, y), plain.at(x, y)) << x << "," << y;
    }
    int ink = 0;
    int grey = 0;
    for (int y = 256; y < 307; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto p = captioned.at(x, y);
            // R below 128 counts as ink and R between 20 and 235 as an anti-aliased edge; R equal
            // to G shows the band is grey, and alpha stays 255.
            if (p[0] < 128) ++ink;
            if (p[0] > 20 && p[0] < 235) ++grey;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[3], 255);
        }
    }
    EXPECT_GT(ink, 200);
    EXPECT_GT(grey, 50);

    // A 1-D code fills all rows of its height with bars; the band comes below.
    BarcodeOptions ean = DefaultOptions("ean13");
    ean.ShowText = true;
    Decoded e = generate("ean13", "400638133393", ean);
    EXPECT_EQ(e.width, 450);
    EXPECT_GT(e.height, 150);
    // Column 47 must hold the same value in all 150 rows, so the caption band starts below the
    // bars.
    for (int y = 0; y < 150; ++y) EXPECT_EQ(e.at(42 + 5, y), e.at(42 + 5, 0));
}

TEST(GeneratePNG, ColoursAndAlpha) {
    BarcodeOptions opts = DefaultOptions("qr");
    opts.ForegroundColor = " RED ";
    opts.BackgroundColor = "#F80";
    Decoded d = generate("qr", "colour", opts);
    EXPECT_EQ(d.colorType, SPNG_COLOR_TYPE_TRUECOLOR);
    // (0,0) lies in the quiet zone, so it shows the background #F80, which is 255,136,0.
    EXPECT_EQ(d.at(0, 0), (std::array<int, 4>{255, 136, 0, 255}));  // quiet zone
    // A dark pixel of the code (the corner of the top-left finder pattern).
    auto img = Generate("qr", "colour", opts);
    ASSERT_TRUE(img.ok());
    int finder = 0;
    while (!img->dark(finder, finder)) ++finder;
    EXPECT_EQ(d.at(finder, finder), (std::array<int, 4>{255, 0, 0, 255}));

    opts.BackgroundColor = "transparent";
    opts.ForegroundColor = "black";
    opts.ShowText = true;
    Decoded t = generate("qr", "colour", opts);
    // A transparent background makes the PNG carry an alpha channel.
    EXPECT_EQ(t.colorType, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    EXPECT_EQ(t.at(0, 0)[3], 0);
    EXPECT_EQ(t.at(finder, finder), (std::array<int, 4>{0, 0, 0, 255}));
    // Caption glyphs over a transparent ground: partly covered pixels keep their colour.
    int partial = 0;
    for (int y = 256; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const auto p = t.at(x, y);
            // Decoded pixels use straight alpha, so a partly covered black glyph pixel keeps R = 0
            // whatever its alpha.
            if (p[3] > 0 && p[3] < 255) {
                ++partial;
                EXPECT_EQ(p[0], 0);
            }
        }
    }
    EXPECT_GT(partial, 0);

    // A transparent foreground cuts the code out of an opaque ground.
    opts = DefaultOptions("qr");
    opts.ForegroundColor = "transparent";
    Decoded cut = generate("qr", "colour", opts);
    // Either colour being transparent is enough to need the alpha channel.
    EXPECT_EQ(cut.colorType, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    EXPECT_EQ(cut.at(finder, finder)[3], 0);
    EXPECT_EQ(cut.at(0, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(GeneratePNG, WithoutCaptionSamePixelsAsThePaintedCanvas) {
    // The pairs cover an opaque canvas, a transparent foreground, a transparent background and
    // both transparent.
    const std::pair<const char*, const char*> colours[] = {
        {"black", "white"}, {"transparent", "white"}, {"#123456", "transparent"}, {"none", "none"}};
    for (const auto& [fgText, bgText] : colours) {
        SCOPED_TRACE(std::string(fgText) + " on " + bgText);
        BarcodeOptions opts = DefaultOptions("datamatrix");
        opts.ForegroundColor = fgText;
        opts.BackgroundColor = bgText;
        auto img = Generate("datamatrix", "canvas", opts);
        ASSERT_TRUE(img.ok());
        // Paints the reference by hand with the same fallbacks, kOpaqueWhite and kOpaqueBlack,
        // then requires byte-identical RGBA and the same colour type from GeneratePNG.
        Canvas canvas(img->width(), img->height(), parseColor(bgText, kOpaqueWhite));
        for (int y = 0; y < img->height(); ++y) {
            for (int x = 0; x < img->width(); ++x) {
                if (img->dark(x, y)) canvas.set(x, y, parseColor(fgText, kOpaqueBlack));
            }
        }
        auto painted = encodePNG(canvas);
        ASSERT_TRUE(painted.ok());
        const Decoded want = decodePNG(*painted);
        const Decoded got = generate("datamatrix", "canvas", opts);
        EXPECT_EQ(got.colorType, want.colorType);
        EXPECT_EQ(got.width, want.width);
        EXPECT_TRUE(got.rgba == want.rgba);
    }
}

TEST(GeneratePNG, ErrorsOfGenerateUnchanged) {
    // An odd digit count: GeneratePNG passes on Generate's input error, code itf_even, rather than
    // the encoder's own message.
    auto png = GeneratePNG("itf", "123", DefaultOptions("itf"));
    ASSERT_FALSE(png.ok());
    ASSERT_TRUE(png.error().isInput());
    EXPECT_EQ(png.error().input->Code, "itf_even");
}

TEST(Canvas, BlendOverPremultiplied) {
    Canvas c(2, 1, Color{0, 0, 0, 0});
    // Blending over a transparent pixel with premultiplied values: opaque red at coverage 128
    // gives R = 255 * 128 / 255 = 128 and A = 128, and full coverage then gives opaque red.
    c.blend(0, 0, Color{255, 0, 0, 255}, 128);
    EXPECT_EQ(c.at(0, 0), (Color{128, 0, 0, 128}));
    c.blend(0, 0, Color{255, 0, 0, 255}, 255);
    EXPECT_EQ(c.at(0, 0), (Color{255, 0, 0, 255}));
    c.set(1, 0, Color{255, 255, 255, 255});
    // Coverage 0 leaves the pixel as it was.
    c.blend(1, 0, Color{0, 0, 0, 255}, 0);
    EXPECT_EQ(c.at(1, 0), (Color{255, 255, 255, 255}));
    // opaque() holds only while every pixel has alpha 255; one pixel at 254 makes it false.
    EXPECT_TRUE(c.opaque());
    c.set(1, 0, Color{0, 0, 0, 254});
    EXPECT_FALSE(c.opaque());
}

// Runs ZXingReader on a PNG file and returns the bytes it read, or nothing.
std::optional<std::string> zxingReader(const std::string& png, const char* format) {
    // mkstemp fills in the XXXXXX and creates the file; the descriptor is closed and the file is
    // written again through ofstream.
    char path[] = "/tmp/png_test_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    close(fd);
    std::ofstream(path, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    const std::string cmd =
        std::string("ZXingReader -noscale -bytes -format ") + format + " " + path + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int status = pclose(p);
        std::remove(path);
        // A non-zero exit status from the reader means nothing was read; otherwise its whole
        // standard output is returned.
        if (status != 0) return std::nullopt;
        return out;
    }
    std::remove(path);
    return std::nullopt;
}

TEST(GeneratePNG, EverySymbologyReadsBackWithZXingReader) {
    // The test is skipped, not failed, when the reader is not found on PATH.
    if (std::system("command -v ZXingReader >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ZXingReader not installed";
    const struct {
        const char* type;
        const char* format;
        std::string data;
        std::string bytes;
    } cases[] = {
        {"qr", "QRCode", "https://example.com/grüße?x=1", "https://example.com/grüße?x=1"},
        {"datamatrix", "DataMatrix", "Hello DataMatrix 12345", "Hello DataMatrix 12345"},
        {"aztec", "Aztec", "Café ticket 42", "Caf\xE9 ticket 42"},
        {"pdf417", "PDF417", "PDF417 boarding pass 0123456789", "PDF417 boarding pass 0123456789"},
        {"code128", "Code128", "Code-128 abc!", "Code-128 abc!"},
        {"code39", "Code39", "CODE39 TEST-1", "CODE39 TEST-1"},
        {"ean13", "EAN-13", "400638133393", "4006381333931"},
        {"ean8", "EAN-8", "9638507", "96385074"},
        {"upca", "UPC-A", "03600029145", "036000291452"},
        {"itf", "ITF", "12345678", "12345678"},
    };
    for (const auto& c : cases) {
        // Each symbology is read twice, with and without the caption band, which must not stop the
        // reader. The expected bytes show the check digit appended to retail numbers and Aztec's é
        // as the Latin-1 byte E9.
        for (bool caption : {false, true}) {
            SCOPED_TRACE(std::string(c.type) + (caption ? " with caption" : ""));
            BarcodeOptions opts = DefaultOptions(c.type);
            opts.ShowText = caption;
            auto png = GeneratePNG(c.type, c.data, opts);
            ASSERT_TRUE(png.ok()) << png.error().message;
            EXPECT_EQ(zxingReader(*png, c.format), c.bytes);
        }
    }
}

}  // namespace
}  // namespace barcodes
