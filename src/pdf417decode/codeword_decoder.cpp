// Codeword detection: measuring the eight elements of a codeword in one image
// row and finding the pattern they stand for.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <numeric>
#include <span>
#include <utility>

#include "pdf417/pdf417.hpp"
#include "pdf417/symbol_patterns.hpp"
#include "pdf417decode/scanning_decoder.hpp"

namespace pdf417decode {

namespace {

// Reads one PDF417 codeword from a single pixel row. The start column is first nudged onto the
// codeword's outer edge, then the widths of its eight bars and spaces are counted and matched
// against pattern tables built at compile time. An exact match after resampling to whole modules
// is tried first, and the nearest pattern by width proportions second; the matched pattern gives
// both the codeword value and its bucket. The vote tally used for row-indicator metadata also
// lives here. The constant below is the pixel tolerance for both the total width and the
// start-column shift.
constexpr int kCodewordSkewSize = 2;

constexpr size_t kPatternCount = 3 * kNumberOfCodewords;

// Three arrays indexed alike and sorted by pattern: the pattern, its cluster and value packed as
// cluster * kNumberOfCodewords + value + 1, and its eight widths as fractions of
// kModulesInCodeword, first element first.
struct tables {
    std::array<int, kPatternCount> symbols{};
    std::array<int, kPatternCount> codewords{};
    std::array<std::array<float, kBarsInModule>, kPatternCount> ratios{};
};

constexpr tables buildTables() {
    tables t;
    std::array<std::pair<int, int>, kPatternCount> entries{};
    size_t n = 0;
    for (int cluster = 0; cluster < 3; ++cluster) {
        for (int value = 0; value < kNumberOfCodewords; ++value) {
            entries[n++] = {static_cast<int>(pdf417::kSymbolPatterns[static_cast<size_t>(cluster)]
                                                                    [static_cast<size_t>(value)]),
                            cluster * kNumberOfCodewords + value + 1};
        }
    }
    std::sort(entries.begin(), entries.end());
    for (size_t i = 0; i < kPatternCount; ++i) {
        const auto [symbol, entry] = entries[i];
        t.symbols[i] = symbol;
        t.codewords[i] = entry;
        // Runs of equal bits from the least significant end are the
        // elements from the last to the first.
        int current = symbol;
        int currentBit = current & 1;
        for (int j = 0; j < kBarsInModule; ++j) {
            float size = 0.0f;
            while ((current & 1) == currentBit && size < kModulesInCodeword) {
                size += 1.0f;
                current >>= 1;
            }
            currentBit = current & 1;
            t.ratios[i][static_cast<size_t>(kBarsInModule - j - 1)] = size / kModulesInCodeword;
        }
    }
    return t;
}

// Computed by the compiler: the tables are part of the program's read-only
// data and cost nothing at start-up or at the first reading.
constexpr tables kTables = buildTables();

}  // namespace

std::span<const int> symbolTable() {
    return kTables.symbols;
}
std::span<const int> codewordTable() {
    return kTables.codewords;
}
std::span<const std::array<float, kBarsInModule>> ratiosTable() {
    return kTables.ratios;
}

void barcodeValue::setValue(int v) {
    for (auto& [value, count] : votes_) {
        if (value == v) {
            ++count;
            return;
        }
    }
    votes_.emplace_back(v, 1);
}

// Returns all values sharing the highest vote count in ascending order, so taking the first picks
// the smallest of a tie; no votes give an empty list. Example: votes 4:2, 7:3, 1:3 give {1, 7}.
std::vector<int> barcodeValue::value() const {
    int most = -1;
    std::vector<int> result;
    for (const auto& [value, count] : votes_) {
        if (count > most) {
            most = count;
            result.assign(1, value);
        } else if (count == most) {
            result.push_back(value);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Binary-searches the sorted patterns for the low 18 bits and strips the cluster from the packed
// entry: value 5 of cluster 2, stored as 2 * kNumberOfCodewords + 6, comes back as 5. Unknown
// patterns give -1.
int getCodeword(int symbol) {
    const std::span<const int> symbols = symbolTable();
    const int key = symbol & 0x3FFFF;
    auto it = std::lower_bound(symbols.begin(), symbols.end(), key);
    if (it == symbols.end() || *it != key) return -1;
    return (codewordTable()[static_cast<size_t>(it - symbols.begin())] - 1) % kNumberOfCodewords;
}

// Recovers the eight widths from a pattern by counting runs from the least significant bit, last
// element first; it stops when a change of bit would pass the first element, once only zero bits
// remain.
moduleCounts bitCountForCodeword(int pattern) {
    moduleCounts result{};
    int previousValue = 0;
    int i = kBarsInModule - 1;
    while (true) {
        if ((pattern & 1) != previousValue) {
            previousValue = pattern & 1;
            if (--i < 0) break;
        }
        result[static_cast<size_t>(i)]++;
        pattern >>= 1;
    }
    return result;
}

// Alternating sum of the bar widths modulo 9; the added 9 keeps the dividend non-negative for sums
// down to -9, as C++ % keeps the sign of a negative dividend.
int codewordBucketNumber(const moduleCounts& m) {
    return (m[0] - m[2] + m[4] - m[6] + 9) % 9;
}

// Resamples pixel widths to kModulesInCodeword modules by sampling the centre of each module slot
// and crediting the element the sample falls in, passing at most one element per sample. Example:
// 34 pixels in all put samples at 1, 3, 5 and so on; a 10-pixel first element is left at the
// sample at 11, so it gets 5 modules.
moduleCounts sampleBitCounts(const moduleCounts& moduleBitCount) {
    const float bitCountSum =
        static_cast<float>(std::accumulate(moduleBitCount.begin(), moduleBitCount.end(), 0));
    moduleCounts result{};
    size_t bitCountIndex = 0;
    int sumPreviousBits = 0;
    for (int i = 0; i < kModulesInCodeword; ++i) {
        const float sampleIndex = bitCountSum / (2 * kModulesInCodeword) +
                                  (static_cast<float>(i) * bitCountSum) / kModulesInCodeword;
        if (bitCountIndex + 1 < kBarsInModule &&
            static_cast<float>(sumPreviousBits + moduleBitCount[bitCountIndex]) <= sampleIndex) {
            sumPreviousBits += moduleBitCount[bitCountIndex];
            bitCountIndex++;
        }
        result[bitCountIndex]++;
    }
    return result;
}

// Even-index elements become runs of 1 bits and odd ones runs of 0 bits, first element highest;
// the mask keeps the shifts within int.
int bitValue(const moduleCounts& moduleBitCount) {
    int result = 0;
    for (size_t i = 0; i < moduleBitCount.size(); ++i) {
        for (int bit = 0; bit < moduleBitCount[i]; ++bit)
            result = ((result << 1) | (i % 2 == 0 ? 1 : 0)) & 0x3FFFFFFF;
    }
    return result;
}

int decodedCodewordValue(const moduleCounts& moduleBitCount) {
    const int value = bitValue(moduleBitCount);
    return getCodeword(value) == -1 ? -1 : value;
}

// Scores every table row by the summed squared difference of width proportions, leaving a row once
// it is no better than the best so far; ties keep the lower pattern. A total width of 0 or 1
// leaves all proportions at zero.
int closestDecodedValue(const moduleCounts& moduleBitCount) {
    const int bitCountSum = std::accumulate(moduleBitCount.begin(), moduleBitCount.end(), 0);
    std::array<float, kBarsInModule> ratios{};
    if (bitCountSum > 1) {
        for (size_t i = 0; i < ratios.size(); ++i) {
            ratios[i] = static_cast<float>(moduleBitCount[i]) / static_cast<float>(bitCountSum);
        }
    }
    const auto& table = ratiosTable();
    float bestMatchError = FLT_MAX;
    int bestMatch = -1;
    for (size_t j = 0; j < table.size(); ++j) {
        float error = 0.0f;
        const auto& row = table[j];
        for (size_t k = 0; k < kBarsInModule; ++k) {
            const float diff = row[k] - ratios[k];
            error += diff * diff;
            if (error >= bestMatchError) break;
        }
        if (error < bestMatchError) {
            bestMatchError = error;
            bestMatch = symbolTable()[j];
        }
    }
    return bestMatch;
}

// The exact match returns the pattern itself, not the value; only when it fails does the ratio
// search, which always picks some pattern, decide.
int decodedValue(const moduleCounts& moduleBitCount) {
    const int value = decodedCodewordValue(sampleBitCounts(moduleBitCount));
    if (value != -1) return value;
    return closestDecodedValue(moduleBitCount);
}

// Widened to long long so the tolerance cannot overflow extreme bounds.
bool checkCodewordSkew(int codewordSize, int minCodewordWidth, int maxCodewordWidth) {
    return static_cast<long long>(minCodewordWidth) - kCodewordSkewSize <= codewordSize &&
           codewordSize <= static_cast<long long>(maxCodewordWidth) + kCodewordSkewSize;
}

// Reading left to right it steps left over dark pixels and then right over light ones, onto the
// first bar's edge; reading right to left the directions and colours swap. A shift of more than
// kCodewordSkewSize pixels keeps the column given.
int adjustCodewordStartColumn(const bitMatrix& image, int minColumn, int maxColumn, bool leftToRight,
                              int codewordStartColumn, int imageRow) {
    int corrected = codewordStartColumn;
    int increment = leftToRight ? -1 : 1;
    // First back over the colour the codeword starts with, then forward
    // over the other one.
    for (int i = 0; i < 2; ++i) {
        while ((leftToRight ? corrected >= minColumn : corrected < maxColumn) &&
               leftToRight == pixel(image, corrected, imageRow)) {
            if (std::abs(codewordStartColumn - corrected) > kCodewordSkewSize) return codewordStartColumn;
            corrected += increment;
        }
        increment = -increment;
        leftToRight = !leftToRight;
    }
    return corrected;
}

// Counts eight alternating runs, a bar first when reading left to right and a space first
// otherwise. A colour change moves to the next run without moving the column, and an unexpected
// colour at the start gives a zero-width first run. The eighth run may be cut off by the column
// limit.
std::optional<moduleCounts> moduleBitCountAt(const bitMatrix& image, int minColumn, int maxColumn,
                                             bool leftToRight, int startColumn, int imageRow) {
    int column = startColumn;
    moduleCounts counts{};
    size_t moduleNumber = 0;
    const int increment = leftToRight ? 1 : -1;
    bool previousPixelValue = leftToRight;
    while ((leftToRight ? column < maxColumn : column >= minColumn) && moduleNumber < kBarsInModule) {
        if (pixel(image, column, imageRow) == previousPixelValue) {
            counts[moduleNumber]++;
            column += increment;
        } else {
            moduleNumber++;
            previousPixelValue = !previousPixelValue;
        }
    }
    if (moduleNumber == kBarsInModule ||
        (column == (leftToRight ? maxColumn : minColumn) && moduleNumber == kBarsInModule - 1)) {
        return counts;
    }
    return std::nullopt;
}

// Right-to-left counts are reversed into left-to-right order and the start becomes the right end,
// so the codeword always spans left to right; the bucket comes from the matched pattern's ideal
// widths, not the measured ones.
std::optional<codeword> detectCodeword(const bitMatrix& image, int minColumn, int maxColumn, bool leftToRight,
                                       int startColumn, int imageRow, int minCodewordWidth,
                                       int maxCodewordWidth) {
    startColumn = adjustCodewordStartColumn(image, minColumn, maxColumn, leftToRight, startColumn, imageRow);
    auto counts = moduleBitCountAt(image, minColumn, maxColumn, leftToRight, startColumn, imageRow);
    if (!counts) return std::nullopt;
    const int size = std::accumulate(counts->begin(), counts->end(), 0);
    int endColumn;
    if (leftToRight) {
        endColumn = startColumn + size;
    } else {
        std::reverse(counts->begin(), counts->end());
        endColumn = startColumn;
        startColumn = endColumn - size;
    }
    if (!checkCodewordSkew(size, minCodewordWidth, maxCodewordWidth)) return std::nullopt;
    const int pattern = decodedValue(*counts);
    const int value = getCodeword(pattern);
    if (value == -1) return std::nullopt;
    return newCodeword(startColumn, endColumn, codewordBucketNumber(bitCountForCodeword(pattern)), value);
}

}  // namespace pdf417decode
