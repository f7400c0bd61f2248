/*
 * Checks the PDF417 layout stages after high-level encoding: Reed-Solomon error correction over
 * the integers modulo 929, the choice of columns and rows, the length descriptor and padding, bit
 * rendering of rows, the codeword bar patterns, and the finished image. The generator and
 * remainder helpers rebuild the error-correction polynomial independently, so Compute is checked
 * by divisibility on random messages and not only against fixed values. The worked "PDF417"
 * example is read back from the image element by element and compared with symbolPattern of the
 * expected codewords. The last tests probe colour arguments, error messages and the longest digit
 * input that still fits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

using ::testing::ElementsAre;

// Codeword values run from 0 to 928, and all error-correction arithmetic is modulo this prime.
constexpr int kPrime = 929;

int mulmod(int a, int b) {
    // The product is formed in long long before reduction, so the multiplication cannot overflow
    // int.
    return static_cast<int>(static_cast<long long>(a) * b % kPrime);
}

// Generator (x - 3)(x - 9)...(x - 3^k), highest power first, leading 1.
std::vector<int> generator(int k) {
    // Starting from the constant polynomial 1, each step multiplies by (x - root).
    std::vector<int> g{1};
    int root = 1;
    for (int i = 0; i < k; ++i) {
        // The roots run 3, 9, 27 and so on, so step i uses 3^(i+1).
        root = mulmod(root, 3);
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            // Multiplying by x keeps each coefficient in place one degree higher, while -root*g[j]
            // lands one slot lower; adding kPrime keeps the sum non-negative. For k = 1: {1}
            // becomes {1, 926}, which is x - 3.
            next[j] = (next[j] + g[j]) % kPrime;
            next[j + 1] = (next[j + 1] + kPrime - mulmod(g[j], root)) % kPrime;
        }
        g = next;
    }
    return g;
}

// Remainder of the polynomial with coefficients `msg` (highest power first) divided by `g`.
std::vector<int> remainder(std::vector<int> msg, const std::vector<int>& g) {
    const size_t k = g.size() - 1;
    // Long division: each leading coefficient f is cancelled by subtracting f times g aligned at
    // i, until only k coefficients are left at the end.
    for (size_t i = 0; i + k < msg.size(); ++i) {
        const int f = msg[i];
        if (f == 0) continue;
        for (size_t j = 0; j < g.size(); ++j) msg[i + j] = (msg[i + j] + kPrime - mulmod(f, g[j])) % kPrime;
    }
    // Those last k coefficients are the remainder.
    return {msg.end() - static_cast<long>(k), msg.end()};
}

TEST(SecurityLevel, CoefficientsOfTheStandard) {
    // Level L has 2 << L coefficients, from 2 at level 0 to 512 at level 8; level 9 is out of
    // range and yields none.
    EXPECT_THAT(securitylevel::Coefficients(0), ElementsAre(27, 917));
    EXPECT_THAT(securitylevel::Coefficients(1), ElementsAre(522, 568, 723, 809));
    for (int level = 0; level <= 8; ++level)
        EXPECT_EQ(securitylevel::Coefficients(level).size(), 2U << level);
    EXPECT_TRUE(securitylevel::Coefficients(9).empty());
}

TEST(SecurityLevel, KnownCodewords) {
    // The leading 5 is the length descriptor, counting itself and the four data codewords.
    EXPECT_THAT(securitylevel::Compute(1, {5, 453, 178, 121, 239}), ElementsAre(452, 327, 657, 619));
    EXPECT_THAT(securitylevel::Compute(2, {6, 453, 178, 121, 239, 900}),
                ElementsAre(466, 823, 655, 326, 814, 259, 528, 611));
}

TEST(SecurityLevel, CodewordsAreDivisibleByTheGenerator) {
    std::mt19937 rng(929);
    for (int level = 0; level <= 8; ++level) {
        // Level 0 gives k = 2 and level 8 gives k = 512.
        const int k = 2 << level;
        const std::vector<int> g = generator(k);
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<int> msg(1 + rng() % 60);
            for (int& v : msg) v = static_cast<int>(rng() % kPrime);
            Codewords ec = securitylevel::Compute(level, msg);
            ASSERT_EQ(ec.size(), static_cast<size_t>(k));
            std::vector<int> all = msg;
            all.insert(all.end(), ec.begin(), ec.end());
            // A zero remainder means the error codewords appended to the message make a multiple
            // of the generator, which is the property a decoder checks.
            for (int r : remainder(all, g)) ASSERT_EQ(r, 0) << "level " << level;
        }
    }
}

// Each symbol needs data + 1 length descriptor + 2 << level error codewords, split into {columns,
// rows}; {0, 0} means no fit. For example 40 at level 3 gives 40 + 1 + 16 = 57 = 3 x 19, while 897
// at level 0 gives 900 and fits but 898 gives 901 and does not.
TEST(CalcDimensions, AspectRatioClosestToThree) {
    struct Case {
        int data, level;
        Dimensions want;
    };
    const std::vector<Case> cases = {
        {1, 2, {2, 5}},     {10, 2, {2, 10}},   {40, 3, {3, 19}},  {100, 4, {5, 27}}, {200, 5, {9, 30}},
        {500, 5, {19, 30}}, {820, 5, {30, 30}}, {10, 8, {18, 30}}, {4, 2, {2, 7}},    {897, 0, {30, 30}},
        {870, 5, {0, 0}},   {898, 0, {0, 0}},   {400, 8, {0, 0}},
    };
    for (const auto& c : cases) {
        // The error-correction count is passed, not the level itself.
        EXPECT_EQ(calcDimensions(c.data, 2 << c.level), c.want) << c.data << " at level " << c.level;
    }
}

TEST(EncodeData, LengthDescriptorPadsAndErrorCorrection) {
    // Four data codewords, the descriptor and one 900 pad make 6, and 8 error codewords bring the
    // total to 14, which is 2 columns x 7 rows.
    EXPECT_THAT(encodeData({453, 178, 121, 239}, 2, 2),
                ElementsAre(6, 453, 178, 121, 239, 900, 466, 823, 655, 326, 814, 259, 528, 611));
    // 5 data + 1 + 4 = 10 codewords fill 2 columns exactly: no pad.
    Codewords noPad = encodeData({1, 2, 3, 4, 5}, 2, 1);
    EXPECT_EQ(noPad.size(), 10U);
    EXPECT_EQ(noPad[0], 6);
    // 3 columns: 1 + 1 + 2 = 4 codewords need 2 pads to make 6.
    Codewords padded = encodeData({7}, 3, 0);
    // The descriptor 4 counts itself, the data codeword and both pads; the 2 error codewords
    // follow.
    EXPECT_THAT(std::vector<int>(padded.begin(), padded.begin() + 4), ElementsAre(4, 7, 900, 900));
    EXPECT_EQ(padded.size(), 6U);
}

TEST(RenderBarcode, SeventeenBitsPerElementAndEighteenForTheLast) {
    // Two rows, each with a 17-bit element and an 18-bit last element, give 2 x 35 = 70 modules;
    // 0x20000 is only the top bit of 18.
    std::vector<bool> bits = renderBarcode({{0x10001, kStopPattern}, {0x1FFFF, 0x20000}});
    ASSERT_EQ(bits.size(), 70U);
    EXPECT_TRUE(bits[0]);
    EXPECT_TRUE(bits[16]);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + 17, true), 2);
    EXPECT_TRUE(bits[17]);  // stop pattern starts with a bar
    EXPECT_TRUE(bits[35]);  // second row: 17 bars
    EXPECT_EQ(std::count(bits.begin() + 35, bits.begin() + 52, true), 17);
    EXPECT_TRUE(bits[52]);  // 18-bit element: its top bit is the first module
    EXPECT_EQ(std::count(bits.begin() + 52, bits.end(), true), 1);
}

TEST(SymbolPatterns, ThreeClustersOfDistinctPatterns) {
    std::set<uint32_t> seen;
    for (int cluster = 0; cluster < 3; ++cluster) {
        for (int v = 0; v < 929; ++v) {
            const uint32_t p = symbolPattern(cluster, v);
            // Bit 16 is the first, leftmost module of the 17.
            ASSERT_TRUE(p & 0x10000U) << "starts with a bar";
            ASSERT_FALSE(p & 1U) << "ends with a space";
            // Widths of bars and spaces b1 s1 b2 s2 ...; cluster number (b1 - b2 + b3 - b4 + 9) mod 9.
            std::vector<int> widths;
            for (int bit = 16; bit >= 0; --bit) {
                const bool bar = (p >> bit) & 1U;
                // A new width starts whenever the colour changes; an odd number of widths so far
                // means the run being counted is a bar.
                if (widths.empty() || (widths.size() % 2 == 1) != bar) widths.push_back(0);
                ++widths.back();
            }
            ASSERT_EQ(widths.size(), 8U);
            // Each pattern is 4 bars and 4 spaces, and clusters 0, 1 and 2 give the values 0, 3
            // and 6.
            ASSERT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, cluster * 3);
            seen.insert(p);
        }
    }
    // No pattern repeats across the three clusters.
    EXPECT_EQ(seen.size(), 3U * 929U);
    // An out-of-range cluster or value yields 0.
    EXPECT_EQ(symbolPattern(3, 0), 0U);
    EXPECT_EQ(symbolPattern(0, 929), 0U);
}

// The 17-module element number `index` of symbol row `row`, read from the image.
uint32_t element(const pdfBarcode& img, int row, int index) {
    // Each symbol row is two pixels high, so its second pixel line is sampled.
    uint32_t v = 0;
    for (int x = index * 17; x < index * 17 + 17; ++x)
        v = (v << 1) | (img.at(x, 2 * row + 1) == kBlack ? 1U : 0U);
    return v;
}

TEST(EncodeWithColor, WorkedExamplePDF417) {
    auto r = EncodeWithColor("PDF417", 2);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const pdfBarcode& img = *r;
    EXPECT_EQ(img.content(), "PDF417");
    // 103 modules = start, left indicator, two data columns and right indicator at 17 each, plus
    // the 18-module stop pattern.
    EXPECT_EQ(img.width, 103);
    EXPECT_EQ(img.rows(), 7);
    EXPECT_EQ(img.bounds().width(), 103);
    EXPECT_EQ(img.bounds().height(), 14);
    EXPECT_EQ(img.metadata().kind, "PDF417");
    EXPECT_EQ(img.metadata().dimensions, 2);
    EXPECT_EQ(img.colorModel(), ColorModel::Gray16);

    // The same codewords as the encodeData example: descriptor, data, pad, then 8 error codewords.
    const Codewords cw = {6, 453, 178, 121, 239, 900, 466, 823, 655, 326, 814, 259, 528, 611};
    // Expected left and right row indicator codeword values for the 7 rows, taken as given.
    const int left[] = {2, 6, 1, 32, 36, 31, 62};
    const int right[] = {1, 2, 6, 31, 32, 36, 61};
    for (int row = 0; row < 7; ++row) {
        // Rows cycle through clusters 0, 1 and 2.
        const int cluster = row % 3;
        EXPECT_EQ(element(img, row, 0), kStartPattern);
        EXPECT_EQ(element(img, row, 1), symbolPattern(cluster, left[row])) << "row " << row;
        // With two data columns, row r holds codewords 2r and 2r + 1.
        EXPECT_EQ(element(img, row, 2), symbolPattern(cluster, cw[2 * row]));
        EXPECT_EQ(element(img, row, 3), symbolPattern(cluster, cw[2 * row + 1]));
        EXPECT_EQ(element(img, row, 4), symbolPattern(cluster, right[row])) << "row " << row;
        // Both pixel lines of a row are the same; the stop pattern's last module is a bar.
        for (int x = 0; x < 103; ++x) ASSERT_EQ(img.at(x, 2 * row), img.at(x, 2 * row + 1));
        EXPECT_EQ(img.at(102, 2 * row), kBlack);
    }
    // Pixels outside the symbol read as white.
    EXPECT_EQ(img.at(103, 0), kWhite);
    EXPECT_EQ(img.at(0, 14), kWhite);
}

TEST(EncodeWithColor, ColoursAndSize) {
    // The last colour argument is used for bars and the one before it for spaces, as the start
    // pattern's first bar and its space show below.
    auto r = EncodeWithColor(std::string(30, 'X'), 3, ColorModel::Gray16, Gray16{40000}, Gray16{100});
    ASSERT_TRUE(r.ok());
    // 15 data codewords + 1 + 16 = 32: 2 columns x 16 rows (ratio 103 / 32).
    EXPECT_EQ(r->bounds().width(), 103);
    EXPECT_EQ(r->bounds().height(), 32);
    EXPECT_EQ(r->at(0, 0), Gray16{100});  // start pattern: 8 bars, then a space
    EXPECT_EQ(r->at(8, 0), Gray16{40000});
}

TEST(EncodeWithColor, Errors) {
    struct Case {
        std::string text;
        int level;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"abc", 9, "Invalid security level 9"},
        {"abc", 255, "Invalid security level 255"},
        {"abc", -1, "Invalid security level -1"},
        // 870 data codewords at level 5 do not fit (1740 text characters, 2 per codeword).
        {std::string(1740, 'A'), 5, "Unable to fit data in barcode"},
        {std::string(1000, 'A'), 8, "Unable to fit data in barcode"},
        {std::string(3000, '7'), 0, "Unable to fit data in barcode"},
        {std::string(1 << 20, '\x01'), 0, "Unable to fit data in barcode"},
    };
    for (const auto& c : cases) {
        auto r = EncodeWithColor(c.text, c.level);
        ASSERT_FALSE(r.ok()) << c.want;
        EXPECT_EQ(r.error().message, c.want);
    }
    // Short data still fits at level 8.
    auto level8 = EncodeWithColor("0123456789ABCDEFGHIJ", 8);
    ASSERT_TRUE(level8.ok());
    // 18 data columns plus start, both indicators at 17 each and the 18-module stop give 17 x 18 +
    // 69.
    EXPECT_EQ(level8->width, 17 * 18 + 69);
}

TEST(EncodeWithColor, LongestInputsThatFitAreBelowTheLengthBound) {
    // Numeric compaction packs the most bytes into a codeword. Find the longest
    // digit string that fits the largest symbol; texts longer than the encoder's
    // bound (2700 bytes) must not fit without it either.
    size_t longest = 0;
    // The scan keeps the last digit count whose codewords still fit the symbol at level 0.
    for (size_t n = 2400; n <= 2700; ++n) {
        auto data = highlevelEncode(std::string(n, '9'));
        ASSERT_TRUE(data.ok());
        // Level 0 has 2 error codewords, which is the value passed here.
        if (calcDimensions(static_cast<int>(data->size()), 2).columns != 0) longest = n;
    }
    EXPECT_GT(longest, 2400U);
    EXPECT_LT(longest, 2700U);
    EXPECT_TRUE(EncodeWithColor(std::string(longest, '9'), 0).ok());
    EXPECT_FALSE(EncodeWithColor(std::string(longest + 1, '9'), 0).ok());
    auto at2701 = highlevelEncode(std::string(2701, '0'));
    // 2701 digits already need more codewords than any symbol holds.
    EXPECT_EQ(calcDimensions(static_cast<int>(at2701->size()), 2), (Dimensions{0, 0}));
}

}  // namespace
}  // namespace pdf417
