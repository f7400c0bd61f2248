/*
 * Turns a message into a SymbolPlan. The byte overload rejects input that no symbol could hold and
 * encodes the rest to a bit stream. The bit-stream overload tries sizes from compact 1 layer
 * upward. At each size it stuffs the bits into words of that size's word length and keeps the
 * result while the length stays the same. The first size whose capacity holds the stuffed words
 * plus the check-bit budget wins.
 */
#include "barcodes/aztec/symbol_plan.hpp"

#include <algorithm>
#include <cstdint>

#include "barcodes/aztec/high_level.hpp"
#include "barcodes/aztec/layout.hpp"

namespace barcodes::aztec::detail {
namespace {

constexpr int kMaxCompactLayers = 4;
constexpr int kMaxFullLayers = 32;
constexpr int kMaxCompactDataWords = 64;  // the compact mode message counts them in 6 bits
constexpr int kMinEccExtraBits = 11;
constexpr const char* kTooLarge = "Data too large for an Aztec code";

}  // namespace

std::vector<int> stuffBits(const std::vector<uint8_t>& bits, int size) {
    std::vector<int> words;
    const int n = static_cast<int>(bits.size());
    // For size 6, upper is 62 (111110), which clears the last bit.
    const int upper = (1 << size) - 2;  // mask of the first size-1 bits
    for (int i = 0; i < n;) {
        int word = 0;
        for (int j = 0; j < size; ++j)
            word = (word << 1) | (i + j >= n || bits[static_cast<size_t>(i + j)] ? 1 : 0);
        // Example for size 6: bits 111111 give word 63, so 62 is stored, i advances by 5 and the
        // sixth 1 starts the next word.
        if ((word & upper) == upper) {
            words.push_back(word & upper);
            i += size - 1;
        } else if ((word & upper) == 0) {
            words.push_back(word | 1);
            i += size - 1;
        } else {
            words.push_back(word);
            i += size;
        }
    }
    return words;
}

base::Result<SymbolPlan> planSymbol(std::string_view bytes, int minEccPercent) {
    // Nothing encodes in fewer than 2.5 bits per character (a punctuation pair in 5 bits).
    const int largest = layerCapacity(false, kMaxFullLayers);
    // 19968 * 2 / 5 is 7987 bytes; larger input is rejected before any encoding work.
    if (bytes.size() > static_cast<size_t>(largest) * 2 / 5) return base::fail(kTooLarge);

    return planSymbol(encodeHighLevel(bytes), minEccPercent);
}

base::Result<SymbolPlan> planSymbol(const BitStream& bits, int minEccPercent) {
    // Example: 100 bits at 23 % give 100 * 23 / 100 + 11 = 34 check bits. A negative percent
    // counts as 0, and 64-bit math keeps the product from overflowing.
    const int64_t eccBits =
        static_cast<int64_t>(bits.size()) * std::max(minEccPercent, 0) / 100 + kMinEccExtraBits;
    const int64_t total = bits.size() + eccBits;

    std::vector<int> words;
    int stuffedSize = 0;
    for (const bool compact : {true, false}) {
        for (int layers = 1; layers <= (compact ? kMaxCompactLayers : kMaxFullLayers); ++layers) {
            const int capacity = layerCapacity(compact, layers);
            // Stuffing never shortens the stream, so a size that cannot hold the raw bits is
            // skipped without stuffing.
            if (total > capacity) continue;
            const int size = wordSizeFor(layers);
            // Restuffing happens only when the word size changes: at layers 3, 9 and 23, and when
            // moving from compact 4 layers (8 bits) to full-range 1 layer (6 bits).
            if (size != stuffedSize) {
                words = stuffBits(bits.bits, size);
                stuffedSize = size;
            }
            if (compact && static_cast<int>(words.size()) > kMaxCompactDataWords) continue;
            const int64_t stuffedBits = static_cast<int64_t>(words.size()) * size;
            // Only whole words fit. Compact 1 layer has 104 bits, which gives 102 usable bits with
            // 6-bit words.
            if (stuffedBits + eccBits > capacity - capacity % size) continue;
            // An empty message still needs one data word; it is all padding.
            if (words.empty()) words.push_back((1 << size) - 2);
            return SymbolPlan{compact, layers, size, std::move(words)};
        }
    }
    return base::fail(kTooLarge);
}

}  // namespace barcodes::aztec::detail
