/*
 * Turns generated barcodes into PNG bytes. GeneratePNG runs Generate and parses both colours.
 * Without a caption, it streams the barcode image straight into the encoder; with one, it paints
 * the code onto a premultiplied RGBA Canvas, draws the caption with FreeType glyphs blended into a
 * band below, and encodes the canvas. encodeRows drives libspng row by row through a callback, and
 * putPixel converts premultiplied pixels into the straight RGB or RGBA bytes that PNG stores.
 */
#include "barcodes/png.hpp"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "barcodes/caption.hpp"
#include "barcodes/generate.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

// Only lowercase letters are accepted, which is enough because parseColor lowercases the text
// first.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// x * y / 255, rounded, for 0 <= x, y <= 255.
int mul255(int x, int y) {
    const int t = x * y + 128;
    // Adds the high byte back in before the final shift, which divides by 255 with rounding; for
    // example, 255 * 255 gives t = 65153, then (65153 + 254) >> 8 = 255, and 128 * 128 gives 64.
    return (t + (t >> 8)) >> 8;
}

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The message names the failing step and adds libspng's text for the return code.
base::Unexpected<base::Error> spngError(const char* what, int rc) {
    return base::fail(std::string("PNG encoding failed (") + what + "): " + spng_strerror(rc));
}

}  // namespace

Color parseColor(std::string_view text, Color def) {
    std::string s = base::trimSpace(text);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Empty text gives transparent, not def.
    if (s.empty() || s == "transparent" || s == "none") return {0, 0, 0, 0};
    if (s == "black") return {0, 0, 0, 255};
    if (s == "white") return {255, 255, 255, 255};
    if (s == "red") return {255, 0, 0, 255};
    if (s == "green") return {0, 255, 0, 255};
    if (s == "blue") return {0, 0, 255, 255};
    // s is not empty here, so s[0] can be read.
    if (s[0] != '#') return def;

    // Components are read in order; a character that is not a hexadecimal
    // digit ends the reading: the component being read keeps the digits read
    // so far and every later one is 0.
    int digitsPerComponent = 0;
    // Only "#rgb" (4 characters) and "#rrggbb" (7 characters) are read; any other length gives
    // def.
    if (s.size() == 4) {
        digitsPerComponent = 1;
    } else if (s.size() == 7) {
        digitsPerComponent = 2;
    } else {
        return def;
    }
    std::array<int, 3> comp{0, 0, 0};
    size_t at = 1;
    for (int i = 0; i < 3; ++i) {
        bool stop = false;
        for (int k = 0; k < digitsPerComponent; ++k) {
            const int d = hexDigit(s[at++]);
            if (d < 0) {
                stop = true;
                break;
            }
            comp[static_cast<size_t>(i)] = comp[static_cast<size_t>(i)] * 16 + d;
        }
        // One hex digit is widened to a byte by multiplying by 17: 'a' (10) gives 170 and 'f'
        // gives 255. A partly read component is widened too, so "#1g3" gives (17, 0, 0).
        if (digitsPerComponent == 1) comp[static_cast<size_t>(i)] *= 17;
        if (stop) break;
    }
    // Hexadecimal colours are always fully opaque.
    return {static_cast<std::uint8_t>(comp[0]), static_cast<std::uint8_t>(comp[1]),
            static_cast<std::uint8_t>(comp[2]), 255};
}

Canvas::Canvas(int width, int height, Color fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {
    const std::array<std::uint8_t, 4> px{fill.R, fill.G, fill.B, fill.A};
    // Writes the four fill bytes into every pixel; a zero or negative side leaves the canvas
    // empty.
    for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(px.begin(), px.end(), pixels_.begin() + i);
}

Color Canvas::at(int x, int y) const {
    // Outside the canvas the result is all zeros, which is transparent black.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::set(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
}

void Canvas::blend(int x, int y, Color c, int coverage) {
    // Zero or negative coverage leaves the pixel unchanged, and coverage above 255 counts as 255.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
    coverage = std::min(coverage, 255);
    std::uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    // Porter-Duff "over" with the colour scaled by the coverage (premultiplied).
    const int keep = 255 - mul255(c.A, coverage);
    const std::array<int, 4> src{c.R, c.G, c.B, c.A};
    for (size_t i = 0; i < 4; ++i) {
        // The clamp keeps the rounded sum within one byte.
        p[i] = static_cast<std::uint8_t>(std::min(255, mul255(src[i], coverage) + mul255(p[i], keep)));
    }
}

bool Canvas::opaque() const {
    // Checks only the alpha byte, at offset 3 of each pixel; an empty canvas counts as opaque.
    for (size_t i = 3; i < pixels_.size(); i += 4) {
        if (pixels_[i] != 255) return false;
    }
    return true;
}

void drawCaption(Canvas& canvas, std::string_view caption, int size, int top, int band, Color color) {
    auto face = captionFace(size);
    // Without a caption font, the band stays blank.
    if (!face) return;
    const int advance = textWidth(face.get(), caption, size);
    // A caption wider than the canvas gives a negative x0, and blend clips the glyphs that fall
    // off the edge.
    const int x0 = (canvas.width() - advance) / 2;
    // The baseline lies three quarters of the way down the band; for example, top 200 and band 40
    // give 230.
    const int baseline = top + band * 3 / 4;

    FT_Face f = face->face();
    const bool kerning = FT_HAS_KERNING(f);
    FT_Pos pen = 0;  // 1/64 pixel from x0
    FT_UInt prev = 0;
    for (char32_t cp : base::decodeRunes(caption)) {
        const FT_UInt glyph = FT_Get_Char_Index(f, cp);
        // Kerning between the previous glyph and this one moves the pen before this glyph is
        // placed; the first glyph has no previous glyph (prev is 0).
        if (kerning && prev != 0) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(f, prev, glyph, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
        }
        prev = glyph;
        // A glyph that fails to load is skipped with no advance, but it still counts as the
        // previous glyph for kerning.
        if (FT_Load_Glyph(f, glyph, FontFace::kLoadFlags | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The pen is in 1/64 pixel; adding 32 before shifting rounds it to the nearest pixel.
        const int gx = x0 + static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
        const int gy = baseline - slot->bitmap_top;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr) {
            // Scales the bitmap's grey levels to a coverage of 0 to 255; with num_grays 16, level
            // 15 gives 15 * 255 / 15 = 255.
            const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int y = gy + static_cast<int>(r);
                // Rows outside the canvas are skipped here, and columns are clipped inside blend.
                if (y < 0 || y >= canvas.height()) continue;
                const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int coverage = grays == 255 ? src[c] : src[c] * 255 / grays;
                    canvas.blend(gx + static_cast<int>(c), y, color, coverage);
                }
            }
        }
        pen += slot->advance.x;
    }
}

namespace {

// Writes one pixel of premultiplied c as 3 (RGB) or 4 (straight RGBA) bytes.
std::uint8_t* putPixel(std::uint8_t* dst, const std::uint8_t* c, bool alpha) {
    // c holds premultiplied bytes in R, G, B, A order.
    const int a = c[3];
    // Without alpha, the callers write only opaque colours, whose premultiplied and straight
    // values are the same.
    if (!alpha || a == 255) {
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
    } else if (a == 0) {
        dst[0] = dst[1] = dst[2] = 0;
    } else {
        // PNG stores straight (not premultiplied) alpha.
        for (int i = 0; i < 3; ++i)
            dst[i] = static_cast<std::uint8_t>(std::min(255, (c[i] * 255 + a / 2) / a));
    }
    if (!alpha) return dst + 3;
    dst[3] = static_cast<std::uint8_t>(a);
    return dst + 4;
}

// Encodes w x h pixels, 8-bit RGB or RGBA. fillRow(y, line) writes row y
// into line and may leave it unchanged when the row repeats the last one.
template <class FillRow>
base::Result<std::string> encodeRows(int w, int h, bool alpha, FillRow fillRow) {
    // Refuses empty images before any libspng context is created.
    if (w <= 0 || h <= 0) return base::fail("PNG encoding failed: empty image");
    // The unique_ptr frees the context on every return path, errors included.
    std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return base::fail("PNG encoding failed: no encoder context");
    if (int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1); rc != 0)
        return spngError("buffer", rc);
    // Codes repeat whole rows (every row of a bar code, the rows of one
    // module): the "up" filter turns repeats into zeros, which run-length
    // deflate packs fast. About as small as adaptive filtering in a third of
    // the time; the compression level stays the default.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(w);
    ihdr.height = static_cast<std::uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr); rc != 0) return spngError("header", rc);
    // With a null buffer and the progressive flag, this only starts the image; the rows come from
    // spng_encode_row below, and FINALIZE completes the file after the last row.
    if (int rc = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
        rc != 0) {
        return spngError("image", rc);
    }
    // One line buffer is reused for every row, which is what lets fillRow leave a repeated row
    // untouched.
    std::vector<std::uint8_t> line(static_cast<size_t>(w) * (alpha ? 4 : 3));
    for (int y = 0; y < h; ++y) {
        fillRow(y, line.data());
        const int rc = spng_encode_row(ctx.get(), line.data(), line.size());
        // SPNG_EOI marks the last row and is not an error.
        if (rc != 0 && rc != SPNG_EOI) return spngError("row", rc);
    }
    size_t len = 0;
    int err = 0;
    // The buffer comes from libspng and is the caller's to free, on failure too.
    void* png = spng_get_png_buffer(ctx.get(), &len, &err);
    if (png == nullptr || err != 0) {
        std::free(png);
        return spngError("output", err);
    }
    std::string out(static_cast<const char*>(png), len);
    std::free(png);
    return out;
}

// The code alone (no caption band) straight from the barcode image: the
// same pixels as a canvas filled with bg and painted with fg, without
// building that canvas.
base::Result<std::string> encodeImage(const Image& img, Color fg, Color bg) {
    const int w = img.width();
    const int h = img.height();
    bool anyDark = false;
    bool anyLight = false;
    // Scanning stops as soon as both a dark and a light pixel have been seen.
    for (int y = 0; y < h && !(anyDark && anyLight); ++y) {
        const std::uint8_t* row = img.row(y);
        anyDark = anyDark || std::memchr(row, 1, static_cast<size_t>(w)) != nullptr;
        anyLight = anyLight || std::memchr(row, 0, static_cast<size_t>(w)) != nullptr;
    }
    // RGBA is chosen only when a colour that actually appears is not opaque; for example, a
    // transparent background on an image with no light pixels still gives RGB.
    const bool alpha = (anyDark && fg.A != 255) || (anyLight && bg.A != 255);
    const std::array<std::uint8_t, 4> dark{fg.R, fg.G, fg.B, fg.A};
    const std::array<std::uint8_t, 4> light{bg.R, bg.G, bg.B, bg.A};
    return encodeRows(w, h, alpha, [&](int y, std::uint8_t* line) {
        const std::uint8_t* src = img.row(y);
        // A row equal to the one above leaves the line holding the previous bytes, so every row of
        // a bar code after the first costs only this comparison.
        if (y > 0 && std::memcmp(src, img.row(y - 1), static_cast<size_t>(w)) == 0) return;
        for (int x = 0; x < w; ++x) line = putPixel(line, src[x] ? dark.data() : light.data(), alpha);
    });
}

}  // namespace

base::Result<std::string> encodePNG(const Canvas& canvas) {
    const bool alpha = !canvas.opaque();
    return encodeRows(canvas.width(), canvas.height(), alpha, [&](int y, std::uint8_t* line) {
        const std::uint8_t* src = canvas.row(y);
        for (int x = 0; x < canvas.width(); ++x, src += 4) line = putPixel(line, src, alpha);
    });
}

base::Result<std::string, GenError> GeneratePNG(std::string_view type, std::string_view data,
                                                BarcodeOptions opts) {
    auto generated = Generate(type, data, opts);
    if (!generated) return base::fail(std::move(generated).error());
    const Image& img = *generated;

    // Text that is not recognised falls back to opaque black on white, but an empty colour text
    // gives transparent.
    const Color fg = parseColor(opts.ForegroundColor, kOpaqueBlack);
    const Color bg = parseColor(opts.BackgroundColor, kOpaqueWhite);
    const int w = img.width();
    const int h = img.height();

    if (!opts.ShowText) {
        auto png = encodeImage(img, fg, bg);
        if (!png) return base::fail(std::move(png).error());
        return std::move(png).value();
    }

    // The caption is the custom text when given, otherwise the content the encoder was given.
    const std::string caption = opts.CustomText.empty() ? img.Content() : opts.CustomText;
    const CaptionLayout layout = captionLayout(caption, w, h, opts);
    // The canvas is filled with bg, so the light modules and the caption band both take the
    // background colour.
    Canvas canvas(w, h + layout.band, bg);
    const std::array<std::uint8_t, 4> dark{fg.R, fg.G, fg.B, fg.A};
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = img.row(y);
        std::uint8_t* dst = canvas.row(y);
        for (int x = 0; x < w; ++x) {
            // Dark modules replace the pixel with fg rather than blending over it.
            if (src[x]) std::copy(dark.begin(), dark.end(), dst + static_cast<size_t>(x) * 4);
        }
    }
    // The caption goes in the band that starts at row h, right below the code.
    drawCaption(canvas, caption, layout.fontSize, h, layout.band, fg);

    auto png = encodePNG(canvas);
    if (!png) return base::fail(std::move(png).error());
    return std::move(png).value();
}

}  // namespace barcodes
