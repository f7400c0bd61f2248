/*
 * Loads the caption font and measures text to size the caption band under a code. loadCaptionFont
 * checks once, across threads, that the linked-in font bytes open as a scalable FreeType face.
 * captionFace opens a new library and face over those bytes for each caller, and FontFace closes
 * both when destroyed. textWidth adds up hinted advances and kerning, or estimates without a font.
 * captionLayout uses it to find the largest font size whose caption fits in 95 % of the image
 * width.
 */
#include "barcodes/caption.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/utf8.hpp"

extern "C" {
extern const unsigned char barcodes_caption_font_data[];
extern const unsigned long long barcodes_caption_font_size;
}

namespace barcodes {
namespace {

// Opens a library and a face over the embedded bytes; false on failure.
bool openFace(const CaptionFont& font, FT_Library* lib, FT_Face* face) {
    // When the face fails to open, the library is released here. On success the caller owns both
    // handles.
    if (FT_Init_FreeType(lib) != 0) return false;
    if (FT_New_Memory_Face(*lib, font.data, static_cast<FT_Long>(font.size), 0, face) != 0) {
        FT_Done_FreeType(*lib);
        return false;
    }
    return true;
}

}  // namespace

const CaptionFont* loadCaptionFont() {
    static std::once_flag once;
    static CaptionFont font;
    static bool ok = false;
    // call_once runs the probe exactly once even with concurrent callers; later calls only read
    // font and ok.
    std::call_once(once, [] {
        CaptionFont f{barcodes_caption_font_data, static_cast<std::size_t>(barcodes_caption_font_size)};
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        if (f.size == 0 || !openFace(f, &lib, &face)) return;
        // Only a scalable face is accepted, because callers ask for arbitrary pixel sizes.
        ok = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        // The probe face and library are closed again; each captionFace call opens its own.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        if (ok) font = f;
    });
    return ok ? &font : nullptr;
}

FontFace::~FontFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
}

bool FontFace::setSize(int pixels) {
    // The cached size skips the FreeType call. size_ starts at 0, so the first positive request
    // always reaches FreeType.
    if (pixels == size_) return true;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
    size_ = pixels;
    return true;
}

std::unique_ptr<FontFace> captionFace(int size) {
    const CaptionFont* font = loadCaptionFont();
    if (font == nullptr) return nullptr;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (!openFace(*font, &lib, &face)) return nullptr;
    // The FontFace owns the handles before setSize, so when setSize fails, dropping it closes
    // them.
    auto out = std::make_unique<FontFace>(lib, face);
    if (!out->setSize(size)) return nullptr;
    return out;
}

int textWidth(FontFace* face, std::string_view text, int size) {
    const std::vector<char32_t> chars = base::decodeRunes(text);
    if (face == nullptr || !face->setSize(size)) {
        // Without a usable face, each character counts as 0.6 em: size 20 and 10 characters give
        // 120 px.
        return static_cast<int>(static_cast<long long>(size) * static_cast<long long>(chars.size()) * 6 / 10);
    }
    FT_Face f = face->face();
    const bool kerning = FT_HAS_KERNING(f);
    std::unordered_map<FT_UInt, FT_Pos> advances;  // hinted advance per glyph at this size
    FT_Pos total = 0;                              // 1/64 pixel
    FT_UInt prev = 0;
    for (char32_t cp : chars) {
        const FT_UInt glyph = FT_Get_Char_Index(f, cp);
        // prev 0 marks the first character; glyph index 0 is also the missing glyph, after which
        // kerning is not looked up.
        if (kerning && prev != 0) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(f, prev, glyph, FT_KERNING_DEFAULT, &delta) == 0) total += delta.x;
        }
        auto [it, fresh] = advances.try_emplace(glyph, 0);
        // A glyph that fails to load keeps advance 0 and adds no width.
        if (fresh && FT_Load_Glyph(f, glyph, FontFace::kLoadFlags) == 0) it->second = f->glyph->advance.x;
        total += it->second;
        prev = glyph;
    }
    if (total <= 0) return 0;
    // The total is in 26.6 fixed point and is rounded up: 1281 units give (1281 + 63) / 64 = 21
    // px.
    return static_cast<int>((total + 63) / 64);
}

int textWidth(std::string_view text, int size) {
    auto face = captionFace(size);
    return textWidth(face.get(), text, size);
}

CaptionLayout captionLayout(std::string_view caption, int width, int height, const BarcodeOptions& opts) {
    const bool explicitSize = opts.FontSize > 0;
    int band = 0;
    int size = 0;
    if (explicitSize) {
        size = std::clamp(opts.FontSize, 6, 200);
    } else {
        // Without an explicit size, the band is a fifth of the height, at least 20 px, and the
        // font is 70 % of it: height 200 gives band 40 and size 28.
        band = std::max(20, height / 5);
        size = band * 7 / 10;
    }
    const int maxWidth = width * 95 / 100;
    auto face = captionFace(size);
    // The largest size from the start size down whose width fits. Widths grow
    // almost linearly with the size, so jump to the proportional estimate and
    // then step back up over the sizes that were skipped.
    int tooWide = 0;  // smallest size known not to fit
    while (size > 6) {
        const int w = textWidth(face.get(), caption, size);
        if (w <= maxWidth) break;
        tooWide = size;
        // Example: size 28 at width 300 against maxWidth 190 jumps to 28 * 190 / 300 = 17. The
        // clamp to size - 1 makes each pass shrink.
        const long long estimate = static_cast<long long>(size) * std::max(maxWidth, 0) / w;
        size = static_cast<int>(std::clamp<long long>(estimate, 6, size - 1));
    }
    if (tooWide > 0) {
        while (size + 1 < tooWide && textWidth(face.get(), caption, size + 1) <= maxWidth) ++size;
    }
    // With an explicit font size, the band is 1.4 times it: size 20 gives a band of 28.
    if (explicitSize) band = size * 14 / 10;
    return {size, band};
}

}  // namespace barcodes
