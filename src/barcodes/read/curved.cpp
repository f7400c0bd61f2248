// Codes printed on cylinders (bottles, vials, cans): guesses of how much of
// the cylinder the code covers, how it is turned and tilted; each guess
// unwraps the candidate region into a flat image that is read on its own.
#include <algorithm>
#include <cmath>

#include "barcodes/read/detail.hpp"

namespace barcodes::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Converts degrees to radians; the tables below are in degrees.
constexpr double kRad = kPi / 180;

const double kTurns[] = {0, 20, -20, 35, -35};
const double kTilts[] = {15, 0, -15};

// 5 turns x 2 spans x 3 tilts gives 30 guesses, in the order turn, then span, then tilt. The
// budgets take guesses from the front, so the untilted turn 0 comes first.
std::vector<cylinderGuess> buildAuto() {
    std::vector<cylinderGuess> g;
    for (double turn : kTurns)
        for (double span : {70.0, 110.0})
            for (double tilt : kTilts) g.push_back({span, turn, tilt});
    return g;
}

// 5 turns x 3 tilts gives 15 guesses at one span.
std::vector<cylinderGuess> buildSurface(double span) {
    std::vector<cylinderGuess> g;
    for (double turn : kTurns)
        for (double tilt : kTilts) g.push_back({span, turn, tilt});
    return g;
}

// The fixed tables, built when the program starts.
const std::vector<cylinderGuess> autoGuesses = buildAuto();
const std::vector<cylinderGuess> curvedGuesses = buildSurface(60);
const std::vector<cylinderGuess> stronglyCurvedGuesses = buildSurface(100);

// Guesses tried per candidate box, in candidate order: 30 for the first and 9 each for the next
// two, with none for later boxes. In live mode, only the first box is tried, with 12 guesses.
const std::vector<int> guessesPerCandidate = {30, 9, 9};
const std::vector<int> guessesPerCandidateLive = {12};

}  // namespace

const std::vector<cylinderGuess>& cylinderGuesses() {
    return autoGuesses;
}

const std::vector<cylinderGuess>& surfaceGuesses(int surface) {
    // Any surface value other than SurfaceStronglyCurved gets the 60-degree table.
    return surface == SurfaceStronglyCurved ? stronglyCurvedGuesses : curvedGuesses;
}

Point cylinderMapper::point(double u, double v) const {
    const PointF p = source(c, u, v);
    // Maps a point of the unwrapped image back to source pixels through the cylinder, then through
    // fr.
    return fr.point(p.x, p.y);
}

cylinder fitCylinder(const Rect& box, const Rect& win, const cylinderGuess& g) {
    const double a = std::sin((g.turn - g.span / 2) * kRad);
    const double b = std::sin((g.turn + g.span / 2) * kRad);
    cylinder c;
    // The box is taken to cover span degrees centred on turn, so its width equals r(b - a); with
    // span 70 and turn 0, a box 115 wide gives r of about 100 and cx at the box centre.
    c.r = box.width() / (b - a);
    c.cx = box.minX - a * c.r;
    // The window is wider than the box and can reach past the cylinder; clamping keeps asin
    // defined and away from the edges at 90 degrees.
    auto theta = [&](double x) { return std::asin(std::clamp((x - c.cx) / c.r, -0.97, 0.97)); };
    c.turn = g.turn * kRad;
    c.tilt = g.tilt * kRad;
    c.thetaL = theta(win.minX);
    c.thetaR = theta(win.maxX);
    c.top = win.minY;
    c.height = win.height();
    return c;
}

PointF source(const cylinder& c, double u, double v) {
    // u is arc length from the left window edge, so u / r adds an angle.
    const double th = c.thetaL + u / c.r;
    // Tilt moves each column up or down by r(cos th - cos turn) sin tilt, so the column at the
    // turn angle keeps its row.
    return {c.cx + c.r * std::sin(th),
            c.top + v + c.r * (std::cos(th) - std::cos(c.turn)) * std::sin(c.tilt)};
}

namespace {

// std::floor without a library call, for the pixel coordinates of unwrap
// (finite and far inside the range of long long).
double floorOf(double x) {
    const double t = static_cast<double>(static_cast<long long>(x));
    // A cast truncates toward zero; negatives then step down one, so -2.5 gives -3.
    return t > x ? t - 1 : t;
}

}  // namespace

bool unwrap(const cylinder& c, const GrayView& img, GrayImage& out) {
    const double wd = (c.thetaR - c.thetaL) * c.r;
    // The width is checked as a double before the cast to int, because comparisons with NaN are
    // false.
    if (!(wd < 4.0 * img.width + 1)) return false;  // also refuses NaN
    const int w = static_cast<int>(wd);
    // Unwrapped images under 16 pixels on either side are not tried.
    if (w < 16 || c.height < 16 || w > 4 * img.width) return false;
    out = GrayImage(w, c.height);
    const Rect b = img.bounds();
    auto P = [&](int i, int j) -> double {
        // Pixels outside the source read as white.
        if (i < b.minX || i >= b.maxX || j < b.minY || j >= b.maxY) return 255;
        return img.at(i, j);
    };
    // Per column: the left source column, its weight and the row offset.
    std::vector<int> x0s(static_cast<size_t>(w));
    std::vector<double> fxs(static_cast<size_t>(w)), y0s(static_cast<size_t>(w));
    // Source x and the row offset depend only on the column, because v adds straight to y;
    // sampling at pixel centres gives the +0.5 and -0.5.
    for (int u = 0; u < w; ++u) {
        const PointF s = source(c, u + 0.5, 0.5);
        const double xs = s.x - 0.5;
        const double x0f = floorOf(xs);
        x0s[u] = static_cast<int>(x0f);
        fxs[u] = xs - x0f;
        y0s[u] = s.y;
    }
    // Row by row, so that the flat image is written in order; pixels whose
    // four neighbours lie inside the image skip the bounds checks.
    for (int v = 0; v < c.height; ++v) {
        std::uint8_t* dst = &out.pix[static_cast<size_t>(v) * w];
        for (int u = 0; u < w; ++u) {
            const int x0 = x0s[u];
            const double fx = fxs[u];
            const double ys = v + y0s[u] - 0.5;
            const double yif = floorOf(ys);
            const int yi = static_cast<int>(yif);
            const double fy = ys - yif;
            double upper, lower;
            // The fast path needs all four neighbours inside; otherwise P supplies white for the
            // missing ones.
            if (x0 >= b.minX && x0 + 1 < b.maxX && yi >= b.minY && yi + 1 < b.maxY) {
                const std::uint8_t* p =
                    img.data + static_cast<size_t>(yi - b.minY) * img.stride + (x0 - b.minX);
                const std::uint8_t* q = p + img.stride;
                upper = p[0] * (1 - fx) + p[1] * fx;
                lower = q[0] * (1 - fx) + q[1] * fx;
            } else {
                upper = P(x0, yi) * (1 - fx) + P(x0 + 1, yi) * fx;
                lower = P(x0, yi + 1) * (1 - fx) + P(x0 + 1, yi + 1) * fx;
            }
            // Bilinear interpolation between the two rows, rounded to the nearest grey level.
            dst[u] = static_cast<std::uint8_t>(upper * (1 - fy) + lower * fy + 0.5);
        }
    }
    return true;
}

std::vector<Decoded> decodeCurved(const GrayView& img, const frame& fr, DecodeOptions opts) {
    // A copy, because an explicit surface in live mode replaces it.
    std::vector<int> budget = opts.Live ? guessesPerCandidateLive : guessesPerCandidate;
    const std::vector<cylinderGuess>* guesses = &cylinderGuesses();
    switch (opts.Surface) {
        case SurfaceFlat:
            return {};
        case SurfaceCurved:
        case SurfaceStronglyCurved:
            guesses = &surfaceGuesses(opts.Surface);
            // A live read with a known surface tries all 15 guesses on the first candidate only.
            if (opts.Live) budget = {static_cast<int>(guesses->size())};
            break;
        default:
            break;
    }
    const std::vector<Rect> boxes = matrixCandidates(img);
    for (size_t i = 0; i < budget.size() && i < boxes.size(); ++i) {
        const Rect& box = boxes[i];
        const int m = std::max(box.width(), box.height());
        // The window adds a third of the longer box side plus 8 pixels on each side, then is
        // clipped to the image; a 60x40 box gets 28.
        const int g = m / 3 + 8;
        const Rect win = Rect{box.minX - g, box.minY - g, box.maxX + g, box.maxY + g}.intersect(img.bounds());
        // A budget of 30 exceeds the 15 guesses in a surface table, so the count is capped.
        const size_t n = std::min(static_cast<size_t>(budget[i]), guesses->size());
        for (size_t j = 0; j < n; ++j) {
            const cylinder c = fitCylinder(box, win, (*guesses)[j]);
            GrayImage flat;
            if (!unwrap(c, img, flat)) continue;
            GrayImage padded = withQuietZone(flat.view());
            const cylinderMapper cm(c, fr);
            auto found = decodeOnce(padded.view(), shifted(cm, -40, -40), setSingleMatrix);
            // The first guess that decodes ends the search; the remaining guesses and candidates
            // are not tried.
            if (!found.empty()) return found;
        }
    }
    return {};
}

}  // namespace barcodes::detail
