// Text helpers shared by the writers and the parser: case mapping, URL query
// escaping and decoding, and printf-like number texts.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.hpp"
#include "qrformats/detail.hpp"

namespace qrformats::detail {

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The only non-ASCII characters whose simple case mapping is ASCII. Used
// for keys and prefixes, and when no UTF-8 locale is available.
char32_t fallbackUpper(char32_t c) {
    if (c == 0x131) return 'I';  // dotless i
    if (c == 0x17F) return 'S';  // long s
    return c;
}
char32_t fallbackLower(char32_t c) {
    if (c == 0x130) return 'i';   // capital I with dot above
    if (c == 0x212A) return 'k';  // Kelvin sign
    return c;
}

// ASCII text is mapped byte by byte. Otherwise each rune is mapped: ASCII runes by hand, others
// through the C.UTF-8 locale, or, if that locale cannot be created, only the four characters of
// fallbackUpper and fallbackLower.
std::string mapCase(std::string_view s, bool upper) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // Each call owns its locale object; the C library keeps the loaded data.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(s.size());
    for (char32_t c : base::decodeRunes(s)) {
        char32_t m = c;
        if (c < 0x80) {
            if (upper && c >= 'a' && c <= 'z') m = c - 'a' + 'A';
            if (!upper && c >= 'A' && c <= 'Z') m = c - 'A' + 'a';
        } else if (loc != static_cast<locale_t>(nullptr)) {
            const wint_t w =
                upper ? towupper_l(static_cast<wint_t>(c), loc) : towlower_l(static_cast<wint_t>(c), loc);
            m = static_cast<char32_t>(w);
        } else {
            m = upper ? fallbackUpper(c) : fallbackLower(c);
        }
        base::appendUtf8(out, m);
    }
    // The locale is freed only when newlocale succeeded.
    if (loc != static_cast<locale_t>(nullptr)) freelocale(loc);
    return out;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1 marks a non-hex character; percentDecode rejects the escape on it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Texts for the values that have no digits.
std::optional<std::string> nonFinite(double v) {
    if (std::isnan(v)) return std::string("NaN");
    if (std::isinf(v)) return std::string(v > 0 ? "+Inf" : "-Inf");
    return std::nullopt;
}

// Maps only what can turn into ASCII; everything else is copied unchanged.
std::string mapKeyCase(std::string_view s, bool upper) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const base::Rune r = base::decodeRune(s);
        if (r.cp < 0x80) {
            char c = static_cast<char>(r.cp);
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out += c;
        } else {
            const char32_t m = upper ? fallbackUpper(r.cp) : fallbackLower(r.cp);
            if (m < 0x80) {
                out += static_cast<char>(m);
            } else {
                out.append(s.substr(0, static_cast<size_t>(r.size)));
            }
        }
        s.remove_prefix(static_cast<size_t>(r.size));
    }
    return out;
}

}  // namespace

std::string toUpper(std::string_view s) {
    return mapCase(s, true);
}
std::string toLower(std::string_view s) {
    return mapCase(s, false);
}
std::string keyUpper(std::string_view s) {
    return mapKeyCase(s, true);
}
std::string keyLower(std::string_view s) {
    return mapKeyCase(s, false);
}

// Byte-wise: the sizes must match and non-ASCII bytes must be identical.
bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

bool hasPrefixFold(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalFoldAscii(s.substr(0, prefix.size()), prefix);
}

// Matches are replaced left to right without overlap: replacing "\r\n" with "\n" in "\r\r\n" gives
// "\r\n".
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (true) {
        const size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string removeChars(std::string_view s, std::string_view chars) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (chars.find(c) == std::string_view::npos) out += c;
    }
    return out;
}

// Works on bytes, so a multi-byte character escapes byte by byte: "a b/é" in UTF-8 becomes
// "a+b%2F%C3%A9".
std::string queryEscape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '_' || b == '.' || b == '~') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string encodeQuery(std::vector<std::pair<std::string, std::string>> params) {
    // A stable sort by byte-wise name, so equal names keep their order. Example: label "x y" and
    // amount "1" give "amount=1&label=x+y"; no parameters give "".
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        out += queryEscape(name);
        out += '=';
        out += queryEscape(value);
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // An escape needs two more characters: "%4" at the end gives nullopt, while "%41"
            // decodes to one byte. A decoded byte may be any value, NUL included.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view q) {
    std::vector<std::pair<std::string, std::string>> out;
    bool bad = false;
    while (!q.empty()) {
        std::string_view pair = q;
        const size_t amp = q.find('&');
        if (amp != std::string_view::npos) {
            pair = q.substr(0, amp);
            q.remove_prefix(amp + 1);
        } else {
            q = {};
        }
        // A pair with a semicolon marks the whole query bad but the loop keeps going; any bad pair
        // or bad escape discards even the good pairs.
        if (pair.find(';') != std::string_view::npos) {
            bad = true;
            continue;
        }
        // Empty pairs, as in "a=1&&b=2", are skipped; a pair without '=' has an empty value. An
        // empty query gives an empty list, not nullopt.
        if (pair.empty()) continue;
        std::string_view name = pair;
        std::string_view value;
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            name = pair.substr(0, eq);
            value = pair.substr(eq + 1);
        }
        auto n = percentDecode(name, true);
        auto v = percentDecode(value, true);
        if (!n || !v) {
            bad = true;
            continue;
        }
        out.emplace_back(std::move(*n), std::move(*v));
    }
    if (bad) return std::nullopt;
    return out;
}

std::string formatFixed(double v, int decimals) {
    if (auto s = nonFinite(v)) return *s;
    // Up to 309 integer digits, a sign, the point and the decimals.
    std::string buf(330 + static_cast<size_t>(decimals), '\0');
    const int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
    if (n < 0) return {};
    // The length printf reports is clamped to the buffer in case the text would not fit.
    buf.resize(std::min(static_cast<size_t>(n), buf.size() - 1));
    return buf;
}

std::string formatShortest(double v) {
    if (auto s = nonFinite(v)) return *s;
    // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)XX.
    char buf[64];
    // to_chars with scientific format and no precision gives the shortest digits that read back to
    // v: 1234.5 gives "1.2345e+03", so digits "12345" and exp 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exp = 0;
    std::string_view expText = sci.substr(e + 1);
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp);

    // From 1e+06 on and below 1e-04 the exponent form is used: 1234567 gives "1.234567e+06".
    if (exp < -4 || exp >= 6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        const int a = std::abs(exp);
        // The exponent has at least two digits, as printf writes it: 1e-05, not 1e-5.
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (exp < 0) {
        // 0.00012 gives digits "12" and exp -4, so "0." plus three zeros plus "12".
        out += "0.";
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    const size_t intDigits = static_cast<size_t>(exp) + 1;
    // 100 gives digits "1" and exp 2: three integer places, so two zeros are appended and no point
    // is written. Zero gives "0", negative zero "-0".
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits);
    }
    return out;
}

}  // namespace qrformats::detail
