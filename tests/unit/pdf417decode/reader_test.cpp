// Reading symbols made by our own encoder back, also turned, scaled,
// blurred, several per image; and the pieces of codeword reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pdf417/pdf417.hpp"
#include "pdf417decode/pdf417decode.hpp"
#include "test_canvas.hpp"

namespace pdf417decode {
namespace {

TEST(Reader, RoundTripAtEveryLevel) {
    const std::vector<std::string> inputs = {
        "A",
        "Hello, World!",
        "0123456789012345678901234567890123456789",
        "M1DOE/JOHN            EABC123 LHRJFKBA 0117 123Y012A0001 100",
        "Grüße aus Köln — €5",
        std::string("\x01\x02\xff binary", 10),
    };
    for (const std::string& text : inputs) {
        for (int level = 0; level <= 8; ++level) {
            auto symbol = encode(text, level);
            // The encoder may lay one or two codewords out in two rows; a
            // reader needs the three rows that carry the layout.
            if (symbol.rows() < 3) continue;
            canvas c = picture(symbol, 2);
            auto r = Reader{}.DecodeMultiple(c.view());
            ASSERT_TRUE(r.ok()) << "level " << level << " text " << text << ": " << r.error().message;
            ASSERT_EQ(r->size(), 1u);
            EXPECT_EQ((*r)[0].text, text) << "level " << level;
            EXPECT_EQ((*r)[0].ecLevel, std::to_string(level));
            EXPECT_EQ((*r)[0].orientation, 0);
        }
    }
}

TEST(Reader, TurnedScaledAndBlurred) {
    const std::vector<std::string> inputs = {"PDF417 turned: 0123456789 ABC abc",
                                             "\xc3\xa9t\xc3\xa9 \xe2\x82\xac 42"};
    for (const std::string& text : inputs) {
        for (int level = 0; level <= 8; ++level) {
            for (int scale = 2; scale <= 4; ++scale) {
                canvas c = picture(encode(text, level), scale);
                for (int quarter = 0; quarter < 4; ++quarter) {
                    for (bool blur : {false, true}) {
                        const canvas shown = blur ? c.blurred() : c;
                        auto r = Reader{}.DecodeMultiple(shown.view());
                        ASSERT_TRUE(r.ok()) << text << " level " << level << " scale " << scale << " quarter "
                                            << quarter << " blur " << blur << ": " << r.error().message;
                        EXPECT_EQ(texts(r), std::vector<std::string>{text});
                    }
                    c = c.turned90();
                }
            }
        }
    }
}

TEST(Reader, UpsideDownReportsOrientationAndTurnedVertices) {
    canvas c = picture(encode("upside down", 2), 2);
    c = c.turned90().turned90();
    auto r = Reader{}.DecodeMultiple(c.view());
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].orientation, 180);
    // In the turned matrix the symbol stands upright again: its start
    // pattern begins at the margin.
    ASSERT_TRUE((*r)[0].points[0].has_value());
    EXPECT_NEAR((*r)[0].points[0]->x, 20, 1);
    EXPECT_NEAR((*r)[0].points[0]->y, 20, 1);
}

TEST(Reader, SeveralSymbols) {
    const auto a = encode("left symbol", 2);
    const auto b = encode("right symbol", 2);
    const int scale = 2;
    {
        // Side by side, equal height: the left one first.
        canvas c(a.width * scale + b.width * scale + 120, std::max(a.rows(), b.rows()) * 3 * scale + 40);
        c.draw(a, 20, 20, scale);
        c.draw(b, 20 + a.width * scale + 80, 20, scale);
        auto r = Reader{}.DecodeMultiple(c.view());
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(texts(r), (std::vector<std::string>{"left symbol", "right symbol"}));
    }
    {
        // One above the other: the upper one first.
        canvas c(std::max(a.width, b.width) * scale + 40, (a.rows() + b.rows()) * 3 * scale + 120);
        c.draw(b, 20, 20, scale);
        c.draw(a, 20, 20 + b.rows() * 3 * scale + 80, scale);
        auto r = Reader{}.DecodeMultiple(c.view());
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(texts(r), (std::vector<std::string>{"right symbol", "left symbol"}));
    }
}

TEST(Reader, NothingToFind) {
    canvas blank(200, 100);
    auto r = Reader{}.DecodeMultiple(blank.view());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, errorKind::notFound);

    // Noise: no pattern, no crash.
    canvas noise(300, 200);
    std::mt19937 rng(7);
    for (auto& p : noise.pixels) p = static_cast<uint8_t>(rng() & 0xFF);
    EXPECT_FALSE(Reader{}.DecodeMultiple(noise.view()).ok());
}

}  // namespace
}  // namespace pdf417decode
