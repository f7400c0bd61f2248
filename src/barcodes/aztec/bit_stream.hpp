// A growable sequence of bits, most significant bit of each appended value first.
#pragma once

#include <cstdint>
#include <vector>

namespace barcodes::aztec::detail {

struct BitStream {
    std::vector<uint8_t> bits;  // one entry per bit, 0 or 1

    void append(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back(static_cast<uint8_t>((value >> i) & 1U));
    }
    int size() const { return static_cast<int>(bits.size()); }
    // The `count` bits starting at `pos` as an unsigned value.
    uint32_t read(int pos, int count) const {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 1) | bits[static_cast<size_t>(pos + i)];
        return v;
    }
};

}  // namespace barcodes::aztec::detail
