#include "barcodes/aztec/layout.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <utility>
#include <vector>

namespace barcodes::aztec::detail {
namespace {

// Full-range symbols carry reference grid lines every 16 modules from the centre.
constexpr int kGridSpacing = 16;

int coreSize(bool compact, int layers) {
    return (compact ? 11 : 14) + 4 * layers;
}

class Canvas {
public:
    explicit Canvas(int size) : m_{size, std::vector<uint8_t>(static_cast<size_t>(size) * size, 0)} {}
    void set(int row, int col, bool dark = true) {
        assert(row >= 0 && row < m_.size && col >= 0 && col < m_.size);
        m_.bits[static_cast<size_t>(row) * m_.size + col] = dark ? 1 : 0;
    }
    Matrix take() { return std::move(m_); }

private:
    Matrix m_;
};

}  // namespace

int symbolSize(bool compact, int layers) {
    const int core = coreSize(compact, layers);
    if (compact) return core;
    // One grid line through the centre plus a pair for every further 15 modules of data.
    return core + 1 + 2 * ((core / 2 - 1) / (kGridSpacing - 1));
}

Matrix drawSymbol(bool compact, int layers, const BitStream& modeMessage, const BitStream& layerBits) {
    const int size = symbolSize(compact, layers);
    const int center = size / 2;
    const int core = coreSize(compact, layers);
    assert(layerBits.size() == layerCapacity(compact, layers));
    assert(modeMessage.size() == (compact ? 28 : 40));

    // Data coordinates skip the grid lines: coord[k] is the k-th row (or column) off the grid.
    std::vector<int> coord;
    for (int x = 0; x < size; ++x)
        if (compact || (x - center) % kGridSpacing != 0) coord.push_back(x);
    assert(static_cast<int>(coord.size()) == core);

    Canvas canvas(size);

    // Layers from the outside in, each a ring two modules thick, read counter-clockwise from
    // its upper left corner: left side downwards, bottom rightwards, right side upwards, top
    // leftwards; each step along a side holds two bits, the outer module first.
    int bit = 0;
    for (int layer = 0; layer < layers; ++layer) {
        const int side = (layers - layer) * 4 + (compact ? 9 : 12);
        const int lo = 2 * layer, hi = core - 1 - 2 * layer;
        for (int quarter = 0; quarter < 4; ++quarter) {
            for (int j = 0; j < side; ++j) {
                for (int k = 0; k < 2; ++k, ++bit) {
                    if (!layerBits.bits[static_cast<size_t>(bit)]) continue;
                    int row = 0, col = 0;
                    switch (quarter) {
                        case 0:
                            row = lo + j, col = lo + k;
                            break;
                        case 1:
                            row = hi - k, col = lo + j;
                            break;
                        case 2:
                            row = hi - j, col = hi - k;
                            break;
                        default:
                            row = lo + k, col = hi - j;
                            break;
                    }
                    canvas.set(coord[static_cast<size_t>(row)], coord[static_cast<size_t>(col)]);
                }
            }
        }
    }
    assert(bit == layerBits.size());

    // Reference grid: alternating modules along every grid line, dark where the distance to the
    // centre is even.
    if (!compact) {
        for (int line = center % kGridSpacing; line < size; line += kGridSpacing) {
            for (int x = 0; x < size; ++x) {
                if ((x - center) % 2 != 0) continue;
                canvas.set(line, x);
                canvas.set(x, line);
            }
        }
    }

    // Bull's eye: concentric squares, dark at even distances from the centre.
    const int ring = compact ? 5 : 7;  // the mode message ring
    for (int row = center - ring + 1; row < center + ring; ++row) {
        for (int col = center - ring + 1; col < center + ring; ++col) {
            const int d = std::max(std::abs(row - center), std::abs(col - center));
            canvas.set(row, col, d % 2 == 0);
        }
    }

    // Orientation marks in the corners of the mode message ring: three dark modules upper left,
    // two upper right, one lower right, none lower left.
    const int lo = center - ring, hi = center + ring;
    canvas.set(lo, lo);
    canvas.set(lo, lo + 1);
    canvas.set(lo + 1, lo);
    canvas.set(lo, hi);
    canvas.set(lo + 1, hi);
    canvas.set(hi - 1, hi);

    // Mode message clockwise from the upper left, skipping the centre grid line of full-range
    // symbols: top side rightwards, right side downwards, bottom leftwards, left side upwards.
    const int perSide = compact ? 7 : 10;
    for (int i = 0; i < perSide; ++i) {
        const int offset = compact ? center - 3 + i : center - 5 + i + i / 5;
        auto mode = [&](int index) { return modeMessage.bits[static_cast<size_t>(index)] != 0; };
        canvas.set(lo, offset, mode(i));
        canvas.set(offset, hi, mode(perSide + i));
        canvas.set(hi, offset, mode(3 * perSide - 1 - i));
        canvas.set(offset, lo, mode(4 * perSide - 1 - i));
    }
    return canvas.take();
}

}  // namespace barcodes::aztec::detail
