#include "barcodes/aztec_encode.hpp"

#include "barcodes/aztec/aztec_encoder.hpp"
#include "barcodes/encode.hpp"

namespace barcodes {

// Our own Aztec encoder: the symbol size follows the exact minimum
// error-correction share (the toolkit's writer only offers 12.5 % steps).
base::Result<Image> encodeAztec(std::string_view bytes, int minEccPercent) {
    auto symbol = aztec::encodeAztecSymbol(bytes, minEccPercent);
    if (!symbol) return base::fail(std::move(symbol).error());
    const aztec::Matrix& m = *symbol;
    Image img(m.size, m.size, std::string(bytes), {std::string(detail::kKindAztec), 2});
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) img.set(x, y, m.dark(y, x));
    return img;
}

}  // namespace barcodes
