// The caption under a code: the embedded font, text measurement and layout.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <memory>
#include <string_view>

#include "barcodes/types.hpp"

namespace barcodes {

// The embedded caption font (its TrueType bytes), checked to parse.
struct CaptionFont {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The caption font, parsed once on first use; nullptr when it cannot be parsed.
const CaptionFont* loadCaptionFont();

// A face of the caption font at one pixel size, owned by one caller at a time.
class FontFace {
public:
    FontFace(FT_Library lib, FT_Face face) : lib_(lib), face_(face) {}
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_Face face() const { return face_; }
    int size() const { return size_; }
    // Sets the em size in pixels; false when FreeType refuses it.
    bool setSize(int pixels);
    // FreeType load flags for glyphs of this face (full hinting).
    static constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

private:
    FT_Library lib_;
    FT_Face face_;
    int size_ = 0;
};

// A face of the caption font whose em size is size pixels, or nullptr when the font is absent.
std::unique_ptr<FontFace> captionFace(int size);

// The advance width of text in whole pixels (rounded up), kerning included.
int textWidth(std::string_view text, int size);
// The same with a face that is open already (its size is set to size).
int textWidth(FontFace* face, std::string_view text, int size);

struct CaptionLayout {
    int fontSize = 0;
    int band = 0;  // height of the caption band below the code
};

// Font size and band height of a caption under an image of the given size.
CaptionLayout captionLayout(std::string_view caption, int width, int height, const BarcodeOptions& opts);

}  // namespace barcodes
