// Helpers that build codeword lists for the tests, written independently of
// the decoder.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace pdf417decode::testing {

// Prepends the length descriptor.
inline std::vector<int> symbol(std::vector<int> data) {
    data.insert(data.begin(), static_cast<int>(data.size()) + 1);
    return data;
}

inline std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Text compaction values paired into codewords; an odd count is padded with
// a trailing shift to Punctuation, which shows nothing.
inline std::vector<int> text(std::vector<int> values) {
    if (values.size() % 2 != 0) values.push_back(29);
    std::vector<int> out;
    for (size_t i = 0; i < values.size(); i += 2) out.push_back(values[i] * 30 + values[i + 1]);
    return out;
}

// A byte compaction segment: 924 when the length is a multiple of 6, else
// 901; 6-byte groups as 5 base-900 codewords, the rest one codeword per byte.
inline std::vector<int> bytes(const std::string& b) {
    std::vector<int> out = {b.size() % 6 == 0 ? 924 : 901};
    size_t i = 0;
    for (; i + 6 <= b.size(); i += 6) {
        uint64_t v = 0;
        for (size_t j = 0; j < 6; j++) v = (v << 8) | static_cast<unsigned char>(b[i + j]);
        int group[5];
        for (int j = 4; j >= 0; j--) {
            group[j] = static_cast<int>(v % 900);
            v /= 900;
        }
        out.insert(out.end(), group, group + 5);
    }
    for (; i < b.size(); i++) out.push_back(static_cast<unsigned char>(b[i]));
    return out;
}

// Base-900 codewords of the decimal number "1" + digits.
inline std::vector<int> numericGroup(const std::string& digits) {
    boost::multiprecision::cpp_int v("1" + digits);
    std::vector<int> out;
    while (v > 0) {
        out.insert(out.begin(), static_cast<int>(v % 900));
        v /= 900;
    }
    return out;
}

}  // namespace pdf417decode::testing
