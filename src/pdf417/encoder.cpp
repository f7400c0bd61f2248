// Symbol layout: dimensions, length descriptor, padding, row indicators and the module bits.

#include <cmath>
#include <cstdio>
#include <string>

#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

constexpr int kMinColumns = 2;
constexpr int kMaxColumns = 30;
constexpr int kMinRows = 2;
constexpr int kMaxRows = 30;
constexpr int kMaxLevel = 8;
constexpr int kPad = 900;
// calcDimensions prefers the layout whose width in modules, divided by twice its row count, lies
// nearest this value.
constexpr double kTargetRatio = 3.0;

// Texts longer than this never fit, so they are refused before compaction.
// The densest compaction is numeric: a group of d digits needs more than
// d * log900(10) > d / 2.9543 codewords; text needs at least one codeword per
// two characters and byte compaction five per six bytes. So a text of n bytes
// gives more than n / 2.9543 data codewords, while the largest symbol
// (30 x 30 at level 0) holds 900 - 1 - 2 = 897 of them: 2700 bytes would need
// at least 914.
constexpr size_t kMaxFittingBytes = 2700;

// 2^(level+1) codewords: level 0 gives 2, level 8 gives 512.
int errorCorrectionCount(int level) {
    return 2 << level;
}

}  // namespace

Rect pdfBarcode::bounds() const {
    // Every codeword row is drawn two pixels high.
    return {0, 0, width, 2 * rows()};
}

Gray16 pdfBarcode::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width) return color.background;
    // Two pixel rows share one bit row: with width 103, pixel (10, 5) reads bit 2 * 103 + 10 =
    // 216.
    const size_t bit = static_cast<size_t>(y / 2) * static_cast<size_t>(width) + static_cast<size_t>(x);
    if (bit >= code.size()) return color.background;
    return code[bit] ? color.foreground : color.background;
}

Dimensions calcDimensions(int dataCount, int ecCount) {
    const int n = dataCount + 1 + ecCount;
    Dimensions chosen;
    double chosenRatio = 0;
    bool found = false;
    for (int c = kMinColumns; c <= kMaxColumns; ++c) {
        // Rows needed for n codewords at c columns, rounded up; the count only shrinks as c grows,
        // so a count under two ends the search.
        const int r = (n + c - 1) / c;
        if (r < kMinRows) break;
        if (r > kMaxRows) continue;
        // Ratio of width in modules to height; the ratio closest to kTargetRatio wins, and because
        // the test is strict a later column count wins ties. For n = 100, 4 x 25 gives 137 / 50 =
        // 2.74 and beats 5 x 20 at 154 / 40 = 3.85.
        const double q = static_cast<double>(17 * c + 69) / static_cast<double>(2 * r);
        if (found && std::fabs(q - kTargetRatio) > std::fabs(chosenRatio - kTargetRatio)) continue;
        chosen = {c, r};
        chosenRatio = q;
        found = true;
    }
    if (found) return chosen;
    // Without a fitting layout, two or fewer codewords get the 2 x 2 minimum and anything else
    // gets {0, 0}, which EncodeWithColor rejects.
    if ((n + 1) / 2 < kMinRows) return {kMinColumns, kMinRows};
    return {0, 0};
}

Codewords encodeData(const Codewords& data, int columns, int level) {
    const int e = errorCorrectionCount(level);
    const int m = static_cast<int>(data.size());
    // Padding makes the descriptor, data, padding and correction fill whole rows: m = 10, e = 4
    // and 4 columns give 15 % 4 = 3, so one pad word and 16 codewords.
    const int p = columns > 0 ? (m + e + 1) % columns : 0;
    const int pad = p > 0 ? columns - p : 0;

    Codewords out;
    out.reserve(static_cast<size_t>(m + pad + 1 + e));
    // The length descriptor counts itself, the data and the padding, but not the correction
    // codewords.
    out.push_back(m + pad + 1);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), static_cast<size_t>(pad), kPad);
    Codewords ec = securitylevel::Compute(level, out);
    out.insert(out.end(), ec.begin(), ec.end());
    return out;
}

std::vector<bool> renderBarcode(const std::vector<std::vector<uint32_t>>& rows) {
    std::vector<bool> bits;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            // Patterns are 17 modules wide and written high bit first, except the row's last one,
            // the stop pattern, which is 18.
            const int len = i + 1 == row.size() ? 18 : 17;
            for (int b = len - 1; b >= 0; --b) bits.push_back(((row[i] >> b) & 1U) != 0);
        }
    }
    return bits;
}

base::Result<pdfBarcode> EncodeWithColor(std::string_view text, int level, ColorModel model,
                                         Gray16 background, Gray16 foreground) {
    if (level < 0 || level > kMaxLevel) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Invalid security level %d", level);
        return base::fail(std::string(msg));
    }
    if (text.size() > kMaxFittingBytes) return base::fail("Unable to fit data in barcode");

    auto data = highlevelEncode(text);
    if (!data) return base::fail(std::move(data).error());

    const Dimensions dim = calcDimensions(static_cast<int>(data->size()), errorCorrectionCount(level));
    if (dim.columns < kMinColumns || dim.columns > kMaxColumns || dim.rows < kMinRows ||
        dim.rows > kMaxRows) {
        return base::fail("Unable to fit data in barcode");
    }
    const Codewords codewords = encodeData(*data, dim.columns, level);

    std::vector<std::vector<uint32_t>> rows;
    rows.reserve(static_cast<size_t>(dim.rows));
    for (int r = 0; r < dim.rows; ++r) {
        const int cluster = r % 3;
        // Row indicators cycle through three clusters, with each group of three rows sharing base
        // 30 * (r / 3); across the clusters the left and right indicators carry (rows - 1) / 3,
        // columns - 1 and level * 3 + (rows - 1) % 3.
        const int base = 30 * (r / 3);
        int left = 0;
        int right = 0;
        switch (cluster) {
            case 0:
                left = base + (dim.rows - 1) / 3;
                right = base + dim.columns - 1;
                break;
            case 1:
                left = base + level * 3 + (dim.rows - 1) % 3;
                right = base + (dim.rows - 1) / 3;
                break;
            default:
                left = base + dim.columns - 1;
                right = base + level * 3 + (dim.rows - 1) % 3;
                break;
        }
        std::vector<uint32_t> row;
        row.reserve(static_cast<size_t>(dim.columns) + 4);
        row.push_back(kStartPattern);
        row.push_back(symbolPattern(cluster, left));
        for (int c = 0; c < dim.columns; ++c) {
            const auto idx = static_cast<size_t>(r * dim.columns + c);
            // Positions beyond the codeword list are drawn as padding.
            row.push_back(symbolPattern(cluster, idx < codewords.size() ? codewords[idx] : kPad));
        }
        row.push_back(symbolPattern(cluster, right));
        row.push_back(kStopPattern);
        rows.push_back(std::move(row));
    }

    pdfBarcode out;
    out.data = std::string(text);
    // Start, left indicator, right indicator and stop add 17 + 17 + 17 + 18 = 69 modules to the 17
    // per data column.
    out.width = 17 * dim.columns + 69;
    out.code = renderBarcode(rows);
    out.color = {model, background, foreground};
    return out;
}

}  // namespace pdf417
