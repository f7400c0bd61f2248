// Interleaved 2 of 5 without check digit and without a length limit.
//
// Narrow elements are one module, wide elements three (the widest ratio the
// symbology allows, readable also at small module sizes).
#include <array>
#include <vector>

#include "barcodes/encode.hpp"

namespace barcodes::detail {
namespace {

// Five elements per digit, first element first; true is wide.
constexpr std::array<std::array<bool, 5>, 10> kDigits{{
    {false, false, true, true, false},  // 0
    {true, false, false, false, true},  // 1
    {false, true, false, false, true},  // 2
    {true, true, false, false, false},  // 3
    {false, false, true, false, true},  // 4
    {true, false, true, false, false},  // 5
    {false, true, true, false, false},  // 6
    {false, false, false, true, true},  // 7
    {true, false, false, true, false},  // 8
    {false, true, false, true, false},  // 9
}};

constexpr int kNarrow = 1;
constexpr int kWide = 3;

}  // namespace

base::Result<Image> encodeITF(std::string_view digits) {
    if (digits.empty()) return base::fail("Interleaved 2 of 5 needs at least two digits");
    for (char c : digits) {
        if (c < '0' || c > '9') return base::fail("Interleaved 2 of 5 encodes digits only");
    }
    if (digits.size() % 2 != 0) return base::fail("Interleaved 2 of 5 needs an even number of digits");

    std::vector<bool> modules;
    modules.reserve(digits.size() * 9 + 12);
    auto put = [&modules](bool bar, bool wide) {
        modules.insert(modules.end(), wide ? kWide : kNarrow, bar);
    };
    // Start: narrow bar, narrow space, narrow bar, narrow space.
    put(true, false), put(false, false), put(true, false), put(false, false);
    for (size_t i = 0; i < digits.size(); i += 2) {
        // The first digit of a pair is drawn in the bars, the second in the spaces.
        const auto& bars = kDigits[digits[i] - '0'];
        const auto& spaces = kDigits[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            put(true, bars[k]);
            put(false, spaces[k]);
        }
    }
    // Stop: wide bar, narrow space, narrow bar.
    put(true, true), put(false, false), put(true, false);

    Image img(static_cast<int>(modules.size()), 1, std::string(digits), {std::string(kKindITF), 1});
    for (size_t x = 0; x < modules.size(); ++x) img.set(static_cast<int>(x), 0, modules[x]);
    return img;
}

}  // namespace barcodes::detail
