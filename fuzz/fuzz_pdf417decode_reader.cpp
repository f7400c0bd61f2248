// Feeds damaged symbol pictures to the PDF417 reader. The first byte picks a
// symbol of our encoder (text and security level) or, with its top bit set,
// takes the remaining bytes as a raw grey image (second byte: width). For a
// symbol, every further 4 bytes paint one small dark or light patch over
// the picture, so detection, row indicators, voting and error correction
// all see nearly valid input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf417/pdf417.hpp"
#include "pdf417decode/pdf417decode.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void read(const std::vector<uint8_t>& pixels, int width, int height) {
    const pdf417decode::luminanceView view{pixels.data(), width, height, width};
    auto r = pdf417decode::Reader{}.DecodeMultiple(view);
    if (r.ok()) {
        check(!r->empty());
        for (const auto& one : *r) check(one.orientation % 90 == 0 && one.orientation < 360);
    } else {
        check(r.error().kind == pdf417decode::errorKind::notFound);
    }
}

const char* const kTexts[] = {"PDF417", "0123456789012345678901234567890", "M1DOE/JOHN EABC123 LHRJFKBA",
                              "Stra\u00dfe \u20ac"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if (data[0] & 0x80) {
        const int width = data[1] + 1;
        const size_t count = size - 2;
        const int height = static_cast<int>(count / static_cast<size_t>(width));
        if (height < 1) return 0;
        std::vector<uint8_t> pixels(data + 2,
                                    data + 2 + static_cast<size_t>(width) * static_cast<size_t>(height));
        read(pixels, width, height);
        return 0;
    }
    const int level = data[0] % 9;
    const char* text = kTexts[(data[0] / 9) % 4];
    auto symbol = pdf417::EncodeWithColor(text, level);
    if (!symbol.ok()) return 0;
    const int scale = 2 + data[1] % 3;
    const int rowHeight = 3;
    const int margin = 8;
    const int width = symbol->width * scale + 2 * margin;
    const int height = symbol->rows() * rowHeight * scale + 2 * margin;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
    for (int r = 0; r < symbol->rows(); ++r) {
        for (int m = 0; m < symbol->width; ++m) {
            if (!symbol->code[static_cast<size_t>(r) * static_cast<size_t>(symbol->width) +
                              static_cast<size_t>(m)]) {
                continue;
            }
            for (int dy = 0; dy < rowHeight * scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    pixels[static_cast<size_t>(margin + r * rowHeight * scale + dy) *
                               static_cast<size_t>(width) +
                           static_cast<size_t>(margin + m * scale + dx)] = 0;
                }
            }
        }
    }
    for (size_t i = 2; i + 4 <= size; i += 4) {
        const int x = data[i] * width / 256;
        const int y = data[i + 1] * height / 256;
        const int w = 1 + (data[i + 2] & 7);
        const int h = 1 + (data[i + 2] >> 3 & 31);
        const uint8_t value = data[i + 3];
        for (int yy = y; yy < y + h && yy < height; ++yy) {
            for (int xx = x; xx < x + w && xx < width; ++xx) {
                pixels[static_cast<size_t>(yy) * static_cast<size_t>(width) + static_cast<size_t>(xx)] =
                    value;
            }
        }
    }
    read(pixels, width, height);
    return 0;
}
