// High-level compaction: text, numeric and byte modes.
//
// The mode choice looks at characters, but every character that matters to it
// (digits and text characters) is ASCII, and no byte of a multi-byte UTF-8
// sequence, nor an invalid byte, decodes to ASCII. So the walks below classify
// bytes directly: a byte of 128 or above is neither digit nor text, exactly as
// its decoded character would be.

#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <limits>

#include "pdf417/pdf417.hpp"

namespace pdf417 {
namespace {

constexpr size_t kMinNumericRun = 13;
constexpr size_t kMinTextRun = 5;
constexpr size_t kNumericGroup = 44;

bool isDigit(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}
bool isText(unsigned char ch) {
    return ch == '\t' || ch == '\n' || ch == '\r' || (ch >= 32 && ch <= 126);
}
bool isUpper(unsigned char ch) {
    return ch >= 'A' && ch <= 'Z';
}
bool isLower(unsigned char ch) {
    return ch >= 'a' && ch <= 'z';
}

// Sub-mode tables of text compaction, as maps from character to value (-1 = absent).
using CharMap = std::array<int8_t, 128>;

constexpr CharMap makeMap(std::string_view chars) {
    CharMap m{};
    for (auto& v : m) v = -1;
    for (size_t i = 0; i < chars.size(); ++i) {
        // A NUL marks a value that is a switch, not a character.
        if (chars[i] != '\0') m[static_cast<unsigned char>(chars[i])] = static_cast<int8_t>(i);
    }
    return m;
}

// Mixed: values 0..24, 25 latch punctuation, 26 space, 27..29 switches.
constexpr CharMap kMixed = makeMap(std::string_view("0123456789&\r\t,:#-.$/+%*=^\0 ", 27));
// Punctuation: values 0..28, 29 latch alpha.
constexpr CharMap kPunctuation = makeMap(";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'");

static_assert(kMixed['0'] == 0 && kMixed['^'] == 24 && kMixed[' '] == 26 && kMixed['\0'] == -1);
static_assert(kPunctuation[';'] == 0 && kPunctuation['\''] == 28 && kPunctuation[' '] == -1);

int mixedValue(unsigned char ch) {
    return ch < 128 ? kMixed[ch] : -1;
}
int punctuationValue(unsigned char ch) {
    return ch < 128 ? kPunctuation[ch] : -1;
}

// Length of the run of digits at the start of s, counting at most `cap`.
size_t digitRun(std::string_view s, size_t cap = std::numeric_limits<size_t>::max()) {
    size_t n = 0;
    while (n < s.size() && n < cap && isDigit(static_cast<unsigned char>(s[n]))) ++n;
    return n;
}

// determineConsecutiveTextCount, but the walk may stop as soon as more than
// `limit` characters have been passed (the result is then some value > limit).
size_t textCount(std::string_view s, size_t limit) {
    size_t i = 0;
    while (i < s.size() && i <= limit) {
        size_t run = digitRun(s.substr(i), kMinNumericRun);
        if (run >= kMinNumericRun) break;
        if (run > 0) {
            i += run;
            continue;
        }
        if (!isText(static_cast<unsigned char>(s[i]))) break;
        ++i;
    }
    return i;
}

}  // namespace

size_t determineConsecutiveTextCount(std::string_view text) {
    return textCount(text, std::numeric_limits<size_t>::max());
}

size_t determineConsecutiveBinaryCount(std::string_view bytes) {
    // Each position looks ahead at most 13 digits or 6 text characters plus a
    // digit run, so the walk is linear in the length of the byte run.
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
        std::string_view rest = bytes.substr(i);
        if (digitRun(rest, kMinNumericRun) >= kMinNumericRun) break;
        if (textCount(rest, kMinTextRun) > kMinTextRun) break;
    }
    return i;
}

TextEncoding encodeText(std::string_view chars, SubMode subMode) {
    std::vector<int> values;
    values.reserve(chars.size() * 2);
    // A character that is not a text character has no value in any table; it is skipped.
    auto shiftPunctuation = [&](unsigned char ch) {
        int p = punctuationValue(ch);
        if (p < 0) return;
        values.push_back(29);
        values.push_back(p);
    };
    for (size_t idx = 0; idx < chars.size();) {
        const auto ch = static_cast<unsigned char>(chars[idx]);
        bool again = false;
        switch (subMode) {
            case SubMode::Alpha:
                if (ch == ' ') {
                    values.push_back(26);
                } else if (isUpper(ch)) {
                    values.push_back(ch - 'A');
                } else if (isLower(ch)) {
                    values.push_back(27);
                    subMode = SubMode::Lower;
                    again = true;
                } else if (mixedValue(ch) >= 0) {
                    values.push_back(28);
                    subMode = SubMode::Mixed;
                    again = true;
                } else {
                    shiftPunctuation(ch);
                }
                break;
            case SubMode::Lower:
                if (ch == ' ') {
                    values.push_back(26);
                } else if (isLower(ch)) {
                    values.push_back(ch - 'a');
                } else if (isUpper(ch)) {
                    values.push_back(27);
                    values.push_back(ch - 'A');
                } else if (mixedValue(ch) >= 0) {
                    values.push_back(28);
                    subMode = SubMode::Mixed;
                    again = true;
                } else {
                    shiftPunctuation(ch);
                }
                break;
            case SubMode::Mixed:
                if (mixedValue(ch) >= 0) {
                    values.push_back(mixedValue(ch));
                } else if (isUpper(ch)) {
                    values.push_back(28);
                    subMode = SubMode::Alpha;
                    again = true;
                } else if (isLower(ch)) {
                    values.push_back(27);
                    subMode = SubMode::Lower;
                    again = true;
                } else if (idx + 1 < chars.size() &&
                           punctuationValue(static_cast<unsigned char>(chars[idx + 1])) >= 0) {
                    values.push_back(25);
                    subMode = SubMode::Punctuation;
                    again = true;
                } else {
                    shiftPunctuation(ch);
                }
                break;
            case SubMode::Punctuation:
                if (punctuationValue(ch) >= 0) {
                    values.push_back(punctuationValue(ch));
                } else {
                    values.push_back(29);
                    subMode = SubMode::Alpha;
                    again = true;
                }
                break;
        }
        if (!again) ++idx;
    }

    TextEncoding out{{}, subMode};
    out.codewords.reserve(values.size() / 2 + 1);
    for (size_t i = 0; i + 1 < values.size(); i += 2) out.codewords.push_back(values[i] * 30 + values[i + 1]);
    if (values.size() % 2 == 1) out.codewords.push_back(values.back() * 30 + 29);
    return out;
}

base::Result<Codewords> encodeNumeric(std::string_view digits) {
    using boost::multiprecision::cpp_int;
    Codewords out;
    for (size_t start = 0; start < digits.size(); start += kNumericGroup) {
        std::string_view group = digits.substr(start, kNumericGroup);
        cpp_int value = 1;
        for (char c : group) {
            if (!isDigit(static_cast<unsigned char>(c)))
                return base::fail("Failed converting: " + std::string(digits));
            value = value * 10 + (c - '0');
        }
        Codewords groupWords;
        while (value > 0) {
            groupWords.push_back(static_cast<int>(value % 900));
            value /= 900;
        }
        out.insert(out.end(), groupWords.rbegin(), groupWords.rend());
    }
    return out;
}

Codewords encodeBinary(std::string_view bytes, Mode mode) {
    Codewords out;
    out.reserve(bytes.size() + 1);
    if (bytes.size() == 1 && mode == Mode::Text) {
        out.push_back(kShiftToByte);
    } else if (bytes.size() % 6 == 0) {
        out.push_back(kLatchToByte);
    } else {
        out.push_back(kLatchToBytePadded);
    }
    size_t i = 0;
    for (; i + 6 <= bytes.size(); i += 6) {
        uint64_t v = 0;
        for (size_t j = 0; j < 6; ++j) v = (v << 8) | static_cast<unsigned char>(bytes[i + j]);
        int group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<int>(v % 900);
            v /= 900;
        }
        out.insert(out.end(), group, group + 5);
    }
    for (; i < bytes.size(); ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
    return out;
}

base::Result<Codewords> highlevelEncode(std::string_view text) {
    Codewords out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 128) {
            out.push_back(kECI);
            out.push_back(kECIUtf8);
            break;
        }
    }

    Mode mode = Mode::Text;
    SubMode subMode = SubMode::Alpha;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view rest = text.substr(pos);

        size_t n = digitRun(rest);
        if (n >= kMinNumericRun || n == rest.size()) {
            auto numeric = encodeNumeric(rest.substr(0, n));
            if (!numeric) return base::fail(std::move(numeric).error());
            out.push_back(kLatchToNumeric);
            out.insert(out.end(), numeric->begin(), numeric->end());
            mode = Mode::Numeric;
            subMode = SubMode::Alpha;
            pos += n;
            continue;
        }

        size_t t = determineConsecutiveTextCount(rest);
        if (t >= kMinTextRun || t == rest.size()) {
            if (mode != Mode::Text) {
                out.push_back(kLatchToText);
                subMode = SubMode::Alpha;
            }
            TextEncoding enc = encodeText(rest.substr(0, t), subMode);
            out.insert(out.end(), enc.codewords.begin(), enc.codewords.end());
            mode = Mode::Text;
            subMode = enc.subMode;
            pos += t;
            continue;
        }

        size_t b = std::max<size_t>(determineConsecutiveBinaryCount(rest), 1);
        if (b > 1 || mode != Mode::Text) {
            mode = Mode::Byte;
            subMode = SubMode::Alpha;
        }
        Codewords bytes = encodeBinary(rest.substr(0, b), mode);
        out.insert(out.end(), bytes.begin(), bytes.end());
        pos += b;
    }
    return out;
}

}  // namespace pdf417
