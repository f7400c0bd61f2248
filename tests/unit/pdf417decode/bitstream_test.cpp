/*
 * Tests decodeBitStream, which turns a list of PDF417 codewords into text, and
 * decodeBase900toBase10 on its own. The first codeword is a length descriptor that counts itself.
 * So in {2, 1, 500, 600} only 1 is data, and the last two codewords are never read. Cases are
 * built with the symbol, text, bytes, numericGroup and concat helpers and run through runCases.
 * Each case must either decode to exactly the wanted text with the level string handed back, or
 * fail with a format error. The tests cover text, byte and numeric compaction, ECI switches, macro
 * block control data and malformed lists.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"
#include "test_codewords.hpp"

namespace pdf417decode {
namespace {

using testing::bytes;
using testing::concat;
using testing::numericGroup;
using testing::symbol;
using testing::text;

// One table row. name labels failures through SCOPED_TRACE, and an empty want means decoding must
// fail with errorKind::format rather than produce any text.
struct Case {
    const char* name;
    std::vector<int> codewords;       // complete list, descriptor included
    std::optional<std::string> want;  // nothing: format failure
};

// Decodes every case with level "2" and checks the result. The ASSERT macros return from runCases,
// so the first case whose ok() is wrong stops all later cases of that test; EXPECT mismatches let
// the loop go on.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = decodeBitStream(c.codewords, "2");
        if (!c.want) {
            // The streamed message is built only when the assertion fails, which is when decoding
            // succeeded, so r->text can be read here.
            ASSERT_FALSE(r.ok()) << "decoded as " << r->text;
            EXPECT_EQ(r.error().kind, errorKind::format);
            continue;
        }
        // Likewise, error().message is read only when r holds an error.
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->text, *c.want);
        // The level is not taken from the codewords; the string given to decodeBitStream must come
        // back as it was passed.
        EXPECT_EQ(r->ecLevel, "2");
    }
}

// Each text codeword carries two sub-mode values: codeword / 30, then codeword % 30. In the first
// case, 1 gives 0 and 1 ("AB"). 89 gives 2 ("C") and 29, the Punctuation shift. 87 gives 2, which
// in Punctuation is '>' as the table case below lists, and 27, which latches Lower with no output.
TEST(BitStream, TextCompaction) {
    // In "byte shift in Alpha shift appends nothing", 810 is 27, 0 (latch Lower, "a") and 57 is 1,
    // 27 ("b", then Alpha shift). 913 and its byte 65 then add nothing, and 63, that is 2, 3,
    // still reads as "cd" in Lower. In "byte shift keeps the low 8 bits", 256 + 65 yields the byte
    // 65, 'A'.
    runCases({
        {"shift to Punctuation, then latch Lower", {4, 1, 89, 87}, "ABC>"},
        {"latch and shift in Lower", symbol(text({7, 27, 4, 11, 11, 14, 26, 27, 22, 14, 17, 11, 3})),
         "Hello World"},
        {"Mixed and Punctuation latches", symbol(text({28, 1, 2, 3, 10, 25, 10, 29, 0})), "123&!A"},
        {"Mixed to Lower to Mixed to Alpha", symbol(text({28, 15, 27, 0, 28, 24, 28, 1})), "#a^B"},
        {"Punctuation shift returns to Mixed", symbol(text({28, 5, 29, 15, 6})), "5\n6"},
        {"Alpha shift returns to Lower", symbol(text({27, 0, 27, 1, 2})), "aBc"},
        {"Alpha shift space", symbol(text({27, 0, 27, 26, 2})), "a c"},
        {"Punctuation shift 29 goes to Alpha without latching", symbol(text({27, 0, 29, 29, 1, 1})), "aBB"},
        {"all Mixed characters", symbol(text({28, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26})),
         "0123456789&\r\t,:#-.$/+%*=^ "},
        {"all Punctuation characters",
         symbol(text({28, 25, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28})),
         ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'"},
        {"byte shift inside text", symbol({1, 913, 0xE9, 63}), "AB\u00e9CD"},
        {"byte shift keeps the low 8 bits", symbol({1, 913, 256 + 65}), "ABA"},
        {"byte shift in Alpha shift appends nothing", symbol({810, 57, 913, 65, 63}), "abcd"},
        {"900 inside text latches Alpha", symbol({810, 900, 59}), "aB"},
        {"903 to 912 skipped inside text", symbol({1, 903, 912, 921, 1}), "ABAB"},
        {"text resumes at top level after byte compaction", symbol({901, 65, 903, 1}), "AAB"},
        {"shift to byte at top level", symbol({901, 65, 913, 66}), "AB"},
        {"925 skips one codeword", symbol({901, 65, 925, 7, 1}), "AAB"},
        {"926 skips two codewords", symbol({901, 65, 926, 7, 8, 1}), "AAB"},
        {"error-correction codewords are not read", {2, 1, 500, 600}, "AB"},
    });
}

// 901 and 924 both unpack a group of five codewords followed by more data as six bytes. They
// differ when the group ends the segment: under 901 it is read one byte per codeword, while 924
// still unpacks it. A shorter final run is read byte by byte.
TEST(BitStream, ByteCompaction) {
    // bytes(six) returns a segment that begins with a mode codeword. Dropping that codeword leaves
    // the five base-900 codewords that pack six bytes, as the size check below confirms.
    auto groupOf = [](const std::string& six) {
        auto segment = bytes(six);
        return std::vector<int>(segment.begin() + 1, segment.end());
    };
    const std::vector<int> group1 = groupOf("ABCDEF");
    const std::vector<int> group2 = groupOf("GHIJKL");
    ASSERT_EQ(group1.size(), 5u);
    // Expected text for a final 901 group: the low 8 bits of each of the five codewords, converted
    // to UTF-8 as ISO-8859-1 because no ECI is active. A byte below 0x80 stays as it is; any other
    // becomes two bytes. For example, 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    std::string lowBytes;
    for (int c : group1) lowBytes += static_cast<char>(c & 0xff);
    std::string lowBytesUtf8;
    for (unsigned char c : lowBytes) {
        if (c < 0x80) {
            lowBytesUtf8 += static_cast<char>(c);
        } else {
            lowBytesUtf8 += static_cast<char>(0xC0 | (c >> 6));
            lowBytesUtf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // ECI 26 may stand before the segment, straight after 901, or between bytes. A 927 with no
    // number after it is a format failure.
    runCases({
        {"901: final 5 codewords give 5 bytes", symbol(concat({{901}, group1})), lowBytesUtf8},
        {"924: 5 codewords give 6 bytes", symbol(concat({{924}, group1})), "ABCDEF"},
        {"901: group packed when more bytes follow", symbol(concat({{901}, group1, {71}})), "ABCDEFG"},
        {"924: two groups", symbol(concat({{924}, group1, group2})), "ABCDEFGHIJKL"},
        {"901: two groups and one byte", symbol(concat({{901}, group1, group2, {77}})), "ABCDEFGHIJKLM"},
        {"924: short final group byte by byte", symbol({924, 65, 66, 67}), "ABC"},
        {"encoder helper round trip", symbol(bytes("The quick brown fox")), "The quick brown fox"},
        {"byte segment ends at a text latch", symbol({901, 65, 66, 900, 1}), "ABAB"},
        {"bytes without ECI are ISO-8859-1", symbol({901, 195, 169}), "\u00c3\u00a9"},
        {"ECI 26 before the segment", symbol({927, 26, 901, 195, 169}), "\u00e9"},
        {"ECI 26 leading inside the segment", symbol({901, 927, 26, 195, 169}), "\u00e9"},
        {"ECI inside the byte run", symbol({901, 65, 927, 7, 0xBF}), "A\u041f"},
        {"ECI without a number in a byte segment", symbol({901, 65, 927}), std::nullopt},
        {"leading ECI without a number", symbol({901, 927}), std::nullopt},
    });
}

// Numeric codewords form a base-900 number whose decimal form must start with 1, and that 1 is
// dropped. So 123 gives "23", and 0, 150 gives 150, then "50". A 913 in the run is skipped and the
// group continues: 123 and 150 form 123 * 900 + 150 = 110850, which gives "10850".
TEST(BitStream, NumericCompaction) {
    const std::string digits44 = "12345678901234567890123456789012345678901234";
    // 44 digits plus the leading 1 fill one group of 15 codewords. The group after it, "567", is
    // decoded separately and appended.
    auto big = numericGroup(digits44);
    ASSERT_EQ(big.size(), 15u);
    runCases({
        {"single codeword 123", symbol({902, 123}), "23"},
        {"group 0, 150", symbol({902, 0, 150}), "50"},
        {"value not beginning with 1", symbol({902, 99}), std::nullopt},
        {"group of zeros", symbol({902, 0, 0}), std::nullopt},
        {"902 closes a group", symbol({902, 123, 902, 150}), "2350"},
        {"913 is consumed without effect", symbol({902, 123, 913, 150}), "10850"},
        {"15 codewords make a group", symbol(concat({{902}, big, numericGroup("567")})), digits44 + "567"},
        {"leading zeros kept", symbol(concat({{902}, numericGroup("000042")})), "000042"},
        {"numeric then text", symbol({902, 123, 900, 1}), "23AB"},
        {"numeric then ECI", symbol({902, 123, 927, 26, 901, 195, 169}), "23\u00e9"},
        {"numeric ends at a final ECI codeword", symbol({902, 123, 927}), std::nullopt},
    });
}

// 927 takes the next codeword as an ECI number. In "ECI keeps the latched sub-mode", 810 latches
// Lower and gives "a"; 31, that is 1, 1, still reads as "bb" in Lower after the ECI. Numbers
// without a charset, numbers of 900 or more, and a 927 with nothing after it are format failures.
TEST(BitStream, ECI) {
    runCases({
        {"ECI 26 in text with byte shifts", symbol({1, 927, 26, 913, 195, 913, 169}), "AB\u00e9"},
        {"ECI keeps the latched sub-mode", symbol({810, 927, 26, 31}), "abb"},
        {"ECI applies to later segments", symbol({927, 22, 901, 0xCF, 900, 1}), "\u041fAB"},
        {"ECI 3", symbol({927, 3, 901, 0xE9}), "\u00e9"},
        {"refused bytes are kept unchanged", symbol({927, 26, 901, 0xFF, 0x41}), "\xff\x41"},
        {"unknown ECI 8", symbol({927, 8, 901, 65}), std::nullopt},
        {"unknown ECI 8 inside text", symbol({1, 927, 8, 1}), std::nullopt},
        {"ECI number 900 or more", symbol({1, 927, 900}), std::nullopt},
        {"ECI as the last text codeword", symbol({1, 927}), std::nullopt},
    });
}

// Segment index 0 written the usual way: the number 100000 in two codewords.
const std::vector<int> kSegmentIndex = {111, 100};

// 928 opens a macro block. Two numeric codewords follow for the segment index, which must start
// with a 1 like numeric data; here it is 111 * 900 + 100 = 100000. Then come one or more file
// identifier codewords, up to 923 or 922. Each 923 needs a designator from 0 to 6 and a value. 922
// ends the block but may be left out. Nothing in the block adds to the text.
TEST(BitStream, MacroBlock) {
    auto field = [](int designator, std::vector<int> value) { return concat({{923, designator}, value}); };
    // Designators 0, 3 and 4 carry text codewords, the others numeric groups. 9223372036854775807,
    // the largest signed 64-bit value, is accepted in field 6.
    std::vector<int> allFields = concat({{1, 928},
                                         kSegmentIndex,
                                         {17, 18},
                                         field(0, text({0, 1})),
                                         field(1, numericGroup("4")),
                                         field(2, numericGroup("1700000000")),
                                         field(3, text({2, 3})),
                                         field(4, text({27, 0})),
                                         field(5, numericGroup("123456")),
                                         field(6, numericGroup("9223372036854775807")),
                                         {922}});
    // 9223372036854775808 is one past the signed 64-bit maximum and is refused, as are 20 digits.
    // A codeword other than 923 or 922 after a field also fails, and so does 922 or 923 outside a
    // block.
    runCases({
        {"data then a minimal block", symbol(concat({{1, 928}, kSegmentIndex, {17, 922}})), "AB"},
        {"block without terminator", symbol(concat({{1, 928}, kSegmentIndex, {17, 18}})), "AB"},
        {"all optional fields", symbol(allFields), "AB"},
        {"one segment index codeword", symbol({1, 928, 111}), std::nullopt},
        {"segment index of zeros", symbol({1, 928, 0, 0, 17}), std::nullopt},
        {"segment index not beginning with 1", symbol({1, 928, 0, 99, 17}), std::nullopt},
        {"no file identifier", symbol(concat({{1, 928}, kSegmentIndex, {922}})), std::nullopt},
        {"no file identifier at the end", symbol(concat({{1, 928}, kSegmentIndex})), std::nullopt},
        {"field marker without designator", symbol(concat({{1, 928}, kSegmentIndex, {17, 923}})),
         std::nullopt},
        {"designator 7", symbol(concat({{1, 928}, kSegmentIndex, {17}, field(7, {1})})), std::nullopt},
        {"empty numeric field", symbol(concat({{1, 928}, kSegmentIndex, {17}, field(1, {}), {922}})),
         std::nullopt},
        {"numeric field over 64 bits",
         symbol(concat({{1, 928}, kSegmentIndex, {17}, field(5, numericGroup("9223372036854775808"))})),
         std::nullopt},
        {"numeric field of 20 digits",
         symbol(concat({{1, 928}, kSegmentIndex, {17}, field(6, numericGroup("12345678901234567890"))})),
         std::nullopt},
        {"other codeword after a field",
         symbol(concat({{1, 928}, kSegmentIndex, {17}, field(0, {1}), {901, 65}})), std::nullopt},
        {"922 outside a block", symbol({1, 922}), std::nullopt},
        {"923 outside a block", symbol({1, 923, 0}), std::nullopt},
    });

    // A block with no data decodes to empty text with macroBlock set, and the level string "5" is
    // passed through as given.
    auto only = decodeBitStream(symbol(concat({{928}, kSegmentIndex, {17, 922}})), "5");
    ASSERT_TRUE(only.ok()) << only.error().message;
    EXPECT_EQ(only->text, "");
    EXPECT_TRUE(only->macroBlock);
    EXPECT_EQ(only->ecLevel, "5");
}

// The descriptor must be positive, no larger than the list, and followed by data; a lone text
// latch is not enough. A 913 needs a codeword after it, and codewords outside 0 to 928 are
// refused.
TEST(BitStream, MalformedStreams) {
    runCases({
        {"empty list", {}, std::nullopt},
        {"descriptor beyond the list", {5, 1}, std::nullopt},
        {"negative descriptor", {-1, 1}, std::nullopt},
        {"no data codewords", {1}, std::nullopt},
        {"descriptor 0", {0, 1, 2}, std::nullopt},
        {"only a text latch", {2, 900}, std::nullopt},
        {"shift to byte at the end of text", symbol({1, 913}), std::nullopt},
        {"shift to byte at the end at top level", symbol({901, 65, 913}), std::nullopt},
        {"codeword 929", symbol({1, 929}), std::nullopt},
        {"negative codeword", symbol({1, -5}), std::nullopt},
    });
}

// Calls decodeBase900toBase10 directly. {1} gives "" because only the leading 1 is dropped, and
// {111, 100} is 100000, giving "00000". Empty input, a value not starting with 1, and 17 codewords
// are refused. The 15-codeword group for 44 nines decodes back to the same digits.
TEST(BitStream, Base900ToBase10) {
    // Local row type that shadows the file-level Case; an empty want means the call must fail.
    struct Case {
        std::vector<int> in;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {{123}, "23"},
        {{0, 150}, "50"},
        {{1}, ""},
        {{99}, std::nullopt},
        {{0}, std::nullopt},
        {{}, std::nullopt},
        {{111, 100}, "00000"},
        {std::vector<int>(17, 1), std::nullopt},
    };
    // An expected success that fails stops the loop through ASSERT_TRUE; an unexpected success is
    // only recorded by EXPECT_FALSE.
    for (const auto& c : cases) {
        auto r = decodeBase900toBase10(c.in);
        if (c.want) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, *c.want);
        } else {
            EXPECT_FALSE(r.ok());
        }
    }
    auto big = numericGroup(std::string(44, '9'));
    auto r = decodeBase900toBase10(big);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, std::string(44, '9'));
}

}  // namespace
}  // namespace pdf417decode
