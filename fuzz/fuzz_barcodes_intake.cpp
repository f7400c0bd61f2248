// Feeds arbitrary bytes to the image intake (size limits, format sniffing,
// the PNG, JPEG, GIF and WebP decoders): every input either fails with an
// InputError or gives a one-byte-a-pixel picture whose buffer holds every
// row it claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "barcodes/read/detail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto pic = barcodes::detail::loadPicture(bytes);
    if (!pic) {
        if (pic.error().Code.empty() || pic.error().Error().empty()) __builtin_trap();
        return 0;
    }
    using Kind = barcodes::Picture::Kind;
    if (pic->kind != Kind::Gray && pic->kind != Kind::Luma) __builtin_trap();
    if (pic->width <= 0 || pic->height <= 0 || pic->stride < pic->width) __builtin_trap();
    if (pic->pix.size() < static_cast<size_t>(pic->stride) * static_cast<size_t>(pic->height - 1) +
                              static_cast<size_t>(pic->width))
        __builtin_trap();
    return 0;
}
