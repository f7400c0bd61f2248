#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.hpp"
#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

Codewords encode(std::string_view text) {
    auto r = highlevelEncode(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : Codewords{};
}

Codewords concat(std::initializer_list<Codewords> parts) {
    Codewords out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct CompactionCase {
    const char* name;
    std::string text;
    Codewords want;
};

TEST(HighlevelEncode, CompactsTextNumericAndBytes) {
    const std::vector<CompactionCase> cases = {
        {"upper then latch lower", "Hello", {237, 131, 344}},
        {"alpha then latch mixed for digits", "PDF417", {453, 178, 121, 239}},
        {"single letter padded", "A", {29}},
        {"digits only", "12", {902, 112}},
        {"single digit is numeric", "7", {902, 17}},
        // A two-letter text run is too short: byte compaction, then numeric.
        {"short text before long digits",
         "AB12345678901234567890",
         {901, 65, 66, 902, 211, 358, 354, 304, 269, 753, 190}},
        // Lower-case word in upper-case text latches to lower and stays there.
        {"latch lower", "AB cd", {1, 26 * 30 + 27, 2 * 30 + 3}},
        // Upper-case letter in lower-case text: one-letter shift 27.
        {"shift alpha from lower", "abcDef", {27 * 30 + 0, 1 * 30 + 2, 27 * 30 + 3, 4 * 30 + 5}},
        // Lone punctuation in alpha: shift 29 then the punctuation value (@ = 3).
        {"shift punctuation", "A@BCD", {0 * 30 + 29, 3 * 30 + 1, 2 * 30 + 3}},
        // From mixed, two punctuation characters in a row latch with 25.
        {"latch punctuation from mixed", "1;<", {28 * 30 + 1, 25 * 30 + 0, 1 * 30 + 29}},
        // From mixed, a single punctuation character is shifted; then latch alpha (28).
        {"shift punctuation from mixed", "1;A", {28 * 30 + 1, 29 * 30 + 0, 28 * 30 + 0}},
        // Punctuation latch returns to alpha with 29 before a space.
        {"leave punctuation", "1;< A", {28 * 30 + 1, 25 * 30 + 0, 1 * 30 + 29, 26 * 30 + 0}},
        // Tab, CR are mixed (12, 11); LF is punctuation only (15).
        {"control text characters", "A\tB\nC", {0 * 30 + 28, 12 * 30 + 28, 1 * 30 + 29, 15 * 30 + 2}},
        // 12 digits then a letter: all text (mixed digits).
        {"twelve digits stay text",
         "123456789012X",
         {28 * 30 + 1, 2 * 30 + 3, 4 * 30 + 5, 6 * 30 + 7, 8 * 30 + 9, 0 * 30 + 1, 2 * 30 + 28,
          23 * 30 + 29}},
        // 13 digits then a letter: numeric segment, latch back to text.
        {"thirteen digits go numeric", "1234567890123X", {902, 17, 110, 836, 811, 223, 900, 23 * 30 + 29}},
        {"six bytes latch 924", "\x01\x02\x03\x04\x05\x06", {924, 1, 620, 89, 74, 846}},
        {"seven bytes latch 901",
         std::string("\xff\xff\xff\xff\xff\xff\x7f", 7),
         {927, 26, 901, 429, 11, 71, 222, 855, 127}},
        {"non-ASCII gets ECI 26", "Grüße", {927, 26, 901, 119, 661, 576, 235, 307, 101}},
        // One non-text byte between two text runs is shifted with 913 and the
        // lower sub-mode continues without a new latch.
        {"shift one byte inside text",
         "abcdef\x01ghijkl",
         {810, 32, 94, 179, 913, 1, 6 * 30 + 7, 8 * 30 + 9, 10 * 30 + 11}},
        // A single byte after a numeric segment latches to byte (901), and text after it latches with 900.
        {"byte after numeric",
         "1234567890123\x01XYZABC",
         {902, 17, 110, 836, 811, 223, 901, 1, 900, 23 * 30 + 24, 25 * 30 + 0, 1 * 30 + 2}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(encode(c.text), ElementsAreArray(c.want)) << c.name;
    }
}

TEST(EncodeNumeric, GroupsOf44DigitsKeepLeadingZeros) {
    const std::string zeros44(44, '0');
    const Codewords group = {437, 111, 716, 132, 444, 118, 179, 92, 496, 847, 486, 144, 523, 411, 100};
    EXPECT_THAT(*encodeNumeric(zeros44), ElementsAreArray(group));
    // 44 + 2 digits: a full group, then "1" + "00" = 100.
    EXPECT_THAT(*encodeNumeric(zeros44 + "00"), ElementsAreArray(concat({group, {100}})));
    // 44 nines still take 15 codewords.
    EXPECT_EQ(encodeNumeric(std::string(44, '9'))->size(), 15U);

    auto bad = encodeNumeric("12a4");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "Failed converting: 12a4");
}

TEST(EncodeBinary, ModeCodewordAndGroups) {
    EXPECT_THAT(encodeBinary("\x80", Mode::Text), ElementsAre(913, 128));
    EXPECT_THAT(encodeBinary("\x80", Mode::Byte), ElementsAre(901, 128));
    EXPECT_THAT(encodeBinary("\x80", Mode::Numeric), ElementsAre(901, 128));
    const std::string ff6(6, '\xff');
    EXPECT_THAT(encodeBinary(ff6, Mode::Byte), ElementsAre(924, 429, 11, 71, 222, 855));
    EXPECT_THAT(encodeBinary(ff6 + ff6, Mode::Text),
                ElementsAre(924, 429, 11, 71, 222, 855, 429, 11, 71, 222, 855));
    EXPECT_THAT(encodeBinary(ff6 + "ab", Mode::Text), ElementsAre(901, 429, 11, 71, 222, 855, 97, 98));
}

TEST(EncodeText, EndsInTheSubModeInForce) {
    EXPECT_EQ(encodeText("Hello", SubMode::Alpha).subMode, SubMode::Lower);
    EXPECT_EQ(encodeText("abcD", SubMode::Lower).subMode, SubMode::Lower);
    EXPECT_EQ(encodeText("12", SubMode::Lower).subMode, SubMode::Mixed);
    EXPECT_EQ(encodeText("1;<", SubMode::Alpha).subMode, SubMode::Punctuation);
    // Starting in punctuation, a letter latches back to alpha first.
    EXPECT_THAT(encodeText("A", SubMode::Punctuation).codewords, ElementsAre(29 * 30 + 0));
}

TEST(ConsecutiveCounts, StopAtLongDigitRunsAndNonText) {
    EXPECT_EQ(determineConsecutiveTextCount("abc"), 3U);
    EXPECT_EQ(determineConsecutiveTextCount("ab123456789012cd"), 16U);  // 12 digits count as text
    EXPECT_EQ(determineConsecutiveTextCount("ab1234567890123cd"), 2U);  // 13 digits end the run
    EXPECT_EQ(determineConsecutiveTextCount("ab\x01"
                                            "cd"),
              2U);
    EXPECT_EQ(determineConsecutiveTextCount("ab\xc3\xa9"), 2U);
    EXPECT_EQ(determineConsecutiveTextCount("\t\r\n ~"), 5U);

    EXPECT_EQ(determineConsecutiveBinaryCount("\x01\x02"
                                              "abcdef"),
              2U);  // 6 text chars follow
    EXPECT_EQ(determineConsecutiveBinaryCount("\x01\x02"
                                              "abcde"),
              7U);  // 5 are not enough
    EXPECT_EQ(determineConsecutiveBinaryCount("\x01"
                                              "1234567890123"),
              1U);
    EXPECT_EQ(determineConsecutiveBinaryCount("\xc3\xa9"
                                              "abcdef"),
              2U);
}

// The counts and the mode choice written out literally, character by
// character on the decoded rest of the text, with no look-ahead bound.
bool refDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool refText(char32_t c) {
    return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126);
}

size_t refTextCount(const std::u32string& s) {
    size_t idx = 0;
    while (idx < s.size()) {
        size_t run = 0;
        while (idx + run < s.size() && refDigit(s[idx + run])) ++run;
        if (run >= 13) return idx;
        if (run > 0) {
            idx += run;
            continue;
        }
        if (!refText(s[idx])) break;
        ++idx;
    }
    return idx;
}

size_t refBinaryCount(std::string_view bytes) {
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
        std::vector<char32_t> runes = base::decodeRunes(bytes.substr(i));
        std::u32string rest(runes.begin(), runes.end());
        size_t run = 0;
        while (run < rest.size() && refDigit(rest[run])) ++run;
        if (run >= 13) break;
        if (refTextCount(rest) > 5) break;
    }
    return i;
}

TEST(ConsecutiveCounts, MatchTheUnboundedWalkOnRandomTexts) {
    std::mt19937 rng(417);
    const std::vector<std::string> atoms = {
        "a", "B", "7", "0000000", " ", "\n", "\x01", "\xc3\xa9", "\xe2\x82\xac", "\xff", ";", "@"};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string s;
        const int n = static_cast<int>(rng() % 20);
        for (int k = 0; k < n; ++k) s += atoms[rng() % atoms.size()];
        std::vector<char32_t> runes = base::decodeRunes(s);
        ASSERT_EQ(determineConsecutiveTextCount(s), refTextCount(std::u32string(runes.begin(), runes.end())))
            << testing::PrintToString(s);
        ASSERT_EQ(determineConsecutiveBinaryCount(s), refBinaryCount(s)) << testing::PrintToString(s);
    }
}

TEST(HighlevelEncode, LongInputsStayLinear) {
    // A long byte run with text fragments too short for text compaction: every
    // position of it is examined, which must not take quadratic time.
    std::string s;
    for (int i = 0; i < 200000; ++i)
        s += "\x01"
             "ab";
    auto r = highlevelEncode(s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->front(), kLatchToByte);
    EXPECT_EQ(r->size(), 1 + s.size() / 6 * 5);
}

}  // namespace
}  // namespace pdf417
