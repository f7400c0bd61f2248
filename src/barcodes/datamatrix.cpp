// Data Matrix ECC 200 through libdmtx: ASCII encodation only, smallest square symbol.
#include <dmtx.h>

#include <memory>
#include <vector>

#include "barcodes/encode.hpp"

namespace barcodes::detail {
namespace {

// dmtxEncodeDestroy takes the pointer's address, so the deleter passes &enc. Every return after
// creation goes through it.
struct EncodeDeleter {
    void operator()(DmtxEncode* enc) const { dmtxEncodeDestroy(&enc); }
};

}  // namespace

base::Result<Image> encodeDataMatrix(std::string_view data) {
    // Empty data is refused before any libdmtx object exists.
    if (data.empty()) return base::fail("Data Matrix needs at least one byte");
    std::unique_ptr<DmtxEncode, EncodeDeleter> enc(dmtxEncodeCreate());
    if (!enc) return base::fail("Data Matrix encoder could not be created");
    dmtxEncodeSetProp(enc.get(), DmtxPropScheme, DmtxSchemeAscii);
    dmtxEncodeSetProp(enc.get(), DmtxPropSizeRequest, DmtxSymbolSquareAuto);
    // One pixel per module and no margin make the libdmtx image exactly w x h modules, which the
    // copy below relies on.
    dmtxEncodeSetProp(enc.get(), DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc.get(), DmtxPropMarginSize, 0);
    // Eight bits per pixel with a single channel, so channel 0 read below is the whole pixel
    // value.
    dmtxEncodeSetProp(enc.get(), DmtxPropPixelPacking, DmtxPack8bppK);
    std::vector<unsigned char> bytes(data.begin(), data.end());
    // A failed encode and a pass without an image are both reported as data that does not fit.
    if (dmtxEncodeDataMatrix(enc.get(), static_cast<int>(bytes.size()), bytes.data()) != DmtxPass ||
        enc->image == nullptr) {
        return base::fail("data does not fit into the largest Data Matrix symbol (144x144)");
    }
    DmtxImage* src = enc->image;
    const int w = dmtxImageGetProp(src, DmtxPropWidth);
    const int h = dmtxImageGetProp(src, DmtxPropHeight);
    Image img(w, h, std::string(data), {std::string(kKindDataMatrix), 2});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 255;
            // libdmtx counts rows from the bottom.
            dmtxImageGetPixelValue(src, x, h - 1 - y, 0, &v);
            // Pixel values below 128 count as dark modules. If the read leaves v unset, the
            // default 255 keeps that module light.
            if (v < 128) img.set(x, y, true);
        }
    }
    return img;
}

}  // namespace barcodes::detail
