#include "barcodes/aztec_encode.hpp"

#include <algorithm>

#include "barcodes/encode.hpp"
#include "barcodes/zxing_writer.hpp"

namespace barcodes {

base::Result<Image> encodeAztec(std::string_view bytes, int minEccPercent) {
    // The writer takes the error-correction share in eighths: round the
    // minimum up to the next step of 12.5 %.
    const int level = std::clamp((minEccPercent * 8 + 99) / 100, 1, 8);
    return detail::zxingEncode(ZXing::BarcodeFormat::Aztec, detail::bytesAsLatin1(bytes), level,
                               std::string(bytes), {std::string(detail::kKindAztec), 2});
}

}  // namespace barcodes
