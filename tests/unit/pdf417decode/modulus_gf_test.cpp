/*
 * Tests modulusGF, the integers mod 929 generated by powers of 3, and modulusPoly, its polynomials
 * stored highest degree first. Field results are compared with plain modular arithmetic from
 * powMod and evalPlain, which use no tables. Polynomial add, subtract, multiply, negate and
 * scaling are checked by evaluating both sides at several points.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pdf417decode/pdf417decode.hpp"

namespace pdf417decode {
namespace {

int powMod(int base, int exponent) {
    int r = 1;
    for (int i = 0; i < exponent; i++) r = r * base % 929;
    return r;
}

// Plain evaluation, highest coefficient first, without the field's tables.
int evalPlain(const std::vector<int>& c, int x) {
    long long r = 0;
    for (int v : c) r = (r * x + v) % 929;
    return static_cast<int>(r);
}

// 3 generates the field: exp(0..927) matches plain powers, log inverts them, and exp(928) wraps
// back to 1. logTable[0] holds 0 although 0 has no logarithm. 900 + 100 = 1000 - 929 = 71, and 3 -
// 5 = -2 + 929 = 927.
TEST(ModulusGF, TablesAndFieldOperations) {
    const modulusGF& f = pdf417GF();
    EXPECT_EQ(f.modulus, 929);
    EXPECT_EQ(f.exp(0), 1);
    EXPECT_EQ(f.exp(1), 3);
    EXPECT_EQ(f.exp(928), 1);
    EXPECT_EQ(f.logTable[0], 0);
    for (int i = 0; i < 928; i++) {
        ASSERT_EQ(f.exp(i), powMod(3, i));
        ASSERT_EQ(f.log(f.exp(i)), i);
    }
    for (int a = 1; a < 929; a++) {
        ASSERT_EQ(f.multiply(a, f.inverse(a)), 1) << a;
        ASSERT_EQ(f.multiply(a, 7), a * 7 % 929) << a;
    }
    EXPECT_EQ(f.multiply(0, 5), 0);
    EXPECT_EQ(f.multiply(5, 0), 0);
    EXPECT_EQ(f.add(900, 100), 71);
    EXPECT_EQ(f.subtract(3, 5), 927);
    EXPECT_EQ(f.subtract(0, 0), 0);
}

// Leading zeros are dropped, and trailing zeros stay. An empty or all-zero list becomes {0}, of
// degree 0, and isZero holds. coefficient(d) counts degree from the end, so {4, 5, 6} gives 6 at
// 0, 4 at 2, and 0 above the degree. buildMonomial(3, 2) is 2x^3, and a coefficient of 0 gives the
// zero polynomial.
TEST(ModulusPoly, Normalisation) {
    const modulusGF& f = pdf417GF();
    struct Case {
        std::vector<int> in;
        std::vector<int> want;
        int degree;
        bool zero;
    };
    const Case cases[] = {
        {{0, 0, 5, 1}, {5, 1}, 1, false}, {{0, 0, 0}, {0}, 0, true}, {{}, {0}, 0, true}, {{7}, {7}, 0, false},
        {{3, 0, 0}, {3, 0, 0}, 2, false},
    };
    for (const auto& c : cases) {
        modulusPoly p = newModulusPoly(f, c.in);
        EXPECT_EQ(p.coefficients(), c.want);
        EXPECT_EQ(p.degree(), c.degree);
        EXPECT_EQ(p.isZero(), c.zero);
    }
    modulusPoly p = newModulusPoly(f, {4, 5, 6});
    EXPECT_EQ(p.coefficient(0), 6);
    EXPECT_EQ(p.coefficient(2), 4);
    EXPECT_EQ(p.coefficient(3), 0);
    EXPECT_EQ(f.buildMonomial(3, 2).coefficients(), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_TRUE(f.buildMonomial(3, 0).isZero());
}

TEST(ModulusPoly, Evaluation) {
    const modulusGF& f = pdf417GF();
    const std::vector<int> c = {928, 500, 3, 17};
    modulusPoly p = newModulusPoly(f, c);
    EXPECT_EQ(p.evaluateAt(0), 17);
    EXPECT_EQ(p.evaluateAt(1), (928 + 500 + 3 + 17) % 929);
    for (int x : {2, 3, 100, 928}) EXPECT_EQ(p.evaluateAt(x), evalPlain(c, x)) << x;
}

// multiplyByMonomial(2, 11) multiplies by 11x^2, so its value is px * 11 * x * x, reduced after
// each product. px * qx stays below 929 * 929.
TEST(ModulusPoly, ArithmeticAgreesWithEvaluation) {
    const modulusGF& f = pdf417GF();
    const std::vector<std::vector<int>> polys = {{0}, {1}, {5, 0, 928}, {1, 2, 3, 4, 5}, {928, 928}};
    for (const auto& a : polys) {
        for (const auto& b : polys) {
            modulusPoly p = newModulusPoly(f, a);
            modulusPoly q = newModulusPoly(f, b);
            for (int x : {0, 1, 2, 77, 900}) {
                int px = evalPlain(a, x);
                int qx = evalPlain(b, x);
                EXPECT_EQ(p.add(q).evaluateAt(x), (px + qx) % 929);
                EXPECT_EQ(p.subtract(q).evaluateAt(x), (px - qx + 929) % 929);
                EXPECT_EQ(p.multiply(q).evaluateAt(x), px * qx % 929);
                EXPECT_EQ(p.negative().evaluateAt(x), (929 - px) % 929);
                EXPECT_EQ(p.multiplyScalar(11).evaluateAt(x), px * 11 % 929);
                EXPECT_EQ(p.multiplyByMonomial(2, 11).evaluateAt(x), px * 11 % 929 * x % 929 * x % 929);
            }
        }
    }
    modulusPoly p = newModulusPoly(f, {1, 2, 3});
    EXPECT_TRUE(p.subtract(p).isZero());
    EXPECT_TRUE(p.multiplyScalar(0).isZero());
    EXPECT_TRUE(p.multiplyByMonomial(4, 0).isZero());
    // Multiplying by the monomial x^2 appends two zeros.
    EXPECT_EQ(p.multiplyByMonomial(2, 1).coefficients(), (std::vector<int>{1, 2, 3, 0, 0}));
}

}  // namespace
}  // namespace pdf417decode
