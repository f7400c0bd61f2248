#include "barcodes/aztec/aztec_encoder.hpp"

#include <cstdint>

#include "barcodes/aztec/bit_stream.hpp"
#include "barcodes/aztec/layout.hpp"
#include "barcodes/aztec/reed_solomon.hpp"
#include "barcodes/aztec/symbol_plan.hpp"

namespace barcodes::aztec {
namespace {

using detail::BitStream;
using detail::SymbolPlan;

// Compact: 2 bits layers-1 and 6 bits data words-1; full-range: 5 and 11 bits. Both in 4-bit
// words followed by their check words over GF(16).
BitStream modeMessage(const SymbolPlan& plan) {
    const auto count = static_cast<uint32_t>(plan.dataWords.size());
    const auto layers = static_cast<uint32_t>(plan.layers);
    const uint32_t value = plan.compact ? (layers - 1) << 6 | (count - 1) : (layers - 1) << 11 | (count - 1);
    const int dataWords = plan.compact ? 2 : 4;
    std::vector<int> words;
    for (int i = dataWords - 1; i >= 0; --i) words.push_back(static_cast<int>(value >> (4 * i)) & 0xF);
    const std::vector<int> check = detail::reedSolomonCheckWords(words, plan.compact ? 5 : 6, 4);
    BitStream out;
    for (int w : words) out.append(static_cast<uint32_t>(w), 4);
    for (int w : check) out.append(static_cast<uint32_t>(w), 4);
    return out;
}

}  // namespace

base::Result<Matrix> encodeAztecSymbol(std::string_view bytes, int minEccPercent) {
    auto planned = detail::planSymbol(bytes, minEccPercent);
    if (!planned) return base::fail(std::move(planned).error());
    const SymbolPlan& plan = *planned;

    const int capacity = detail::layerCapacity(plan.compact, plan.layers);
    const int totalWords = capacity / plan.wordSize;
    const std::vector<int> check = detail::reedSolomonCheckWords(
        plan.dataWords, totalWords - static_cast<int>(plan.dataWords.size()), plan.wordSize);

    // The bits left over by whole words come first, as 0s; then data and check words.
    BitStream layerBits;
    layerBits.append(0, capacity % plan.wordSize);
    for (int w : plan.dataWords) layerBits.append(static_cast<uint32_t>(w), plan.wordSize);
    for (int w : check) layerBits.append(static_cast<uint32_t>(w), plan.wordSize);

    return detail::drawSymbol(plan.compact, plan.layers, modeMessage(plan), layerBits);
}

}  // namespace barcodes::aztec
