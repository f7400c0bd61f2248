// Writing symbols with zxing-cpp's MultiFormatWriter.
#pragma once

#include <ZXing/BarcodeFormat.h>

#include <string>

#include "barcodes/image.hpp"
#include "base/result.hpp"

namespace barcodes::detail {

// Encodes the characters of text (each a code point; bytes are passed as
// Latin-1 characters) at one pixel per module without margin. eccLevel < 0
// leaves the writer's default. Every exception becomes an error value.
base::Result<Image> zxingEncode(ZXing::BarcodeFormat format, const std::wstring& text, int eccLevel,
                                std::string content, Metadata meta);

// One wchar_t per byte of s.
std::wstring bytesAsLatin1(std::string_view s);

}  // namespace barcodes::detail
