// Guard patterns: matching, the rows a pattern spans, the search bands, and
// what happens when one symbol of several cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"
#include "test_canvas.hpp"

namespace pdf417decode {
namespace {

// Draws a pattern (module widths, dark first) at one pixel a module into rows
// [top, bottom] from column x. A pattern that ends with a space is followed
// by a 2-pixel bar, as the start pattern is by the first codeword.
void drawPattern(bitMatrix& m, std::span<const int> pattern, int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        int col = x;
        for (size_t i = 0; i < pattern.size(); ++i) {
            for (int k = 0; k < pattern[i]; ++k, ++col) m.set(col, y, i % 2 == 0);
        }
        if (pattern.size() % 2 == 0) {
            m.set(col, y);
            m.set(col + 1, y);
        }
    }
}

TEST(GuardPattern, Variance) {
    const std::vector<int> exact{8, 1, 1, 1, 1, 1, 1, 3};
    EXPECT_EQ(patternMatchVariance(exact, startPattern), 0.0f);
    const std::vector<int> doubled{16, 2, 2, 2, 2, 2, 2, 6};
    EXPECT_EQ(patternMatchVariance(doubled, startPattern), 0.0f);
    const std::vector<int> tooFew{8, 1, 1, 1, 1, 1, 1, 2};
    EXPECT_TRUE(std::isinf(patternMatchVariance(tooFew, startPattern)));
    // One element off by more than 0.8 module.
    const std::vector<int> offByTwo{16, 2, 2, 2, 2, 2, 4, 4};
    EXPECT_TRUE(std::isinf(patternMatchVariance(offByTwo, startPattern)));
    const std::vector<int> slightlyOff{16, 3, 2, 2, 2, 2, 2, 5};
    EXPECT_GT(patternMatchVariance(slightlyOff, startPattern), 0.0f);
    EXPECT_LT(patternMatchVariance(slightlyOff, startPattern), 0.42f);
}

TEST(GuardPattern, OneRow) {
    bitMatrix m(60, 1);
    drawPattern(m, startPattern, 10, 0, 0);
    std::vector<int> counters(8);
    using span = std::optional<std::pair<int, int>>;
    EXPECT_EQ(findGuardPattern(m, 0, 0, 60, startPattern, counters), (span{{10, 27}}));
    // A probe up to 3 pixels inside the first bar starts at its left edge.
    EXPECT_EQ(findGuardPattern(m, 13, 0, 60, startPattern, counters), (span{{10, 27}}));
    // Right of the pattern: nothing.
    EXPECT_EQ(findGuardPattern(m, 28, 0, 60, startPattern, counters), span{});

    // A stop pattern that ends at the right border ends at the border column.
    bitMatrix edge(40, 1);
    drawPattern(edge, stopPattern, 22, 0, 0);
    std::vector<int> stopCounters(9);
    EXPECT_EQ(findGuardPattern(edge, 0, 0, 40, stopPattern, stopCounters), (span{{22, 39}}));
}

TEST(GuardPattern, RowsItSpans) {
    struct row {
        std::vector<std::pair<int, int>> bands;  // pattern rows, inclusive
        std::optional<std::pair<int, int>> span;
    };
    for (const row& r : std::vector<row>{
             {{{20, 29}}, std::nullopt},                 // 9 rows apart: too short
             {{{20, 30}}, std::pair{20, 30}},            //
             {{{20, 40}, {67, 80}}, std::pair{20, 80}},  // 26 rows missing are bridged
             {{{20, 40}, {68, 80}}, std::pair{20, 40}},  // 27 are not
         }) {
        bitMatrix m(60, 120);
        for (const auto& [top, bottom] : r.bands) drawPattern(m, startPattern, 10, top, bottom);
        auto points = findRowsWithPattern(m, 120, 60, 0, 0, 10, startPattern);
        if (!r.span) {
            EXPECT_FALSE(points[0].has_value());
            continue;
        }
        ASSERT_TRUE(points[0].has_value());
        EXPECT_EQ(points[0]->y, r.span->first);
        EXPECT_EQ(points[2]->y, r.span->second);
        EXPECT_EQ(points[0]->x, 10);
        EXPECT_EQ(points[1]->x, 27);
    }
}

TEST(Detector, OneUnreadableSymbolSpoilsTheCall) {
    const auto a = encode("readable", 2);
    auto b = encode("wiped", 2);
    // Keep the second symbol's start and stop patterns, wipe the rest.
    for (int r = 0; r < b.rows(); ++r) {
        for (int m = 17; m < b.width - 18; ++m) b.code[static_cast<size_t>(r) * b.width + m] = false;
    }
    canvas c(a.width * 2 + b.width * 2 + 120, std::max(a.rows(), b.rows()) * 6 + 40);
    c.draw(a, 20, 20, 2);
    auto alone = Reader{}.DecodeMultiple(c.view());
    ASSERT_TRUE(alone.ok());
    c.draw(b, 20 + a.width * 2 + 80, 20, 2);
    auto r = Reader{}.DecodeMultiple(c.view());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, errorKind::notFound);
}

TEST(Detector, TurnsTriedInOrder) {
    canvas c = picture(encode("turning", 2), 2);
    // The picture turned counter-clockwise k times is found after turning the
    // matrix back: 0, 270, 180 and 90 degrees.
    const int expected[] = {0, 270, 180, 90};
    for (int k = 0; k < 4; ++k) {
        auto r = Reader{}.DecodeMultiple(c.view());
        ASSERT_TRUE(r.ok()) << k;
        EXPECT_EQ((*r)[0].orientation, expected[k]);
        c = c.turned90();
    }
}

}  // namespace
}  // namespace pdf417decode
