/*
 * Checks the table from ECI numbers to character sets. Each charset in the table decodes a sample
 * byte string to the wanted UTF-8 and is reported as the result's charset, while numbers outside
 * the table are refused. Each sample is wrapped as 927, the number, and then a byte segment. The
 * file also exercises eciStringBuilder, which holds raw bytes until an ECI or a flush converts
 * them. Finally, decodeCharset is tested on holes, unknown names and long input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"
#include "test_codewords.hpp"

namespace pdf417decode {
namespace {

TEST(ECI, EveryCharsetOfTheTableDecodes) {
    struct Case {
        int eci;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {0, "\x82", "\u00e9"},
        {2, "\x9c", "\u00a3"},
        {1, "\xe9", "\u00e9"},
        {3, "\xe9", "\u00e9"},
        {4, "\xb1", "\u0105"},
        {5, "\xa1", "\u0126"},
        {6, "\xa1", "\u0104"},
        {7, "\xbf\xe0\xd8\xd2\xd5\xe2", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {9, "\xe1", "\u03b1"},
        {11, "\xfe", "\u015f"},
        {15, "\xe0", "\u0105"},
        {17, "\xa4", "\u20ac"},
        {18, "\xa4", "\u20ac"},
        {20, "\x93\xfa\x96\x7b", "\u65e5\u672c"},
        {21, "\x8a", "\u0160"},
        {22, "\xcf\xf0\xe8\xe2\xe5\xf2", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {23, "\x80", "\u20ac"},
        {24, "\xc7", "\u0627"},
        {25, std::string("\x00\x41\x20\xac", 4), "A\u20ac"},
        {26, "\xc3\xa9", "\u00e9"},
        {27, "A", "A"},
        {170, "A", "A"},
        {28, "\xa4\xa4", "\u4e2d"},
        {29, "\xd6\xd0", "\u4e2d"},
        {30, "\xc7\xd1", "\ud55c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eci);
        // Builds 927, the ECI number and then the byte segment, inside a complete symbol.
        auto cw = testing::symbol(testing::concat({{927, c.eci}, testing::bytes(c.bytes)}));
        auto r = decodeBitStream(cw, "0");
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->text, c.want);
        // Dereferencing works here only because every number in the case table has a charset.
        EXPECT_EQ(r->charset, *charsetForECI(c.eci));
    }
}

TEST(ECI, NumbersOutsideTheTable) {
    // Gaps in the table give an empty optional. appendECI fails for 900 with a format error, and
    // also for -1.
    for (int eci : {8, 10, 12, 13, 14, 16, 19, 31, 169, 171, 899}) EXPECT_FALSE(charsetForECI(eci)) << eci;
    eciStringBuilder b;
    auto r = b.appendECI(900);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, errorKind::format);
    EXPECT_FALSE(b.appendECI(-1).ok());
}

TEST(ECI, Builder) {
    eciStringBuilder b;
    EXPECT_TRUE(b.isEmpty());
    b.appendByte(0x41);
    EXPECT_FALSE(b.isEmpty());
    b.appendByte(0xE9);
    ASSERT_TRUE(b.appendECI(26).ok());  // flushes the pending bytes as ISO-8859-1
    EXPECT_EQ(b.String(), "A\u00e9");
    b.appendString("\xc3\xa9");
    EXPECT_EQ(b.String(), "A\u00e9");  // pending until flushed
    b.flush();
    EXPECT_EQ(b.String(), "A\u00e9\u00e9");
    b.appendString("\xc3");  // incomplete sequence: refused, kept unchanged
    b.flush();
    EXPECT_EQ(b.String(), "A\u00e9\u00e9\xc3");
    EXPECT_EQ(b.charset(), "UTF-8");
}

// decodeCharset returns no value for an unknown charset name or for a byte the charset does not
// map.
TEST(ECI, DecodeCharset) {
    EXPECT_EQ(decodeCharset("ISO-8859-5", "\xbf"), "\u041f");
    EXPECT_FALSE(decodeCharset("ISO-8859-3", "\xa5"));  // a hole in the character set
    EXPECT_FALSE(decodeCharset("US-ASCII", "\x80"));
    EXPECT_FALSE(decodeCharset("NO-SUCH-CHARSET", "A"));
    // Each input byte becomes two bytes of UTF-8, so 10000 bytes must give 20000 with none
    // dropped.
    std::string longText(10000, '\x82');
    auto decoded = decodeCharset("CP437", longText);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 20000u);
}

}  // namespace
}  // namespace pdf417decode
