// Codeword detection: the tables, sampling measured widths to modules, the
// nearest pattern, the skew tolerance, cut codewords and voting.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "pdf417/pdf417.hpp"
#include "pdf417decode/pdf417decode.hpp"

namespace pdf417decode {
namespace {

moduleCounts widthsOf(int pattern) {
    return bitCountForCodeword(pattern);
}

// One image row holding the given elements (dark first) from column `left`,
// followed by a 2-pixel bar as where the next codeword begins.
bitMatrix rowOf(const std::vector<int>& elements, int left, int width) {
    bitMatrix m(width, 1);
    int x = left;
    for (size_t i = 0; i < elements.size(); ++i) {
        for (int k = 0; k < elements[i]; ++k, ++x) {
            if (x < width) m.set(x, 0, i % 2 == 0);
        }
    }
    for (int k = 0; k < 2 && x < width; ++k, ++x) m.set(x, 0);
    return m;
}

TEST(CodewordTables, EveryPatternMapsToItsValueAndCluster) {
    const auto& symbols = symbolTable();
    ASSERT_EQ(symbols.size(), 2787u);
    EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end()));
    EXPECT_EQ(widthsOf(symbols.front()), (moduleCounts{1, 6, 1, 2, 1, 1, 4, 1}));
    EXPECT_EQ(codewordTable().front(), 2 * 929 + 768 + 1);
    EXPECT_EQ(widthsOf(symbols.back()), (moduleCounts{6, 1, 4, 1, 2, 1, 1, 1}));
    EXPECT_EQ(codewordTable().back(), 1 * 929 + 770 + 1);

    for (int cluster = 0; cluster < 3; ++cluster) {
        for (int value = 0; value < 929; ++value) {
            const int pattern = static_cast<int>(pdf417::symbolPattern(cluster, value));
            ASSERT_EQ(getCodeword(pattern), value);
            const moduleCounts widths = widthsOf(pattern);
            ASSERT_EQ(std::accumulate(widths.begin(), widths.end(), 0), 17);
            ASSERT_EQ(codewordBucketNumber(widths), cluster * 3);
            ASSERT_EQ(bitValue(widths), pattern);
        }
    }
    // Ratios are the widths over 17, first element first.
    const auto& first = ratiosTable().front();
    EXPECT_FLOAT_EQ(first[1], 6.0f / 17);
    EXPECT_FLOAT_EQ(first[6], 4.0f / 17);
    EXPECT_EQ(getCodeword(0x1FFFF), -1);
}

TEST(CodewordSampling, WidthsInPixelsBecomeModules) {
    const moduleCounts single{3, 1, 1, 1, 1, 1, 3, 6};
    const moduleCounts twice{6, 2, 2, 2, 2, 2, 6, 12};
    for (const moduleCounts& measured : {single, twice}) {
        EXPECT_EQ(sampleBitCounts(measured), single);
        const int pattern = decodedValue(measured);
        EXPECT_EQ(pattern, 0x1d5c0);
        EXPECT_EQ(getCodeword(pattern), 0);
        EXPECT_EQ(codewordBucketNumber(bitCountForCodeword(pattern)), 0);
    }
}

TEST(CodewordSampling, InvalidSamplesGoToTheNearestPattern) {
    // Value 0 of cluster 0 (3,1,1,1,1,1,3,6) measured at about 10 pixels a
    // module with uneven edges: sampling gives no codeword, the ratios are
    // still nearest to value 0.
    const moduleCounts measured{34, 6, 8, 9, 7, 14, 30, 56};
    EXPECT_EQ(decodedCodewordValue(sampleBitCounts(measured)), -1);
    EXPECT_EQ(closestDecodedValue(measured), 0x1d5c0);
    EXPECT_EQ(decodedValue(measured), 0x1d5c0);
}

TEST(CodewordDetection, SkewTolerance) {
    struct row {
        int size, min, max;
        bool ok;
    };
    for (const row& r : std::vector<row>{{34, 34, 34, true},
                                         {32, 34, 34, true},
                                         {31, 34, 34, false},
                                         {36, 34, 34, true},
                                         {37, 34, 34, false}}) {
        EXPECT_EQ(checkCodewordSkew(r.size, r.min, r.max), r.ok) << r.size;
    }
}

TEST(CodewordDetection, BothDirectionsAndCutCodewords) {
    // Value 0 of cluster 0 at two pixels a module from column 4.
    const std::vector<int> elements{6, 2, 2, 2, 2, 2, 6, 12};
    const bitMatrix m = rowOf(elements, 4, 60);
    auto ltr = detectCodeword(m, 0, 60, true, 4, 0, 34, 34);
    ASSERT_TRUE(ltr.has_value());
    EXPECT_EQ(ltr->value, 0);
    EXPECT_EQ(ltr->bucket, 0);
    EXPECT_EQ(ltr->startX, 4);
    EXPECT_EQ(ltr->endX, 38);
    // From the right: the scan starts on the last light pixel.
    auto rtl = detectCodeword(m, 0, 60, false, 37, 0, 34, 34);
    ASSERT_TRUE(rtl.has_value());
    EXPECT_EQ(rtl->value, 0);
    EXPECT_EQ(rtl->startX, 3);
    EXPECT_EQ(rtl->endX, 37);
    // A start column off by two pixels is moved onto the first bar.
    EXPECT_EQ(adjustCodewordStartColumn(m, 0, 60, true, 5, 0), 4);
    EXPECT_EQ(adjustCodewordStartColumn(m, 0, 60, true, 2, 0), 4);

    // Cut by the right limit in its last space: accepted reading left to
    // right. Cut by the left limit: refused reading right to left.
    EXPECT_TRUE(moduleBitCountAt(m, 0, 30, true, 4, 0).has_value());
    EXPECT_FALSE(moduleBitCountAt(m, 0, 25, true, 4, 0).has_value());
    const bitMatrix late = rowOf(elements, 1, 60);
    EXPECT_TRUE(moduleBitCountAt(late, 0, 60, false, 34, 0).has_value());
    EXPECT_FALSE(moduleBitCountAt(late, 2, 60, false, 34, 0).has_value());

    // Too wide for the bounds, or no codeword pattern at all.
    EXPECT_FALSE(detectCodeword(m, 0, 60, true, 4, 0, 20, 20).has_value());
    EXPECT_FALSE(detectCodeword(rowOf({2, 2, 2, 2}, 4, 60), 0, 60, true, 4, 0, 34, 34).has_value());
}

TEST(Voting, MostVotesSmallestFirst) {
    barcodeValue tie;
    for (int v : {811, 12, 811, 12}) tie.setValue(v);
    EXPECT_EQ(tie.value(), (std::vector<int>{12, 811}));

    barcodeValue lead;
    for (int v : {5, 7, 7}) lead.setValue(v);
    EXPECT_EQ(lead.value(), std::vector<int>{7});

    EXPECT_TRUE(barcodeValue{}.value().empty());
}

}  // namespace
}  // namespace pdf417decode
