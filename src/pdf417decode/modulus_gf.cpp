/*
 * Builds the prime field GF(929) with generator 3, plus polynomial arithmetic over it. modulusGF
 * holds the exp and log tables for field arithmetic and the constant polynomials zero and one.
 * modulusPoly stores coefficients highest degree first, normalised by its constructor, and each
 * operation returns a new polynomial tied to the same field.
 */
#include "pdf417decode/modulus_gf.hpp"

#include <algorithm>
#include <utility>

namespace pdf417decode {

namespace {

// table[i] = generator^i mod modulus for i from 0 to modulus - 1. For 929 and 3 each product stays
// below 2,787, so int does not overflow.
std::vector<int> powers(int modulus, int generator) {
    std::vector<int> table(static_cast<size_t>(modulus));
    int x = 1;
    for (int i = 0; i < modulus; i++) {
        table[static_cast<size_t>(i)] = x;
        x = (x * generator) % modulus;
    }
    return table;
}

std::vector<int> logarithms(const std::vector<int>& exp, int modulus) {
    std::vector<int> table(static_cast<size_t>(modulus), 0);
    // Only the first modulus - 1 powers are read, so log(1) is 0. log(0) stays 0 because 0 is
    // never a power.
    for (int i = 0; i < modulus - 1; i++) table[static_cast<size_t>(exp[static_cast<size_t>(i)])] = i;
    return table;
}

// Drops leading zeros; an empty or all-zero list becomes the single 0.
std::vector<int> normalised(std::vector<int> c) {
    auto firstNonZero = std::find_if(c.begin(), c.end(), [](int v) { return v != 0; });
    if (firstNonZero == c.end()) return {0};
    c.erase(c.begin(), firstNonZero);
    return c;
}

}  // namespace

const modulusGF& pdf417GF() {
    // A function-local static is built once, on the first call, with thread-safe initialisation.
    static const modulusGF field(929, 3);
    return field;
}

namespace {
// Calling pdf417GF while this file's statics are initialised builds the tables before any decode
// asks for them.
[[maybe_unused]] const modulusGF& builtAtStartup = pdf417GF();
}  // namespace

// logTable reads expTable, so expTable must come before it in the class's declarations, the order
// in which members are built. zero and one keep the address of this field.
modulusGF::modulusGF(int m, int generator)
    : modulus(m),
      expTable(powers(m, generator)),
      logTable(logarithms(expTable, m)),
      zero(*this, {0}),
      one(*this, {1}) {}

modulusPoly modulusGF::buildMonomial(int degree, int coefficient) const {
    if (coefficient == 0) return zero;
    // The coefficient comes first, then degree zeros: (3, 5) gives {5, 0, 0, 0}, that is 5x^3. A
    // negative degree gives a constant.
    std::vector<int> c(static_cast<size_t>(std::max(degree, 0)) + 1, 0);
    c[0] = coefficient;
    return modulusPoly(*this, std::move(c));
}

modulusPoly::modulusPoly(const modulusGF& field, std::vector<int> coefficients)
    : field_(&field), coefficients_(normalised(std::move(coefficients))) {}

modulusPoly newModulusPoly(const modulusGF& field, std::vector<int> coefficients) {
    return modulusPoly(field, std::move(coefficients));
}

int modulusPoly::coefficient(int degree) const {
    int n = static_cast<int>(coefficients_.size());
    if (degree < 0 || degree >= n) return 0;
    // Counts from the end of the list. For {2, 0, 7}, i.e. 2x^2 + 7, coefficient(2) reads index 0
    // and coefficient(5) is 0.
    return coefficients_[static_cast<size_t>(n - 1 - degree)];
}

int modulusPoly::evaluateAt(int a) const {
    if (a == 0) return coefficient(0);
    if (a == 1) {
        int sum = 0;
        for (int c : coefficients_) sum = (sum + c) % field_->modulus;
        return sum;
    }
    int result = 0;
    // Horner's rule from the highest coefficient: {2, 0, 7} at 3 gives (2 * 3 + 0) * 3 + 7 = 25.
    for (int c : coefficients_) result = field_->add(field_->multiply(a, result), c);
    return result;
}

modulusPoly modulusPoly::add(const modulusPoly& other) const {
    if (isZero()) return other;
    if (other.isZero()) return *this;
    const std::vector<int>* smaller = &coefficients_;
    const std::vector<int>* larger = &other.coefficients_;
    if (smaller->size() > larger->size()) std::swap(smaller, larger);
    std::vector<int> sum = *larger;
    // The lists are aligned at their low-degree ends, so the shorter one starts offset places into
    // the longer.
    size_t offset = larger->size() - smaller->size();
    for (size_t i = 0; i < smaller->size(); i++)
        sum[offset + i] = field_->add((*smaller)[i], sum[offset + i]);
    // Normalising drops leading terms that cancel.
    return modulusPoly(*field_, std::move(sum));
}

modulusPoly modulusPoly::subtract(const modulusPoly& other) const {
    if (other.isZero()) return *this;
    return add(other.negative());
}

modulusPoly modulusPoly::negative() const {
    std::vector<int> c(coefficients_.size());
    // (m - c) % m keeps 0 at 0 instead of m.
    for (size_t i = 0; i < c.size(); i++) c[i] = (field_->modulus - coefficients_[i]) % field_->modulus;
    return modulusPoly(*field_, std::move(c));
}

modulusPoly modulusPoly::multiply(const modulusPoly& other) const {
    if (isZero() || other.isZero()) return field_->zero;
    const std::vector<int>& a = coefficients_;
    const std::vector<int>& b = other.coefficients_;
    std::vector<int> product(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); i++) {
        for (size_t j = 0; j < b.size(); j++) {
            product[i + j] = field_->add(product[i + j], field_->multiply(a[i], b[j]));
        }
    }
    return modulusPoly(*field_, std::move(product));
}

modulusPoly modulusPoly::multiplyScalar(int scalar) const {
    if (scalar == 0) return field_->zero;
    if (scalar == 1) return *this;
    std::vector<int> c(coefficients_.size());
    for (size_t i = 0; i < c.size(); i++) c[i] = field_->multiply(coefficients_[i], scalar);
    return modulusPoly(*field_, std::move(c));
}

modulusPoly modulusPoly::multiplyByMonomial(int degree, int coefficient) const {
    if (coefficient == 0) return field_->zero;
    // Appending degree zeros at the low end shifts every power up: {2, 7} times 4x^2 gives {8, 28,
    // 0, 0}.
    std::vector<int> c(coefficients_.size() + static_cast<size_t>(std::max(degree, 0)), 0);
    for (size_t i = 0; i < coefficients_.size(); i++) c[i] = field_->multiply(coefficients_[i], coefficient);
    return modulusPoly(*field_, std::move(c));
}

}  // namespace pdf417decode
