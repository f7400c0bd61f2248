#include "barcodes/aztec/aztec_encoder.hpp"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "barcodes/aztec/high_level.hpp"
#include "barcodes/aztec/layout.hpp"
#include "barcodes/aztec/symbol_plan.hpp"

namespace barcodes::aztec {
namespace {

// Deterministic pseudo-random bytes.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t next(uint32_t bound) {
        s_ = s_ * 1664525u + 1013904223u;
        return (s_ >> 8) % bound;
    }

private:
    uint32_t s_;
};

std::string repeatTo(std::string_view unit, size_t n) {
    std::string s;
    while (s.size() < n) s += unit;
    s.resize(n);
    return s;
}

std::string randomFrom(std::string_view alphabet, size_t n, uint32_t seed) {
    Lcg rng(seed);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng.next(static_cast<uint32_t>(alphabet.size()))];
    return s;
}

std::string randomBytes(size_t n, uint32_t seed) {
    Lcg rng(seed);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(rng.next(256));
    return s;
}

// Text in words over every mode, with runs of Latin-1 bytes now and then.
std::string mixedText(size_t n, uint32_t seed) {
    // clang-format off
    static const std::vector<std::string> pieces = {
        "Hello", "WORLD", "world", " ", " ", ". ", ", ", ": ", "\r\n", "12345", "3.14", "@home",
        "a_b", "~", "#tag", "(x)", "{", "\x7f", "\x01", "\xe4\xf6\xfc", "\x80\xff", "ID-42", "\t",
        "mIxEd", "Q", "z", "!", "/", "\\", "$9,99", "%", std::string(1, '\0'), "\x1b[", "AB12cd"};
    // clang-format on
    Lcg rng(seed);
    std::string s;
    while (s.size() < n) s += pieces[rng.next(static_cast<uint32_t>(pieces.size()))];
    s.resize(n);
    return s;
}

// Texts for the comparison with zxing-cpp's writer leave out two characters it encodes
// differently: '"' goes through Binary Shift there (longer), and '}' in Mixed, Lower, Upper or
// Punct context becomes Mixed code 26, which reads back as '~' (shorter, but wrong).
struct Generator {
    const char* name;
    std::function<std::string(size_t)> make;  // prefixes of one fixed string
};

const std::vector<Generator>& generators() {
    static const std::vector<Generator> gens = {
        {"digits", [](size_t n) { return randomFrom("0123456789", n, 1); }},
        {"upper", [](size_t n) { return repeatTo("THE QUICK BROWN FOX ", n); }},
        {"lower", [](size_t n) { return randomFrom("abcdefghijklmnopqrstuvwxyz    ", n, 2); }},
        {"punct", [](size_t n) { return randomFrom("!#$%&'()*+,-./:;<=>?[]{\r\n. , : ", n, 3); }},
        {"alnum", [](size_t n) { return randomFrom("ABCabc0123. ,", n, 4); }},
        {"mixed", [](size_t n) { return mixedText(n, 5); }},
        {"latin1", [](size_t n) { return randomFrom("abc\xe0\xe9\xfc\xa0 XY", n, 6); }},
        {"binary", [](size_t n) { return randomBytes(n, 7); }},
        {"all printable",
         [](size_t n) {
             std::string a;
             for (int c = 32; c < 127; ++c)
                 if (c != '"' && c != '}') a += static_cast<char>(c);
             return randomFrom(a, n, 8);
         }},
    };
    return gens;
}

std::wstring asLatin1(std::string_view bytes) {
    std::wstring w;
    for (char c : bytes) w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

// Side length of zxing-cpp's symbol at eccLevel/8 of 100 %, or -1 when it refuses the data.
int zxingSize(std::string_view bytes, int eccLevel) {
    try {
        ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Aztec)
                                 .setEccLevel(eccLevel)
                                 .setMargin(0)
                                 .encode(asLatin1(bytes), 0, 0);
        return m.width();
    } catch (const std::exception&) {
        return -1;
    }
}

// Side length of our symbol, from the layer choice alone.
int ourSize(std::string_view bytes, int percent) {
    auto plan = detail::planSymbol(bytes, percent);
    return plan ? detail::symbolSize(plan->compact, plan->layers) : -1;
}

// Reads the symbol back, scaled 4 pixels per module inside a white quiet zone.
std::optional<std::string> readBack(const Matrix& m, bool pure) {
    constexpr int scale = 4, quiet = 3;
    const int side = (m.size + 2 * quiet) * scale;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 255);
    for (int r = 0; r < m.size; ++r)
        for (int c = 0; c < m.size; ++c)
            if (m.dark(r, c))
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        pixels[static_cast<size_t>((r + quiet) * scale + y) * side + (c + quiet) * scale +
                               x] = 0;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Aztec)
        .setTryDownscale(false)
        .setMaxNumberOfSymbols(1)
        .setIsPure(pure);
    const ZXing::Result r =
        ZXing::ReadBarcode(ZXing::ImageView(pixels.data(), side, side, ZXing::ImageFormat::Lum), hints);
    if (!r.isValid()) return std::nullopt;
    return std::string(r.bytes().begin(), r.bytes().end());
}

std::string describe(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 40)) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + (s.size() > 40 ? "... (" + std::to_string(s.size()) + " bytes)" : "");
}

TEST(AztecEncoder, ReadsBackExactly) {
    std::vector<std::string> inputs = {
        "A",
        "a",
        "1",
        " ",
        ".",
        "\r\n",
        ". ",
        std::string(1, '\0'),
        "\xff",
        "Hello, World!",
        "hello world",
        "ABC abc 123",
        "a.b,c:d",
        "Line 1\r\nLine 2\r\n",
        "Price: 3.50, total: 7.00. Done",
        "MiXeD CaSe TeXt",
        "@^_`|~\\",
        "\x01\x02\x0d\x1b\x1f\x7f",
        "{[(<>)]}",
        "x\xe4y\xf6z\xfc",
        "\xa9 2024 \xc4\xd6\xdc\xdf",
        "12345678901234567890",
        "1.2,3 4",
        "UPPER lower UPPER",
        "aAbBcCdD",
        "0a0A0.0,0 0!",
        "\r\r\n\n",
        "::  ..  ,,",
        "say \"hi\"",
        std::string(200, '"'),
    };
    for (size_t n : {31, 32, 33, 62, 63, 64, 100, 300, 1000})
        inputs.push_back(randomBytes(n, static_cast<uint32_t>(n)));
    inputs.push_back("text " + randomBytes(70, 9) + " more text " + randomBytes(40, 10) + "END");
    for (const Generator& g : generators())
        for (size_t n : {1, 2, 3, 7, 20, 50, 120, 400, 1100}) inputs.push_back(g.make(n));

    int read = 0;
    for (const std::string& in : inputs) {
        for (int percent : {1, 23, 50, 90}) {
            auto m = encodeAztecSymbol(in, percent);
            if (!m) {
                ADD_FAILURE() << describe(in) << " at " << percent << "%: " << m.error().message;
                continue;
            }
            for (bool pure : {true, false}) {
                EXPECT_EQ(readBack(*m, pure), in)
                    << describe(in) << " at " << percent << "%, size " << m->size << ", pure " << pure;
                ++read;
            }
        }
    }
    EXPECT_GT(read, 600);
}

TEST(AztecEncoder, ReadsBackTheLargestSymbols) {
    // Longest inputs that still fit, at 23 %: each fills a 151x151 symbol.
    for (const Generator& g : generators()) {
        size_t lo = 1, hi = 8000;  // largest fitting length by bisection
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (encodeAztecSymbol(g.make(mid), 23))
                lo = mid;
            else
                hi = mid - 1;
        }
        const std::string in = g.make(lo);
        auto m = encodeAztecSymbol(in, 23);
        ASSERT_TRUE(m) << g.name;
        EXPECT_EQ(m->size, 151) << g.name;
        EXPECT_EQ(readBack(*m, true), in) << g.name << " " << lo;
        EXPECT_EQ(readBack(*m, false), in) << g.name << " " << lo;
        EXPECT_FALSE(encodeAztecSymbol(g.make(lo + 1), 23)) << g.name;
    }
}

// The layer choice at 12, 25 and 50 % against zxing-cpp's writer, whose share is exactly
// level * 100 / 8 percent. Compared on both sides of every change of our symbol size (found by
// bisection), which with sizes growing with the length settles every length in between, and at
// every 64th length. Where zxing-cpp's high-level encoding is the shortest the sizes are equal;
// in texts that switch modes often it sometimes spends more bits (for "aC3" it shifts to Upper
// from Lower, 1 bit more than latching to Digit and shifting from there), so ours is never
// larger there. At 23 % the size lies between those at 12 and 25 %.
TEST(AztecEncoder, SymbolSizesMatchReferenceWriter) {
    constexpr size_t kStride = 32;
#ifdef AZTEC_SHORT_SWEEP
    // Sanitizer builds run many times slower: one text kind of each sort at one share is enough there.
    const std::vector<std::pair<const char*, bool>> cases = {{"latin1", true}, {"mixed", false}};
    const std::vector<std::pair<int, int>> levels = {{2, 25}};
#else
    const std::vector<std::pair<const char*, bool>> cases = {{"digits", true}, {"punct", true},
                                                             {"latin1", true}, {"binary", true},
                                                             {"alnum", false}, {"mixed", false}};
    const std::vector<std::pair<int, int>> levels = {{1, 12}, {2, 25}, {4, 50}};
#endif
    int compared = 0, comparedEqual = 0, boundaries = 0, smaller = 0;
    for (const auto& [name, equal] : cases) {
        const Generator& g = *std::find_if(generators().begin(), generators().end(), [&](const Generator& x) {
            return std::string_view(x.name) == name;
        });
        const std::string full = g.make(8000);
        std::map<size_t, detail::BitStream> encoded;  // high-level bits per prefix length
        auto size = [&](size_t n, int percent) {
            auto it = encoded.find(n);
            if (it == encoded.end())
                it = encoded.emplace(n, detail::encodeHighLevel(std::string_view(full.data(), n))).first;
            auto plan = detail::planSymbol(it->second, percent);
            return plan ? detail::symbolSize(plan->compact, plan->layers) : -1;
        };
        for (const auto& [level, percent] : levels) {
            auto compare = [&](size_t n) {
                const int ours = size(n, percent),
                          theirs = zxingSize(std::string_view(full.data(), n), level);
                if (equal) {
                    EXPECT_EQ(ours, theirs) << name << " length " << n << " at " << percent << "%";
                    ++comparedEqual;
                } else {
                    // A failure counts as larger than any symbol.
                    const int oursOrMax = ours < 0 ? 1000 : ours, theirsOrMax = theirs < 0 ? 1000 : theirs;
                    EXPECT_LE(oursOrMax, theirsOrMax) << name << " length " << n << " at " << percent << "%";
                    smaller += oursOrMax < theirsOrMax ? 1 : 0;
                }
                ++compared;
            };
            int prevSize = size(1, percent);
            compare(1);
            for (size_t n = 1 + kStride; prevSize > 0; n += kStride) {
                const int now = size(n, percent);
                if ((n - 1) % 64 == 0) compare(n);
                if (now == prevSize) continue;
                // The first length with the new size.
                size_t lo = n - kStride, hi = n;
                while (hi - lo > 1) {
                    const size_t mid = (lo + hi) / 2;
                    (size(mid, percent) == now ? hi : lo) = mid;
                }
                compare(hi - 1);
                compare(hi);
                ++boundaries;
                if (percent == 12) {
                    for (size_t k : {hi - 1, hi}) {
                        if (size(k, 25) < 0) continue;
                        EXPECT_GE(size(k, 23), size(k, 12)) << name << " length " << k;
                        EXPECT_LE(size(k, 23), size(k, 25)) << name << " length " << k;
                    }
                }
                prevSize = now;
            }
        }
    }
#ifdef AZTEC_SHORT_SWEEP
    EXPECT_GT(boundaries, 50);
#else
    EXPECT_GT(boundaries, 500);
#endif
    std::printf("compared %d lengths at %d size changes with zxing-cpp: %d required equal, %d smaller\n",
                compared, boundaries, comparedEqual, smaller);
}

TEST(AztecEncoder, EncodesDoubleQuoteAsPunctuation) {
    // zxing-cpp's writer sends '"' through Binary Shift; it has a 5-bit Punct code, so 40 of them
    // take 210 bits here and fit a smaller symbol.
    const std::string in(40, '"');
    EXPECT_EQ(detail::encodeHighLevel(in).size(), 10 + 40 * 5);  // M/L P/L, then 5 bits each
    EXPECT_EQ(ourSize(in, 25), 23);
    EXPECT_EQ(zxingSize(in, 2), 27);
}

TEST(AztecEncoder, CompactSizesComeFirst) {
    // Side lengths grow by 4 through the compact sizes, then continue in full-range symbols.
    std::vector<int> sizes;
    for (size_t n = 1; n <= 150; ++n) {
        auto m = encodeAztecSymbol(repeatTo("ABCDEFGHIJ", n), 23);
        ASSERT_TRUE(m);
        if (sizes.empty() || sizes.back() != m->size) sizes.push_back(m->size);
    }
    ASSERT_GE(sizes.size(), 5u);
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 5), (std::vector<int>{15, 19, 23, 27, 31}));
}

TEST(AztecEncoder, FailsWhenNothingHoldsTheData) {
    for (const std::string& in : {randomBytes(2100, 11), std::string(4500, '7'), repeatTo("Text ", 3500),
                                  std::string(9000, '.'), std::string(100000, 'x')}) {
        auto m = encodeAztecSymbol(in, 23);
        ASSERT_FALSE(m) << in.size();
        EXPECT_EQ(m.error().message, "Data too large for an Aztec code");
    }
    // The share decides: 1700 binary bytes fit at 23 % but not at 50 %.
    EXPECT_TRUE(encodeAztecSymbol(randomBytes(1700, 12), 23));
    EXPECT_FALSE(encodeAztecSymbol(randomBytes(1700, 12), 50));
}

TEST(AztecEncoder, FinderAndOrientationMarks) {
    auto m = encodeAztecSymbol("A", 23);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size, 15);
    const int c = 7;
    for (int r = c - 4; r <= c + 4; ++r)
        for (int col = c - 4; col <= c + 4; ++col)
            EXPECT_EQ(m->dark(r, col), std::max(std::abs(r - c), std::abs(col - c)) % 2 == 0)
                << r << "," << col;
    // Corners of the mode message ring.
    EXPECT_TRUE(m->dark(c - 5, c - 5) && m->dark(c - 5, c - 4) && m->dark(c - 4, c - 5));
    EXPECT_TRUE(m->dark(c - 5, c + 5) && m->dark(c - 4, c + 5));
    EXPECT_TRUE(m->dark(c + 4, c + 5) && !m->dark(c + 5, c + 5));
    EXPECT_TRUE(!m->dark(c + 5, c - 5) && !m->dark(c + 4, c - 5) && !m->dark(c + 5, c - 4));
}

TEST(AztecEncoder, MatchesReferenceModulesWhereTheEncodingIsUnique) {
    // Texts with a single shortest encoding give the very same symbol as zxing-cpp's writer.
    for (const char* in :
         {"A", "HELLO WORLD", "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AGAIN AND AGAIN"}) {
        auto m = encodeAztecSymbol(in, 25);
        ASSERT_TRUE(m);
        const ZXing::BitMatrix ref = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Aztec)
                                         .setEccLevel(2)
                                         .setMargin(0)
                                         .encode(asLatin1(in), 0, 0);
        ASSERT_EQ(ref.width(), m->size) << in;
        for (int r = 0; r < m->size; ++r)
            for (int c = 0; c < m->size; ++c)
                ASSERT_EQ(ref.get(c, r), m->dark(r, c)) << in << " at " << r << "," << c;
    }
}

TEST(AztecSymbolPlan, StuffsWordsOfEqualBits) {
    struct Case {
        std::vector<uint8_t> bits;
        int size;
        std::vector<int> words;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0}, 6, {0b000001, 0b011111}},  // stuffed 1, then the last 0 padded with 1s
        {{1, 1, 1, 1, 1, 1}, 6, {0b111110, 0b111110}},  // stuffed 0; the padding word is all 1s too
        {{1, 0, 1, 0, 1, 0}, 6, {0b101010}},
        {{0, 0, 0, 0, 0, 1}, 6, {0b000001, 0b111110}},  // the displaced 1 and the padding: all 1s
        {{1, 1}, 8, {0b11111110}},
        {{}, 6, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::stuffBits(c.bits, c.size), c.words);
}

TEST(AztecHighLevel, ShortestKnownLengths) {
    struct Case {
        std::string in;
        int bits;
    };
    const std::vector<Case> cases = {
        {"A", 5},                                // Upper
        {"a", 10},                               // L/L a
        {"1", 9},                                // D/L 1
        {"Aa1", 5 + 10 + 9},                     // A L/L a D/L 1
        {"\r\n", 10},                            // P/S CR LF
        {std::string(1, '\x80'), 18},            // B/S, 5-bit length, byte
        {std::string(31, '\x80'), 10 + 31 * 8},  // one short run
        {std::string(32, '\x80'), 20 + 32 * 8},  // two short runs beat a long one
        {std::string(62, '\x80'), 20 + 62 * 8},
        {std::string(63, '\x80'), 21 + 63 * 8},  // one long run
        {"aB", 10 + 10},                         // L/L a U/S B
        {"12345678", 5 + 8 * 4},
        {"A. B", 5 + 10 + 5},  // P/S ". " pair
    };
    for (const Case& c : cases) EXPECT_EQ(detail::encodeHighLevel(c.in).size(), c.bits) << describe(c.in);
}

}  // namespace
}  // namespace barcodes::aztec
