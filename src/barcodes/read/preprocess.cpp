// Preparation of the 8-bit gray working images.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {

// The overlap takes the larger of the minimums and the smaller of the maximums. Example:
// {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}. When the overlap is empty, a default Rect is
// returned instead of the clipped coordinates.
Rect Rect::intersect(const Rect& o) const {
    Rect r{std::max(minX, o.minX), std::max(minY, o.minY), std::min(maxX, o.maxX), std::min(maxY, o.maxY)};
    if (r.empty()) return {};
    return r;
}

// The sub-view shares the parent's pixels and stride: the data pointer moves by the clipped
// corner's offset from the view's own origin, so coordinates stay absolute. An empty clip keeps
// the original pointer with zero width and height.
GrayView GrayView::sub(const Rect& r) const {
    Rect c = r.intersect(bounds());
    if (c.empty()) return {data, c.minX, c.minY, 0, 0, stride};
    return {data + (c.minY - minY) * stride + (c.minX - minX), c.minX, c.minY, c.width(), c.height(), stride};
}

// The stride equals the width. The pixel count is multiplied in size_t so large w*h does not
// overflow int.
GrayImage::GrayImage(int w, int h, std::uint8_t fill)
    : width(w), height(h), stride(w), pix(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

namespace {

// The luma weights on 16-bit channel values.
std::uint8_t luma16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // The weights add up to 65536, and inputs are 16-bit, so even white fits in 32 bits:
    // (65535*65536+32768)>>24 = 255.
    return static_cast<std::uint8_t>((19595u * r + 38470u * g + 7471u * b + 32768u) >> 24);
}

}  // namespace

void grayRowRGBA(const std::uint8_t* src, int n, std::uint8_t* out) {
    // Composite over white in 16-bit precision, then the luma weights.
    for (int x = 0; x < n; ++x) {
        const std::uint8_t* p = src + 4 * x;
        // Multiplying by 0x101 widens 8 bits to 16 exactly: 255 becomes 0xffff and 0 stays 0.
        std::uint32_t a = p[3] * 0x101u;
        std::uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
            if (a == 0xffff) {
                c[i] = p[i] * 0x101u;  // opaque: the ground does not show
                continue;
            }
            // Example: channel 200, alpha 128 gives a=32896, s=51400*32896/65535=25800, then
            // 25800+32639=58439. The product fits in 32 bits because both factors are at most
            // 0xffff, and s never exceeds a, so c stays within 16 bits; alpha 0 yields pure white.
            std::uint32_t s = p[i] * 0x101u * a / 0xffff;  // premultiplied source
            c[i] = s + (0xffff - a);                       // over a white ground
        }
        out[x] = luma16(c[0], c[1], c[2]);
    }
}

void grayRowRGB(const std::uint8_t* src, int n, std::uint8_t* out) {
    for (int x = 0; x < n; ++x) {
        const std::uint8_t* p = src + 3 * x;
        out[x] = luma16(p[0] * 0x101u, p[1] * 0x101u, p[2] * 0x101u);
    }
}

// Gray and Luma rows are copied byte for byte; every other kind goes through the RGBA row
// converter. The source stride may exceed the width, and the output is compact.
GrayImage toGray(const Picture& img) {
    GrayImage out(img.width, img.height);
    const size_t w = static_cast<size_t>(img.width);
    if (img.kind == Picture::Kind::Gray || img.kind == Picture::Kind::Luma) {
        for (int y = 0; y < img.height; ++y)
            std::memcpy(&out.pix[y * w], &img.pix[static_cast<size_t>(y) * img.stride], w);
        return out;
    }
    for (int y = 0; y < img.height; ++y)
        grayRowRGBA(&img.pix[static_cast<size_t>(y) * img.stride], img.width, &out.pix[y * w]);
    return out;
}

// Box-filters by the integer factor k, so k must be at least 1. Output sizes round down, so
// leftover right columns and bottom rows are dropped. Example: 1000x750 with k=3 gives 333x250 and
// ignores source column 999.
GrayImage shrink(const GrayView& img, int k) {
    const int ow = img.width / k, oh = img.height / k;
    GrayImage out(ow, oh);
    std::vector<std::uint32_t> sums(static_cast<size_t>(ow));
    const std::uint32_t area = static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
    for (int oy = 0; oy < oh; ++oy) {
        // The sums are reset per output row, and each output row accumulates k source rows.
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < k; ++dy) {
            const std::uint8_t* row = img.data + static_cast<size_t>(oy * k + dy) * img.stride;
            for (int ox = 0; ox < ow; ++ox) {
                const std::uint8_t* p = row + ox * k;
                std::uint32_t s = 0;
                for (int dx = 0; dx < k; ++dx) s += p[dx];
                sums[ox] += s;
            }
        }
        // Integer division truncates the average.
        for (int ox = 0; ox < ow; ++ox)
            out.pix[static_cast<size_t>(oy) * ow + ox] = static_cast<std::uint8_t>(sums[ox] / area);
    }
    return out;
}

// Nearest-neighbour doubling: halving x and y makes each source pixel a 2x2 block.
GrayImage scale2x(const GrayView& img) {
    GrayImage out(img.width * 2, img.height * 2);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* src = img.data + static_cast<size_t>(y / 2) * img.stride;
        std::uint8_t* dst = &out.pix[static_cast<size_t>(y) * out.stride];
        for (int x = 0; x < out.width; ++x) dst[x] = src[x / 2];
    }
    return out;
}

namespace {
// A copy with the bounds of the input and a compact stride.
GrayImage sameBounds(const GrayView& img) {
    // Keeps the input's minX/minY so later images share its coordinate frame. The width check
    // skips memcpy for zero-width views.
    GrayImage out(img.width, img.height);
    out.minX = img.minX;
    out.minY = img.minY;
    for (int y = 0; y < img.height; ++y)
        if (img.width > 0)
            std::memcpy(&out.pix[static_cast<size_t>(y) * out.stride],
                        img.data + static_cast<size_t>(y) * img.stride, static_cast<size_t>(img.width));
    return out;
}
}  // namespace

GrayImage invert(const GrayView& img) {
    GrayImage out = sameBounds(img);
    for (auto& v : out.pix) v = static_cast<std::uint8_t>(255 - v);
    return out;
}

// A separable blur with radius ceil(3*sigma), for example 7 taps at sigma=1, normalised to sum 1.
// Clamped indices repeat the edge pixels. The horizontal pass is stored in doubles so only the
// final vertical pass rounds.
GrayImage gaussian(const GrayView& img, double sigma) {
    GrayImage out = sameBounds(img);
    const int w = img.width, h = img.height;
    // An empty image would make the clamp range w-1 or h-1 negative.
    if (w == 0 || h == 0) return out;
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double sum = 0;
    for (int i = 0; i <= 2 * r; ++i) {
        k[i] = std::exp(-double((i - r) * (i - r)) / (2 * sigma * sigma));
        sum += k[i];
    }
    for (auto& v : k) v /= sum;
    std::vector<double> tmp(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = img.data + static_cast<size_t>(y) * img.stride;
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int j = -r; j <= r; ++j) s += k[r + j] * row[std::clamp(x + j, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int j = -r; j <= r; ++j)
                s += k[r + j] * tmp[static_cast<size_t>(std::clamp(y + j, 0, h - 1)) * w + x];
            out.pix[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(std::clamp(s, 0.0, 255.0));
        }
    }
    return out;
}

GrayImage unsharp(const GrayView& img, double sigma, double amount) {
    GrayImage b = gaussian(img, sigma);
    GrayImage out = sameBounds(img);
    for (size_t i = 0; i < out.pix.size(); ++i) {
        double v = out.pix[i];
        out.pix[i] = static_cast<std::uint8_t>(std::clamp(v + (v - b.pix[i]) * amount, 0.0, 255.0));
    }
    return out;
}

// Places the image at offset (40,40) on a white canvas 80 pixels larger in each direction; callers
// shift their frame by -40 to match.
GrayImage withQuietZone(const GrayView& img) {
    GrayImage out(img.width + 80, img.height + 80, 255);
    for (int y = 0; y < img.height; ++y)
        if (img.width > 0)
            std::memcpy(&out.pix[static_cast<size_t>(y + 40) * out.stride + 40],
                        img.data + static_cast<size_t>(y) * img.stride, static_cast<size_t>(img.width));
    return out;
}

}  // namespace barcodes::detail
