// Reading one symbol: row indicator columns, layout, data columns, and the
// codeword matrix handed to error correction and bit-stream decoding.
#include "pdf417decode/scanning_decoder.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "pdf417decode/bitstream.hpp"
#include "pdf417decode/error_correction.hpp"

namespace pdf417decode {

namespace {

// Erasures may exceed half the error-correction codewords by at most this many.
constexpr int kMaxErrors = 3;
// 2 << level gives 512 at level 8, the highest level this cap accepts.
constexpr int kMaxECCodewords = 512;
constexpr int kMaxTries = 100;

// Truncates toward zero: 3.9 gives 3, -2.7 gives -2.
int truncated(double v) {
    return static_cast<int>(v);
}

// The stop pattern has 18 modules, a codeword 17.
int scaledStopWidth(int width) {
    // A measured stop width of 36 gives 36 * 17 / 18 = 34 in integer arithmetic.
    return width * kModulesInCodeword / 18;
}

}  // namespace

// ---------------------------------------------------------------------------
// Codeword width bounds.

int maxWidth(const optionalPoint& p1, const optionalPoint& p2) {
    if (!p1 || !p2) return 0;
    return truncated(std::fabs(p1->x - p2->x));
}

int minWidth(const optionalPoint& p1, const optionalPoint& p2) {
    if (!p1 || !p2) return INT_MAX;
    return truncated(std::fabs(p1->x - p2->x));
}

int maxCodewordWidth(const std::array<optionalPoint, 8>& p) {
    // Absent vertices give 0 and never win. Pairs 6–2 and 7–3 are measured as stop-pattern widths
    // and scaled; pairs 0–4 and 1–5 are used as measured.
    return std::max({maxWidth(p[0], p[4]), scaledStopWidth(maxWidth(p[6], p[2])), maxWidth(p[1], p[5]),
                     scaledStopWidth(maxWidth(p[7], p[3]))});
}

int minCodewordWidth(const std::array<optionalPoint, 8>& p) {
    // INT_MAX, an absent pair, passes unscaled, since times 17 it would overflow; with every
    // vertex absent the minimum stays INT_MAX.
    auto scaled = [](int width) { return width == INT_MAX ? INT_MAX : scaledStopWidth(width); };
    return std::min({minWidth(p[0], p[4]), scaled(minWidth(p[6], p[2])), minWidth(p[1], p[5]),
                     scaled(minWidth(p[7], p[3]))});
}

// ---------------------------------------------------------------------------
// Row indicators and layout.

detectionResultColumn rowIndicatorColumnAt(const bitMatrix& image, const boundingBox& box,
                                           const resultPoint& startPoint, bool leftToRight,
                                           int minCodewordWidth, int maxCodewordWidth) {
    detectionResultColumn column = newRowIndicatorColumn(box, leftToRight);
    // Scans downward, then upward, from the start point's row until leaving the box vertically;
    // reads may use the whole image width.
    for (int pass = 0; pass < 2; ++pass) {
        const int increment = pass == 0 ? 1 : -1;
        int startColumn = truncated(startPoint.x);
        for (int imageRow = truncated(startPoint.y); imageRow <= box.maxY && imageRow >= box.minY;
             imageRow += increment) {
            auto cw = detectCodeword(image, 0, image.width(), leftToRight, startColumn, imageRow,
                                     minCodewordWidth, maxCodewordWidth);
            if (cw) {
                column.setCodeword(imageRow, *cw);
                // The next row starts at this codeword's edge (start when left to right, end
                // otherwise), so the scan follows a skewed column; rows without a codeword keep
                // the last edge.
                startColumn = leftToRight ? cw->startX : cw->endX;
            }
        }
    }
    return column;
}

std::optional<barcodeMetadata> barcodeMetadataOf(std::optional<detectionResultColumn>& left,
                                                 std::optional<detectionResultColumn>& right) {
    std::optional<barcodeMetadata> leftMeta;
    if (left) leftMeta = left->barcodeMetadataOf();
    // The right indicator's metadata is used only when the left gives none.
    if (!leftMeta) return right ? right->barcodeMetadataOf() : std::nullopt;
    std::optional<barcodeMetadata> rightMeta;
    if (right) rightMeta = right->barcodeMetadataOf();
    if (!rightMeta) return leftMeta;
    // Rejected only when column count, level and row count all differ; any one agreement keeps the
    // left metadata.
    if (leftMeta->columnCount != rightMeta->columnCount &&
        leftMeta->errorCorrectionLevel != rightMeta->errorCorrectionLevel &&
        leftMeta->rowCount != rightMeta->rowCount) {
        return std::nullopt;
    }
    return leftMeta;
}

result<std::optional<boundingBox>> adjustBoundingBox(std::optional<detectionResultColumn>& column) {
    if (!column) return std::optional<boundingBox>();
    auto heights = column->rowHeights();
    if (!heights) return std::optional<boundingBox>();
    int maxRowHeight = -1;
    // An empty height list leaves -1 here and both counts at 0.
    for (int h : *heights) maxRowHeight = std::max(maxRowHeight, h);

    const auto& codewords = column->codewords;
    int missingStartRows = 0;
    // Shortfall of the leading rows against the tallest, through the first non-zero one: heights
    // 0, 0, 5, 8 give 8 + 8 + 3 = 19.
    for (int h : *heights) {
        missingStartRows += maxRowHeight - h;
        if (h > 0) break;
    }
    // Empty top slots already lie inside the box, each cancelling one missing row: 4 of them turn
    // 19 into 15.
    for (size_t row = 0; missingStartRows > 0 && row < codewords.size() && !codewords[row]; ++row)
        missingStartRows--;

    int missingEndRows = 0;
    // The same from the bottom, less trailing empty slots.
    for (auto it = heights->rbegin(); it != heights->rend(); ++it) {
        missingEndRows += maxRowHeight - *it;
        if (*it > 0) break;
    }
    for (size_t row = codewords.size(); missingEndRows > 0 && row > 0 && !codewords[row - 1]; --row)
        missingEndRows--;

    auto box = addMissingRows(column->box, missingStartRows, missingEndRows, column->isLeft);
    if (!box) return base::fail(std::move(box).error());
    return std::optional<boundingBox>(*box);
}

result<std::optional<detectionResult>> mergeIndicators(std::optional<detectionResultColumn>& left,
                                                       std::optional<detectionResultColumn>& right) {
    // An empty optional means no layout; only errors from the box helpers are failures.
    if (!left && !right) return std::optional<detectionResult>();
    auto meta = barcodeMetadataOf(left, right);
    if (!meta) return std::optional<detectionResult>();
    auto leftBox = adjustBoundingBox(left);
    if (!leftBox) return base::fail(std::move(leftBox).error());
    auto rightBox = adjustBoundingBox(right);
    if (!rightBox) return base::fail(std::move(rightBox).error());
    auto box = mergeBoundingBoxes(*leftBox, *rightBox);
    if (!box) return base::fail(std::move(box).error());
    if (!*box) return std::optional<detectionResult>();
    return std::optional<detectionResult>(newDetectionResult(*meta, **box));
}

// ---------------------------------------------------------------------------
// Data columns.

bool isValidBarcodeColumn(const detectionResult& result, int column) {
    // Slots 0 and columnCount + 1 hold the row indicators; the data columns lie between.
    return column >= 0 && column <= result.columnCount + 1;
}

int startColumnFor(const detectionResult& result, int barcodeColumn, int imageRow, bool leftToRight) {
    const int offset = leftToRight ? 1 : -1;
    auto column = [&](int index) -> const std::optional<detectionResultColumn>& {
        return result.columns[static_cast<size_t>(index)];
    };
    const int previous = barcodeColumn - offset;
    // Best guess: the codeword of this image row in the column scanned before, whose far edge is
    // where this one begins.
    if (isValidBarcodeColumn(result, previous) && column(previous)) {
        if (const auto& cw = column(previous)->codewordAt(imageRow))
            return leftToRight ? cw->endX : cw->startX;
    }
    // Then a codeword near the row in this column (its near edge), then one near it in the
    // previous column (its far edge).
    if (column(barcodeColumn)) {
        if (auto cw = column(barcodeColumn)->codewordNearby(imageRow))
            return leftToRight ? cw->startX : cw->endX;
    }
    if (isValidBarcodeColumn(result, previous) && column(previous)) {
        if (auto cw = column(previous)->codewordNearby(imageRow)) return leftToRight ? cw->endX : cw->startX;
    }
    // Walks back over present but empty columns, adding one codeword width per skipped column:
    // left to right, column 2 empty and column 1's first codeword spanning 100 to 117 give 117 + 1
    // * 17 = 134. An absent column ends the walk.
    int skippedColumns = 0;
    while (isValidBarcodeColumn(result, barcodeColumn - offset)) {
        barcodeColumn -= offset;
        const auto& col = column(barcodeColumn);
        if (!col) break;
        for (const auto& cw : col->codewords) {
            if (cw)
                return (leftToRight ? cw->endX : cw->startX) +
                       offset * skippedColumns * (cw->endX - cw->startX);
        }
        skippedColumns++;
    }
    // Without any reference, the box edge that scanning starts from.
    return leftToRight ? result.box.minX : result.box.maxX;
}

result<decoderResult> scanDecode(const bitMatrix& image, optionalPoint imageTopLeft,
                                 optionalPoint imageBottomLeft, optionalPoint imageTopRight,
                                 optionalPoint imageBottomRight, int minCodewordWidth, int maxCodewordWidth) {
    auto initialBox = newBoundingBox(image, imageTopLeft, imageBottomLeft, imageTopRight, imageBottomRight);
    if (!initialBox) return base::fail(std::move(initialBox).error());
    boundingBox box = *initialBox;

    std::optional<detectionResultColumn> left, right;
    std::optional<detectionResult> result;
    // A second pass rereads the indicators only when the first pass's merged box reaches above or
    // below the box they were read in.
    for (int pass = 0; pass < 2; ++pass) {
        if (imageTopLeft) {
            left = rowIndicatorColumnAt(image, box, *imageTopLeft, true, minCodewordWidth, maxCodewordWidth);
        }
        if (imageTopRight) {
            right =
                rowIndicatorColumnAt(image, box, *imageTopRight, false, minCodewordWidth, maxCodewordWidth);
        }
        auto merged = mergeIndicators(left, right);
        if (!merged) return base::fail(std::move(merged).error());
        if (!*merged) return notFoundFailure("no row indicator gives the symbol's layout");
        result = std::move(**merged);
        // Row indicators that reach beyond the box: read them once more
        // over the larger box.
        if (pass == 0 && (result->box.minY < box.minY || result->box.maxY > box.maxY)) {
            box = result->box;
        } else {
            break;
        }
    }
    detectionResult& dr = *result;
    // Data columns are read within the box the indicators were last read in.
    dr.box = box;
    const int maxBarcodeColumn = dr.columnCount + 1;
    // left and right are moved into the end slots and are not used afterwards.
    dr.columns.front() = std::move(left);
    dr.columns.back() = std::move(right);

    // Left to right when a left indicator exists. With columnCount 3 the order is 1, 2, 3, 4 or 3,
    // 2, 1, 0, so a missing far indicator is read last, as an empty indicator column filled like
    // data.
    const bool leftToRight = dr.columns.front().has_value();
    for (int n = 1; n <= maxBarcodeColumn; ++n) {
        const int barcodeColumn = leftToRight ? n : maxBarcodeColumn - n;
        auto& slot = dr.columns[static_cast<size_t>(barcodeColumn)];
        if (slot) continue;
        if (barcodeColumn == 0 || barcodeColumn == maxBarcodeColumn) {
            slot = newRowIndicatorColumn(box, barcodeColumn == 0);
        } else {
            slot = newDetectionResultColumn(box);
        }
        int previousStartColumn = -1;
        for (int imageRow = box.minY; imageRow <= box.maxY; ++imageRow) {
            int startColumn = startColumnFor(dr, barcodeColumn, imageRow, leftToRight);
            // Out-of-range start columns reuse the last one that yielded a codeword; before any
            // such codeword, the row is skipped.
            if (startColumn < 0 || startColumn > box.maxX) {
                if (previousStartColumn == -1) continue;
                startColumn = previousStartColumn;
            }
            auto cw = detectCodeword(image, box.minX, box.maxX, leftToRight, startColumn, imageRow,
                                     minCodewordWidth, maxCodewordWidth);
            if (cw) {
                slot->setCodeword(imageRow, *cw);
                previousStartColumn = startColumn;
                // The bounds only widen, loosening the width check for later reads.
                minCodewordWidth = std::min(minCodewordWidth, cw->width());
                maxCodewordWidth = std::max(maxCodewordWidth, cw->width());
            }
        }
    }
    return createDecoderResult(dr);
}

// ---------------------------------------------------------------------------
// Matrix assembly.

std::vector<std::vector<barcodeValue>> createBarcodeMatrix(detectionResult& result) {
    // Indexed by symbol row and barcode column, indicators included; codewords with unknown or
    // out-of-range rows add no vote.
    std::vector<std::vector<barcodeValue>> matrix(
        static_cast<size_t>(result.meta.rowCount),
        std::vector<barcodeValue>(static_cast<size_t>(result.columnCount + 2)));
    // Row numbers are settled by this call before they are read below.
    auto& columns = result.detectionResultColumns();
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c]) continue;
        for (const auto& cw : columns[c]->codewords) {
            if (!cw || cw->rowNumber < 0 || cw->rowNumber >= result.meta.rowCount) continue;
            matrix[static_cast<size_t>(cw->rowNumber)][c].setValue(cw->value);
        }
    }
    return matrix;
}

base::Result<void, decodeError> adjustCodewordCount(const detectionResult& result,
                                                    std::vector<std::vector<barcodeValue>>& matrix) {
    // The first data codeword, the length descriptor; createDecoderResult ensures at least one row
    // and one column, so the cell exists.
    barcodeValue& cell = matrix[0][1];
    const std::vector<int> numberOfCodewords = cell.value();
    // 3 columns, 10 rows and level 2 give 30 - 8 = 22.
    const int calculated =
        result.columnCount * result.meta.rowCount - numberOfECCodewords(result.meta.errorCorrectionLevel);
    const bool possible = calculated >= 1 && calculated <= kMaxCodewordsInBarcode;
    // No votes: use the layout's count or reject. Disagreeing votes yield only to a possible
    // count; otherwise they stay.
    if (numberOfCodewords.empty()) {
        if (!possible) return notFoundFailure("impossible number of codewords");
        cell.setValue(calculated);
    } else if (numberOfCodewords[0] != calculated && possible) {
        cell.setValue(calculated);
    }
    return {};
}

result<decoderResult> createDecoderResult(detectionResult& result) {
    if (result.meta.rowCount < 1 || result.columnCount < 1) return notFoundFailure("empty symbol");
    auto matrix = createBarcodeMatrix(result);
    if (auto adjusted = adjustCodewordCount(result, matrix); !adjusted)
        return base::fail(std::move(adjusted).error());

    const int rows = result.meta.rowCount;
    const int columns = result.columnCount;
    std::vector<int> codewords(static_cast<size_t>(rows * columns), 0);
    std::vector<int> erasures;
    std::vector<int> ambiguousIndexes;
    std::vector<std::vector<int>> ambiguousValues;
    // Data columns flattened row by row, column + 1 skipping the left indicator: with 3 columns,
    // row 2 column 1 is index 7.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::vector<int> values =
                matrix[static_cast<size_t>(row)][static_cast<size_t>(column + 1)].value();
            const int index = row * columns + column;
            // No votes: an erasure, left at 0. One winner: taken. A tie: left for the combination
            // search.
            if (values.empty()) {
                erasures.push_back(index);
            } else if (values.size() == 1) {
                codewords[static_cast<size_t>(index)] = values[0];
            } else {
                ambiguousIndexes.push_back(index);
                ambiguousValues.push_back(std::move(values));
            }
        }
    }
    return decoderResultFromAmbiguousValues(result.meta.errorCorrectionLevel, codewords, erasures,
                                            ambiguousIndexes, ambiguousValues);
}

result<decoderResult> decoderResultFromAmbiguousValues(int ecLevel, std::vector<int>& codewords,
                                                       const std::vector<int>& erasures,
                                                       const std::vector<int>& ambiguousIndexes,
                                                       const std::vector<std::vector<int>>& ambiguousValues) {
    // choice[i] picks the candidate for ambiguousIndexes[i]; each try rewrites codewords in place.
    std::vector<size_t> choice(ambiguousIndexes.size(), 0);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        for (size_t i = 0; i < choice.size(); ++i) {
            codewords[static_cast<size_t>(ambiguousIndexes[i])] = ambiguousValues[i][choice[i]];
        }
        auto decoded = decodeCodewords(codewords, ecLevel, erasures);
        if (decoded) return decoded;
        // Only checksum failures try another combination; other failures, or no ambiguous cells,
        // return at once.
        if (decoded.error().kind != errorKind::checksum) return decoded;
        if (choice.empty()) return decoded;
        // Next combination, like an odometer.
        bool advanced = false;
        // Bumps the first position that has a further candidate, resetting those before it:
        // candidates 2 and 3 run 0,0 1,0 0,1 1,1 0,2 1,2, then every position wraps and the search
        // fails after six decodes.
        for (size_t i = 0; i < choice.size(); ++i) {
            if (choice[i] + 1 < ambiguousValues[i].size()) {
                choice[i]++;
                advanced = true;
                break;
            }
            choice[i] = 0;
        }
        if (!advanced) return checksumFailure("no combination of ambiguous codewords decodes");
    }
    return checksumFailure("too many combinations of ambiguous codewords");
}

result<decoderResult> decodeCodewords(std::vector<int>& codewords, int ecLevel,
                                      const std::vector<int>& erasures) {
    if (codewords.empty()) return formatFailure("no codewords");
    // Level 9 passes here, but 2 << 9 = 1024 is over kMaxECCodewords below.
    if (ecLevel < 0 || ecLevel > 9) return checksumFailure("impossible error-correction level");
    const int numEC = numberOfECCodewords(ecLevel);
    // Level 2 has 8 error-correction codewords, allowing 8 / 2 + 3 = 7 erasures.
    if (static_cast<int>(erasures.size()) > numEC / 2 + kMaxErrors || numEC > kMaxECCodewords) {
        return checksumFailure("too many erasures");
    }
    // Returns the number of corrections; erasure positions are not passed, only limited and
    // reported.
    auto corrected = correctErrors(codewords, numEC);
    if (!corrected) return base::fail(std::move(corrected).error());
    // Runs after correction, so it checks the corrected length descriptor.
    if (auto verified = verifyCodewordCount(codewords, numEC); !verified)
        return base::fail(std::move(verified).error());
    auto decoded = decodeBitStream(codewords, std::to_string(ecLevel));
    if (!decoded) return decoded;
    decoded->errorsCorrected = *corrected;
    decoded->erasures = static_cast<int>(erasures.size());
    return decoded;
}

// codewords[0] is the length descriptor: beyond the symbol it fails; 0 becomes length minus the
// error-correction count when that is positive, e.g. 30 - 8 = 22.
base::Result<void, decodeError> verifyCodewordCount(std::vector<int>& codewords, int numEC) {
    const int length = static_cast<int>(codewords.size());
    if (length < 4) return formatFailure("fewer than 4 codewords");
    const int numberOfCodewords = codewords[0];
    if (numberOfCodewords > length) return formatFailure("length descriptor beyond the symbol");
    if (numberOfCodewords == 0) {
        if (numEC < length) {
            codewords[0] = length - numEC;
        } else {
            return formatFailure("empty symbol");
        }
    }
    return {};
}

}  // namespace pdf417decode
