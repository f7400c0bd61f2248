// PDF417 encoder: high-level compaction (text, numeric and byte modes),
// Reed-Solomon error correction over GF(929), symbol layout and the symbol
// image at one pixel per module across and two pixels per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pdf417 {

// ---------------------------------------------------------------------------
// The symbol image.

enum class ColorModel { Gray16 };

// A 16-bit grey value: 0 is black, 65535 white.
struct Gray16 {
    uint16_t y = 0;
    friend bool operator==(Gray16, Gray16) = default;
};

inline constexpr Gray16 kWhite{0xFFFF};
inline constexpr Gray16 kBlack{0};

struct ColorScheme {
    ColorModel model = ColorModel::Gray16;
    Gray16 background = kWhite;
    Gray16 foreground = kBlack;
};

// Pixel rectangle [minX, maxX) x [minY, maxY).
struct Rect {
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    int width() const { return maxX - minX; }
    int height() const { return maxY - minY; }
};

struct Metadata {
    std::string kind;    // "PDF417"
    int dimensions = 0;  // 2
};

// A PDF417 symbol: rows of `width` modules, one bit per module (true = bar).
// Each symbol row is drawn two pixels tall.
struct pdfBarcode {
    std::string data;        // the encoded text
    int width = 0;           // modules per row: 17 * columns + 69
    std::vector<bool> code;  // all rows one after another
    ColorScheme color;

    int rows() const { return width > 0 ? static_cast<int>(code.size() / static_cast<size_t>(width)) : 0; }
    // (0, 0) to (width, 2 * rows).
    Rect bounds() const;
    // Foreground for a bar, background otherwise (also outside the bounds).
    Gray16 at(int x, int y) const;
    const std::string& content() const { return data; }
    Metadata metadata() const { return {"PDF417", 2}; }
    ColorModel colorModel() const { return color.model; }
    const ColorScheme& colorScheme() const { return color; }
};

// Encodes text (UTF-8) at security level 0..8 (2^(level+1) error-correction
// codewords). Errors: "Invalid security level %d", "Unable to fit data in
// barcode", "Failed converting: <digits>".
base::Result<pdfBarcode> EncodeWithColor(std::string_view text, int level,
                                         ColorModel model = ColorModel::Gray16, Gray16 background = kWhite,
                                         Gray16 foreground = kBlack);

// ---------------------------------------------------------------------------
// Building blocks of the encoder.

using Codewords = std::vector<int>;

enum class Mode { Text, Numeric, Byte };
enum class SubMode { Alpha, Lower, Mixed, Punctuation };

// Mode-switch codewords.
inline constexpr int kLatchToText = 900;
inline constexpr int kLatchToBytePadded = 901;
inline constexpr int kLatchToNumeric = 902;
inline constexpr int kShiftToByte = 913;
inline constexpr int kLatchToByte = 924;
inline constexpr int kECI = 927;
inline constexpr int kECIUtf8 = 26;

// Data codewords of text: ECI 26 first when any byte is 128 or above, then
// greedy segments of numeric (13+ digits), text (5+ text characters) and byte
// compaction. Fails only if numeric compaction fails.
base::Result<Codewords> highlevelEncode(std::string_view text);

struct TextEncoding {
    Codewords codewords;
    SubMode subMode;  // in force after the last character
};
// Text compaction of text characters (tab, LF, CR, 32..126) starting in the given sub-mode.
TextEncoding encodeText(std::string_view chars, SubMode subMode);

// Numeric compaction of a digit string, in groups of 44 digits; fails with
// "Failed converting: <digits>" if the input holds anything but digits.
base::Result<Codewords> encodeNumeric(std::string_view digits);

// Byte compaction, mode codeword first (913 for one byte in text mode, else
// 924 for a multiple of 6 bytes, else 901).
Codewords encodeBinary(std::string_view bytes, Mode mode);

// Number of leading characters of text that text compaction would take: it
// stops before a run of 13 or more digits and at a character that is not a
// text character. Every counted character is ASCII, so the count is also a
// byte count.
size_t determineConsecutiveTextCount(std::string_view text);

// Number of leading bytes for byte compaction: stops before a run of 13 or
// more digits or before a position where more than 5 text characters follow.
size_t determineConsecutiveBinaryCount(std::string_view bytes);

struct Dimensions {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

// Layout for dataCount data codewords plus the length descriptor and ecCount
// error-correction codewords: the width/height ratio closest to 3 with 2..30
// columns and 2..30 rows; (0, 0) if nothing fits.
Dimensions calcDimensions(int dataCount, int ecCount);

// Length descriptor, data, pad codewords (900) up to a multiple of columns,
// then the error-correction codewords of the level.
Codewords encodeData(const Codewords& data, int columns, int level);

namespace securitylevel {
// Reed-Solomon error-correction codewords (2^(level+1) of them) for level 0..8.
Codewords Compute(int level, const Codewords& codewords);
// Coefficients a0..a(k-1) of the generator polynomial of a level, lowest order first.
const std::vector<int>& Coefficients(int level);
}  // namespace securitylevel

// Symbol-character pattern of a codeword value (0..928) in cluster 0, 1 or 2
// (clusters 0, 3 and 6 of the standard); 17 bits, leftmost module in bit 16.
uint32_t symbolPattern(int cluster, int value);
inline constexpr uint32_t kStartPattern = 130728;  // 17 bits
inline constexpr uint32_t kStopPattern = 260649;   // 18 bits

// Concatenates row elements most significant bit first: 17 bits each, except
// the last element of every row (the stop pattern), which takes 18.
std::vector<bool> renderBarcode(const std::vector<std::vector<uint32_t>>& rows);

}  // namespace pdf417
