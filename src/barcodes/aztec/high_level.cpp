#include "barcodes/aztec/high_level.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace barcodes::aztec::detail {
namespace {

enum Mode : int { kUpper = 0, kLower, kMixed, kPunct, kDigit };
constexpr int kModes = 5;

constexpr int codeWidth(int mode) {
    return mode == kDigit ? 4 : 5;
}

// Character code of each byte in each mode, -1 where the mode cannot express it.
using CodeTable = std::array<std::array<int8_t, 256>, kModes>;

constexpr CodeTable makeCodeTable() {
    CodeTable t{};
    for (auto& row : t) row.fill(-1);
    t[kUpper][' '] = 1;
    t[kLower][' '] = 1;
    t[kMixed][' '] = 1;
    t[kDigit][' '] = 1;
    for (int c = 0; c < 26; ++c) {
        t[kUpper]['A' + c] = static_cast<int8_t>(2 + c);
        t[kLower]['a' + c] = static_cast<int8_t>(2 + c);
    }
    for (int c = 1; c <= 13; ++c) t[kMixed][c] = static_cast<int8_t>(1 + c);
    for (int c = 27; c <= 31; ++c) t[kMixed][c] = static_cast<int8_t>(c - 12);
    const char mixed[] = "@\\^_`|~";
    for (int i = 0; i < 7; ++i) t[kMixed][static_cast<uint8_t>(mixed[i])] = static_cast<int8_t>(20 + i);
    t[kMixed][127] = 27;
    t[kPunct]['\r'] = 1;
    const char punct[] = "!\"#$%&'()*+,-./:;<=>?[]{}";
    for (int i = 0; i < 25; ++i) t[kPunct][static_cast<uint8_t>(punct[i])] = static_cast<int8_t>(6 + i);
    for (int d = 0; d < 10; ++d) t[kDigit]['0' + d] = static_cast<int8_t>(2 + d);
    t[kDigit][','] = 12;
    t[kDigit]['.'] = 13;
    return t;
}
constexpr CodeTable kCode = makeCodeTable();

constexpr int countCodes(int mode) {
    int n = 0;
    for (int c = 0; c < 256; ++c) n += kCode[mode][c] >= 0 ? 1 : 0;
    return n;
}
// Upper/Lower: space + 26 letters; Mixed: space, 13 + 5 controls, 7 symbols, DEL; Punct: CR + 25
// symbols (pairs apart); Digit: space, 10 digits, comma, full stop.
static_assert(countCodes(kUpper) == 27 && countCodes(kLower) == 27 && countCodes(kMixed) == 27);
static_assert(countCodes(kPunct) == 26 && countCodes(kDigit) == 13);
static_assert(kCode[kMixed][27] == 15 && kCode[kMixed]['~'] == 26 && kCode[kPunct]['}'] == 30);

// Punct codes 2-5 stand for two characters each.
int pairCode(uint8_t a, uint8_t b) {
    if (a == '\r' && b == '\n') return 2;
    if (b != ' ') return -1;
    switch (a) {
        case '.':
            return 3;
        case ',':
            return 4;
        case ':':
            return 5;
        default:
            return -1;
    }
}

// Mode-change codes. Latches: Upper and Mixed to Lower 28, Upper and Lower to Mixed 29 and to
// Digit 30, Mixed to Upper 29 and to Punct 30, Punct to Upper 31, Digit to Upper 14. Shifts:
// Punct 0 (every mode but Punct), Upper 28 in Lower and 15 in Digit, Binary 31.
constexpr int kLatchLower = 28, kLatchMixed = 29, kLatchDigit = 30, kMixedLatchUpper = 29;
constexpr int kMixedLatchPunct = 30, kPunctLatchUpper = 31, kDigitLatchUpper = 14;
constexpr int kShiftPunct = 0, kLowerShiftUpper = 28, kDigitShiftUpper = 15, kShiftBinary = 31;

// The mode a single latch code leads to, -1 for a code that is no latch in that mode.
constexpr int latchTarget(int mode, int code) {
    switch (mode) {
        case kUpper:
            return code == kLatchLower   ? kLower
                   : code == kLatchMixed ? kMixed
                   : code == kLatchDigit ? kDigit
                                         : -1;
        case kLower:
            return code == kLatchMixed ? kMixed : code == kLatchDigit ? kDigit : -1;
        case kMixed:
            return code == kLatchLower        ? kLower
                   : code == kMixedLatchUpper ? kUpper
                   : code == kMixedLatchPunct ? kPunct
                                              : -1;
        case kPunct:
            return code == kPunctLatchUpper ? kUpper : -1;
        default:
            return code == kDigitLatchUpper ? kUpper : -1;
    }
}

// The cheapest latch from one mode to another as a sequence of codes (at most three).
struct Latch {
    int steps = 0;
    std::array<int, 3> codes{};
    std::array<int, 3> widths{};
    constexpr int bits() const { return widths[0] + widths[1] + widths[2]; }
};

constexpr Latch latch(std::initializer_list<std::pair<int, int>> seq) {
    Latch l;
    for (auto [code, width] : seq) {
        l.codes[l.steps] = code;
        l.widths[l.steps] = width;
        ++l.steps;
    }
    return l;
}

// kLatch[from][to], modes in the order Upper, Lower, Mixed, Punct, Digit.
constexpr std::array<std::array<Latch, kModes>, kModes> kLatch{{
    {latch({}), latch({{kLatchLower, 5}}), latch({{kLatchMixed, 5}}),
     latch({{kLatchMixed, 5}, {kMixedLatchPunct, 5}}), latch({{kLatchDigit, 5}})},
    {latch({{kLatchDigit, 5}, {kDigitLatchUpper, 4}}), latch({}), latch({{kLatchMixed, 5}}),
     latch({{kLatchMixed, 5}, {kMixedLatchPunct, 5}}), latch({{kLatchDigit, 5}})},
    {latch({{kMixedLatchUpper, 5}}), latch({{kLatchLower, 5}}), latch({}), latch({{kMixedLatchPunct, 5}}),
     latch({{kMixedLatchUpper, 5}, {kLatchDigit, 5}})},
    {latch({{kPunctLatchUpper, 5}}), latch({{kPunctLatchUpper, 5}, {kLatchLower, 5}}),
     latch({{kPunctLatchUpper, 5}, {kLatchMixed, 5}}), latch({}),
     latch({{kPunctLatchUpper, 5}, {kLatchDigit, 5}})},
    {latch({{kDigitLatchUpper, 4}}), latch({{kDigitLatchUpper, 4}, {kLatchLower, 5}}),
     latch({{kDigitLatchUpper, 4}, {kLatchMixed, 5}}),
     latch({{kDigitLatchUpper, 4}, {kLatchMixed, 5}, {kMixedLatchPunct, 5}}), latch({})},
}};

// Every entry must lead where it says with codes of the right widths, and be the cheapest such
// sequence (the shortest-path closure of the single latches), so that one pass of latches per
// position finds the cheapest change of mode.
constexpr bool latchTableIsValid() {
    constexpr int inf = 1000;
    int d[kModes][kModes];
    for (int a = 0; a < kModes; ++a)
        for (int b = 0; b < kModes; ++b) {
            const int code[] = {kLatchLower, kLatchMixed, kLatchDigit, kPunctLatchUpper, kDigitLatchUpper};
            d[a][b] = a == b ? 0 : inf;
            for (int c : code)
                if (latchTarget(a, c) == b) d[a][b] = codeWidth(a);
        }
    for (int k = 0; k < kModes; ++k)
        for (int a = 0; a < kModes; ++a)
            for (int b = 0; b < kModes; ++b) d[a][b] = std::min(d[a][b], d[a][k] + d[k][b]);
    for (int a = 0; a < kModes; ++a) {
        for (int b = 0; b < kModes; ++b) {
            const Latch& l = kLatch[a][b];
            int mode = a;
            for (int i = 0; i < l.steps; ++i) {
                if (mode < 0 || l.widths[i] != codeWidth(mode)) return false;
                mode = latchTarget(mode, l.codes[i]);
            }
            if (mode != b || l.bits() != d[a][b]) return false;
        }
    }
    return true;
}
static_assert(latchTableIsValid());

// Binary Shift: a short run holds 1-31 bytes (5-bit length), a long run 32-2078 bytes (5 zero
// bits and an 11-bit length less 31).
constexpr int kShortRunMax = 31, kLongRunMin = 32, kLongRunMax = 2047 + 31;
constexpr int kShortRunHeader = 5 + 5, kLongRunHeader = 5 + 5 + 11;

enum class Edge : uint8_t { kNone, kStart, kChar, kPair, kShiftPunct, kShiftPunctPair, kShiftUpper, kBinary };

struct Arrival {
    int from = -1;  // position the edge starts at (same mode)
    Edge edge = Edge::kNone;
};

constexpr int kInf = std::numeric_limits<int>::max() / 4;

// Possible starts of Binary Shift runs of one kind (short or long) that end at the current
// position, in increasing order of best[start] - 8 * start, so that the front is the cheapest.
class RunStarts {
public:
    RunStarts(int minLength, int maxLength, int header) : min_(minLength), max_(maxLength), header_(header) {}
    int header() const { return header_; }

    // Call for every position in increasing order; key(i) is best[i] - 8i, or kInf where position
    // i is unreachable. Returns the cheapest start, or -1.
    template <class Key>
    int cheapest(int pos, const Key& key) {
        const int newest = pos - min_;
        if (newest >= 0 && key(newest) < kInf) {
            while (!starts_.empty() && key(starts_.back()) >= key(newest)) starts_.pop_back();
            starts_.push_back(newest);
        }
        while (!starts_.empty() && starts_.front() < pos - max_) starts_.pop_front();
        return starts_.empty() ? -1 : starts_.front();
    }

private:
    int min_, max_, header_;
    std::deque<int> starts_;
};

bool canBinaryShift(int mode) {
    return mode == kUpper || mode == kLower || mode == kMixed;
}

}  // namespace

// Shortest path over the nodes (position, latched mode). Edges from a node keep its mode:
// a character in the mode, a punctuation pair in Punct, a Punct or Upper shift with one
// character (or a pair), or a Binary Shift run of any length back into the same mode. At each
// position a latch may change the mode first; the latch table is already the cheapest change.
BitStream encodeHighLevel(std::string_view bytes) {
    const int n = static_cast<int>(bytes.size());
    auto at = [&](int i) { return static_cast<uint8_t>(bytes[static_cast<size_t>(i)]); };

    // arrive: cost on reaching (pos, mode) by an edge; best: after the latch pass.
    std::vector<std::array<int, kModes>> arrive(n + 1), best(n + 1);
    std::vector<std::array<Arrival, kModes>> how(n + 1);
    std::vector<std::array<int8_t, kModes>> latchedFrom(n + 1);
    for (auto& a : arrive) a.fill(kInf);
    arrive[0][kUpper] = 0;
    how[0][kUpper] = {0, Edge::kStart};

    auto relax = [&](int pos, int mode, int cost, int from, Edge edge) {
        if (cost < arrive[pos][mode]) {
            arrive[pos][mode] = cost;
            how[pos][mode] = {from, edge};
        }
    };

    // Per mode: short runs (1-31 bytes) and long runs (32-2078 bytes).
    const std::array<RunStarts, 2> kinds = {RunStarts(1, kShortRunMax, kShortRunHeader),
                                            RunStarts(kLongRunMin, kLongRunMax, kLongRunHeader)};
    std::vector<std::array<RunStarts, 2>> runStarts(kModes, kinds);

    for (int pos = 0; pos <= n; ++pos) {
        // Binary Shift runs ending here, from the cheapest start of each kind.
        for (int mode = 0; mode < kModes; ++mode) {
            if (!canBinaryShift(mode)) continue;
            auto key = [&](int i) { return best[i][mode] >= kInf ? kInf : best[i][mode] - 8 * i; };
            for (RunStarts& runs : runStarts[mode]) {
                const int from = runs.cheapest(pos, key);
                if (from >= 0)
                    relax(pos, mode, best[from][mode] + runs.header() + 8 * (pos - from), from,
                          Edge::kBinary);
            }
        }

        // Latches.
        for (int to = 0; to < kModes; ++to) {
            best[pos][to] = kInf;
            for (int from = 0; from < kModes; ++from) {
                if (arrive[pos][from] >= kInf) continue;
                const int cost = arrive[pos][from] + kLatch[from][to].bits();
                if (cost < best[pos][to]) {
                    best[pos][to] = cost;
                    latchedFrom[pos][to] = static_cast<int8_t>(from);
                }
            }
        }
        if (pos == n) break;

        // Text edges leaving this position.
        const uint8_t c = at(pos);
        const int pair = pos + 1 < n ? pairCode(c, at(pos + 1)) : -1;
        for (int mode = 0; mode < kModes; ++mode) {
            const int cost = best[pos][mode];
            if (cost >= kInf) continue;
            const int w = codeWidth(mode);
            if (kCode[mode][c] >= 0) relax(pos + 1, mode, cost + w, pos, Edge::kChar);
            if (mode == kPunct) {
                if (pair >= 0) relax(pos + 2, mode, cost + 5, pos, Edge::kPair);
                continue;
            }
            if (kCode[kPunct][c] >= 0) relax(pos + 1, mode, cost + w + 5, pos, Edge::kShiftPunct);
            if (pair >= 0) relax(pos + 2, mode, cost + w + 5, pos, Edge::kShiftPunctPair);
            if ((mode == kLower || mode == kDigit) && kCode[kUpper][c] >= 0)
                relax(pos + 1, mode, cost + w + 5, pos, Edge::kShiftUpper);
        }
    }

    // Walk back from the cheapest final node, collecting the steps.
    struct Step {
        int pos;
        int mode;  // mode the step is taken in
        Edge edge;
        int end;  // for a latch step: the target mode; else the end position
    };
    std::vector<Step> steps;
    int mode = static_cast<int>(std::min_element(best[n].begin(), best[n].end()) - best[n].begin());
    const int total = best[n][mode];
    int pos = n;
    for (;;) {
        const int from = latchedFrom[pos][mode];
        if (from != mode) steps.push_back({pos, from, Edge::kNone, mode});
        mode = from;
        const Arrival a = how[pos][mode];
        if (a.edge == Edge::kStart) break;
        steps.push_back({a.from, mode, a.edge, pos});
        pos = a.from;
    }
    std::reverse(steps.begin(), steps.end());

    BitStream out;
    for (const Step& s : steps) {
        const int w = codeWidth(s.mode);
        const uint8_t c = at(s.pos);
        switch (s.edge) {
            case Edge::kNone: {
                const Latch& l = kLatch[s.mode][s.end];
                for (int i = 0; i < l.steps; ++i) out.append(static_cast<uint32_t>(l.codes[i]), l.widths[i]);
                break;
            }
            case Edge::kChar:
                out.append(static_cast<uint32_t>(kCode[s.mode][c]), w);
                break;
            case Edge::kPair:
                out.append(static_cast<uint32_t>(pairCode(c, at(s.pos + 1))), 5);
                break;
            case Edge::kShiftPunct:
                out.append(kShiftPunct, w);
                out.append(static_cast<uint32_t>(kCode[kPunct][c]), 5);
                break;
            case Edge::kShiftPunctPair:
                out.append(kShiftPunct, w);
                out.append(static_cast<uint32_t>(pairCode(c, at(s.pos + 1))), 5);
                break;
            case Edge::kShiftUpper:
                out.append(s.mode == kDigit ? kDigitShiftUpper : kLowerShiftUpper, w);
                out.append(static_cast<uint32_t>(kCode[kUpper][c]), 5);
                break;
            case Edge::kBinary: {
                const int len = s.end - s.pos;
                out.append(kShiftBinary, 5);
                if (len <= kShortRunMax) {
                    out.append(static_cast<uint32_t>(len), 5);
                } else {
                    out.append(0, 5);
                    out.append(static_cast<uint32_t>(len - kShortRunMax), 11);
                }
                for (int i = s.pos; i < s.end; ++i) out.append(at(i), 8);
                break;
            }
            case Edge::kStart:
                break;
        }
    }
    assert(out.size() == total);
    (void)total;
    return out;
}

}  // namespace barcodes::aztec::detail
