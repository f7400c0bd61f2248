// The multi-code search over a scene: candidate regions for matrix codes,
// painting over found 1-D codes, and the final filter of 1-D readings that
// lie inside a 2-D code.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {
namespace {

// A working image's frame for its 40-pixel bordered copy.
frame bordered(const frame& fr) {
    // Matches the 40-pixel white margin that withQuietZone adds, the same offset decodePart uses
    // for its regions.
    return fr.crop(-40, -40);
}

// Position is ignored, so the same code found twice, or two copies of one code, collapse to a
// single reading in merge.
bool sameCode(const Decoded& a, const Decoded& b) {
    return a.Type == b.Type && a.Text == b.Text;
}

// The smallest rectangle holding the one-pixel squares of all points.
Rect pointBox(const std::vector<Point>& pts) {
    // pts must be non-empty. The maximums are exclusive: points (3,4) and (10,2) give {3,2,11,5}.
    Rect r{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
    for (const Point& p : pts) {
        r.minX = std::min(r.minX, p.x);
        r.minY = std::min(r.minY, p.y);
        r.maxX = std::max(r.maxX, p.x + 1);
        r.maxY = std::max(r.maxY, p.y + 1);
    }
    return r;
}

bool inside(const Rect& r, const Point& p) {
    return r.minX <= p.x && p.x < r.maxX && r.minY <= p.y && p.y < r.maxY;
}

}  // namespace

// A first pass reads the whole padded image with the family's first readers. Unless the family is
// linear-only, each busy region is grown by a third of its larger side plus 8 (a 90x60 box grows
// by 38), clipped, and read with the DataMatrix/Aztec readers unless a matrix reading already lies
// inside it. The linear repaint passes run last, after the matrix readings have been collected.
std::vector<Decoded> decodeScene(const GrayView& img, const frame& fr, int family) {
    GrayImage padded = withQuietZone(img);
    std::vector<Decoded> found = decodeOnce(padded.view(), bordered(fr), firstReaders(family), 40);
    if (family == FamilyLinear) return decodeLinearRest(img, fr, std::move(found));

    for (Rect box : matrixCandidates(img)) {
        const int m = std::max(box.width(), box.height());
        const int g = m / 3 + 8;
        box = Rect{box.minX - g, box.minY - g, box.maxX + g, box.maxY + g}.intersect(img.bounds());
        if (alreadyFound(found, box, fr, setDataMatrixAztec)) continue;
        found = merge(std::move(found), decodePart(img, box, fr, setDataMatrixAztec));
    }
    if (family == FamilyMatrix) return found;
    return decodeLinearRest(img, fr, std::move(found));
}

// The padded copy's pixel (0,0) lies 40 pixels above and left of the region corner, hence the
// shifted frame, so readings come back in caller coordinates.
std::vector<Decoded> decodePart(const GrayView& img, const Rect& r, const frame& fr, readerSet set) {
    GrayImage padded = withQuietZone(img.sub(r));
    return decodeOnce(padded.view(), fr.crop(r.minX - 40, r.minY - 40), set, 40);
}

// Cells are max(w,h)/160 pixels, at least 6; a 1600x1200 image gives 10-pixel cells in a 160x120
// grid. A cell is busy when neighbour pairs differing by more than 40 gray levels reach 4% of its
// area both horizontally and vertically, so axis-aligned parallel bars, which change along only
// one direction, fail one test. Pixels beyond the last whole cell are never examined.
std::vector<Rect> matrixCandidates(const GrayView& img) {
    const int w = img.width, h = img.height;
    const int cell = std::max(std::max(w, h) / 160, 6);
    const int cw = w / cell, ch = h / cell;
    if (cw < 2 || ch < 2) return {};
    std::vector<bool> busy(static_cast<size_t>(cw) * ch);
    const double area = double(cell) * cell;
    for (int gy = 0; gy < ch; ++gy) {
        for (int gx = 0; gx < cw; ++gx) {
            int hx = 0, vy = 0;
            for (int y = gy * cell; y < (gy + 1) * cell; ++y) {
                const std::uint8_t* row = img.data + static_cast<size_t>(y) * img.stride;
                const std::uint8_t* next = y + 1 < h ? row + img.stride : nullptr;
                for (int x = gx * cell; x < (gx + 1) * cell; ++x) {
                    if (x + 1 < w && std::abs(int(row[x]) - int(row[x + 1])) > 40) ++hx;
                    if (next && std::abs(int(row[x]) - int(next[x])) > 40) ++vy;
                }
            }
            busy[static_cast<size_t>(gy) * cw + gx] = hx / area >= 0.04 && vy / area >= 0.04;
        }
    }
    return areaBoxes(busy, cw, ch, cell, {img.minX, img.minY});
}

// Only set cells spread, marking a square of radius r clipped to the grid into a separate output.
std::vector<bool> dilate(const std::vector<bool>& m, int w, int h, int r) {
    std::vector<bool> out(m.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!m[static_cast<size_t>(y) * w + x]) continue;
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                    out[static_cast<size_t>(yy) * w + xx] = true;
        }
    return out;
}

// The marks are grown by two cells to join nearby busy cells, then grouped into 8-connected areas
// with an explicit stack. Areas are ordered largest first, with ties keeping grid order, and at
// most 40 are kept. Inclusive cell bounds become exclusive pixel bounds: cells 3..5 at cell size
// 10 give 30..60 from the origin.
std::vector<Rect> areaBoxes(const std::vector<bool>& marked, int cw, int ch, int cell, Point origin) {
    std::vector<bool> m = dilate(marked, cw, ch, 2);
    struct area {
        Rect r;
        int cells;
    };
    std::vector<area> areas;
    std::vector<bool> seen(m.size());
    std::vector<int> stack;
    for (int start = 0; start < cw * ch; ++start) {
        if (!m[start] || seen[start]) continue;
        area a{{start % cw, start / cw, start % cw, start / cw}, 0};
        // A cell is marked seen when pushed, so it enters the stack only once.
        seen[start] = true;
        stack.push_back(start);
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            const int x = i % cw, y = i / cw;
            ++a.cells;
            a.r.minX = std::min(a.r.minX, x);
            a.r.minY = std::min(a.r.minY, y);
            a.r.maxX = std::max(a.r.maxX, x);
            a.r.maxY = std::max(a.r.maxY, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= cw || ny >= ch) continue;
                    const int j = ny * cw + nx;
                    if (m[j] && !seen[j]) {
                        seen[j] = true;
                        stack.push_back(j);
                    }
                }
        }
        if (a.cells >= 4) areas.push_back(a);
    }
    std::stable_sort(areas.begin(), areas.end(),
                     [](const area& a, const area& b) { return a.cells > b.cells; });
    if (areas.size() > 40) areas.resize(40);
    std::vector<Rect> boxes;
    for (const area& a : areas)
        boxes.push_back({origin.x + a.r.minX * cell, origin.y + a.r.minY * cell,
                         origin.x + (a.r.maxX + 1) * cell, origin.y + (a.r.maxY + 1) * cell});
    return boxes;
}

// The region's corners are mapped into caller coordinates with fr.point, where readings are
// stored. Only readings of the set's own kind count: datamatrix and aztec for setDataMatrixAztec,
// all others otherwise. The region counts as done when every point of such a reading lies inside
// it.
bool alreadyFound(const std::vector<Decoded>& found, const Rect& r, const frame& fr, readerSet set) {
    const Point lo = fr.point(r.minX, r.minY), hi = fr.point(r.maxX, r.maxY);
    const Rect box{lo.x, lo.y, hi.x, hi.y};
    for (const Decoded& d : found) {
        const bool matrix = d.Type == "datamatrix" || d.Type == "aztec";
        if ((set == setDataMatrixAztec) != matrix) continue;
        if (d.Points.empty()) continue;
        if (std::all_of(d.Points.begin(), d.Points.end(), [&](const Point& p) { return inside(box, p); }))
            return true;
    }
    return false;
}

// Order is kept and new readings are appended; since found grows, duplicates within more are also
// dropped.
std::vector<Decoded> merge(std::vector<Decoded> found, const std::vector<Decoded>& more) {
    for (const Decoded& d : more) {
        if (std::none_of(found.begin(), found.end(), [&](const Decoded& e) { return sameCode(e, d); }))
            found.push_back(d);
    }
    return found;
}

// Runs up to 12 rounds. Each round paints white over every linear reading not yet painted, on a
// copy made on first need and kept across rounds so paint accumulates. It then re-reads the padded
// copy with the 1-D readers. It stops when nothing new was painted or the re-read adds no reading.
std::vector<Decoded> decodeLinearRest(const GrayView& img, const frame& fr, std::vector<Decoded> found) {
    std::optional<GrayImage> copy;
    std::vector<bool> painted;
    for (int cycle = 0; cycle < 12; ++cycle) {
        bool any = false;
        // Resizing adds false entries for readings merged in the previous round.
        painted.resize(found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            const Decoded& d = found[i];
            if (painted[i] || !isLinear(d.Type) || d.Points.size() < 2) continue;
            if (!copy) {
                copy.emplace(img.width, img.height);
                copy->minX = img.minX;
                copy->minY = img.minY;
                for (int y = 0; y < img.height; ++y)
                    std::copy_n(img.data + static_cast<size_t>(y) * img.stride, img.width,
                                &copy->pix[static_cast<size_t>(y) * copy->stride]);
            }
            std::vector<Point> pts;
            // Readings are in caller coordinates; fr.inverse maps them back onto the working
            // image.
            for (const Point& p : d.Points) pts.push_back(fr.inverse(p));
            paintOverLinear(*copy, pts);
            painted[i] = true;
            any = true;
        }
        if (!any) break;
        GrayImage padded = withQuietZone(copy->view());
        const size_t before = found.size();
        found = merge(std::move(found), decodeOnce(padded.view(), bordered(fr), setOneD, 40));
        if (found.size() == before) break;
    }
    return found;
}

// When the points' box is taller than wide, the lines compared are columns; otherwise they are
// rows. Starting from the box's first line, the span grows while neighbouring lines have a mean
// absolute difference below 40, then it is padded by a twelfth of the larger side plus 4. Example:
// points (100,50),(340,52) give box {100,50,341,53} and pad 20; with lo=-20 and hi=30 the painted
// area is {76,6,365,105}.
void paintOverLinear(GrayImage& img, const std::vector<Point>& pts) {
    if (pts.empty()) return;
    const Rect box = pointBox(pts).intersect(img.bounds());
    if (box.empty()) return;
    const int dx = box.width(), dy = box.height();
    const int pad = std::max(dx, dy) / 12;
    const bool vertical = dx < dy;
    const Rect b = img.bounds();

    // line(i): a column (vertical scan) or a row across the symbol; empty outside the image.
    auto line = [&](int i) {
        std::vector<int> v;
        if (vertical) {
            const int x = box.minX + i;
            if (x < b.minX || x >= b.maxX) return v;
            for (int y = box.minY; y < box.maxY; ++y) v.push_back(img.at(x, y));
        } else {
            const int y = box.minY + i;
            if (y < b.minY || y >= b.maxY) return v;
            for (int x = box.minX; x < box.maxX; ++x) v.push_back(img.at(x, y));
        }
        return v;
    };
    auto similar = [](const std::vector<int>& a, const std::vector<int>& c) {
        // A line outside the image comes back empty and ends the search there.
        if (a.empty() || a.size() != c.size()) return false;
        long sum = 0;
        for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - c[i]);
        return sum / static_cast<long>(a.size()) < 40;
    };
    const std::vector<int> ref = line(0);
    const int H = img.height;
    int lo = 0, hi = 0;
    while (lo - 1 >= -H && similar(ref, line(lo - 1))) --lo;
    while (hi + 1 <= H && similar(ref, line(hi + 1))) ++hi;

    // hi is an inclusive line index, so the far edge adds 5 rather than 4.
    Rect paint =
        vertical
            ? Rect{box.minX + lo - pad - 4, box.minY - pad - 4, box.minX + hi + pad + 5, box.maxY + pad + 4}
            : Rect{box.minX - pad - 4, box.minY + lo - pad - 4, box.maxX + pad + 4, box.minY + hi + pad + 5};
    paint = paint.intersect(b);
    for (int y = paint.minY; y < paint.maxY; ++y)
        for (int x = paint.minX; x < paint.maxX; ++x) img.at(x, y) = 255;
}

// Each 2-D reading's box is grown by a fifth of its larger side plus 2, so a 100x100 box grows by
// 22. A linear reading is dropped when all its points fall inside one grown box. 2-D readings and
// linear readings without points are always kept.
std::vector<Decoded> dropInside2D(const std::vector<Decoded>& found) {
    std::vector<Rect> areas;
    for (const Decoded& d : found) {
        if (isLinear(d.Type) || d.Points.empty()) continue;
        Rect r = pointBox(d.Points);
        const int g = std::max(r.width(), r.height()) / 5 + 2;
        areas.push_back({r.minX - g, r.minY - g, r.maxX + g, r.maxY + g});
    }
    if (areas.empty()) return found;
    std::vector<Decoded> out;
    for (const Decoded& d : found) {
        if (isLinear(d.Type) && !d.Points.empty()) {
            const bool insideAny = std::any_of(areas.begin(), areas.end(), [&](const Rect& a) {
                return std::all_of(d.Points.begin(), d.Points.end(),
                                   [&](const Point& p) { return inside(a, p); });
            });
            if (insideAny) continue;
        }
        out.push_back(d);
    }
    return out;
}

}  // namespace barcodes::detail
