// The bounding box, the codeword columns and the settling of every
// codeword's symbol row.
#include <algorithm>
#include <cmath>

#include "pdf417decode/scanning_decoder.hpp"

namespace pdf417decode {

namespace {

// Holds the geometry and row assignment of one symbol: bounding boxes from detected corners,
// columns with one optional codeword slot per image row, and the passes that settle each
// codeword's symbol row. Row-indicator columns vote on column count, row count and
// error-correction level, and lose codewords that disagree. Their row numbers are then pushed
// along each image row into the data columns, and codewords still unsettled take a row number from
// a neighbour of the same bucket. detectionResultColumns runs these passes and repeats the last
// while it helps. The constant below lets codewordNearby look up to four slots either way.
constexpr int kMaxNearbyDistance = 5;
// Two misfits with no fit between them end an indicator's push along one image row.
constexpr int kAdjustRowNumberSkip = 2;

// Converts toward zero, so -0.5 gives 0, not -1.
int truncated(double v) {
    return static_cast<int>(v);
}

// Static, so it can be returned by reference for rows outside a column.
const std::optional<codeword> kNoCodeword;

}  // namespace

// ---------------------------------------------------------------------------
// Bounding box.

result<boundingBox> newBoundingBox(const bitMatrix& image, optionalPoint topLeft, optionalPoint bottomLeft,
                                   optionalPoint topRight, optionalPoint bottomRight) {
    // A side missing a corner is put on the image edge (column 0 or width - 1) at the heights of
    // the other side's corners.
    const bool leftUnspecified = !topLeft || !bottomLeft;
    const bool rightUnspecified = !topRight || !bottomRight;
    if (leftUnspecified && rightUnspecified) return notFoundFailure("symbol without corners");
    if (leftUnspecified) {
        topLeft = resultPoint{0, topRight->y};
        bottomLeft = resultPoint{0, bottomRight->y};
    } else if (rightUnspecified) {
        topRight = resultPoint{static_cast<double>(image.width() - 1), topLeft->y};
        bottomRight = resultPoint{static_cast<double>(image.width() - 1), bottomLeft->y};
    }
    boundingBox box;
    box.image = &image;
    box.topLeft = *topLeft;
    box.bottomLeft = *bottomLeft;
    box.topRight = *topRight;
    box.bottomRight = *bottomRight;
    box.minX = truncated(std::min(topLeft->x, bottomLeft->x));
    box.maxX = truncated(std::max(topRight->x, bottomRight->x));
    box.minY = truncated(std::min(topLeft->y, topRight->y));
    box.maxY = truncated(std::max(bottomLeft->y, bottomRight->y));
    return box;
}

// Only the given side moves, up by missingStartRows and down by missingEndRows, clamped to the
// image. Example: a top corner at y 12.7 with 5 missing rows moves to y 7.
result<boundingBox> addMissingRows(const boundingBox& box, int missingStartRows, int missingEndRows,
                                   bool isLeft) {
    resultPoint newTopLeft = box.topLeft;
    resultPoint newBottomLeft = box.bottomLeft;
    resultPoint newTopRight = box.topRight;
    resultPoint newBottomRight = box.bottomRight;
    if (missingStartRows > 0) {
        const resultPoint& top = isLeft ? box.topLeft : box.topRight;
        const int newMinY = std::max(0, truncated(top.y) - missingStartRows);
        const resultPoint newTop{top.x, static_cast<double>(newMinY)};
        (isLeft ? newTopLeft : newTopRight) = newTop;
    }
    if (missingEndRows > 0) {
        const resultPoint& bottom = isLeft ? box.bottomLeft : box.bottomRight;
        const int newMaxY = std::min(box.image->height() - 1, truncated(bottom.y) + missingEndRows);
        const resultPoint newBottom{bottom.x, static_cast<double>(newMaxY)};
        (isLeft ? newBottomLeft : newBottomRight) = newBottom;
    }
    return newBoundingBox(*box.image, newTopLeft, newBottomLeft, newTopRight, newBottomRight);
}

// Either box alone is returned, and two missing ones give none; otherwise the left box's left
// corners and the right box's right corners form a new box.
result<std::optional<boundingBox>> mergeBoundingBoxes(const std::optional<boundingBox>& left,
                                                      const std::optional<boundingBox>& right) {
    if (!left) return right;
    if (!right) return left;
    auto merged =
        newBoundingBox(*left->image, left->topLeft, left->bottomLeft, right->topRight, right->bottomRight);
    if (!merged) return base::fail(std::move(merged).error());
    return std::optional<boundingBox>(*merged);
}

// ---------------------------------------------------------------------------
// Columns.

detectionResultColumn newDetectionResultColumn(const boundingBox& box) {
    detectionResultColumn column;
    column.box = box;
    // One slot per image row from minY to maxY inclusive; none if maxY lies below minY.
    column.codewords.resize(static_cast<size_t>(std::max(0, box.maxY - box.minY + 1)));
    return column;
}

detectionResultColumn newRowIndicatorColumn(const boundingBox& box, bool isLeft) {
    detectionResultColumn column = newDetectionResultColumn(box);
    column.rowIndicator = true;
    column.isLeft = isLeft;
    return column;
}

void detectionResultColumn::setCodeword(int imageRow, const codeword& cw) {
    const int index = imageRowToCodewordIndex(imageRow);
    if (index >= 0 && index < static_cast<int>(codewords.size())) codewords[static_cast<size_t>(index)] = cw;
}

const std::optional<codeword>& detectionResultColumn::codewordAt(int imageRow) const {
    const int index = imageRowToCodewordIndex(imageRow);
    if (index < 0 || index >= static_cast<int>(codewords.size())) return kNoCodeword;
    return codewords[static_cast<size_t>(index)];
}

// Falls back to the nearest filled slot, trying above before below at each distance.
std::optional<codeword> detectionResultColumn::codewordNearby(int imageRow) const {
    if (const auto& cw = codewordAt(imageRow)) return cw;
    const int index = imageRowToCodewordIndex(imageRow);
    const int size = static_cast<int>(codewords.size());
    for (int i = 1; i < kMaxNearbyDistance; ++i) {
        int near = index - i;
        if (near >= 0 && near < size && codewords[static_cast<size_t>(near)])
            return codewords[static_cast<size_t>(near)];
        near = index + i;
        if (near >= 0 && near < size && codewords[static_cast<size_t>(near)])
            return codewords[static_cast<size_t>(near)];
    }
    return std::nullopt;
}

// Each indicator codeword votes on one field picked by its row number modulo 3, shifted by 2 in
// the right column. With v its value modulo 30, the field is the upper row count 3v + 1, the level
// v / 3 together with the lower row count v % 3, or the column count v + 1; v = 10 gives 31, level
// 3 with 1, or 11.
std::optional<barcodeMetadata> detectionResultColumn::barcodeMetadataOf() {
    barcodeValue columnCount, upper, lower, level;
    for (auto& cw : codewords) {
        if (!cw) continue;
        cw->setRowNumberAsRowIndicatorColumn();
        const int v = cw->value % 30;
        const int k = (cw->rowNumber + (isLeft ? 0 : 2)) % 3;
        switch (k) {
            case 0:
                upper.setValue(v * 3 + 1);
                break;
            case 1:
                level.setValue(v / 3);
                lower.setValue(v % 3);
                break;
            case 2:
                columnCount.setValue(v + 1);
                break;
        }
    }
    const auto cc = columnCount.value();
    const auto up = upper.value();
    const auto low = lower.value();
    const auto ec = level.value();
    // Each field takes the smallest of its most-voted values. No votes, a column count below 1 or
    // a row total outside the allowed range give no metadata, and a settled result then erases
    // disagreeing codewords.
    if (cc.empty() || up.empty() || low.empty() || ec.empty()) return std::nullopt;
    if (cc[0] < 1 || up[0] + low[0] < kMinRowsInBarcode || up[0] + low[0] > kMaxRowsInBarcode)
        return std::nullopt;
    barcodeMetadata meta{cc[0], ec[0], up[0], low[0], up[0] + low[0]};
    removeIncorrectCodewords(meta);
    return meta;
}

void detectionResultColumn::removeIncorrectCodewords(const barcodeMetadata& meta) {
    for (auto& cw : codewords) {
        if (!cw) continue;
        const int v = cw->value % 30;
        int rowNumber = cw->rowNumber;
        if (rowNumber > meta.rowCount) {
            cw.reset();
            continue;
        }
        if (!isLeft) rowNumber += 2;
        switch (rowNumber % 3) {
            case 0:
                if (v * 3 + 1 != meta.rowCountUpperPart) cw.reset();
                break;
            case 1:
                if (v / 3 != meta.errorCorrectionLevel || v % 3 != meta.rowCountLowerPart) cw.reset();
                break;
            case 2:
                if (v + 1 != meta.columnCount) cw.reset();
                break;
        }
    }
}

// Slot indices of the column's own corners, clamped to the slot count; callers treat last as
// exclusive.
std::pair<int, int> detectionResultColumn::indicatorRange() const {
    const resultPoint& top = isLeft ? box.topLeft : box.topRight;
    const resultPoint& bottom = isLeft ? box.bottomLeft : box.bottomRight;
    const int size = static_cast<int>(codewords.size());
    const int first = std::clamp(imageRowToCodewordIndex(truncated(top.y)), 0, size);
    const int last = std::clamp(imageRowToCodewordIndex(truncated(bottom.y)), 0, size);
    return {first, last};
}

void detectionResultColumn::setRowNumbers() {
    for (auto& cw : codewords) {
        if (cw) cw->setRowNumberAsRowIndicatorColumn();
    }
}

// Staying on the current row or moving to the next is accepted. A jump to a row at or past the row
// count is erased, and any other jump, backwards too, becomes the current row. With 4 rows, 0, 0,
// 1, 5, 2 keeps all but the 5.
void detectionResultColumn::adjustIncompleteIndicatorColumnRowNumbers(const barcodeMetadata& meta) {
    const auto [firstRow, lastRow] = indicatorRange();
    int barcodeRow = -1;
    for (int row = firstRow; row < lastRow; ++row) {
        auto& cw = codewords[static_cast<size_t>(row)];
        if (!cw) continue;
        cw->setRowNumberAsRowIndicatorColumn();
        const int rowDifference = cw->rowNumber - barcodeRow;
        if (rowDifference == 0) {
            // same symbol row
        } else if (rowDifference == 1) {
            barcodeRow = cw->rowNumber;
        } else if (cw->rowNumber >= meta.rowCount) {
            cw.reset();
        } else {
            barcodeRow = cw->rowNumber;
        }
    }
}

// Settles metadata and row numbers first, then counts the slots given to each symbol row; rows
// outside the row count are not counted.
std::optional<std::vector<int>> detectionResultColumn::rowHeights() {
    auto meta = barcodeMetadataOf();
    if (!meta) return std::nullopt;
    adjustIncompleteIndicatorColumnRowNumbers(*meta);
    std::vector<int> heights(static_cast<size_t>(meta->rowCount), 0);
    for (const auto& cw : codewords) {
        if (!cw) continue;
        const int rowNumber = cw->rowNumber;
        if (rowNumber < 0 || rowNumber >= meta->rowCount) continue;
        heights[static_cast<size_t>(rowNumber)]++;
    }
    return heights;
}

// Backward jumps, rows at or past the row count and jumps larger than the slot index are erased; a
// forward jump over more than one row must pass the check below. maxRowHeight is the tallest
// finished row, starting at 1.
void detectionResultColumn::adjustCompleteIndicatorColumnRowNumbers(const barcodeMetadata& meta) {
    setRowNumbers();
    removeIncorrectCodewords(meta);
    const auto [firstRow, lastRow] = indicatorRange();
    int barcodeRow = -1;
    int maxRowHeight = 1;
    int currentRowHeight = 0;
    for (int row = firstRow; row < lastRow; ++row) {
        auto& cw = codewords[static_cast<size_t>(row)];
        if (!cw) continue;
        const int rowDifference = cw->rowNumber - barcodeRow;
        if (rowDifference == 0) {
            currentRowHeight++;
        } else if (rowDifference == 1) {
            maxRowHeight = std::max(maxRowHeight, currentRowHeight);
            currentRowHeight = 1;
            barcodeRow = cw->rowNumber;
        } else if (rowDifference < 0 || cw->rowNumber >= meta.rowCount || rowDifference > row) {
            cw.reset();
        } else {
            // A jump over several rows is believed only when no codeword
            // sits in the slots just above.
            const int checkedRows = maxRowHeight > 2 ? (maxRowHeight - 2) * rowDifference : rowDifference;
            bool closePreviousCodewordFound = checkedRows >= row;
            for (int i = 1; i <= checkedRows && !closePreviousCodewordFound; ++i) {
                closePreviousCodewordFound = codewords[static_cast<size_t>(row - i)].has_value();
            }
            if (closePreviousCodewordFound) {
                cw.reset();
            } else {
                barcodeRow = cw->rowNumber;
                currentRowHeight = 1;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The symbol.

detectionResult newDetectionResult(const barcodeMetadata& meta, const boundingBox& box) {
    detectionResult result;
    result.meta = meta;
    result.box = box;
    result.columnCount = meta.columnCount;
    // Index 0 is the left row indicator, columnCount + 1 the right one and the rest data columns,
    // all empty at first.
    result.columns.resize(static_cast<size_t>(meta.columnCount + 2));
    return result;
}

// Repeats the row adjustment while the unsettled count stays above zero and keeps falling, which
// also bounds the loop; the first count is compared with kMaxCodewordsInBarcode.
std::vector<std::optional<detectionResultColumn>>& detectionResult::detectionResultColumns() {
    adjustIndicatorColumnRowNumbers(columns.front());
    adjustIndicatorColumnRowNumbers(columns.back());
    int unadjusted = kMaxCodewordsInBarcode;
    int previous;
    do {
        previous = unadjusted;
        unadjusted = adjustRowNumbers();
    } while (unadjusted > 0 && unadjusted < previous);
    return columns;
}

void detectionResult::adjustIndicatorColumnRowNumbers(std::optional<detectionResultColumn>& column) {
    if (column) column->adjustCompleteIndicatorColumnRowNumbers(meta);
}

// Returns the count from the indicator passes, taken before the neighbour pass, which is skipped
// when that count is zero.
int detectionResult::adjustRowNumbers() {
    const int unadjusted = adjustRowNumbersByRow();
    if (unadjusted == 0) return 0;
    for (int barcodeColumn = 1; barcodeColumn < columnCount + 1; ++barcodeColumn) {
        auto& column = columns[static_cast<size_t>(barcodeColumn)];
        if (!column) continue;
        auto& codewords = column->codewords;
        for (int row = 0; row < static_cast<int>(codewords.size()); ++row) {
            const auto& cw = codewords[static_cast<size_t>(row)];
            if (!cw) continue;
            if (!cw->hasValidRowNumber()) adjustRowNumbersAt(barcodeColumn, row, codewords);
        }
    }
    return unadjusted;
}

// The left and right counts are summed, so a codeword neither pass settles can be counted once by
// each.
int detectionResult::adjustRowNumbersByRow() {
    adjustRowNumbersFromBothRI();
    const int unadjusted = adjustRowNumbersFromLRI();
    return unadjusted + adjustRowNumbersFromRRI();
}

// Where both indicators in one slot agree on a row number, every data codeword in that slot is
// given it, and those it does not fit are erased.
void detectionResult::adjustRowNumbersFromBothRI() {
    auto& left = columns.front();
    auto& right = columns.back();
    if (!left || !right) return;
    const size_t slots = std::min(left->codewords.size(), right->codewords.size());
    for (size_t row = 0; row < slots; ++row) {
        const auto& l = left->codewords[row];
        const auto& r = right->codewords[row];
        if (!l || !r || l->rowNumber != r->rowNumber) continue;
        for (int barcodeColumn = 1; barcodeColumn <= columnCount; ++barcodeColumn) {
            auto& column = columns[static_cast<size_t>(barcodeColumn)];
            if (!column || row >= column->codewords.size()) continue;
            auto& cw = column->codewords[row];
            if (!cw) continue;
            cw->rowNumber = l->rowNumber;
            if (!cw->hasValidRowNumber()) cw.reset();
        }
    }
}

// A codeword that already has a valid row number is left alone and the misfit counter kept; a
// fitting row number is taken and resets it, and a misfit adds one.
int adjustRowNumberIfValid(int rowIndicatorRowNumber, int invalidRowCounts, std::optional<codeword>& cw) {
    if (!cw) return invalidRowCounts;
    if (!cw->hasValidRowNumber()) {
        if (cw->isValidRowNumber(rowIndicatorRowNumber)) {
            cw->rowNumber = rowIndicatorRowNumber;
            invalidRowCounts = 0;
        } else {
            ++invalidRowCounts;
        }
    }
    return invalidRowCounts;
}

namespace {

// Hands the row number of each indicator codeword to the codewords of the
// same image row, column by column from `first` towards `last`, until two
// in a row do not fit it. Returns how many stay without a valid row number.
int adjustRowNumbersFrom(std::vector<std::optional<detectionResultColumn>>& columns,
                         const detectionResultColumn& indicator, int first, int last) {
    const int step = first <= last ? 1 : -1;
    int unadjusted = 0;
    for (size_t row = 0; row < indicator.codewords.size(); ++row) {
        if (!indicator.codewords[row]) continue;
        const int rowIndicatorRowNumber = indicator.codewords[row]->rowNumber;
        int invalidRowCounts = 0;
        // Empty slots and missing columns do not touch the counter, so they never end the walk.
        for (int barcodeColumn = first;
             barcodeColumn != last + step && invalidRowCounts < kAdjustRowNumberSkip; barcodeColumn += step) {
            auto& column = columns[static_cast<size_t>(barcodeColumn)];
            if (!column || row >= column->codewords.size()) continue;
            auto& cw = column->codewords[row];
            if (cw) {
                invalidRowCounts = adjustRowNumberIfValid(rowIndicatorRowNumber, invalidRowCounts, cw);
                if (!cw->hasValidRowNumber()) unadjusted++;
            }
        }
    }
    return unadjusted;
}

}  // namespace

int detectionResult::adjustRowNumbersFromLRI() {
    if (!columns.front()) return 0;
    return adjustRowNumbersFrom(columns, *columns.front(), 1, columnCount);
}

int detectionResult::adjustRowNumbersFromRRI() {
    if (!columns.back()) return 0;
    // From the right row indicator column itself down to the first data column.
    return adjustRowNumbersFrom(columns, *columns.back(), columnCount + 1, 1);
}

// Both side columns lie inside the vector, since the data columns are flanked by the indicators.
// With no left column nothing is tried, and with no right column the left one stands in for it.
void detectionResult::adjustRowNumbersAt(int barcodeColumn, int codewordsRow,
                                         std::vector<std::optional<codeword>>& codewords) {
    auto& cw = codewords[static_cast<size_t>(codewordsRow)];
    const auto& previousColumn = columns[static_cast<size_t>(barcodeColumn - 1)];
    if (!previousColumn) return;
    const auto& previous = previousColumn->codewords;
    const auto& nextColumn = columns[static_cast<size_t>(barcodeColumn + 1)];
    const auto& next = nextColumn ? nextColumn->codewords : previous;

    auto at = [](const std::vector<std::optional<codeword>>& list,
                 int row) -> const std::optional<codeword>& {
        if (row < 0 || row >= static_cast<int>(list.size())) return kNoCodeword;
        return list[static_cast<size_t>(row)];
    };
    const int r = codewordsRow;
    const std::optional<codeword>* others[] = {
        &at(codewords, r - 1), &at(codewords, r + 1), &at(previous, r),     &at(next, r),
        &at(previous, r - 1),  &at(next, r - 1),      &at(previous, r + 1), &at(next, r + 1),
        &at(codewords, r - 2), &at(codewords, r + 2), &at(previous, r - 2), &at(next, r - 2),
        &at(previous, r + 2),  &at(next, r + 2),
    };
    // Candidates go nearest first, same column before side columns and one row away before two.
    // The first with a valid row number and the same bucket gives its row number; otherwise the
    // codeword stays unsettled.
    for (const std::optional<codeword>* other : others) {
        if (*other && (*other)->hasValidRowNumber() && (*other)->bucket == cw->bucket) {
            cw->rowNumber = (*other)->rowNumber;
            return;
        }
    }
}

}  // namespace pdf417decode
