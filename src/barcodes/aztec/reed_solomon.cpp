/*
 * Computes Reed-Solomon check words over five Galois fields that are built at compile time. Each
 * GaloisField fills its exp and log tables in a constexpr constructor and records whether alpha
 * reaches every nonzero element, which a static_assert requires. reedSolomonCheckWords picks the
 * field by word size, and checkWords builds the generator and divides the shifted data by it. The
 * tables are constants, so calls share no mutable state.
 */
#include "barcodes/aztec/reed_solomon.hpp"

#include <array>
#include <cassert>
#include <cstddef>

namespace barcodes::aztec::detail {
namespace {

// GF(2^Bits) built from a primitive polynomial, alpha = 2.
template <int Bits, int Poly>
struct GaloisField {
    static constexpr int kSize = 1 << Bits;
    // log values run from 0 to kSize - 2, so log[a] + log[b] stays below 2 * kSize - 3 and indexes
    // the doubled table directly.
    std::array<int, 2 * kSize> exp{};  // doubled so that products need no modulo
    std::array<int, kSize> log{};
    bool primitive = true;

    constexpr GaloisField() {
        int x = 1;
        for (int i = 0; i < kSize - 1; ++i) {
            // A return to 1 before kSize - 1 steps means alpha's order is too short, and later log
            // entries would be overwritten.
            if (x == 1 && i > 0) primitive = false;  // alpha's order is below 2^Bits - 1
            exp[i] = x;
            log[x] = i;
            x <<= 1;
            // Multiplying by alpha shifts left; each Poly here includes bit Bits, so when that bit
            // appears the XOR clears it and reduces x.
            if (x & kSize) x ^= Poly;
        }
        // After kSize - 1 multiplications a primitive alpha is back at 1.
        if (x != 1) primitive = false;
        for (int i = kSize - 1; i < 2 * kSize; ++i) exp[i] = exp[i - (kSize - 1)];
    }
    // log[0] is never set, so a zero operand is handled before the table lookup.
    constexpr int mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
};

constexpr GaloisField<4, 0x13> kGf16;
constexpr GaloisField<6, 0x43> kGf64;
constexpr GaloisField<8, 0x12d> kGf256;
constexpr GaloisField<10, 0x409> kGf1024;
constexpr GaloisField<12, 0x1069> kGf4096;
static_assert(kGf16.primitive && kGf64.primitive && kGf256.primitive && kGf1024.primitive &&
              kGf4096.primitive);
static_assert(kGf16.exp[4] == 3 && kGf16.mul(9, 9) == 13);  // x^4 = x + 1; (x^3+1)^2 = x^6+1

template <class Field>
std::vector<int> checkWords(const Field& gf, const std::vector<int>& data, int count) {
    // Generator (x - a^1)...(x - a^count), highest coefficient first, monic.
    std::vector<int> gen{1};
    // Each round multiplies gen by (x + root), since minus equals plus here: gen[i] moves to
    // next[i] as the x term and gen[i] * root goes to next[i + 1]; for example count 1 gives {1,
    // 2}.
    for (int r = 1; r <= count; ++r) {
        const int root = gf.exp[r];
        std::vector<int> next(gen.size() + 1, 0);
        for (std::size_t i = 0; i < gen.size(); ++i) {
            next[i] ^= gen[i];
            next[i + 1] ^= gf.mul(gen[i], root);
        }
        gen.swap(next);
    }
    // Remainder of data(x) * x^count divided by gen(x).
    std::vector<int> rem(static_cast<std::size_t>(count), 0);
    // The remainder works like a shift register, highest word first: the data word XOR the leading
    // remainder word is the factor, the register shifts, and factor times gen[1..count] is added;
    // gen[0] is 1 and only cancels the leading word.
    for (int d : data) {
        assert(d >= 0 && d < Field::kSize);
        // With count 0, rem is empty, no word is touched, and the result is empty.
        const int factor = d ^ (count > 0 ? rem[0] : 0);
        for (int i = 0; i + 1 < count; ++i) rem[i] = rem[i + 1];
        if (count > 0) rem[count - 1] = 0;
        if (factor != 0)
            for (int i = 0; i < count; ++i) rem[i] ^= gf.mul(factor, gen[i + 1]);
    }
    return rem;
}

}  // namespace

std::vector<int> reedSolomonCheckWords(const std::vector<int>& data, int count, int wordSize) {
    switch (wordSize) {
        case 4:
            return checkWords(kGf16, data, count);
        case 6:
            return checkWords(kGf64, data, count);
        case 8:
            return checkWords(kGf256, data, count);
        case 10:
            return checkWords(kGf1024, data, count);
        default:
            // Every word size other than 4, 6, 8 or 10 lands here and uses the 12-bit field.
            assert(wordSize == 12);
            return checkWords(kGf4096, data, count);
    }
}

}  // namespace barcodes::aztec::detail
