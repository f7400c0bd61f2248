// Arithmetic in the prime field GF(929) and polynomials over it, as used by
// PDF417's Reed-Solomon error correction.
#pragma once

#include <vector>

namespace pdf417decode {

class modulusGF;

// A polynomial over a modulusGF, coefficients highest degree first. Always
// normalised: never empty, and the first coefficient is non-zero unless the
// polynomial is 0 (then it is the single coefficient 0). Values: every
// operation returns a new polynomial (or an operand unchanged).
class modulusPoly {
public:
    modulusPoly(const modulusGF& field, std::vector<int> coefficients);

    const modulusGF& field() const { return *field_; }
    const std::vector<int>& coefficients() const { return coefficients_; }
    int degree() const { return static_cast<int>(coefficients_.size()) - 1; }
    bool isZero() const { return coefficients_.front() == 0; }
    // The coefficient of x^degree (0 outside the polynomial).
    int coefficient(int degree) const;

    int evaluateAt(int a) const;
    modulusPoly add(const modulusPoly& other) const;
    modulusPoly subtract(const modulusPoly& other) const;
    modulusPoly multiply(const modulusPoly& other) const;
    modulusPoly negative() const;
    modulusPoly multiplyScalar(int scalar) const;
    modulusPoly multiplyByMonomial(int degree, int coefficient) const;

private:
    const modulusGF* field_;
    std::vector<int> coefficients_;
};

modulusPoly newModulusPoly(const modulusGF& field, std::vector<int> coefficients);

// The field of `modulus` elements with the given generator. Neither copyable
// nor movable: its constant polynomials refer back to it.
class modulusGF {
public:
    modulusGF(int modulus, int generator);
    modulusGF(const modulusGF&) = delete;
    modulusGF& operator=(const modulusGF&) = delete;

    // Operands are field elements (0 to modulus - 1), so one conditional
    // subtraction replaces the remainder.
    int add(int a, int b) const { return reduce(a + b, modulus); }
    int subtract(int a, int b) const { return reduce(modulus + a - b, modulus); }
    int exp(int a) const { return expTable[a]; }
    int log(int a) const { return logTable[a]; }
    int inverse(int a) const { return expTable[modulus - logTable[a] - 1]; }
    int multiply(int a, int b) const {
        if (a == 0 || b == 0) return 0;
        return expTable[reduce(logTable[a] + logTable[b], modulus - 1)];
    }
    modulusPoly buildMonomial(int degree, int coefficient) const;

    const int modulus;
    std::vector<int> expTable;
    std::vector<int> logTable;
    const modulusPoly zero;
    const modulusPoly one;

private:
    static int reduce(int v, int m) { return v >= m ? v - m : v; }
};

inline modulusGF newModulusGF(int modulus, int generator) {
    return modulusGF(modulus, generator);
}

// The PDF417 field: 929 elements, generator 3. Built once, read-only.
const modulusGF& pdf417GF();

}  // namespace pdf417decode
