// The layout from the row indicators, the codeword count, and the choices
// between ambiguous codewords.
#include <gtest/gtest.h>

#include <vector>

#include "pdf417/pdf417.hpp"
#include "pdf417decode/pdf417decode.hpp"

namespace pdf417decode {
namespace {

struct layout {
    int columns, rows, level;
};

// A row indicator column with one codeword per symbol row, as the encoder
// writes it, over a box of `rows` image rows.
detectionResultColumn indicatorColumn(const bitMatrix& image, const layout& l, bool isLeft) {
    auto box = newBoundingBox(image, resultPoint{0, 0}, resultPoint{0, double(l.rows - 1)},
                              resultPoint{100, 0}, resultPoint{100, double(l.rows - 1)});
    EXPECT_TRUE(box.ok());
    detectionResultColumn column = newRowIndicatorColumn(*box, isLeft);
    for (int r = 0; r < l.rows; ++r) {
        const int k = r % 3;
        const int base = 30 * (r / 3);
        const int rowsValue = (l.rows - 1) / 3;
        const int levelValue = l.level * 3 + (l.rows - 1) % 3;
        const int columnsValue = l.columns - 1;
        int value;
        if (isLeft) {
            value = base + (k == 0 ? rowsValue : k == 1 ? levelValue : columnsValue);
        } else {
            value = base + (k == 0 ? columnsValue : k == 1 ? rowsValue : levelValue);
        }
        column.setCodeword(r, newCodeword(0, 17, k * 3, value));
    }
    return column;
}

TEST(Layout, FromTheRowIndicators) {
    const bitMatrix image(120, 40);
    std::optional<detectionResultColumn> left = indicatorColumn(image, {4, 12, 2}, true);
    std::optional<detectionResultColumn> right = indicatorColumn(image, {4, 12, 2}, false);
    auto meta = barcodeMetadataOf(left, right);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(*meta, (barcodeMetadata{4, 2, 10, 2, 12}));

    // Column counts 5 and 6 with the same level and rows: the left one holds.
    left = indicatorColumn(image, {5, 12, 2}, true);
    right = indicatorColumn(image, {6, 12, 2}, false);
    meta = barcodeMetadataOf(left, right);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->columnCount, 5);

    // All three differ: no layout.
    right = indicatorColumn(image, {6, 15, 3}, false);
    EXPECT_FALSE(barcodeMetadataOf(left, right).has_value());

    // One side alone, and two rows (too few).
    std::optional<detectionResultColumn> none;
    right = indicatorColumn(image, {6, 15, 3}, false);
    EXPECT_EQ(barcodeMetadataOf(none, right)->rowCount, 15);
    left = indicatorColumn(image, {3, 2, 1}, true);
    EXPECT_FALSE(barcodeMetadataOf(left, none).has_value());
}

TEST(Layout, ContradictingCodewordsAreRemoved) {
    const bitMatrix image(120, 40);
    detectionResultColumn left = indicatorColumn(image, {4, 12, 2}, true);
    // Row 2 claims 7 columns, outvoted by rows 5, 8 and 11.
    left.codewords[2]->value = 6;
    auto meta = left.barcodeMetadataOf();
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->columnCount, 4);
    EXPECT_FALSE(left.codewords[2].has_value());
    EXPECT_TRUE(left.codewords[5].has_value());
}

detectionResult resultOf(const bitMatrix& image, const layout& l) {
    auto box = newBoundingBox(image, resultPoint{0, 0}, resultPoint{0, 10}, resultPoint{100, 0},
                              resultPoint{100, 10});
    EXPECT_TRUE(box.ok());
    detectionResult r = newDetectionResult(barcodeMetadata{l.columns, l.level, l.rows, 0, l.rows}, *box);
    return r;
}

TEST(CodewordCount, TheLayoutStandsInForAMissingOrWrongDescriptor) {
    const bitMatrix image(120, 40);
    const detectionResult r = resultOf(image, {3, 6, 1});  // 18 codewords, 4 for error correction
    {
        std::vector<std::vector<barcodeValue>> m(6, std::vector<barcodeValue>(5));
        ASSERT_TRUE(adjustCodewordCount(r, m).ok());
        EXPECT_EQ(m[0][1].value(), std::vector<int>{14});
    }
    {
        // One vote for 9 and the calculated 14 added: a tie, smallest first.
        std::vector<std::vector<barcodeValue>> m(6, std::vector<barcodeValue>(5));
        m[0][1].setValue(9);
        ASSERT_TRUE(adjustCodewordCount(r, m).ok());
        EXPECT_EQ(m[0][1].value(), (std::vector<int>{9, 14}));
    }
    {
        // A layout with room for nothing but error correction.
        const detectionResult tiny = resultOf(image, {2, 3, 2});
        std::vector<std::vector<barcodeValue>> m(3, std::vector<barcodeValue>(4));
        auto adjusted = adjustCodewordCount(tiny, m);
        ASSERT_FALSE(adjusted.ok());
        EXPECT_EQ(adjusted.error().kind, errorKind::notFound);
    }
}

TEST(CodewordCount, Verification) {
    struct row {
        std::vector<int> codewords;
        int numEC;
        bool ok;
        int descriptor;
    };
    for (const row& r : std::vector<row>{
             {{3, 1, 2}, 2, false, 0},
             {{9, 1, 2, 3}, 2, false, 0},
             {{0, 1, 2, 3, 4, 5}, 2, true, 4},
             {{0, 1, 2, 3}, 4, false, 0},
             {{4, 1, 2, 3, 7, 8}, 2, true, 4},
         }) {
        std::vector<int> cw = r.codewords;
        auto verified = verifyCodewordCount(cw, r.numEC);
        ASSERT_EQ(verified.ok(), r.ok) << cw.size();
        if (r.ok) {
            EXPECT_EQ(cw[0], r.descriptor);
        } else {
            EXPECT_EQ(verified.error().kind, errorKind::format);
        }
    }
}

TEST(DecodeCodewords, FailureKinds) {
    std::vector<int> empty;
    EXPECT_EQ(decodeCodewords(empty, 0, {}).error().kind, errorKind::format);

    // Level 9 asks for 1024 error-correction codewords.
    std::vector<int> some(16, 0);
    EXPECT_EQ(decodeCodewords(some, 9, {}).error().kind, errorKind::checksum);

    // Level 1 (4 codewords) tolerates at most 4 / 2 + 3 erasures.
    std::vector<int> erasures = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(decodeCodewords(some, 1, erasures).error().kind, errorKind::checksum);
}

// Codewords of "PDF417 ambiguity test" at level 1 with their error
// correction.
std::vector<int> validCodewords() {
    auto data = pdf417::highlevelEncode("PDF417 ambiguity test");
    EXPECT_TRUE(data.ok());
    const int level = 1;
    std::vector<int> all = {static_cast<int>(data->size()) + 1};
    all.insert(all.end(), data->begin(), data->end());
    const auto ec = pdf417::securitylevel::Compute(level, all);
    all.insert(all.end(), ec.begin(), ec.end());
    return all;
}

TEST(AmbiguousValues, TriesCombinationsLikeAnOdometer) {
    const std::vector<int> good = validCodewords();
    std::vector<int> copy = good;
    auto decoded = decodeCodewords(copy, 1, {});
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    ASSERT_EQ(decoded->text, "PDF417 ambiguity test");

    // n ambiguous positions, each with a wrong candidate that sorts before
    // the right one; the first position turns fastest. Level 1 repairs up to
    // 2 wrong codewords, so the first combination that decodes has all but
    // the last two positions right: try 2^(n-2). That is within 100 tries
    // for 7 positions (try 32) and beyond them for 9 (try 128).
    for (const auto& [n, succeeds] : std::vector<std::pair<int, bool>>{{7, true}, {9, false}}) {
        std::vector<int> cw = good;
        std::vector<int> indexes;
        std::vector<std::vector<int>> values;
        for (int index = 1; static_cast<int>(indexes.size()) < n; ++index) {
            const int right = good[static_cast<size_t>(index)];
            if (right == 0) continue;
            indexes.push_back(index);
            values.push_back({right - 1, right});
        }
        auto r = decoderResultFromAmbiguousValues(1, cw, {}, indexes, values);
        EXPECT_EQ(r.ok(), succeeds) << n;
        if (r.ok()) {
            EXPECT_EQ(r->text, "PDF417 ambiguity test");
        } else {
            EXPECT_EQ(r.error().kind, errorKind::checksum);
        }
    }

    // Without ambiguous positions a checksum failure is final.
    std::vector<int> broken = good;
    for (int i = 1; i <= 4; ++i) broken[static_cast<size_t>(i)] = (broken[static_cast<size_t>(i)] + 7) % 929;
    auto r = decoderResultFromAmbiguousValues(1, broken, {}, {}, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, errorKind::checksum);
}

}  // namespace
}  // namespace pdf417decode
