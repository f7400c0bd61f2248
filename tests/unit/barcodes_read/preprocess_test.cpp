/*
 * Tests for the gray-image preprocessing helpers: box shrinking, quiet-zone padding, gaussian
 * blur, unsharp masking, inversion, conversion from RGBA and padded luma, and the frame that maps
 * working-image points back to caller coordinates. Images carry bounds (minX, minY) that need not
 * start at zero, and at() addresses pixels by those coordinates. The frame checks trace actual
 * numbers through scaling, cropping and truncation toward zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {
namespace {

TEST(Shrink, DropsTheColumnsAndRowsThatDoNotFillABox) {
    // 4001 / 3 = 1333 whole boxes cover columns 0 to 3998, so columns 3999 and 4000 fall outside
    // every box. The last output column therefore stays 255.
    GrayImage img(4001, 3000, 255);
    // The last two columns are black: they must not reach the output.
    for (int y = 0; y < 3000; ++y) img.at(3999, y) = img.at(4000, y) = 0;
    // One box of 3 x 3 with a known sum: 9 values 0..8 → 36 / 9 = 4.
    for (int i = 0; i < 9; ++i) img.at(30 + i % 3, 60 + i / 3) = static_cast<std::uint8_t>(i);
    // A box whose average is rounded down: 8 × 255 + 0 → 226.67.
    img.at(3, 3) = 0;
    // Output pixel (10, 20) averages input pixels 30..32 by 60..62, and pixel (1, 1) averages 3..5
    // by 3..5. That second box has a sum of 2040, and 2040 / 9 is truncated to 226.
    GrayImage out = shrink(img.view(), 3);
    ASSERT_EQ(out.width, 1333);
    ASSERT_EQ(out.height, 1000);
    EXPECT_EQ(out.stride, 1333);
    EXPECT_EQ(out.at(10, 20), 4);
    EXPECT_EQ(out.at(1, 1), 226);
    for (int y = 0; y < 1000; ++y) ASSERT_EQ(out.at(1332, y), 255) << y;
}

TEST(WithQuietZone, PlacesASubImageAtTheBorder) {
    GrayImage img(300, 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) img.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 251);
    // The sub-view spans 50 by 40 pixels with its bounds starting at (100, 50).
    const GrayView sub = img.view().sub({100, 50, 150, 90});
    ASSERT_EQ(sub.minX, 100);
    ASSERT_EQ(sub.minY, 50);
    GrayImage out = withQuietZone(sub);
    // The padded image adds 40 white pixels on each side, giving 50 + 80 = 130 by 40 + 80 = 120,
    // and it starts at (0, 0). Its interior runs from (40, 40) to (89, 79), and every neighbouring
    // pixel just outside is white.
    ASSERT_EQ(out.width, 130);
    ASSERT_EQ(out.height, 120);
    EXPECT_EQ(out.minX, 0);
    EXPECT_EQ(out.at(40, 40), img.at(100, 50));
    EXPECT_EQ(out.at(89, 79), img.at(149, 89));
    EXPECT_EQ(out.at(39, 40), 255);
    EXPECT_EQ(out.at(90, 79), 255);
    EXPECT_EQ(out.at(40, 80), 255);
}

TEST(Gaussian, KeepsUniformImagesAndSpreadsOnePixelOverItsKernel) {
    // A uniform image comes back exactly unchanged, so the weights sum to one with no rounding
    // drift.
    for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(255), std::uint8_t(77)}) {
        GrayImage img(31, 17, v);
        GrayImage out = gaussian(img.view(), 2);
        EXPECT_EQ(out.pix, img.pix) << int(v);
    }
    GrayImage img(41, 41, 255);
    img.at(20, 20) = 0;
    GrayImage out = gaussian(img.view(), 2);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            // With a parameter of 2, a single dark pixel affects exactly the pixels within 6 of it
            // in each axis, and nothing further away.
            const bool near = std::abs(x - 20) <= 6 && std::abs(y - 20) <= 6;
            if (near)
                ASSERT_LT(out.at(x, y), 255) << x << "," << y;
            else
                ASSERT_EQ(out.at(x, y), 255) << x << "," << y;
        }
}

TEST(Unsharp, ClampsAtAHardEdge) {
    GrayImage img(40, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x) img.at(x, y) = 255;
    // Sharpening overshoots at the step, and the result must be clamped to 0 and 255 rather than
    // wrapping around.
    GrayImage out = unsharp(img.view(), 2, 1.5);
    EXPECT_EQ(out.at(19, 5), 0);
    EXPECT_EQ(out.at(20, 5), 255);
}

TEST(Invert, TwiceGivesTheInputAndKeepsBounds) {
    GrayImage img(5, 4, 0);
    // i * 13 wraps modulo 256 through the cast.
    for (size_t i = 0; i < img.pix.size(); ++i) img.pix[i] = static_cast<std::uint8_t>(i * 13);
    GrayView sub = img.view().sub({1, 1, 4, 3});
    // The result keeps the sub-view's bounds, so at(1, 1) addresses the same pixel as in the
    // source.
    GrayImage once = invert(sub);
    EXPECT_EQ(once.minX, 1);
    EXPECT_EQ(once.minY, 1);
    EXPECT_EQ(once.at(1, 1), 255 - img.at(1, 1));
    GrayImage twice = invert(once.view());
    EXPECT_EQ(twice.at(3, 2), img.at(3, 2));
}

TEST(ToGray, CompositesOverWhite) {
    Picture p;
    p.kind = Picture::Kind::RGBA;
    p.width = 3;
    p.height = 1;
    p.stride = 12;
    p.pix = {0, 0, 0, 0, /* transparent black */ 0, 0, 0, 255, /* black */ 255, 0, 0, 255 /* red */};
    GrayImage g = toGray(p);
    EXPECT_EQ(g.at(0, 0), 255);
    EXPECT_EQ(g.at(1, 0), 0);
    // Transparent black is composited over white and becomes 255. Red becomes 0.299 * 255 = 76.2,
    // truncated to 76.
    EXPECT_EQ(g.at(2, 0), 76);  // 0.299 × 255
    Picture luma;
    luma.kind = Picture::Kind::Luma;
    luma.width = 2;
    luma.height = 2;
    luma.stride = 3;  // rows padded
    // With a stride of 3, each row carries one padding byte (99), which must not reach the output.
    luma.pix = {1, 2, 99, 3, 4, 99};
    GrayImage l = toGray(luma);
    EXPECT_EQ(l.pix, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Frame, MapsCropsScalesAndInverts) {
    const frame base(10, 20, 1);
    const frame wf = base.scaled(1.0 / 3);  // a working image shrunk by 3
    EXPECT_DOUBLE_EQ(wf.f, 3);
    // point() adds the offset to the scaled coordinate and truncates: 10 + 3 * 5.9 = 27.7 becomes
    // 27, and 20 + 3 * 1.5 = 24.5 becomes 24.
    EXPECT_EQ(wf.point(5.9, 1.5), (Point{27, 24}));  // 10 + 17.7, 20 + 4.5, truncated
    const frame padded = wf.crop(-40, -40);
    // After 40 pixels of padding, the padded point (40, 40) maps to the caller's (10, 20), and
    // after doubling, the point (80, 80) does too.
    EXPECT_EQ(padded.point(40, 40), (Point{10, 20}));
    const frame big = padded.scaled(2);  // the padded image enlarged two times
    EXPECT_EQ(big.point(80, 80), (Point{10, 20}));
    // inverse() is also truncated: (27 - 10) / 3 = 5.67 becomes 5, and (24 - 20) / 3 = 1.33
    // becomes 1.
    EXPECT_EQ(wf.inverse({27, 24}), (Point{5, 1}));
    // Truncation toward zero on both sides of the origin.
    EXPECT_EQ(frame(0, 0, 2).point(-1.5, -0.4), (Point{-3, 0}));
    // (7 - 10) / 4 = -0.75 becomes 0, and (3 - 10) / 4 = -1.75 becomes -1, so truncation goes
    // toward zero, not downward.
    EXPECT_EQ(frame(10, 10, 4).inverse({7, 3}), (Point{0, -1}));
    const shifted s(padded, -40, -40);
    EXPECT_EQ(s.point(80, 80), (Point{10, 20}));
}

}  // namespace
}  // namespace barcodes::detail
