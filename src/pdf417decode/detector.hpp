// Finding PDF417 symbols by their start and stop patterns.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/errors.hpp"
#include "pdf417decode/scanning_decoder.hpp"

namespace pdf417decode {

// Vertices of one symbol: 0 top-left, 1 bottom-left, 2 top-right,
// 3 bottom-right of the symbol; 4 to 7 the same corners of its codeword area.
using vertexList = std::array<optionalPoint, 8>;

struct detectorResult {
    bitMatrix bits;                  // the matrix, turned, in which the symbols were found
    std::vector<vertexList> points;  // one list per symbol, in the order found
    int rotation = 0;                // 0, 90, 180 or 270
};

// Module widths, dark first.
inline constexpr std::array<int, 8> startPattern = {8, 1, 1, 1, 1, 1, 1, 3};
inline constexpr std::array<int, 9> stopPattern = {7, 1, 1, 3, 1, 1, 1, 2, 1};
inline constexpr std::array<int, 4> indexesStartPattern = {0, 4, 1, 5};
inline constexpr std::array<int, 4> indexesStopPattern = {6, 2, 7, 3};
inline constexpr std::array<int, 4> rotations = {0, 180, 270, 90};

result<detectorResult> detect(const luminanceView& image, bool multiple);
// Same, on a black matrix already made. Without a symbol the result holds
// an empty matrix.
detectorResult detectInMatrix(bitMatrix black, bool multiple);

bitMatrix cloneMatrix(const bitMatrix& matrix);
bitMatrix applyRotation(const bitMatrix& matrix, int rotation);

std::vector<vertexList> detectIn(bool multiple, const bitMatrix& matrix);
vertexList findVertices(const bitMatrix& matrix, int startRow, int startColumn);
std::array<optionalPoint, 4> findRowsWithPattern(const bitMatrix& matrix, int height, int width, int startRow,
                                                 int startColumn, int minHeight,
                                                 std::span<const int> pattern);
std::optional<std::pair<int, int>> findGuardPattern(const bitMatrix& matrix, int column, int row, int width,
                                                    std::span<const int> pattern, std::vector<int>& counters);
float patternMatchVariance(std::span<const int> counters, std::span<const int> pattern);

}  // namespace pdf417decode
