// QR Code, Code 128 and EAN-13/EAN-8 through zxing-cpp.
#include <array>

#include "barcodes/encode.hpp"
#include "barcodes/zxing_writer.hpp"

namespace barcodes::detail {

base::Result<Image> encodeQR(std::string_view data, int level) {
    // The writer's levels 1, 4, 6 and 8 are L, M, Q and H. The bytes go in as
    // Latin-1 characters and no character set is named, so byte mode carries
    // exactly the UTF-8 bytes without an ECI segment.
    static constexpr std::array<int, 4> kWriterLevel{1, 4, 6, 8};
    const int l = level < 0 ? 0 : (level > 3 ? 3 : level);
    return zxingEncode(ZXing::BarcodeFormat::QRCode, bytesAsLatin1(data), kWriterLevel[l], std::string(data),
                       {std::string(kKindQR), 2});
}

base::Result<Image> encodeCode128(std::string_view data) {
    // Characters above 127 would be taken for function codes by the writer.
    for (char c : data) {
        if (static_cast<unsigned char>(c) > 127) return base::fail("Code 128 encodes ASCII characters only");
    }
    return zxingEncode(ZXing::BarcodeFormat::Code128, bytesAsLatin1(data), -1, std::string(data),
                       {std::string(kKindCode128), 1});
}

base::Result<Image> encodeEAN(std::string_view digits) {
    if (digits.size() == 13) {
        return zxingEncode(ZXing::BarcodeFormat::EAN13, bytesAsLatin1(digits), -1, std::string(digits),
                           {std::string(kKindEAN13), 1});
    }
    if (digits.size() == 8) {
        return zxingEncode(ZXing::BarcodeFormat::EAN8, bytesAsLatin1(digits), -1, std::string(digits),
                           {std::string(kKindEAN8), 1});
    }
    return base::fail("EAN needs 13 or 8 digits");
}

}  // namespace barcodes::detail
