/*
 * Turns an 8-bit grey image into the dark/light matrix the decoder reads. hybridBinarize first
 * gives every 8 x 8 block a black point from its own pixels, then makes a second pass that
 * thresholds each block against the mean of those black points over a 5 x 5 window of blocks.
 * Images too small for that window go to globalHistogramBinarize instead. It builds one 32-bucket
 * histogram from a sample of pixels and picks a single threshold between its two peaks. Both write
 * 1 for a dark pixel into a new bitMatrix.
 */
#include "pdf417decode/binarizer.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace pdf417decode {

namespace {

constexpr int kBlockPower = 3;
constexpr int kBlockSize = 1 << kBlockPower;
// 40 pixels, which is the five blocks per side that the 5 x 5 averaging window needs.
constexpr int kMinimumDimension = kBlockSize * 5;
// A block whose darkest and lightest pixels differ by no more than this is treated as uniform.
constexpr int kMinDynamicRange = 24;

// A histogram bucket takes the top 5 bits of a pixel, giving 32 buckets of 8 grey levels each.
constexpr int kLuminanceBits = 5;
constexpr int kLuminanceShift = 8 - kLuminanceBits;
constexpr int kLuminanceBuckets = 1 << kLuminanceBits;

// The first peak is the fullest bucket. The second peak maximises count times squared distance
// from the first, so a small pile of pixels far away can beat a large one next door. The result is
// a grey level, not a bucket index.
result<int> estimateBlackPoint(const std::array<int, kLuminanceBuckets>& buckets) {
    int maxBucketCount = 0;
    int firstPeak = 0;
    int firstPeakSize = 0;
    for (int x = 0; x < kLuminanceBuckets; ++x) {
        if (buckets[x] > firstPeakSize) {
            firstPeak = x;
            firstPeakSize = buckets[x];
        }
        maxBucketCount = std::max(maxBucketCount, buckets[x]);
    }
    // The second peak is the one far from the first with many pixels.
    int secondPeak = 0;
    long long secondPeakScore = 0;
    for (int x = 0; x < kLuminanceBuckets; ++x) {
        const long long distance = x - firstPeak;
        const long long score = buckets[x] * distance * distance;
        if (score > secondPeakScore) {
            secondPeak = x;
            secondPeakScore = score;
        }
    }
    if (firstPeak > secondPeak) std::swap(firstPeak, secondPeak);
    // 32 / 16 = 2, so peaks two buckets apart fail and peaks three apart pass.
    if (secondPeak - firstPeak <= kLuminanceBuckets / 16) return notFoundFailure("no contrast in the image");

    // The threshold is the deepest valley between the peaks, leaning towards
    // the light one.
    int bestValley = secondPeak - 1;
    long long bestValleyScore = -1;
    for (int x = secondPeak - 1; x > firstPeak; --x) {
        const long long fromFirst = x - firstPeak;
        // Example with peaks at 4 and 20: at equal depth, x = 15 scores 121 * 5 = 605 while x = 9
        // scores 25 * 11 = 275, so 15 is chosen.
        const long long score =
            fromFirst * fromFirst * (secondPeak - x) * static_cast<long long>(maxBucketCount - buckets[x]);
        if (score > bestValleyScore) {
            bestValley = x;
            bestValleyScore = score;
        }
    }
    // Converts the bucket back to a grey level; bucket 15 gives 120.
    return bestValley << kLuminanceShift;
}

// Clamps a block index to [2, max] so that the 5 x 5 window around it stays inside the block grid;
// with at least 5 blocks per side, max is at least 2.
int cap(int value, int max) {
    return value < 2 ? 2 : std::min(value, max);
}

}  // namespace

result<bitMatrix> globalHistogramBinarize(const luminanceView& image) {
    const int width = image.width;
    const int height = image.height;
    std::array<int, kLuminanceBuckets> buckets{};
    // Samples four rows, at 1/5 to 4/5 of the height, over the middle three fifths of each.
    for (int y = 1; y < 5; ++y) {
        const int row = height * y / 5;
        for (int x = width / 5; x < width * 4 / 5; ++x) buckets[image.at(x, row) >> kLuminanceShift]++;
    }
    auto blackPoint = estimateBlackPoint(buckets);
    if (!blackPoint) return base::fail(std::move(blackPoint).error());
    bitMatrix matrix(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = matrix.row(y);
        // Only pixels strictly darker than the black point are dark.
        for (int x = 0; x < width; ++x) out[x] = image.at(x, y) < *blackPoint ? 1 : 0;
    }
    return matrix;
}

result<bitMatrix> hybridBinarize(const luminanceView& image) {
    const int width = image.width;
    const int height = image.height;
    if (width < kMinimumDimension || height < kMinimumDimension) return globalHistogramBinarize(image);

    // Rounded up, so a 45-pixel side gives 6 blocks.
    const int subWidth = (width + kBlockSize - 1) >> kBlockPower;
    const int subHeight = (height + kBlockSize - 1) >> kBlockPower;
    // The last block is pulled back to end at the image edge and overlaps its neighbour: for width
    // 45 it starts at 37, not 40, so its reads stay inside the image.
    const int maxXOffset = width - kBlockSize;
    const int maxYOffset = height - kBlockSize;

    // Black point of every block.
    std::vector<int> blackPoints(static_cast<size_t>(subWidth) * static_cast<size_t>(subHeight));
    auto bp = [&](int x, int y) -> int& {
        return blackPoints[static_cast<size_t>(y) * static_cast<size_t>(subWidth) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < subHeight; ++y) {
        const int yoffset = std::min(y << kBlockPower, maxYOffset);
        for (int x = 0; x < subWidth; ++x) {
            const int xoffset = std::min(x << kBlockPower, maxXOffset);
            int sum = 0;
            int min = 0xFF;
            int max = 0;
            for (int yy = 0; yy < kBlockSize; ++yy) {
                const uint8_t* p = image.data +
                                   static_cast<size_t>(yoffset + yy) * static_cast<size_t>(image.rowStride) +
                                   static_cast<size_t>(xoffset);
                for (int xx = 0; xx < kBlockSize; ++xx) {
                    const int v = p[xx];
                    sum += v;
                    min = std::min(min, v);
                    max = std::max(max, v);
                }
            }
            // Shift by 6 divides by 64, the pixel count of a block.
            int average = sum >> (kBlockPower * 2);
            if (max - min <= kMinDynamicRange) {
                // A uniform block: assume it is light unless its neighbours
                // say the ground around here is darker.
                average = min / 2;
                // Only blocks with an upper and a left neighbour can borrow, since those were
                // already computed in this scan order; the left neighbour counts twice.
                if (y > 0 && x > 0) {
                    const int neighbours = (bp(x, y - 1) + 2 * bp(x - 1, y) + bp(x - 1, y - 1)) / 4;
                    if (min < neighbours) average = neighbours;
                }
            }
            bp(x, y) = average;
        }
    }

    bitMatrix matrix(width, height);
    for (int y = 0; y < subHeight; ++y) {
        const int yoffset = std::min(y << kBlockPower, maxYOffset);
        // top and left are the clamped centre of the window, so blocks at the edge use the nearest
        // full 5 x 5 window.
        const int top = cap(y, subHeight - 3);
        for (int x = 0; x < subWidth; ++x) {
            const int xoffset = std::min(x << kBlockPower, maxXOffset);
            const int left = cap(x, subWidth - 3);
            int sum = 0;
            for (int z = -2; z <= 2; ++z) {
                for (int w = -2; w <= 2; ++w) sum += bp(left + w, top + z);
            }
            // Mean black point of the 25 blocks.
            const int threshold = sum / 25;
            for (int yy = 0; yy < kBlockSize; ++yy) {
                const uint8_t* p = image.data +
                                   static_cast<size_t>(yoffset + yy) * static_cast<size_t>(image.rowStride) +
                                   static_cast<size_t>(xoffset);
                uint8_t* out = matrix.row(yoffset + yy) + xoffset;
                // Here a pixel equal to the threshold counts as dark.
                for (int xx = 0; xx < kBlockSize; ++xx) out[xx] = p[xx] <= threshold ? 1 : 0;
            }
        }
    }
    return matrix;
}

}  // namespace pdf417decode
