/*
 * Tests correctErrors and its parts over the integers mod 929. A reference encoder appends k check
 * codewords so that the list vanishes at 3^1 to 3^k, read as a polynomial with the first codeword
 * of highest degree. syndromesZero checks that property. The tests alter codewords with corrupt
 * and expect correctErrors to repair the list in place and return how many codewords it changed.
 * It must instead fail with errorKind::checksum beyond k / 2 errors, on lists over 929 codewords,
 * or on values outside 0 to 928.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"

namespace pdf417decode {
namespace {

constexpr int kP = 929;

// Repeated multiplication; r * base stays below 929 * 929, which fits in an int.
int powMod(int base, int exponent) {
    int r = 1;
    for (int i = 0; i < exponent; i++) r = r * base % kP;
    return r;
}

// Appends k check codewords so that the codeword polynomial (last codeword
// of degree 0) vanishes at 3^1 .. 3^k: the negated remainder of
// data * x^k divided by the generator (x - 3)(x - 3^2)...(x - 3^k).
std::vector<int> encode(const std::vector<int>& data, int k) {
    // Each step multiplies g by (x - root): next[j] takes g[j] for the x term, and next[j + 1]
    // adds -root * g[j]. For k = 1 this gives {1, 926}, that is x - 3.
    std::vector<int> g = {1};  // highest degree first
    for (int i = 1; i <= k; i++) {
        int root = powMod(3, i);
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); j++) {
            next[j] = (next[j] + g[j]) % kP;
            next[j + 1] = (next[j + 1] + (kP - root) * g[j]) % kP;
        }
        g = next;
    }
    // Long division by the monic g over the data followed by k zeros. At each data position, the
    // current leading value times g is subtracted, which zeroes that position. The last k entries
    // are left as the remainder.
    std::vector<int> rem(data);
    rem.resize(data.size() + static_cast<size_t>(k), 0);
    for (size_t i = 0; i < data.size(); i++) {
        int factor = rem[i];
        if (factor == 0) continue;
        // Adding kP * kP keeps the sum non-negative, since factor * g[j] is at most 928 * 928.
        for (size_t j = 0; j < g.size(); j++) rem[i + j] = (rem[i + j] + kP * kP - factor * g[j]) % kP;
    }
    std::vector<int> out(data);
    // The check codewords are the negated remainder; (kP - r) % kP keeps 0 as 0.
    for (size_t i = data.size(); i < rem.size(); i++) out.push_back((kP - rem[i]) % kP);
    return out;
}

// Horner evaluation of the whole list at each 3^i; all k results must be 0.
bool syndromesZero(const std::vector<int>& cw, int k) {
    for (int i = 1; i <= k; i++) {
        long long r = 0;
        int x = powMod(3, i);
        for (int v : cw) r = (r * x + v) % kP;
        if (r != 0) return false;
    }
    return true;
}

std::vector<int> randomData(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> value(0, 928);
    std::vector<int> d(n);
    for (auto& v : d) v = value(rng);
    // The first value is set to the length, as a descriptor would be.
    d[0] = static_cast<int>(n);
    return d;
}

// Changes `count` distinct positions; with erase the value becomes 0 (what an
// unread cell holds), otherwise a different random value.
std::vector<int> corrupt(std::vector<int> cw, int count, bool erase, std::mt19937& rng) {
    // cw must not be empty. count must not exceed the positions that can be chosen (only non-zero
    // ones when erasing), or the loop never ends.
    std::uniform_int_distribution<size_t> pos(0, cw.size() - 1);
    std::uniform_int_distribution<int> delta(1, 928);
    std::set<size_t> chosen;
    while (static_cast<int>(chosen.size()) < count) {
        size_t p = pos(rng);
        // Erasing a codeword that is already 0 would change nothing, so such positions are
        // skipped.
        if (erase && cw[p] == 0) continue;
        chosen.insert(p);
    }
    // A delta from 1 to 928 guarantees the new value differs mod 929. correctErrors is not told
    // which positions were erased, so it treats both kinds as plain errors.
    for (size_t p : chosen) cw[p] = erase ? 0 : (cw[p] + delta(rng)) % kP;
    return cw;
}

// With no error, correctErrors must report 0 and leave the list unchanged. 30 + 512 = 542
// codewords stays within the 929 limit.
TEST(ErrorCorrection, ReferenceEncoderProducesCodewords) {
    std::mt19937 rng(1);
    for (int k : {2, 8, 64, 512}) {
        auto cw = encode(randomData(rng, 30), k);
        EXPECT_TRUE(syndromesZero(cw, k)) << k;
        auto copy = cw;
        auto r = correctErrors(copy, k);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, 0);
        EXPECT_EQ(copy, cw);
    }
}

// k = 8 corrects up to 4 errors. 20 data and 8 check codewords give positions 0 to 27, and adding
// 100 changes each chosen one.
TEST(ErrorCorrection, FixedErrorsAtLevelTwo) {
    const int k = 8;
    std::mt19937 rng(2);
    const auto good = encode(randomData(rng, 20), k);
    struct Case {
        std::vector<size_t> positions;
    };
    const Case cases[] = {
        {{0}},         {{27}},         {{5, 6}},         {{0, 27}},
        {{1, 10, 21}}, {{3, 4, 5, 6}}, {{0, 9, 20, 27}}, {{22, 23, 24, 25}},
    };
    for (const auto& c : cases) {
        auto cw = good;
        for (size_t p : c.positions) cw[p] = (cw[p] + 100) % kP;
        auto r = correctErrors(cw, k);
        ASSERT_TRUE(r.ok()) << c.positions.size();
        EXPECT_EQ(*r, static_cast<int>(c.positions.size()));
        EXPECT_EQ(cw, good);
        EXPECT_TRUE(syndromesZero(cw, k));
    }
}

TEST(ErrorCorrection, RandomErrorsAndErasuresUpToCapacity) {
    std::mt19937 rng(3);
    for (int level = 0; level <= 6; level++) {
        // k = 2 << level gives 2, 4, ..., 128 check codewords, and t from 1 to k / 2 stays within
        // capacity.
        const int k = 2 << level;
        for (int trial = 0; trial < 12; trial++) {
            const auto good = encode(randomData(rng, 10 + static_cast<size_t>(trial) * 7), k);
            for (bool erase : {false, true}) {
                int t = std::uniform_int_distribution<int>(1, k / 2)(rng);
                auto cw = corrupt(good, t, erase, rng);
                auto r = correctErrors(cw, k);
                ASSERT_TRUE(r.ok()) << "level " << level << " errors " << t;
                EXPECT_EQ(*r, t);
                EXPECT_EQ(cw, good);
            }
        }
    }
}

TEST(ErrorCorrection, BeyondCapacityFails) {
    std::mt19937 rng(4);
    const int k = 8;
    int failures = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; trial++) {
        const auto good = encode(randomData(rng, 25), k);
        // Injects 5, 6 or 7 errors, all above the 4 that k = 8 can correct.
        auto cw = corrupt(good, k / 2 + 1 + trial % 3, false, rng);
        auto r = correctErrors(cw, k);
        if (!r.ok()) {
            EXPECT_EQ(r.error().kind, errorKind::checksum);
            failures++;
        } else {
            // A miscorrection lands on another valid codeword list, never the original.
            EXPECT_NE(cw, good);
            EXPECT_TRUE(syndromesZero(cw, k));
        }
    }
    // At least 181 of the 200 trials must be refused.
    EXPECT_GT(failures, trials * 9 / 10);
}

TEST(ErrorCorrection, LengthLimit) {
    std::vector<int> tooLong(930, 0);
    auto r = correctErrors(tooLong, 8);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, errorKind::checksum);

    // 929 codewords is the longest list accepted. An all-zero list has zero syndromes and needs no
    // correction.
    std::vector<int> longest(929, 0);
    auto ok = correctErrors(longest, 8);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 0);
}

TEST(ErrorCorrection, OutOfRangeCodewordsAreRefused) {
    for (int bad : {-1, 929, 100000}) {
        std::vector<int> cw = {3, 1, bad, 4};
        auto r = correctErrors(cw, 2);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, errorKind::checksum);
    }
}

// Coefficients are highest degree first, so {-3, 1} is 1 - 3x with root 3^-1. findErrorLocations
// returns values whose logs are the error degrees, here 1 and 5. They are sorted so the check does
// not depend on their order.
TEST(ErrorCorrection, EuclideanAndChienPieces) {
    const modulusGF& f = pdf417GF();
    // A locator with roots 3^-1 and 3^-5 locates errors at degrees 1 and 5.
    modulusPoly locator = newModulusPoly(f, {1})
                              .multiply(newModulusPoly(f, {f.subtract(0, 3), 1}))
                              .multiply(newModulusPoly(f, {f.subtract(0, f.exp(5)), 1}));
    auto loc = findErrorLocations(locator);
    ASSERT_TRUE(loc.ok());
    std::vector<int> logs;
    for (int l : *loc) logs.push_back(f.log(l));
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<int>{1, 5}));

    // x^2 - 3 has no roots: 3 generates the field, so it is no square.
    auto none = findErrorLocations(newModulusPoly(f, {1, 0, f.subtract(0, 3)}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, errorKind::checksum);

    // A zero second polynomial makes the Euclidean step fail with a checksum error.
    auto zeroRemainder = runEuclideanAlgorithm(f.buildMonomial(1, 1), f.zero, 1);
    ASSERT_FALSE(zeroRemainder.ok());
    EXPECT_EQ(zeroRemainder.error().kind, errorKind::checksum);

    // No error locations give no magnitudes.
    EXPECT_TRUE(findErrorMagnitudes(f.one, f.one, {}).empty());
}

}  // namespace
}  // namespace pdf417decode
