// Reed-Solomon check words over the Galois fields that Aztec Code uses.
#pragma once

#include <vector>

namespace barcodes::aztec::detail {

// The `count` check words for `data` over GF(2^wordSize), generator roots alpha^1..alpha^count.
// wordSize is 4 (mode message), 6, 8, 10 or 12; every data word is below 2^wordSize.
std::vector<int> reedSolomonCheckWords(const std::vector<int>& data, int count, int wordSize);

}  // namespace barcodes::aztec::detail
