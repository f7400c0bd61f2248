// Shared by the benchmarks that compare our PNG output with libzint's.
#pragma once

#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace bench {

// libzint 2.11 has no in-memory PNG output: its RGB bitmap goes through
// libspng as 8-bit RGB, at libspng's defaults (adaptive filters, as zint's own
// PNG writer through libpng) or at the settings GeneratePNG uses (up filter,
// run-length deflate).
inline std::string bitmapToPNG(const unsigned char* rgb, int w, int h, bool ourSettings) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (ourSettings) {
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(w);
    ihdr.height = static_cast<std::uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (spng_encode_image(ctx.get(), rgb, static_cast<size_t>(w) * h * 3, SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return {};
    size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
    std::string out(static_cast<const char*>(buf), buf ? len : 0);
    std::free(buf);
    return out;
}

}  // namespace bench
