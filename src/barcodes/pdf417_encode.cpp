// PDF417 through our own encoder in src/pdf417.
#include <pdf417/pdf417.hpp>

#include "barcodes/encode.hpp"

namespace barcodes::detail {

// A requested level from 0 to 8 is used as given. Any other value picks a level from the data
// size: 30 bytes give 2, 100 give 3, 300 give 4 and 321 or more give 5.
int pdf417SecurityLevel(int requested, size_t dataBytes) {
    if (requested >= 0 && requested <= 8) return requested;
    if (dataBytes <= 40) return 2;
    if (dataBytes <= 160) return 3;
    if (dataBytes <= 320) return 4;
    return 5;
}

base::Result<Image> encodePDF417(std::string_view data, int security) {
    auto symbol = pdf417::EncodeWithColor(data, pdf417SecurityLevel(security, data.size()));
    if (!symbol) return base::fail(std::move(symbol).error().message);
    const pdf417::Rect b = symbol->bounds();
    Image img(b.width(), b.height(), symbol->content(), {std::string(kKindPDF417), 2});
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            // The symbol's bounds need not start at 0, so reads are offset by minX and minY; only
            // pixels equal to the symbol's foreground colour become dark.
            if (symbol->at(b.minX + x, b.minY + y) == symbol->colorScheme().foreground) img.set(x, y, true);
        }
    }
    return img;
}

}  // namespace barcodes::detail
