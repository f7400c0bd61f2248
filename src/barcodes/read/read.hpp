// The reading engine: image intake, the ladder of reading passes, the
// multi-code scene search and the search for codes on curved surfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "barcodes/errors.hpp"
#include "base/result.hpp"

namespace barcodes {

// Which cylinder model the curved-surface search uses.
enum Surface : int {
    SurfaceAuto = 0,
    SurfaceFlat = 1,
    SurfaceCurved = 2,
    SurfaceStronglyCurved = 3,
};

// Which readers run in the first passes, and which rungs of the ladder run.
enum Family : int {
    FamilyAny = 0,
    FamilyMatrix = 1,
    FamilyLinear = 2,
};

struct DecodeOptions {
    bool Live = false;
    int Surface = SurfaceAuto;
    int Family = FamilyAny;
    bool Sharpen = false;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// One code found in an image.
struct Decoded {
    std::string Type;  // a BarcodeType, or a reader's own upper-case format name
    std::string Text;
    std::vector<Point> Points;  // in the coordinates of the caller's image
};

// A decoded image as the image decoders deliver it. Gray holds one byte per
// pixel; Luma is the luma plane of a luma/chroma image without alpha (chroma
// dropped); RGBA holds four non-premultiplied bytes per pixel.
struct Picture {
    enum class Kind { Gray, Luma, RGBA };
    Kind kind = Kind::Gray;
    int minX = 0, minY = 0;
    int width = 0, height = 0;
    int stride = 0;  // bytes per row
    std::vector<std::uint8_t> pix;
};

struct Decoding {
    std::vector<Decoded> codes;
    Point size;  // width and height of the decoded image
};

// Checks the size limits, decodes a PNG, JPEG, GIF or WebP file and reads
// every code in it. Errors are InputError values (image_too_large,
// image_format, nothing_found).
base::Result<Decoding, InputError> DecodeImageBytesWith(const std::string& data, DecodeOptions opts);

// Reads every code of a decoded image.
base::Result<std::vector<Decoded>, InputError> DecodeWith(const Picture& img, DecodeOptions opts);

}  // namespace barcodes
