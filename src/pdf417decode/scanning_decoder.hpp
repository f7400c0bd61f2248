// Reading one PDF417 symbol from a black matrix: codeword detection in image
// rows, the row indicator columns and the symbol layout they carry, the data
// columns, the symbol row of every codeword, and the codeword matrix that
// error correction and bit-stream decoding turn into text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/decoder_result.hpp"
#include "pdf417decode/errors.hpp"

namespace pdf417decode {

struct resultPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const resultPoint&, const resultPoint&) = default;
};
using optionalPoint = std::optional<resultPoint>;

inline constexpr int kModulesInCodeword = 17;
inline constexpr int kBarsInModule = 8;
inline constexpr int kNumberOfCodewords = 929;
inline constexpr int kMaxCodewordsInBarcode = kNumberOfCodewords - 1;
inline constexpr int kMinRowsInBarcode = 3;
inline constexpr int kMaxRowsInBarcode = 90;

using moduleCounts = std::array<int, kBarsInModule>;

// ---------------------------------------------------------------------------
// Codewords and their tables.

// One codeword read in one image row.
struct codeword {
    int startX = 0;
    int endX = 0;
    int bucket = 0;
    int value = 0;
    int rowNumber = -1;

    int width() const { return endX - startX; }
    bool isValidRowNumber(int n) const { return n != -1 && bucket == (n % 3) * 3; }
    bool hasValidRowNumber() const { return isValidRowNumber(rowNumber); }
    void setRowNumberAsRowIndicatorColumn() { rowNumber = (value / 30) * 3 + bucket / 3; }
};

inline codeword newCodeword(int startX, int endX, int bucket, int value) {
    return codeword{startX, endX, bucket, value, -1};
}

// Votes for the value of one cell.
class barcodeValue {
public:
    void setValue(int v);
    // The values with the most votes, smallest first; empty without votes.
    std::vector<int> value() const;

private:
    std::vector<std::pair<int, int>> votes_;  // value, count
};

// The 2787 symbol patterns sorted ascending, and for each its cluster index
// times 929 plus its codeword value plus one.
std::span<const int> symbolTable();
std::span<const int> codewordTable();
// Each pattern's element widths divided by 17.
std::span<const std::array<float, kBarsInModule>> ratiosTable();

// The codeword value of a pattern (low 18 bits), or -1.
int getCodeword(int symbol);
moduleCounts bitCountForCodeword(int pattern);
int codewordBucketNumber(const moduleCounts& moduleBitCount);

moduleCounts sampleBitCounts(const moduleCounts& moduleBitCount);
int bitValue(const moduleCounts& moduleBitCount);
// The pattern when it is a codeword, else -1.
int decodedCodewordValue(const moduleCounts& moduleBitCount);
int closestDecodedValue(const moduleCounts& moduleBitCount);
int decodedValue(const moduleCounts& moduleBitCount);

bool checkCodewordSkew(int codewordSize, int minCodewordWidth, int maxCodewordWidth);
int adjustCodewordStartColumn(const bitMatrix& image, int minColumn, int maxColumn, bool leftToRight,
                              int codewordStartColumn, int imageRow);
std::optional<moduleCounts> moduleBitCountAt(const bitMatrix& image, int minColumn, int maxColumn,
                                             bool leftToRight, int startColumn, int imageRow);
std::optional<codeword> detectCodeword(const bitMatrix& image, int minColumn, int maxColumn, bool leftToRight,
                                       int startColumn, int imageRow, int minCodewordWidth,
                                       int maxCodewordWidth);

// ---------------------------------------------------------------------------
// The area of the symbol and its layout.

struct boundingBox {
    const bitMatrix* image = nullptr;
    resultPoint topLeft, bottomLeft, topRight, bottomRight;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
};

result<boundingBox> newBoundingBox(const bitMatrix& image, optionalPoint topLeft, optionalPoint bottomLeft,
                                   optionalPoint topRight, optionalPoint bottomRight);
result<boundingBox> addMissingRows(const boundingBox& box, int missingStartRows, int missingEndRows,
                                   bool isLeft);
result<std::optional<boundingBox>> mergeBoundingBoxes(const std::optional<boundingBox>& left,
                                                      const std::optional<boundingBox>& right);

struct barcodeMetadata {
    int columnCount = 0;
    int errorCorrectionLevel = 0;
    int rowCountUpperPart = 0;
    int rowCountLowerPart = 0;
    int rowCount = 0;
    friend bool operator==(const barcodeMetadata&, const barcodeMetadata&) = default;
};

// One column of codeword slots, one slot per image row of its box.
struct detectionResultColumn {
    boundingBox box;
    std::vector<std::optional<codeword>> codewords;
    bool rowIndicator = false;
    bool isLeft = false;

    int imageRowToCodewordIndex(int imageRow) const { return imageRow - box.minY; }
    void setCodeword(int imageRow, const codeword& cw);
    // The codeword of an image row, or none.
    const std::optional<codeword>& codewordAt(int imageRow) const;
    // That codeword, or the nearest one up to 4 slots away.
    std::optional<codeword> codewordNearby(int imageRow) const;

    // Row indicator columns only.
    std::optional<barcodeMetadata> barcodeMetadataOf();
    void removeIncorrectCodewords(const barcodeMetadata& meta);
    std::optional<std::vector<int>> rowHeights();
    std::pair<int, int> indicatorRange() const;
    void setRowNumbers();
    void adjustIncompleteIndicatorColumnRowNumbers(const barcodeMetadata& meta);
    void adjustCompleteIndicatorColumnRowNumbers(const barcodeMetadata& meta);
};

detectionResultColumn newRowIndicatorColumn(const boundingBox& box, bool isLeft);
detectionResultColumn newDetectionResultColumn(const boundingBox& box);

// The symbol under reconstruction.
struct detectionResult {
    barcodeMetadata meta;
    std::vector<std::optional<detectionResultColumn>> columns;
    boundingBox box;
    int columnCount = 0;

    // Settles the row number of every codeword and returns the columns.
    std::vector<std::optional<detectionResultColumn>>& detectionResultColumns();
    void adjustIndicatorColumnRowNumbers(std::optional<detectionResultColumn>& column);
    int adjustRowNumbers();
    int adjustRowNumbersByRow();
    void adjustRowNumbersFromBothRI();
    int adjustRowNumbersFromLRI();
    int adjustRowNumbersFromRRI();
    void adjustRowNumbersAt(int barcodeColumn, int codewordsRow,
                            std::vector<std::optional<codeword>>& codewords);
};

detectionResult newDetectionResult(const barcodeMetadata& meta, const boundingBox& box);
int adjustRowNumberIfValid(int rowIndicatorRowNumber, int invalidRowCounts, std::optional<codeword>& cw);

// ---------------------------------------------------------------------------
// Scanning.

// Codeword width bounds from the eight vertices of a symbol.
int minWidth(const optionalPoint& p1, const optionalPoint& p2);
int maxWidth(const optionalPoint& p1, const optionalPoint& p2);
int minCodewordWidth(const std::array<optionalPoint, 8>& vertices);
int maxCodewordWidth(const std::array<optionalPoint, 8>& vertices);

result<decoderResult> scanDecode(const bitMatrix& image, optionalPoint imageTopLeft,
                                 optionalPoint imageBottomLeft, optionalPoint imageTopRight,
                                 optionalPoint imageBottomRight, int minCodewordWidth, int maxCodewordWidth);

detectionResultColumn rowIndicatorColumnAt(const bitMatrix& image, const boundingBox& box,
                                           const resultPoint& startPoint, bool leftToRight,
                                           int minCodewordWidth, int maxCodewordWidth);
result<std::optional<detectionResult>> mergeIndicators(std::optional<detectionResultColumn>& left,
                                                       std::optional<detectionResultColumn>& right);
std::optional<barcodeMetadata> barcodeMetadataOf(std::optional<detectionResultColumn>& left,
                                                 std::optional<detectionResultColumn>& right);
result<std::optional<boundingBox>> adjustBoundingBox(std::optional<detectionResultColumn>& column);

int startColumnFor(const detectionResult& result, int barcodeColumn, int imageRow, bool leftToRight);
bool isValidBarcodeColumn(const detectionResult& result, int column);

// ---------------------------------------------------------------------------
// Matrix assembly.

inline int numberOfECCodewords(int level) {
    return 2 << level;
}

std::vector<std::vector<barcodeValue>> createBarcodeMatrix(detectionResult& result);
base::Result<void, decodeError> adjustCodewordCount(const detectionResult& result,
                                                    std::vector<std::vector<barcodeValue>>& matrix);
result<decoderResult> createDecoderResult(detectionResult& result);
result<decoderResult> decoderResultFromAmbiguousValues(int ecLevel, std::vector<int>& codewords,
                                                       const std::vector<int>& erasures,
                                                       const std::vector<int>& ambiguousIndexes,
                                                       const std::vector<std::vector<int>>& ambiguousValues);
result<decoderResult> decodeCodewords(std::vector<int>& codewords, int ecLevel,
                                      const std::vector<int>& erasures);
base::Result<void, decodeError> verifyCodewordCount(std::vector<int>& codewords, int numEC);

}  // namespace pdf417decode
