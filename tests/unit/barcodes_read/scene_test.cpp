#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {
namespace {

std::vector<bool> grid(int w, int h, std::initializer_list<std::pair<int, int>> cells) {
    std::vector<bool> g(static_cast<size_t>(w) * h);
    for (auto [x, y] : cells) g[static_cast<size_t>(y) * w + x] = true;
    return g;
}

TEST(AreaBoxes, LargestGroupFirstInPixelsFromTheOrigin) {
    // A single cell at (2, 2) and a 3 × 2 block at (12..14, 10..11); dilation
    // by two cells makes them 5 × 5 = 25 and 7 × 6 = 42 cells.
    auto marked = grid(20, 16, {{2, 2}, {12, 10}, {13, 10}, {14, 10}, {12, 11}, {13, 11}, {14, 11}});
    auto boxes = areaBoxes(marked, 20, 16, 8, {100, 200});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (Rect{100 + 10 * 8, 200 + 8 * 8, 100 + 17 * 8, 200 + 14 * 8}));
    EXPECT_EQ(boxes[1], (Rect{100, 200, 100 + 5 * 8, 200 + 5 * 8}));
}

TEST(AreaBoxes, KeepsAtMostFortyAndDropsGroupsUnderFourCells) {
    // 7 × 8 = 56 isolated cells, six cells apart: 56 separate groups.
    std::vector<bool> marked(static_cast<size_t>(42) * 48);
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 7; ++gx) marked[static_cast<size_t>(gy * 6 + 2) * 42 + gx * 6 + 2] = true;
    EXPECT_EQ(areaBoxes(marked, 42, 48, 6, {0, 0}).size(), 40u);
    // A 2 × 1 grid: one marked cell dilates to two cells, under the minimum of four.
    EXPECT_TRUE(areaBoxes(grid(2, 1, {{0, 0}}), 2, 1, 6, {0, 0}).empty());
    // A 2 × 2 grid: four cells form a group.
    EXPECT_EQ(areaBoxes(grid(2, 2, {{1, 1}}), 2, 2, 6, {0, 0}).size(), 1u);
}

TEST(Dilate, CutsAtTheEdges) {
    auto d = dilate(grid(5, 4, {{0, 0}}), 5, 4, 2);
    int n = 0;
    for (bool b : d) n += b;
    EXPECT_EQ(n, 9);
    EXPECT_TRUE(d[2 * 5 + 2]);
    EXPECT_FALSE(d[3 * 5 + 0]);
}

TEST(MatrixCandidates, NoneForTinyImages) {
    GrayImage img(11, 200, 0);
    EXPECT_TRUE(matrixCandidates(img.view()).empty());
    GrayImage chequer(200, 200, 255);
    for (int y = 60; y < 120; ++y)
        for (int x = 60; x < 120; ++x) chequer.at(x, y) = ((x / 3 + y / 3) % 2) ? 0 : 255;
    auto boxes = matrixCandidates(chequer.view());
    ASSERT_EQ(boxes.size(), 1u);
    // The busy cells (6 pixels) around the chequered square, grown by two cells.
    EXPECT_LE(boxes[0].minX, 60);
    EXPECT_GE(boxes[0].maxX, 120);
}

// Vertical bars of a horizontal 1-D code at rows [top, top + h) and columns [left, left + w).
GrayImage bars(int W, int H, int left, int top, int w, int h, bool transpose) {
    GrayImage img(W, H, 255);
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            const bool black = ((x - left) / 3) % 2 == 0;
            if (transpose)
                img.at(y, x) = black ? 0 : 255;
            else
                img.at(x, y) = black ? 0 : 255;
        }
    return img;
}

TEST(PaintOverLinear, WhitesOutAHorizontalCodeAlongItsBars) {
    GrayImage img = bars(400, 300, 50, 100, 200, 50, false);
    img.at(5, 5) = 0;  // far away: untouched
    // The scan line ends as a reader reports them, in the middle of the bars.
    paintOverLinear(img, {{50, 120}, {249, 120}});
    for (int y = 100; y < 150; ++y)
        for (int x = 50; x < 250; ++x) ASSERT_EQ(img.at(x, y), 255) << x << "," << y;
    EXPECT_EQ(img.at(5, 5), 0);
}

TEST(PaintOverLinear, WhitesOutAVerticalCodeAlongItsBars) {
    GrayImage img = bars(300, 400, 50, 100, 200, 50, true);  // bars run horizontally
    img.at(5, 5) = 0;
    paintOverLinear(img, {{120, 50}, {120, 249}});
    for (int y = 50; y < 250; ++y)
        for (int x = 100; x < 150; ++x) ASSERT_EQ(img.at(x, y), 255) << x << "," << y;
    EXPECT_EQ(img.at(5, 5), 0);
}

TEST(PaintOverLinear, NothingForPointsOutsideTheImage) {
    GrayImage img(50, 50, 0);
    paintOverLinear(img, {{-20, -20}, {-10, -10}});
    for (auto v : img.pix) ASSERT_EQ(v, 0);
}

Decoded code(std::string type, std::string text, std::vector<Point> pts) {
    return {std::move(type), std::move(text), std::move(pts)};
}

TEST(DropInside2D, RemovesLinearReadingsInsideAMatrixCode) {
    const Decoded qr = code("qr", "q", {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    // The QR area grows by 101/5 + 2 = 22 pixels: [78, 223).
    const Decoded inside = code("ean13", "4006381333931", {{80, 150}, {222, 150}});
    const Decoded outside = code("code128", "x", {{80, 150}, {223, 150}});
    const Decoded single = code("itf", "12", {{150, 150}});
    const Decoded noPoints = code("code39", "A", {});
    auto out = dropInside2D({inside, qr, outside, single, noPoints});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Type, "qr");
    EXPECT_EQ(out[1].Type, "code128");
    EXPECT_EQ(out[2].Type, "code39");
    // Without a 2-D code nothing is removed.
    EXPECT_EQ(dropInside2D({inside, single}).size(), 2u);
}

TEST(Merge, KeepsTheFirstOfEqualCodes) {
    auto out = merge({code("qr", "a", {{1, 1}})},
                     {code("qr", "a", {{9, 9}}), code("ean8", "a", {}), code("ean8", "a", {{2, 2}})});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Points[0], (Point{1, 1}));
    EXPECT_EQ(out[1].Type, "ean8");
}

TEST(AlreadyFound, ConsidersOnlyTheSetsTypes) {
    const frame fr(0, 0, 2);  // working image at half size
    const std::vector<Decoded> found{code("datamatrix", "d", {{20, 20}, {40, 40}}),
                                     code("qr", "q", {{200, 200}})};
    EXPECT_TRUE(alreadyFound(found, {10, 10, 21, 21}, fr, setDataMatrixAztec));   // [20, 42)
    EXPECT_FALSE(alreadyFound(found, {10, 10, 20, 20}, fr, setDataMatrixAztec));  // [20, 40): 40 outside
    EXPECT_FALSE(alreadyFound(found, {90, 90, 110, 110}, fr, setDataMatrixAztec));
    EXPECT_TRUE(alreadyFound(found, {90, 90, 110, 110}, fr, setOneD));
}

TEST(Cylinder, BoxEdgesAndTheTurnAngle) {
    const Rect box{100, 50, 300, 250};
    const Rect win{30, 0, 370, 320};
    const cylinderGuess g{70, 20, 15};
    const cylinder c = fitCylinder(box, win, g);
    const double rad = std::numbers::pi / 180;
    EXPECT_NEAR(c.cx + c.r * std::sin((20 - 35) * rad), 100, 1e-9);
    EXPECT_NEAR(c.cx + c.r * std::sin((20 + 35) * rad), 300, 1e-9);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.height, 320);
    // At the turn angle the rows are not shifted.
    const double u = (c.turn - c.thetaL) * c.r;
    const PointF p = source(c, u, 17);
    EXPECT_NEAR(p.x, c.cx + c.r * std::sin(c.turn), 1e-9);
    EXPECT_NEAR(p.y, 17, 1e-9);
    // Away from it, with a positive tilt, rows bend upwards.
    EXPECT_LT(source(c, 0, 17).y, 17);
    // A window edge beyond the visible side is clamped, not NaN.
    const cylinder wide = fitCylinder(box, {-1000, 0, 2000, 320}, g);
    EXPECT_NEAR(wide.thetaL, std::asin(-0.97), 1e-12);
    EXPECT_NEAR(wide.thetaR, std::asin(0.97), 1e-12);
}

TEST(Cylinder, UnwrapRefusesSmallWindowsAndMapsPointsBack) {
    GrayImage img(400, 300, 255);
    const cylinderGuess g{70, 0, 0};
    GrayImage flat;
    EXPECT_FALSE(unwrap(fitCylinder({100, 100, 200, 110}, {100, 100, 200, 115}, g), img.view(), flat));
    const cylinder c = fitCylinder({100, 100, 200, 200}, {60, 60, 240, 240}, g);
    ASSERT_TRUE(unwrap(c, img.view(), flat));
    EXPECT_EQ(flat.height, 180);
    const frame fr(0, 0, 2);
    const cylinderMapper m(c, fr);
    const PointF s = source(c, 10, 10);
    EXPECT_EQ(m.point(10, 10), (Point{static_cast<int>(s.x * 2), static_cast<int>(s.y * 2)}));
    EXPECT_EQ(cylinderGuesses().size(), 30u);
    EXPECT_EQ(cylinderGuesses()[6].turn, 20);
    EXPECT_EQ(surfaceGuesses(SurfaceStronglyCurved).size(), 15u);
    EXPECT_EQ(surfaceGuesses(SurfaceStronglyCurved)[0].span, 100);
    DecodeOptions flatOpts;
    flatOpts.Surface = SurfaceFlat;
    EXPECT_TRUE(decodeCurved(img.view(), fr, flatOpts).empty());
}

}  // namespace
}  // namespace barcodes::detail
