/*
 * Tests for the SVG rendering of barcodes: XML escaping, caption font loading and measuring,
 * caption size and band layout, run-length paths per module row, colour handling, and the full
 * GenerateSVG path with captions, errors and threads. The caption cases rely on the font being
 * loaded once by loadCaptionFont and then measured through textWidth. captionLayout turns the
 * image size and the options into a font size and a band height, and GenerateSVG adds that band
 * below the code. The expected SVG strings pin the exact markup, so any change to spacing or
 * attribute order shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "barcodes/barcodes.hpp"
#include "barcodes/caption.hpp"

namespace barcodes {
namespace {

// Special characters become entities and valid multibyte UTF-8 passes through unchanged. A lone
// 0xFF and a lead byte 0xC3 with nothing after it each become the three-byte replacement
// character, and empty input stays empty.
TEST(EscapeXML, ReplacesSpecialCharactersAndInvalidBytes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
        {"Grüße €", "Grüße €"},
        {"a\xff"
         "b\xc3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeXML(c.in), c.out);
}

// The font must load before a face or a width can be asked for. "AV" measuring less than "A" plus
// "V" shows that kerning pairs are applied, and empty text measures zero.
TEST(CaptionFont, LoadsAndMeasuresWithKerning) {
    ASSERT_NE(loadCaptionFont(), nullptr);
    EXPECT_NE(captionFace(20), nullptr);
    const int a = textWidth("A", 100);
    const int v = textWidth("V", 100);
    EXPECT_GT(a, 0);
    EXPECT_LT(textWidth("AV", 100), a + v);
    EXPECT_EQ(textWidth("", 30), 0);
}

// Automatic size for a height of 256: the band is max(20, 256 / 5) = 51 and the font is 51 * 7 /
// 10 = 35. An explicit 12 gives a band of 12 * 14 / 10 = 16, and 3 is raised to the minimum of 6,
// giving a band of 8.
TEST(CaptionLayout, AutomaticAndExplicitSizes) {
    BarcodeOptions opts = DefaultOptions("qr");
    auto automatic = captionLayout("HELLO", 256, 256, opts);
    EXPECT_EQ(automatic.fontSize, 35);
    EXPECT_EQ(automatic.band, 51);

    opts.FontSize = 12;
    auto twelve = captionLayout("HELLO", 256, 256, opts);
    EXPECT_EQ(twelve.fontSize, 12);
    EXPECT_EQ(twelve.band, 16);

    opts.FontSize = 3;
    auto tiny = captionLayout("HELLO", 256, 256, opts);
    EXPECT_EQ(tiny.fontSize, 6);
    EXPECT_EQ(tiny.band, 8);

    // 500 becomes 200, then shrinks until the caption fits 95 % of the width.
    opts.FontSize = 500;
    // The width limit is 256 * 95 / 100 = 243. The chosen size is the largest one that fits,
    // because one point larger no longer fits.
    auto huge = captionLayout("HELLO", 256, 256, opts);
    EXPECT_LT(huge.fontSize, 200);
    EXPECT_LE(textWidth("HELLO", huge.fontSize), 243);
    EXPECT_GT(textWidth("HELLO", huge.fontSize + 1), 243);
    EXPECT_EQ(huge.band, huge.fontSize * 14 / 10);

    // Automatic: the band keeps its height while the font shrinks; never below 6.
    opts.FontSize = 0;
    // Two hundred W's never fit, so the font stops at the floor of 6 while the automatic band
    // stays 51.
    auto wide = captionLayout(std::string(200, 'W'), 256, 256, opts);
    EXPECT_EQ(wide.fontSize, 6);
    EXPECT_EQ(wide.band, 51);
}

TEST(CaptionLayout, ShrinksToTheLargestFittingSize) {
    // The same result as trying every size from the start size downwards.
    const char* captions[] = {"HELLO", "0036000291452",
                              "https://shop.example.com/products/item?id=12345&ref=campaign",
                              "Grüße aus Köln — AVATAR"};
    for (const char* caption : captions) {
        for (int width : {40, 120, 256, 450, 600}) {
            for (int fontSize : {0, 30, 200}) {
                BarcodeOptions opts;
                opts.FontSize = fontSize;
                // For a height of 150, the automatic start is max(20, 150 / 5) * 7 / 10 = 21, and
                // an explicit size is used as given. The loop below then steps down one point at a
                // time until the caption fits or the floor of 6 is reached.
                int expected = fontSize > 0 ? fontSize : std::max(20, 150 / 5) * 7 / 10;
                while (expected > 6 && textWidth(caption, expected) > width * 95 / 100) --expected;
                EXPECT_EQ(captionLayout(caption, width, 150, opts).fontSize, expected)
                    << caption << " " << width << " " << fontSize;
            }
        }
    }
}

// Row 0 has modules 0, 1 and 3 set, giving the runs "M0 0 h2" and "M3 0 h1", and row 1 has modules
// 1 to 3, giving "M1 1 h3". Each run is a one-module-high rectangle closed by z, and the viewBox
// is the module grid itself. With ShowText off, the caption line stays empty.
TEST(BarcodeToSVG, WritesRunsPerRow) {
    Image img(4, 2, "x", {"test", 2});
    img.set(0, 0, true), img.set(1, 0, true), img.set(3, 0, true);
    img.set(1, 1, true), img.set(2, 1, true), img.set(3, 1, true);
    auto svg = barcodeToSVG(&img, DefaultOptions("qr"));
    ASSERT_TRUE(svg.ok());
    EXPECT_EQ(*svg,
              "<svg width=\"100%\" height=\"100%\" viewBox=\"0 0 4 2\" xmlns=\"http://www.w3.org/2000/svg\" "
              "shape-rendering=\"crispEdges\">\n"
              "  <rect width=\"4\" height=\"2\" fill=\"white\"/>\n"
              "  <path d=\"M0 0 h2 v1 h-2 z M3 0 h1 v1 h-1 z M1 1 h3 v1 h-3 z \" fill=\"black\"/>\n"
              "  \n"
              "</svg>");
}

// "Transparent" matches regardless of case and becomes none, but a leading space prevents the
// match, so that value is written literally. Quotes and angle brackets are escaped, so a colour
// value cannot close the attribute.
TEST(BarcodeToSVG, ColoursAreEscapedAndTransparentBecomesNone) {
    Image img(1, 1, "x", {"test", 2});
    const struct {
        std::string bg, fg, rect, path;
    } cases[] = {
        {"Transparent", "black", "fill=\"none\"", "fill=\"black\""},
        {" transparent", "#f00", "fill=\" transparent\"", "fill=\"#f00\""},
        {"white\"/><script>", "a&b", "fill=\"white&quot;/&gt;&lt;script&gt;\"", "fill=\"a&amp;b\""},
    };
    for (const auto& c : cases) {
        BarcodeOptions opts;
        opts.BackgroundColor = c.bg;
        opts.ForegroundColor = c.fg;
        auto svg = barcodeToSVG(&img, opts);
        ASSERT_TRUE(svg.ok());
        EXPECT_NE(svg->find("<rect width=\"1\" height=\"1\" " + c.rect + "/>"), std::string::npos) << *svg;
        EXPECT_NE(svg->find("\" " + c.path + "/>"), std::string::npos) << *svg;
    }
}

// A null image is refused with an error instead of being rendered.
TEST(BarcodeToSVG, NilImage) {
    auto svg = barcodeToSVG(nullptr, DefaultOptions("qr"));
    ASSERT_FALSE(svg.ok());
    EXPECT_EQ(svg.error().message, "barcode is nil");
}

// The QR image is 256 units square. The viewBox height is 256 plus the band (51 or 16), and x =
// 128 centres the text with text-anchor middle. Both expected baselines equal 256 plus three
// quarters of the band: 294 and 268.
TEST(GenerateSVG, CaptionPlacement) {
    const struct {
        const char* name;
        int fontSize;
        const char* viewBox;
        const char* text;
    } cases[] = {
        {"automatic", 0, "viewBox=\"0 0 256 307\"",
         "  <text x=\"128\" y=\"294\" font-family=\"sans-serif, monospace\" font-size=\"35\" "
         "text-anchor=\"middle\" fill=\"black\">HELLO</text>\n</svg>"},
        {"explicit 12", 12, "viewBox=\"0 0 256 272\"",
         "  <text x=\"128\" y=\"268\" font-family=\"sans-serif, monospace\" font-size=\"12\" "
         "text-anchor=\"middle\" fill=\"black\">HELLO</text>\n</svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarcodeOptions opts = DefaultOptions("qr");
        opts.ShowText = true;
        opts.FontSize = c.fontSize;
        auto svg = GenerateSVG("qr", "HELLO", opts);
        ASSERT_TRUE(svg.ok()) << svg.error().message;
        EXPECT_NE(svg->find(c.viewBox), std::string::npos);
        EXPECT_NE(svg->find(c.text), std::string::npos) << *svg;
    }
}

// For UPC-A the caption is the encoded content, including the leading 0 and the computed check
// digit, not the 11 input digits. CustomText replaces the content and is XML-escaped.
TEST(GenerateSVG, CaptionDefaultsToEncodedContentEscaped) {
    BarcodeOptions opts = DefaultOptions("upca");
    opts.ShowText = true;
    auto upca = GenerateSVG("upca", "03600029145", opts);
    ASSERT_TRUE(upca.ok()) << upca.error().message;
    EXPECT_NE(upca->find(">0036000291452</text>"), std::string::npos);

    opts = DefaultOptions("qr");
    opts.ShowText = true;
    opts.CustomText = "a<b & \"c\"";
    auto qr = GenerateSVG("qr", "x", opts);
    ASSERT_TRUE(qr.ok());
    EXPECT_NE(qr->find(">a&lt;b &amp; &quot;c&quot;</text>"), std::string::npos);
}

TEST(GenerateSVG, BarCodeRowsRepeatAndErrorsPassThrough) {
    auto svg = GenerateSVG("ean13", "4006381333931", DefaultOptions("ean13"));
    ASSERT_TRUE(svg.ok());
    // 30 bars in every one of the 150 rows.
    size_t segments = 0;
    // Each bar run ends in " z ", so counting them counts the bars in all rows.
    for (size_t p = svg->find(" z "); p != std::string::npos; p = svg->find(" z ", p + 1)) ++segments;
    EXPECT_EQ(segments, 30u * 150u);

    // A wrong check digit fails with a message that names both digits, and the error carries a
    // machine-readable code.
    auto bad = GenerateSVG("ean13", "4006381333932", DefaultOptions("ean13"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "invalid ean13: wrong check digit 2, expected 1 (4006381333931)");
    EXPECT_EQ(bad.error().code(), "retail_checksum");
}

// Each thread overwrites its own slot five times. An error is stored as its message, so a failure
// shows up as a mismatch, and all threads are joined before the results are compared.
TEST(GenerateSVG, ConcurrentCallsAgree) {
    // Parallel calls share the loaded font and open their own faces.
    BarcodeOptions opts = DefaultOptions("qr");
    opts.ShowText = true;
    opts.CustomText = "Concurrent caption AVAWAY";
    auto expected = GenerateSVG("qr", "same data", opts);
    ASSERT_TRUE(expected.ok());
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                auto svg = GenerateSVG("qr", "same data", opts);
                results[i] = svg.ok() ? *svg : svg.error().message;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, *expected);
}

}  // namespace
}  // namespace barcodes
