// Reed-Solomon error correction over GF(929).

#include <array>

#include "pdf417/pdf417.hpp"

namespace pdf417::securitylevel {
namespace {

constexpr int kPrime = 929;
constexpr int kMaxLevel = 8;

// Coefficients a0..a(k-1) of (x - 3)(x - 3^2)...(x - 3^k) = x^k + a(k-1) x^(k-1) + ... + a0,
// k = 2^(level+1), for every level.
std::array<std::vector<int>, kMaxLevel + 1> buildCoefficients() {
    std::array<std::vector<int>, kMaxLevel + 1> tables;
    for (int level = 0; level <= kMaxLevel; ++level) {
        const int k = 2 << level;
        // poly[i] is the coefficient of x^i; start with the constant 1.
        std::vector<int> poly{1};
        int root = 1;
        for (int i = 1; i <= k; ++i) {
            root = root * 3 % kPrime;
            // Multiply by (x - root).
            std::vector<int> next(poly.size() + 1, 0);
            for (size_t j = 0; j < poly.size(); ++j) {
                next[j + 1] = (next[j + 1] + poly[j]) % kPrime;
                next[j] = (next[j] + kPrime - poly[j] * root % kPrime) % kPrime;
            }
            poly = std::move(next);
        }
        poly.pop_back();  // the leading 1
        tables[level] = std::move(poly);
    }
    return tables;
}

}  // namespace

const std::vector<int>& Coefficients(int level) {
    static const std::vector<int> kNone;
    // Built on first use, by the first code generated: a process that only
    // reads codes never needs them.
    static const std::array<std::vector<int>, kMaxLevel + 1> kCoefficients = buildCoefficients();
    if (level < 0 || level > kMaxLevel) return kNone;
    return kCoefficients[static_cast<size_t>(level)];
}

Codewords Compute(int level, const Codewords& codewords) {
    const std::vector<int>& a = Coefficients(level);
    const size_t e = a.size();
    if (e == 0) return {};
    std::vector<int> c(e, 0);
    for (int d : codewords) {
        const int t = (d + c[e - 1]) % kPrime;
        for (size_t j = e - 1; j >= 1; --j) c[j] = (c[j - 1] + kPrime - (t * a[j]) % kPrime) % kPrime;
        c[0] = (kPrime - (t * a[0]) % kPrime) % kPrime;
    }
    Codewords out;
    out.reserve(e);
    for (size_t j = e; j-- > 0;) out.push_back(c[j] != 0 ? kPrime - c[j] : 0);
    return out;
}

}  // namespace pdf417::securitylevel
