/*
 * Finds PDF417 symbols in a binarized image by their start and stop guard patterns. detect
 * binarizes the image, and detectInMatrix tries the matrix at four turns until detectIn finds
 * something. detectIn walks bands of rows and calls findVertices once per symbol. findVertices
 * runs findRowsWithPattern for the start pattern, then again for the stop pattern from the start
 * pattern's inner edge. Each of those probes rows with findGuardPattern, which slides a window of
 * run lengths along a row and scores it with patternMatchVariance; one counters vector is shared
 * by those probes and reset by each.
 */
#include "pdf417decode/detector.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "pdf417decode/binarizer.hpp"

namespace pdf417decode {

namespace {

// Largest average deviation per pixel, as returned by patternMatchVariance, at which a row's runs
// count as the pattern.
constexpr float kMaxAvgVariance = 0.42f;
// How many columns findGuardPattern may step left from the probe column while it stays on dark
// pixels: three at most.
constexpr int kMaxPixelDrift = 3;
// Each end of the pattern may move at most four pixels from one row to the next, since the test is
// strict.
constexpr int kMaxPatternDrift = 5;
// Rows that may lack the pattern inside a symbol: a few damaged rows do not
// end it.
constexpr int kSkippedRowCountMax = 25;
// Rows probed apart until a pattern is met.
constexpr int kRowStep = 5;
// Fewest rows a pattern must span; shorter spans are discarded.
constexpr int kBarcodeMinHeight = 10;

int truncated(double v) {
    // The cast truncates toward zero, so 120.7 becomes 120.
    return static_cast<int>(v);
}

// Places the four points of one pattern (top start, top end, bottom start, bottom end) in the
// corner slots given by destinationIndexes. For the start pattern, its outer edge becomes corners
// 0 and 1 and its inner edge corners 4 and 5.
void copyToResult(vertexList& result, const std::array<optionalPoint, 4>& points,
                  const std::array<int, 4>& destinationIndexes) {
    for (size_t i = 0; i < destinationIndexes.size(); ++i) {
        result[static_cast<size_t>(destinationIndexes[i])] = points[i];
    }
}

}  // namespace

bitMatrix cloneMatrix(const bitMatrix& matrix) {
    return matrix;
}

bitMatrix applyRotation(const bitMatrix& matrix, int rotation) {
    // Any multiple of 360 returns the matrix as given. Of the other values only 90, 180 and 270
    // turn the copy; any other value returns it unturned.
    if (rotation % 360 == 0) return matrix;
    bitMatrix copy = cloneMatrix(matrix);
    switch (rotation) {
        case 90:
            copy.rotate90();
            break;
        case 180:
            copy.rotate180();
            break;
        case 270:
            // 270 is built as a quarter turn followed by a half turn.
            copy.rotate90();
            copy.rotate180();
            break;
        default:
            break;
    }
    return copy;
}

detectorResult detectInMatrix(bitMatrix black, bool multiple) {
    auto points = detectIn(multiple, black);
    if (!points.empty()) return {std::move(black), std::move(points), 0};
    // The turns after 0 degrees: 180, then 270 (the half turn turned a
    // quarter further) and 90 (270 turned by half a turn). Half turns are
    // made in place, so no more than two matrices are alive at a time.
    black.rotate180();
    points = detectIn(multiple, black);
    if (!points.empty()) return {std::move(black), std::move(points), 180};
    bitMatrix turned = black.rotated90();
    black = bitMatrix{};
    points = detectIn(multiple, turned);
    if (!points.empty()) return {std::move(turned), std::move(points), 270};
    turned.rotate180();
    points = detectIn(multiple, turned);
    if (!points.empty()) return {std::move(turned), std::move(points), 90};
    // Keeps the header's rotations table in step with the order of attempts above; reordering
    // either one breaks the build.
    static_assert(rotations[0] == 0 && rotations[1] == 180 && rotations[2] == 270 && rotations[3] == 90);
    return {bitMatrix{}, {}, 0};
}

result<detectorResult> detect(const luminanceView& image, bool multiple) {
    auto black = hybridBinarize(image);
    // A binarizer failure is passed on unchanged.
    if (!black) return base::fail(std::move(black).error());
    return detectInMatrix(std::move(*black), multiple);
}

std::vector<vertexList> detectIn(bool multiple, const bitMatrix& matrix) {
    std::vector<vertexList> barcodes;
    int row = 0;
    int column = 0;
    bool foundBarcodeInRow = false;
    while (row < matrix.height()) {
        vertexList vertices = findVertices(matrix, row, column);
        // findRowsWithPattern fills all four points of a pattern or none, so vertices 0, 1, 4, 5
        // are present together, and so are 2, 3, 6, 7. Neither group means no symbol was found
        // from this position.
        if (!vertices[0] && !vertices[3]) {
            // A miss before any symbol of the band ends the whole search, even if rows remain
            // below.
            if (!foundBarcodeInRow) break;
            // Continue below the symbols of this band.
            foundBarcodeInRow = false;
            column = 0;
            // Jumps past the lowest bottom corner of every symbol found so far: bottoms at y 120.7
            // and 134.2 move row to 134, then to 139 after the step.
            for (const vertexList& barcode : barcodes) {
                if (barcode[1]) row = std::max(row, truncated(barcode[1]->y));
                if (barcode[3]) row = std::max(row, truncated(barcode[3]->y));
            }
            row += kRowStep;
            continue;
        }
        foundBarcodeInRow = true;
        barcodes.push_back(vertices);
        // In single mode the first symbol found is the only one returned.
        if (!multiple) break;
        // The next symbol of this band lies to the right of this one.
        if (vertices[2]) {
            column = truncated(vertices[2]->x);
            row = truncated(vertices[2]->y);
        } else {
            column = truncated(vertices[4]->x);
            row = truncated(vertices[4]->y);
        }
    }
    return barcodes;
}

// Looks for the start pattern from (startRow, startColumn). When it is found, the stop pattern is
// searched from the start pattern's top inner corner rightwards.
vertexList findVertices(const bitMatrix& matrix, int startRow, int startColumn) {
    const int height = matrix.height();
    const int width = matrix.width();
    vertexList result{};
    copyToResult(
        result,
        findRowsWithPattern(matrix, height, width, startRow, startColumn, kBarcodeMinHeight, startPattern),
        indexesStartPattern);
    int minHeight = kBarcodeMinHeight;
    if (result[4]) {
        startColumn = truncated(result[4]->x);
        startRow = truncated(result[4]->y);
        if (result[5]) {
            // The stop pattern must be at least half as tall as the start pattern. A start pattern
            // spanning rows 40 to 100 gives a minimum of 30 rows, never less than 10.
            const float half = static_cast<float>(truncated(result[5]->y) - truncated(result[4]->y)) * 0.5f;
            minHeight = std::max(kBarcodeMinHeight, static_cast<int>(half));
        }
    }
    copyToResult(result,
                 findRowsWithPattern(matrix, height, width, startRow, startColumn, minHeight, stopPattern),
                 indexesStopPattern);
    return result;
}

std::array<optionalPoint, 4> findRowsWithPattern(const bitMatrix& matrix, int height, int width, int startRow,
                                                 int startColumn, int minHeight,
                                                 std::span<const int> pattern) {
    std::array<optionalPoint, 4> result{};
    bool found = false;
    std::vector<int> counters(pattern.size(), 0);
    std::pair<int, int> loc{};
    int row = startRow;
    // Probes every fifth row until the first hit, so a pattern shorter than five rows can fall
    // between probes.
    for (; row < height; row += kRowStep) {
        if (auto first = findGuardPattern(matrix, startColumn, row, width, pattern, counters)) {
            loc = *first;
            // The pattern may begin a few rows higher.
            while (row > startRow + 1) {
                auto previous = findGuardPattern(matrix, startColumn, row - 1, width, pattern, counters);
                if (!previous) break;
                loc = *previous;
                --row;
            }
            result[0] = resultPoint{static_cast<double>(loc.first), static_cast<double>(row)};
            result[1] = resultPoint{static_cast<double>(loc.second), static_cast<double>(row)};
            found = true;
            break;
        }
    }
    // From here rows are followed one at a time, and each search starts at the previous row's
    // pattern start.
    int stopRow = row + 1;
    if (found) {
        int skippedRowCount = 0;
        std::pair<int, int> previousRowLoc = loc;
        for (; stopRow < height; ++stopRow) {
            auto next = findGuardPattern(matrix, previousRowLoc.first, stopRow, width, pattern, counters);
            // A pattern that jumps sideways belongs to something else.
            if (next && std::abs(previousRowLoc.first - next->first) < kMaxPatternDrift &&
                std::abs(previousRowLoc.second - next->second) < kMaxPatternDrift) {
                previousRowLoc = *next;
                skippedRowCount = 0;
            } else if (skippedRowCount > kSkippedRowCountMax) {
                break;
            } else {
                skippedRowCount++;
            }
        }
        // Steps back to the last row that matched. With a match at row m and misses through m +
        // 26, the break comes at m + 27 and 27 is taken off. At the matrix bottom the trailing
        // misses are taken off the same way.
        stopRow -= skippedRowCount + 1;
        result[2] = resultPoint{static_cast<double>(previousRowLoc.first), static_cast<double>(stopRow)};
        result[3] = resultPoint{static_cast<double>(previousRowLoc.second), static_cast<double>(stopRow)};
    }
    // A span from row 40 to row 48 is 8 rows, below the minimum of 10, so all four points are
    // cleared.
    if (!found || stopRow - row < minHeight) result.fill(std::nullopt);
    return result;
}

std::optional<std::pair<int, int>> findGuardPattern(const bitMatrix& matrix, int column, int row, int width,
                                                    std::span<const int> pattern,
                                                    std::vector<int>& counters) {
    // counters is shared across calls and must hold one slot per pattern element.
    std::fill(counters.begin(), counters.end(), 0);
    int patternStart = column;
    int pixelDrift = 0;
    // A dark pixel just left of the probe belongs to the first bar.
    while (pixel(matrix, patternStart, row) && patternStart > 0 && pixelDrift++ < kMaxPixelDrift)
        patternStart--;
    int x = patternStart;
    const size_t patternLength = pattern.size();
    size_t counterPosition = 0;
    // isWhite tells which colour the current element should have; elements alternate, starting
    // with a bar.
    bool isWhite = false;
    if (row < 0 || row >= matrix.height()) return std::nullopt;
    const uint8_t* pixels = matrix.row(row);
    const int end = std::min(width, matrix.width());
    if (x < 0) x = 0;
    for (; x < end; ++x) {
        const bool dark = pixels[x] != 0;
        // A pixel of the expected colour lengthens the current run. Leading white pixels make an
        // empty first bar, which then fails the score.
        if (dark != isWhite) {
            counters[counterPosition]++;
        } else {
            // All elements have been counted and a new run begins, so the window is scored. On a
            // match it returns the first column and the column just past the pattern.
            if (counterPosition == patternLength - 1) {
                if (patternMatchVariance(counters, pattern) < kMaxAvgVariance)
                    return std::pair{patternStart, x};
                // On a mismatch, drops the first bar and space and moves patternStart past them.
                // The window slides two runs at a time and so still begins on a bar.
                patternStart += counters[0] + counters[1];
                std::copy(counters.begin() + 2, counters.end(), counters.begin());
                counters[patternLength - 2] = 0;
                counters[patternLength - 1] = 0;
                counterPosition--;
            } else {
                counterPosition++;
            }
            // The pixel that ended the previous run starts the next one.
            counters[counterPosition] = 1;
            isWhite = !isWhite;
        }
    }
    // The last element may still be running at the row end; it is scored there, ending at the last
    // scanned column.
    if (counterPosition == patternLength - 1 && patternMatchVariance(counters, pattern) < kMaxAvgVariance) {
        return std::pair{patternStart, x - 1};
    }
    return std::nullopt;
}

// Scores how far the run lengths are from the pattern scaled to the same total, as average
// deviation per pixel; infinity rejects the window outright.
float patternMatchVariance(std::span<const int> counters, std::span<const int> pattern) {
    int total = 0;
    int patternLength = 0;
    for (size_t i = 0; i < counters.size(); ++i) {
        total += counters[i];
        patternLength += pattern[i];
    }
    // Fewer pixels than modules would mean a module narrower than one pixel.
    if (total < patternLength) return std::numeric_limits<float>::infinity();
    const float unitBarWidth = static_cast<float>(total) / static_cast<float>(patternLength);
    // Any single run more than 0.8 of a module off rejects the window.
    const float maxIndividualVariance = 0.8f * unitBarWidth;
    float totalVariance = 0.0f;
    for (size_t i = 0; i < counters.size(); ++i) {
        const float counter = static_cast<float>(counters[i]);
        const float scaledPattern = static_cast<float>(pattern[i]) * unitBarWidth;
        const float variance = counter > scaledPattern ? counter - scaledPattern : scaledPattern - counter;
        if (variance > maxIndividualVariance) return std::numeric_limits<float>::infinity();
        totalVariance += variance;
    }
    // Example for the start pattern (17 modules): runs 15, 2, 3, 2, 2, 2, 2, 6 total 34, so a
    // module is 2. Two runs are off by 1 and the rest by 0, giving a score of 2 / 34 ≈ 0.06, well
    // under 0.42.
    return totalVariance / static_cast<float>(total);
}

}  // namespace pdf417decode
