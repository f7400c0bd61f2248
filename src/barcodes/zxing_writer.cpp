/*
 * Turns zxing-cpp writer output into an Image. bytesAsLatin1 widens each byte to one character, so
 * the writer sees byte values as code points. zxingEncode runs the writer for one format, copies
 * its module matrix cell by cell into a new Image carrying the content and metadata, and turns
 * every exception into an error result.
 */
#include "barcodes/zxing_writer.hpp"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

#include "base/utf8.hpp"

namespace barcodes::detail {

std::wstring bytesAsLatin1(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (char c : s) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

base::Result<Image> zxingEncode(ZXing::BarcodeFormat format, const std::wstring& text, int eccLevel,
                                std::string content, Metadata meta) {
    try {
        ZXing::MultiFormatWriter writer(format);
        // With no margin and a requested size of 0 by 0, the matrix holds one cell per module and
        // no quiet zone.
        writer.setMargin(0);
        if (eccLevel >= 0) writer.setEccLevel(eccLevel);
        const ZXing::BitMatrix bits = writer.encode(text, 0, 0);
        if (bits.width() <= 0 || bits.height() <= 0) return base::fail("encoder produced an empty symbol");
        Image img(bits.width(), bits.height(), std::move(content), std::move(meta));
        for (int y = 0; y < bits.height(); ++y) {
            for (int x = 0; x < bits.width(); ++x) {
                // Only dark modules are written; the loops cover every cell of the matrix.
                if (bits.get(x, y)) img.set(x, y, true);
            }
        }
        return img;
    } catch (const std::exception& e) {
        // Some writer messages end in a raw byte of the input.
        return base::fail(base::sanitizeUtf8(e.what()));
    } catch (...) {
        return base::fail("encoder failed");
    }
}

}  // namespace barcodes::detail
