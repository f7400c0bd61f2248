// Every symbology read back by zxing-cpp's reader from the generated bitmap.
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "barcodes/barcodes.hpp"
#include "barcodes/encode.hpp"

namespace barcodes {
namespace {

// What the reader returned: the format it found, the raw decoded bytes, and the text, which is
// compared only for full-ASCII Code 39.
struct Read {
    ZXing::BarcodeFormat format;
    std::string bytes;
    std::string text;
};

// Turns the image into 8-bit luminance, 0 for dark and 255 for light, and asks zxing-cpp for one
// symbol of the given formats without downscaling, so modules are read at the size generated;
// nullopt when no valid symbol is found.
std::optional<Read> readBack(const Image& img, ZXing::BarcodeFormats formats, bool code39Extended = false) {
    std::vector<std::uint8_t> grey(static_cast<size_t>(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            grey[static_cast<size_t>(y) * img.width() + x] = img.dark(x, y) ? 0 : 255;
    }
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryDownscale(false);
    hints.setMaxNumberOfSymbols(1);
    // Extended mode lets the reader turn full-ASCII Code 39 pairs back into ASCII characters; it
    // is on only when the case asks for it.
    hints.setTryCode39ExtendedMode(code39Extended);
    const ZXing::ImageView view(grey.data(), img.width(), img.height(), ZXing::ImageFormat::Lum);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid()) return std::nullopt;
    return Read{r.format(), std::string(r.bytes().begin(), r.bytes().end()), r.text()};
}

struct Case {
    const char* type;
    std::string data;
    ZXing::BarcodeFormat format;
    std::string expected;  // the bytes the reader returns
    // checksum and fullASCII set IncludeChecksum and FullASCIICode39 for the case; with fullASCII
    // the reader's text, not its bytes, is compared with expected.
    bool checksum = false;
    bool fullASCII = false;
};

TEST(RoundTrip, EverySymbologyReadsBack) {
    using F = ZXing::BarcodeFormat;
    // The expected column is what the reader returns: Code 39 with a checksum reads back with its
    // check character, W after CODE39; EAN-13 data without a check digit gets one appended; UPC-A
    // is read as EAN-13 with a leading 0; Aztec's é comes back as the Latin-1 byte E9.
    const Case cases[] = {
        {"qr", "https://example.com/path?q=1", F::QRCode, "https://example.com/path?q=1"},
        {"qr", "0123456789", F::QRCode, "0123456789"},
        {"qr", "HELLO WORLD $%*+-./:", F::QRCode, "HELLO WORLD $%*+-./:"},
        {"qr", "Grüße, 東京 €", F::QRCode, "Grüße, 東京 €"},
        {"datamatrix", "DataMatrix 1234567890", F::DataMatrix, "DataMatrix 1234567890"},
        {"datamatrix", "Größe", F::DataMatrix, "Größe"},
        {"aztec", "Aztec ticket 42", F::Aztec, "Aztec ticket 42"},
        {"aztec", "Café", F::Aztec, "Caf\xE9"},
        {"pdf417", "PDF417 boarding pass 0123456789012345", F::PDF417,
         "PDF417 boarding pass 0123456789012345"},
        {"code128", "Code128-abc 12345678", F::Code128, "Code128-abc 12345678"},
        {"code39", "CODE-39 $/+%.", F::Code39, "CODE-39 $/+%."},
        {"code39", "CODE39", F::Code39, "CODE39W", true},
        {"code39", "Hello, world!", F::Code39, "Hello, world!", false, true},
        {"ean13", "4006381333931", F::EAN13, "4006381333931"},
        {"ean13", "400638133393", F::EAN13, "4006381333931"},
        {"ean8", "96385074", F::EAN8, "96385074"},
        {"upca", "036000291452", F::EAN13, "0036000291452"},
        {"itf", "12345678", F::ITF, "12345678"},
        {"itf", "0123456789012345678901234567890123456789", F::ITF,
         "0123456789012345678901234567890123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        BarcodeOptions opts = DefaultOptions(c.type);
        opts.IncludeChecksum = c.checksum;
        opts.FullASCIICode39 = c.fullASCII;
        auto img = Generate(c.type, c.data, opts);
        ASSERT_TRUE(img.ok()) << img.error().message;
        // Each case must come out at exactly the default Width and Height for its type.
        EXPECT_EQ(img->width(), opts.Width);
        EXPECT_EQ(img->height(), opts.Height);
        auto read = readBack(*img, c.format, c.fullASCII);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->format, c.format);
        // Full-ASCII Code 39 writes lowercase letters and most punctuation as pairs of symbol
        // characters, so only the decoded text matches the input.
        EXPECT_EQ(c.fullASCII ? read->text : read->bytes, c.expected);
    }
}

TEST(RoundTrip, NaturalSizeReadsBack) {
    // One pixel per module with the quiet zone: the smallest image we produce.
    BarcodeOptions opts = DefaultOptions("qr");
    // Width 0 alone gives the natural size here, even though Height keeps its default.
    opts.Width = 0;
    auto img = Generate("qr", "natural", opts);
    ASSERT_TRUE(img.ok());
    // A version 1 QR code has 21 modules, plus 4 quiet-zone modules on each side, one pixel each.
    EXPECT_EQ(img->width(), 21 + 8);
    auto read = readBack(*img, ZXing::BarcodeFormat::QRCode);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->bytes, "natural");
}

TEST(Encoders, SymbolSizes) {
    // These sizes come from encode, which returns the bare module grid with no quiet zone.
    const BarcodeOptions opts = DefaultOptions("qr");
    const struct {
        const char* type;
        std::string data;
        int w, h;
    } cases[] = {
        {"qr", "HELLO", 21, 21},
        {"datamatrix", "ABC", 10, 10},
        {"datamatrix", std::string(30, 'a'), 22, 22},
        {"datamatrix", std::string(1558, 'A'), 144, 144},
        {"ean13", "4006381333931", 95, 1},
        {"ean8", "96385074", 67, 1},
        // Code 39: 16 modules per character with its gap, start and stop 15 each.
        {"code39", "A", 15 + 16 + 16, 1},
        // ITF: start 4, 18 modules per digit pair, stop 5.
        {"itf", "1234", 4 + 36 + 5, 1},
    };
    // Data Matrix grows with its data: 3 letters fit 10x10, 30 fit 22x22, and 1558 capitals still
    // fit the largest 144x144 symbol, while 1559 fail in the failure test below. ITF 1234 is two
    // digit pairs, so 36 modules.
    for (const auto& c : cases) {
        auto img = encode(c.type, c.data, opts);
        ASSERT_TRUE(img.ok()) << c.type << ": " << img.error().message;
        EXPECT_EQ(img->width(), c.w) << c.type;
        EXPECT_EQ(img->height(), c.h) << c.type;
    }
}

TEST(Encoders, PDF417SecurityLevelByLength) {
    const struct {
        int requested;
        size_t bytes;
        int level;
    } cases[] = {{-1, 40, 2},  {9, 40, 2},   {-1, 41, 3}, {-1, 160, 3}, {-1, 161, 4},
                 {-1, 320, 4}, {-1, 321, 5}, {0, 500, 0}, {8, 10, 8}};
    for (const auto& c : cases) {
        // A request of -1 picks the level by byte count: up to 40 bytes level 2, up to 160 level
        // 3, up to 320 level 4, beyond that 5. An out-of-range 9 is treated like -1, while 0 and 8
        // are kept even where the length would pick another level.
        EXPECT_EQ(detail::pdf417SecurityLevel(c.requested, c.bytes), c.level)
            << c.requested << " " << c.bytes;
    }
    // Two pixels per symbol row.
    auto img = encode("pdf417", "x", DefaultOptions("pdf417"));
    ASSERT_TRUE(img.ok()) << img.error().message;
    // An even height fits two pixel rows per symbol row, and Dimensions is 2 although the symbol
    // is built from rows.
    EXPECT_EQ(img->height() % 2, 0);
    EXPECT_EQ(img->metadata().Dimensions, 2);
}

TEST(Encoders, FailuresAreErrorValues) {
    // What each encoder says when it cannot encode; Generate's own checks
    // usually refuse such input first.
    const struct {
        const char* type;
        std::string data;
        const char* message;
    } cases[] = {
        {"pdf417", std::string(3000, 'a'), "Unable to fit data in barcode"},
        {"code128", std::string(81, 'a'), "Contents length should be between 1 and 80 characters"},
        {"code128", "Grüße", "Code 128 encodes ASCII characters only"},
        {"code39", "abc", "Code 39 cannot encode a character of this input"},
        {"code39", "é", "full-ASCII Code 39 encodes ASCII characters only"},
        {"itf", "123", "Interleaved 2 of 5 needs an even number of digits"},
        {"itf", "12a4", "Interleaved 2 of 5 encodes digits only"},
        {"aztec", "€", "Aztec encodes ISO-8859-1 characters only"},
        {"datamatrix", std::string(1559, 'A'),
         "data does not fit into the largest Data Matrix symbol (144x144)"},
        {"qr", std::string(3000, 'a'), "Data too big"},
        {"ean13", "123", "EAN needs 13 or 8 digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BarcodeOptions opts = DefaultOptions(c.type);
        // Full ASCII is switched on only for the é case, so Code 39 reaches its ASCII-only check
        // there, unlike the abc case, which hits the character-set check.
        opts.FullASCIICode39 = c.data == "é";
        auto img = encode(c.type, c.data, opts);
        ASSERT_FALSE(img.ok());
        // Raw encoder failures are plain errors, not input errors. encoderError puts the type name
        // in front, and since these messages hold no quoted text they pass through it unchanged.
        EXPECT_FALSE(img.error().isInput());
        EXPECT_EQ(img.error().message, c.message);
        EXPECT_EQ(encoderError(c.type, img.error().message).Error(),
                  std::string(c.type) + " cannot encode this input: " + c.message);
    }
}

TEST(Encoders, DataMatrixFinderPatternIsUpright) {
    auto img = encode("datamatrix", "ABC", DefaultOptions("datamatrix"));
    ASSERT_TRUE(img.ok());
    // The solid L runs down the left column and along the bottom row.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(img->dark(0, i));
        EXPECT_TRUE(img->dark(i, 9));
    }
}

}  // namespace
}  // namespace barcodes
