// Symbols read back by zxing-cpp's PDF417 reader.
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <string>

#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

// The engine's choice of level by data length.
int levelFor(size_t bytes) {
    // For example, a 41-byte input gets level 3 and a 700-byte input gets level 5.
    if (bytes <= 40) return 2;
    if (bytes <= 160) return 3;
    if (bytes <= 320) return 4;
    return 5;
}

// Draws the symbol at `scale` pixels per module (each image pixel becomes a
// scale x scale block) inside a white quiet zone of 2 modules.
std::vector<uint8_t> draw(const pdfBarcode& img, int scale, int& w, int& h) {
    // The quiet zone is 2 modules wide, scaled with the symbol.
    const int quiet = 2 * scale;
    w = img.bounds().width() * scale + 2 * quiet;
    h = img.bounds().height() * scale + 2 * quiet;
    // Every pixel starts white, so the quiet zone needs no separate fill.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    for (int y = 0; y < img.bounds().height() * scale; ++y) {
        for (int x = 0; x < img.bounds().width() * scale; ++x) {
            pixels[static_cast<size_t>(y + quiet) * static_cast<size_t>(w) + static_cast<size_t>(x + quiet)] =
                static_cast<uint8_t>(img.at(x / scale, y / scale).y >> 8);
        }
    }
    return pixels;
}

struct ReadBack {
    bool found = false;
    std::string text;
    std::string bytes;
};

ReadBack readBack(const pdfBarcode& img, int scale) {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> pixels = draw(img, scale, w, h);
    ReadBack out;
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::PDF417);
        // Downscaling is off so the reader works on the drawn resolution.
        hints.setTryDownscale(false);
        hints.setMaxNumberOfSymbols(1);
        // The buffer is passed as single-channel 8-bit luminance of size w x h.
        ZXing::Result r = ZXing::ReadBarcode({pixels.data(), w, h, ZXing::ImageFormat::Lum}, hints);
        out.found = r.isValid();
        out.text = r.text();
        out.bytes.assign(r.bytes().begin(), r.bytes().end());
    } catch (const std::exception&) {
        // A reader exception counts as not found, so the test fails on the found check instead of
        // aborting.
        out.found = false;
    }
    return out;
}

std::string randomBytes(size_t n, unsigned seed, int lo, int hi) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
    return s;
}

struct Sample {
    const char* name;
    std::string text;
    bool compareBytes;  // not valid UTF-8: compare the raw bytes
};

TEST(RoundTrip, ZXingReadsTheSymbolsBack) {
    const std::vector<Sample> samples = {
        {"boarding pass", "M1DESMARAIS/LUC       EABC123 YULFRAAC 0834 326J001A0025 100", false},
        {"boarding pass lower case", "M1Mustermann/Erika     E1A2B3C MUCJFKLH 0410 123Y014C0042 147>5180",
         false},
        {"shipping label",
         "[)>\x1e"
         "01\x1d"
         "02\x1d"
         "840\x1d"
         "003\x1d"
         "1Z999AA10123456784\x1d"
         "UPSN\x1d"
         "12345E\x1d"
         "089\x1d"
         "\x1d"
         "1/1\x1d"
         "10.1\x1d"
         "Y\x1d"
         "\x1d"
         "\x1d"
         "GA\x1e\x04",
         false},
        {"long digits", "00123456789012345678901234567890123456789012345678901234567890", false},
        {"mixed digits and text", "ORDER 4711-0815 QTY 12 SHIP TO 10115 BERLIN ref 98765432109876543", false},
        {"punctuation", "a;b<c>d@e[f\\g]h_i`j~k!l\"m|n*o(p)q?r{s}t'u", false},
        {"utf-8 text", "Grüße aus Köln — Straße 5, 50667 Köln; Ærø, Łódź, 東京", false},
        {"short", "A", false},
        {"single digit", "7", false},
        {"control bytes", randomBytes(50, 1, 0, 31), true},
        {"binary bytes", randomBytes(100, 2, 0, 255), true},
        {"long text", randomBytes(700, 3, 32, 126), false},
        {"long binary", randomBytes(600, 4, 0, 255), true},
    };
    for (const auto& s : samples) {
        // The level follows levelFor on the byte length, as the engine would choose it.
        auto img = EncodeWithColor(s.text, levelFor(s.text.size()));
        ASSERT_TRUE(img.ok()) << s.name << ": " << img.error().message;
        // The symbol must decode at both 2 and 3 pixels per module.
        for (int scale : {2, 3}) {
            ReadBack got = readBack(*img, scale);
            ASSERT_TRUE(got.found) << s.name << " at scale " << scale;
            // Inputs marked as not valid UTF-8 are compared as raw bytes, since a text comparison
            // would not hold for them.
            if (s.compareBytes) {
                EXPECT_EQ(got.bytes, s.text) << s.name;
            } else {
                EXPECT_EQ(got.text, s.text) << s.name;
            }
        }
    }
}

TEST(RoundTrip, EveryLevelReadsBack) {
    const std::string text = "PDF417 level test 0123456789 abc";
    // All nine levels, 0 to 8, must read back to the same text.
    for (int level = 0; level <= 8; ++level) {
        auto img = EncodeWithColor(text, level);
        ASSERT_TRUE(img.ok()) << level;
        ReadBack got = readBack(*img, 2);
        ASSERT_TRUE(got.found) << "level " << level;
        EXPECT_EQ(got.text, text) << "level " << level;
    }
}

}  // namespace
}  // namespace pdf417
