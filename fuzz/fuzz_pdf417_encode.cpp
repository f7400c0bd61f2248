// Encodes arbitrary bytes as PDF417; the first byte picks the security level
// (0..9, where 9 must be refused) and the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf417/pdf417.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Taking the byte modulo 10 yields levels 0 to 9, so level 9 reaches the refusal branch below.
    const int level = data[0] % 10;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    auto codewords = pdf417::highlevelEncode(text);
    check(codewords.ok());
    for (int cw : *codewords) check(cw >= 0 && cw <= 928);

    auto img = pdf417::EncodeWithColor(text, level);
    if (!img.ok()) {
        const std::string& msg = img.error().message;
        if (level > 8) {
            check(msg == "Invalid security level " + std::to_string(level));
        } else {
            check(msg == "Unable to fit data in barcode");
            // Worked example: at level 2 the term 2U << 2 adds 8, so 895 codewords give 895 + 1 +
            // 8 = 904, which is above 900.
            check(codewords->size() + 1 + (2U << level) > 900 || text.size() > 2700);
        }
        return 0;
    }
    check(level <= 8);
    // The width is 69 plus 17 per column; for example, width 103 gives (103 - 69) / 17 = 2
    // columns.
    const int columns = (img->width - 69) / 17;
    check((img->width - 69) % 17 == 0 && columns >= 2 && columns <= 30);
    check(img->code.size() % static_cast<size_t>(img->width) == 0);
    check(img->rows() >= 2 && img->rows() <= 30);
    // The columns-by-rows grid must hold at least the count that the refusal check tests.
    check(static_cast<size_t>(columns * img->rows()) >= codewords->size() + 1 + (2U << level));
    // Each symbol row is two units high in the bounds.
    check(img->bounds().height() == 2 * img->rows());
    check(img->content() == text);
    return 0;
}
