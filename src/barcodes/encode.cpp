/*
 * Maps a symbology name to its encoder and turns the encoder's plain error into a GenError that
 * carries no InputError. Two types are prepared first: Aztec text is converted from UTF-8 to one
 * byte per character, and UPC-A digits go to the EAN encoder with a zero in front. Any name that
 * matches no branch ends in "unsupported_type".
 */
#include "barcodes/encode.hpp"

#include <string>

#include "barcodes/aztec_encode.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

// The characters of a UTF-8 text as one byte each; fails on a character above U+00FF.
base::Result<std::string> latin1Bytes(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char32_t cp : base::decodeRunes(data)) {
        // Stops at the first code point above U+00FF: "é" (U+00E9) becomes the single byte 0xE9,
        // while "€" (U+20AC) fails the whole text.
        if (cp > 0xFF) return base::fail("Aztec encodes ISO-8859-1 characters only");
        out += static_cast<char>(cp);
    }
    return out;
}

// Wraps an encoder result: a failure becomes a GenError through its base::Error constructor, so
// isInput() is false and code() is empty, while an image passes through unchanged.
base::Result<Image, GenError> plain(base::Result<Image> r) {
    if (!r) return base::fail(std::move(r).error());
    return std::move(r).value();
}

}  // namespace

base::Result<Image, GenError> encode(std::string_view type, std::string_view data,
                                     const BarcodeOptions& opts) {
    if (type == "qr") return plain(detail::encodeQR(data, opts.QRLevel));
    if (type == "datamatrix") return plain(detail::encodeDataMatrix(data));
    if (type == "aztec") {
        auto bytes = latin1Bytes(data);
        if (!bytes) return base::fail(std::move(bytes).error());
        // An AztecECCPercent of zero or below selects 23 percent.
        return plain(encodeAztec(*bytes, opts.AztecECCPercent > 0 ? opts.AztecECCPercent : 23));
    }
    if (type == "pdf417") return plain(detail::encodePDF417(data, opts.PDF417Security));
    if (type == "code128") return plain(detail::encodeCode128(data));
    if (type == "code39")
        return plain(detail::encodeCode39(data, opts.IncludeChecksum, opts.FullASCIICode39));
    // Both names share one encoder, which tells the two symbologies apart by the number of digits.
    if (type == "ean13" || type == "ean8") return plain(detail::encodeEAN(data));
    if (type == "upca") {
        // UPC-A is drawn as the EAN-13 with a leading zero.
        std::string ean13(1, '0');
        // For example, 12 UPC-A digits "036000291452" become the 13 digits "0036000291452".
        ean13.append(data);
        return plain(detail::encodeEAN(ean13));
    }
    if (type == "itf") return plain(detail::encodeITF(data));
    // The InputError converts implicitly to a GenError with input set, so callers see code()
    // "unsupported_type".
    return base::fail(unsupportedTypeError(type));
}

}  // namespace barcodes
