// The encoders: one image per symbol at one pixel per module.
#pragma once

#include <cstddef>
#include <string_view>

#include "barcodes/errors.hpp"
#include "barcodes/image.hpp"
#include "barcodes/types.hpp"
#include "base/result.hpp"

namespace barcodes {

// Encodes data with the encoder of the named symbology. Fails with
// "unsupported_type" for a name outside AllTypes and with a plain error
// carrying the encoder's message otherwise.
base::Result<Image, GenError> encode(std::string_view type, std::string_view data,
                                     const BarcodeOptions& opts);

namespace detail {

// QR Code of the UTF-8 bytes of data (numeric, alphanumeric or byte mode), level 0..3 = L, M, Q, H.
base::Result<Image> encodeQR(std::string_view data, int level);
// Data Matrix ECC 200, ASCII encodation, smallest square symbol.
base::Result<Image> encodeDataMatrix(std::string_view data);
// PDF417 at a security level: requested when 0..8, else chosen by the data length.
base::Result<Image> encodePDF417(std::string_view data, int security);
int pdf417SecurityLevel(int requested, size_t dataBytes);
// Code 128 with automatic code sets, 1 to 80 ASCII characters.
base::Result<Image> encodeCode128(std::string_view data);
// EAN-13 (13 digits) or EAN-8 (8 digits) with a correct check digit.
base::Result<Image> encodeEAN(std::string_view digits);
// Code 39, optionally with the modulo-43 check character and in full-ASCII mode.
base::Result<Image> encodeCode39(std::string_view data, bool checksum, bool fullASCII);
// Interleaved 2 of 5 of an even number of digits, without check digit.
base::Result<Image> encodeITF(std::string_view digits);

// Kind names recorded in the images' metadata.
inline constexpr std::string_view kKindQR = "QR Code";
inline constexpr std::string_view kKindDataMatrix = "Data Matrix";
inline constexpr std::string_view kKindAztec = "Aztec";
inline constexpr std::string_view kKindPDF417 = "PDF417";
inline constexpr std::string_view kKindCode128 = "Code 128";
inline constexpr std::string_view kKindCode39 = "Code 39";
inline constexpr std::string_view kKindEAN13 = "EAN-13";
inline constexpr std::string_view kKindEAN8 = "EAN-8";
inline constexpr std::string_view kKindITF = "Interleaved 2 of 5";

}  // namespace detail
}  // namespace barcodes
