// Feeds arbitrary codeword lists through error correction and bit-stream
// decoding. The first byte picks the error-correction level; every further
// pair of bytes is one codeword (mod 929).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeAndCheck(const std::vector<int>& codewords, const std::string& level) {
    auto r = pdf417decode::decodeBitStream(codewords, level);
    if (r.ok()) {
        check(r->ecLevel == level);
    } else {
        check(r.error().kind == pdf417decode::errorKind::format);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int level = data[0] % 10;
    const int numEC = 2 << level;
    const std::string levelText = std::to_string(level);

    std::vector<int> codewords;
    for (size_t i = 1; i + 1 < size; i += 2) codewords.push_back(((data[i] << 8) | data[i + 1]) % 929);

    // The list as it came.
    decodeAndCheck(codewords, levelText);

    // With a usable length descriptor, as the reader repairs it before decoding.
    if (!codewords.empty()) {
        std::vector<int> repaired = codewords;
        int length = static_cast<int>(repaired.size());
        if (repaired[0] == 0 || repaired[0] > length) repaired[0] = length;
        decodeAndCheck(repaired, levelText);
    }

    // After error correction.
    std::vector<int> corrected = codewords;
    auto fixed = pdf417decode::correctErrors(corrected, numEC);
    check(corrected.size() == codewords.size());
    if (fixed.ok()) {
        check(*fixed >= 0);
        decodeAndCheck(corrected, levelText);
    } else {
        check(fixed.error().kind == pdf417decode::errorKind::checksum);
    }
    return 0;
}
