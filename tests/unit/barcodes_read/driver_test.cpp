// One reading pass: which readers report what, and in which order, when
// several codes share an image.
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {
namespace {

// Draws a symbol at (left, top), `scale` pixels per module; 1-D symbols are
// drawn `height` pixels tall.
void draw(GrayImage& img, ZXing::BarcodeFormat format, const std::string& text, int left, int top, int scale,
          int height = 0) {
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(format).setMargin(0).encode(std::wstring(text.begin(), text.end()), 0, 0);
    const int rows = height > 0 ? height : m.height() * scale;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < m.width() * scale; ++x)
            img.at(left + x, top + y) = m.get(x / scale, height > 0 ? 0 : y / scale) ? 0 : 255;
}

std::vector<std::string> types(const std::vector<Decoded>& found) {
    std::vector<std::string> out;
    for (const Decoded& d : found) out.push_back(d.Type + " " + d.Text);
    return out;
}

std::vector<Decoded> readPadded(const GrayImage& img, readerSet set) {
    const GrayImage padded = withQuietZone(img.view());
    return decodeOnce(padded.view(), frame(-40, -40, 1), set, 40);
}

TEST(DecodeOnce, ReportsInTheReadersOrderWhateverTheScanMeetsFirst) {
    // The row scan starts in the middle, at the Code 128; the EAN-13 above
    // it still comes first and the Code 39 below it last.
    GrayImage img(640, 560, 255);
    draw(img, ZXing::BarcodeFormat::EAN13, "400638133393", 60, 40, 3, 90);
    draw(img, ZXing::BarcodeFormat::Code128, "MIDDLE-128", 60, 230, 3, 90);
    draw(img, ZXing::BarcodeFormat::Code39, "C39", 60, 430, 3, 90);
    const std::vector<std::string> want{"ean13 4006381333931", "code128 MIDDLE-128", "code39 C39"};
    EXPECT_EQ(types(readPadded(img, setOneD)), want);
    // The matrix readers of setAll come first: QR Code, then Data Matrix.
    GrayImage mixed(700, 700, 255);
    draw(mixed, ZXing::BarcodeFormat::QRCode, "qr-corner", 20, 20, 4);
    draw(mixed, ZXing::BarcodeFormat::DataMatrix, "DM-CENTRE", 310, 310, 6);
    draw(mixed, ZXing::BarcodeFormat::Code128, "BOTTOM-128", 150, 580, 3, 80);
    const std::vector<std::string> wantMixed{"qr qr-corner", "datamatrix DM-CENTRE", "code128 BOTTOM-128"};
    EXPECT_EQ(types(readPadded(mixed, setAll)), wantMixed);
}

TEST(DecodeOnce, SingleSymbolQRCodeReaderReportsOneOfSeveral) {
    GrayImage img(700, 400, 255);
    draw(img, ZXing::BarcodeFormat::QRCode, "left", 40, 60, 8);
    draw(img, ZXing::BarcodeFormat::QRCode, "right", 420, 60, 8);
    EXPECT_EQ(readPadded(img, setMatrix).size(), 2u);
    const auto single = readPadded(img, setSingleMatrix);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].Type, "qr");
}

// unwrap, pixel by pixel as described: column by column, bilinear with
// white outside the image, rounded to nearest.
GrayImage unwrapReference(const cylinder& c, const GrayView& img) {
    const int w = static_cast<int>((c.thetaR - c.thetaL) * c.r);
    GrayImage out(w, c.height);
    auto P = [&](int i, int j) -> double {
        const Rect b = img.bounds();
        if (i < b.minX || i >= b.maxX || j < b.minY || j >= b.maxY) return 255;
        return img.at(i, j);
    };
    for (int u = 0; u < w; ++u) {
        const PointF s = source(c, u + 0.5, 0.5);
        const double xs = s.x - 0.5;
        const int x0 = static_cast<int>(std::floor(xs));
        const double fx = xs - std::floor(xs);
        for (int v = 0; v < c.height; ++v) {
            const double ys = v + s.y - 0.5;
            const int yi = static_cast<int>(std::floor(ys));
            const double fy = ys - std::floor(ys);
            const double upper = P(x0, yi) * (1 - fx) + P(x0 + 1, yi) * fx;
            const double lower = P(x0, yi + 1) * (1 - fx) + P(x0 + 1, yi + 1) * fx;
            out.at(u, v) = static_cast<std::uint8_t>(upper * (1 - fy) + lower * fy + 0.5);
        }
    }
    return out;
}

TEST(Cylinder, UnwrapGivesThePixelsOfTheBilinearRule) {
    GrayImage img(320, 240);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 13 + x * y) % 256);
    img.minX = 5;  // bounds that do not start at (0, 0)
    img.minY = -3;
    const Rect box{60, 40, 220, 180};
    // A window inside the image, one past its left and top edges, one past all edges.
    const Rect wins[] = {{30, 20, 250, 200}, {-40, -30, 200, 150}, {-100, -100, 500, 400}};
    for (const Rect& win : wins) {
        for (const cylinderGuess& g : cylinderGuesses()) {
            const cylinder c = fitCylinder(box, win, g);
            GrayImage flat;
            if (!unwrap(c, img.view(), flat)) continue;
            const GrayImage want = unwrapReference(c, img.view());
            ASSERT_EQ(flat.width, want.width);
            ASSERT_EQ(flat.height, want.height);
            ASSERT_EQ(flat.pix, want.pix) << "turn " << g.turn << " span " << g.span << " tilt " << g.tilt;
        }
    }
}

}  // namespace
}  // namespace barcodes::detail
